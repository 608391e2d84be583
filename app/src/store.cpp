#include "app/store.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include "text/file_descriptor.h"
#include "text/large_text.h"
#include "text/regular_file.h"

namespace app {

namespace {

std::string systemMessage(std::string_view op, const std::string& path, int err) {
  return fmt::format("{} {}: {}", op, path, std::strerror(err));
}

using ::text::FileDescriptor;

constexpr std::string_view kSavingInfix = ".saving-";

// The folder part of a path ("." for a bare name).
std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string savingPath(const std::string& path) {
  return fmt::format("{}{}{}", path, kSavingInfix, ::getpid());
}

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

// The file a path finally names: symbolic links are followed, each relative
// target from the folder of its link, as many times as the system itself
// would. A missing file (a dangling link's target) is its own answer.
std::expected<std::string, Error> resolveLinks(const std::string& path) {
  constexpr int kMaxLinks = 40;
  std::string current = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) return current;
      return fail(systemMessage("stat", current, errno));
    }
    if (!S_ISLNK(st.st_mode)) return current;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(current.c_str(), target, sizeof target);
    if (n < 0) return fail(systemMessage("readlink", current, errno));
    if (static_cast<std::size_t>(n) == sizeof target)
      return fail(systemMessage("readlink", current, ENAMETOOLONG));
    const std::string_view link(target, static_cast<std::size_t>(n));
    current = link.starts_with('/') ? std::string(link) : fmt::format("{}/{}", folderOf(current), link);
  }
  return fail(systemMessage("open", path, ELOOP));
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

// The file's bytes; a missing file reads as the empty text when
// missingIsEmpty is set. A buffer file may be the user's link to a file of
// their own, so links are followed; but whatever it finally names must be
// a plain file of at most maxBytes: a pipe would block the load for ever,
// and a link to a device would read until memory ran out.
std::expected<std::string, Error> readFile(const std::string& path, std::size_t maxBytes,
                                           bool missingIsEmpty = false) {
  auto text = ::text::readRegularFile(path, maxBytes);
  if (text) return std::move(*text);
  if (text.error().kind == ::text::FileError::Kind::System && text.error().code == ENOENT && missingIsEmpty) {
    return std::string();
  }
  return fail(std::move(text.error().message));
}

void syncFolder(const std::string& dir) {
  FileDescriptor dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0) ::fsync(dirFd.get());
}

// Writes the text to a new file at tempPath, on disk when this returns,
// with the given permission bits (or the default 0644 less the mask); it
// is to become finalPath. The file is removed again when any step fails.
std::expected<void, Error> writeNewFile(const std::string& tempPath, const std::string& finalPath,
                                        std::string_view text, std::optional<mode_t> mode) {
  FileDescriptor fd(::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (fd.get() < 0) {
    // The temporary file's name means nothing to the user; a folder that
    // takes no new files is what stops every save.
    const int err = errno;
    const std::string dir = folderOf(tempPath);
    if (err == EROFS) return fail(fmt::format("the folder {} is on a read-only file system", dir));
    if (err == EACCES || err == EPERM) {
      return fail(fmt::format("the folder {} is read-only (saving replaces {} by a new file made there)", dir,
                              fileNameOf(finalPath)));
    }
    return fail(systemMessage("open", tempPath, err));
  }
  auto cleanUp = [&tempPath](Error error) -> std::expected<void, Error> {
    ::unlink(tempPath.c_str());
    return std::unexpected(std::move(error));
  };
  if (mode) ::fchmod(fd.get(), *mode);
  if (auto written = writeAll(fd.get(), text, tempPath); !written) return cleanUp(written.error());
  if (::fsync(fd.get()) != 0) return cleanUp(Error{systemMessage("sync", tempPath, errno)});
  if (::close(fd.release()) != 0) return cleanUp(Error{systemMessage("close", tempPath, errno)});
  return {};
}

std::optional<mode_t> permissionsOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_mode & 07777;
}

// "<base>", then "<base>.1", "<base>.2" and so on: the names tried for a
// file that must never replace one already there.
std::string numberedName(const std::string& base, int number) {
  return number == 0 ? base : fmt::format("{}.{}", base, number);
}
constexpr int kMaxNumberedNames = 1000;

// The first numbered name of base that is free.
std::expected<std::string, Error> firstFreeName(const std::string& base) {
  for (int number = 0; number < kMaxNumberedNames; ++number) {
    std::string candidate = numberedName(base, number);
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) == 0) continue;
    if (errno == ENOENT) return candidate;
    return fail(systemMessage("stat", candidate, errno));
  }
  return fail(fmt::format("{} and {} numbered names after it are all taken", base, kMaxNumberedNames - 1));
}

// Gives the file at `from` the first free numbered name of base, as a hard
// link: no existing file is ever replaced. Fails with the errno of link()
// when linking itself is impossible.
std::expected<std::string, int> linkToFreeName(const std::string& from, const std::string& base) {
  for (int number = 0; number < kMaxNumberedNames; ++number) {
    std::string candidate = numberedName(base, number);
    if (::link(from.c_str(), candidate.c_str()) == 0) return candidate;
    if (errno != EEXIST) return std::unexpected(errno);
  }
  return std::unexpected(EEXIST);
}

