#include "app/store.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace app {

namespace {

std::string systemMessage(std::string_view op, const std::string& path, int err) {
  return fmt::format("{} {}: {}", op, path, std::strerror(err));
}

// Closes a descriptor on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Creates dir and its missing parents with mode 0755 (the mask applies).
std::expected<void, Error> makeDirectories(const std::string& dir) {
  std::string path;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = dir.find('/', pos + 1);
    path = dir.substr(0, pos);
    if (path.empty()) continue;
    if (::mkdir(path.c_str(), 0755) == 0) continue;
    const int err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return fail(systemMessage("mkdir", path, err == EEXIST ? ENOTDIR : err));
  }
  return {};
}

std::expected<void, Error> writeAll(int fd, std::string_view text, const std::string& path) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(systemMessage("write", path, errno));
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

std::expected<std::string, Error> defaultStoreDir() {
  auto nonEmpty = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
  };
#ifdef __APPLE__
  std::string base = nonEmpty("HOME");
  if (base.empty()) return fail("$HOME is not defined");
  base += "/Library/Application Support";
#else
  std::string base = nonEmpty("XDG_CONFIG_HOME");
  if (base.empty() || base.front() != '/') {
    const std::string home = nonEmpty("HOME");
    if (home.empty()) return fail("neither $XDG_CONFIG_HOME nor $HOME is defined");
    base = home + "/.config";
  }
#endif
  return base + "/" + kAppIdentifier;
}

std::expected<Store, Error> Store::NewStore() {
  auto dir = defaultStoreDir();
  if (!dir) return std::unexpected(dir.error());
  return open(std::move(*dir));
}

std::expected<Store, Error> Store::open(std::string dir) {
  if (auto made = makeDirectories(dir); !made) return std::unexpected(made.error());
  return Store(std::move(dir));
}

std::string Store::bufferPath(std::string_view name) const {
  return fmt::format("{}/{}.buffer", storeDir_, name);
}

std::expected<std::string, Error> Store::LoadBuffer() const {
  return loadBuffer(fmt::format("{:02d}", currentBufferIndex_));
}

std::expected<void, Error> Store::SaveBuffer(std::string_view text) {
  return saveBuffer(fmt::format("{:02d}", currentBufferIndex_), text);
}

std::expected<std::string, Error> Store::loadBuffer(std::string_view name) const {
  const std::string path = bufferPath(name);
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::string();
    return fail(systemMessage("open", path, errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(systemMessage("stat", path, errno));
  if (S_ISDIR(st.st_mode)) return fail(systemMessage("read", path, EISDIR));
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(systemMessage("read", path, errno));
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

std::expected<void, Error> Store::saveBuffer(std::string_view name, std::string_view text) {
  std::lock_guard lock(saveMutex_);
  const std::string path = bufferPath(name);
  // The process id keeps two running copies of the program apart.
  const std::string tempPath = fmt::format("{}.saving-{}", path, ::getpid());

  FileDescriptor fd(::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return fail(systemMessage("open", tempPath, errno));
  auto cleanUp = [&tempPath](Error error) -> std::expected<void, Error> {
    ::unlink(tempPath.c_str());
    return std::unexpected(std::move(error));
  };
  // Keep the permissions the user may have given the buffer file.
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) ::fchmod(fd.get(), existing.st_mode & 07777);
  if (auto written = writeAll(fd.get(), text, tempPath); !written) return cleanUp(written.error());
  if (::fsync(fd.get()) != 0) return cleanUp(Error{systemMessage("sync", tempPath, errno)});
  if (::close(fd.release()) != 0) return cleanUp(Error{systemMessage("close", tempPath, errno)});
  if (::rename(tempPath.c_str(), path.c_str()) != 0) {
    return cleanUp(Error{systemMessage("rename", tempPath, errno)});
  }
  // Make the rename itself durable.
  FileDescriptor dirFd(::open(storeDir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0) ::fsync(dirFd.get());
  return {};
}

}  // namespace app