// Removes the temporary files of saves whose process is gone (killed
// mid-save): "<file>.saving-<pid>" in dir, where <file> is onlyFile when
// given. A live process's file, this process's own included, is kept, and
// so is anything that cannot be removed.
void removeAbandonedSaves(const std::string& dir, const std::string& onlyFile = {}) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const auto infix = name.rfind(kSavingInfix);
    if (infix == std::string::npos || infix == 0) continue;
    if (!onlyFile.empty() && name.compare(0, infix, onlyFile) != 0) continue;
    const std::string_view digits = std::string_view(name).substr(infix + kSavingInfix.size());
    pid_t pid = 0;
    const auto [end, parsed] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (parsed != std::errc() || end != digits.data() + digits.size() || pid <= 0) continue;
    if (pid == ::getpid()) continue;
    if (::kill(pid, 0) == -1 && errno == ESRCH) ::unlink(it->path().c_str());
  }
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

std::expected<Store, Error> Store::openDefault() {
  auto dir = defaultStoreDir();
  if (!dir) return std::unexpected(dir.error());
  return open(std::move(*dir));
}

std::expected<Store, Error> Store::open(std::string dir) {
  if (auto made = makeDirectories(dir); !made) return std::unexpected(made.error());
  Store store(std::move(dir));
  removeAbandonedSaves(store.storeDir_);
  // A linked buffer file is saved beside its target: look there too, but
  // only at that file's own temporaries, the folder being the user's.
  const std::string path = store.bufferPath(kFirstBuffer);
  if (auto target = resolveLinks(path); target && *target != path) {
    removeAbandonedSaves(folderOf(*target), fileNameOf(*target));
  }
  return store;
}

Store::Store(Store&& other) noexcept : storeDir_(std::move(other.storeDir_)) {}

std::string Store::bufferPath(std::string_view name) const {
  return fmt::format("{}/{}.buffer", storeDir_, name);
}

std::expected<std::string, Error> Store::loadNamedBuffer(std::string_view name) const {
  return readFile(bufferPath(name), kMaxBufferBytes, /*missingIsEmpty=*/true);
}

std::expected<void, Error> Store::saveNamedBuffer(std::string_view name, std::string_view text) {
  return replaceFile(bufferPath(name), text);
}

std::expected<std::string, Error> Store::loadStateFile(std::string_view fileName) const {
  return readFile(fmt::format("{}/{}", storeDir_, fileName), kMaxStateFileBytes, /*missingIsEmpty=*/true);
}

std::expected<void, Error> Store::saveStateFile(std::string_view fileName, std::string_view text) {
  std::lock_guard lock(stateFiles_);
  return replaceFileLocked(fmt::format("{}/{}", storeDir_, fileName), text);
}

std::expected<void, Error> Store::replaceFile(const std::string& path, std::string_view text) {
  std::lock_guard lock(bufferFiles_);
  return replaceFileLocked(path, text);
}

std::expected<void, Error> Store::replaceFileLocked(const std::string& path, std::string_view text) {
  auto target = resolveLinks(path);
  if (!target) return std::unexpected(target.error());
  // The process id keeps two running copies of the program apart.
  const std::string tempPath = savingPath(*target);
  // Keep the permissions the user may have given the file.
  if (auto written = writeNewFile(tempPath, *target, text, permissionsOf(*target)); !written) {
    return std::unexpected(written.error());
  }
  if (::rename(tempPath.c_str(), target->c_str()) != 0) {
    const int err = errno;
    ::unlink(tempPath.c_str());
    return fail(systemMessage("rename", tempPath, err));
  }
  // Make the rename itself durable.
  syncFolder(folderOf(*target));
  return {};
}

std::expected<std::string, Error> Store::freeName(const std::string& base) { return firstFreeName(base); }

std::expected<std::string, Error> Store::keepCopy(const std::string& path, const std::string& base) {
  auto target = resolveLinks(path);
  if (!target) return std::unexpected(target.error());
  // A second name for the same file costs nothing and is never half made.
  auto linked = linkToFreeName(*target, base);
  if (linked) {
    syncFolder(folderOf(base));
    return std::move(*linked);
  }
  if (linked.error() == ENOENT) return std::string();  // no file: nothing to keep
  if (linked.error() == EEXIST) return fail("too many earlier copies");
  // No link across file systems (a linked buffer file elsewhere) or on
  // this one: copy the bytes to a new file and link that.
  auto bytes = readFile(*target, kMaxBufferBytes);
  if (!bytes) return std::unexpected(bytes.error());
  const std::string tempPath = savingPath(base);
  if (auto written = writeNewFile(tempPath, base, *bytes, permissionsOf(*target)); !written) {
    return std::unexpected(written.error());
  }
  auto copied = linkToFreeName(tempPath, base);
  ::unlink(tempPath.c_str());
  if (!copied) return fail(std::strerror(copied.error()));
  syncFolder(folderOf(base));
  return std::move(*copied);
}

}  // namespace app
