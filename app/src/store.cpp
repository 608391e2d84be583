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

#include "text/large_text.h"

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
// missingIsEmpty is set.
std::expected<std::string, Error> readFile(const std::string& path, bool missingIsEmpty = false) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT && missingIsEmpty) return std::string();
    return fail(systemMessage("open", path, errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(systemMessage("stat", path, errno));
  if (S_ISDIR(st.st_mode)) return fail(systemMessage("read", path, EISDIR));
  std::string text;
  ::text::reserveLarge(text, static_cast<std::size_t>(st.st_size));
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
std::expected<std::string, Error> freeName(const std::string& base) {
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
  const std::string path = store.currentBufferPath();
  if (auto target = resolveLinks(path); target && *target != path) {
    removeAbandonedSaves(folderOf(*target), fileNameOf(*target));
  }
  return store;
}

Store::Store(std::string dir) : storeDir_(std::move(dir)), writer_(newWriter()) {}

Store::Store(Store&& other) noexcept
    : storeDir_(std::move(other.storeDir_)),
      currentBufferIndex_(other.currentBufferIndex_),
      newestTaken_(other.newestTaken_),
      held_(std::move(other.held_)),
      heldNumber_(other.heldNumber_),
      heldDigest_(other.heldDigest_),
      heldDestination_(std::move(other.heldDestination_)),
      writer_(newWriter()),
      loadFailed_(other.loadFailed_),
      recoveryPath_(std::move(other.recoveryPath_)),
      pendingNotice_(std::move(other.pendingNotice_)),
      pendingNoticeIsError_(other.pendingNoticeIsError_),
      keepOriginal_(other.keepOriginal_) {}

std::unique_ptr<CoalescedWriter> Store::newWriter() {
  return std::make_unique<CoalescedWriter>([this] { return writeHeld(); });
}

std::string Store::bufferPath(std::string_view name) const {
  return fmt::format("{}/{}.buffer", storeDir_, name);
}

std::string Store::currentBufferPath() const {
  return bufferPath(fmt::format("{:02d}", currentBufferIndex_));
}

std::expected<std::string, Error> Store::loadCurrentBuffer() {
  // A page loaded again (its process crashed) reads what it saved last.
  writer_->drain();
  std::lock_guard lock(mutex_);
  newestTaken_.reset();
  held_.reset();
  heldNumber_.reset();
  heldDigest_.reset();
  runOutputRun_.reset();
  runOutput_.reset();
  loadFailed_ = false;
  recoveryPath_.clear();
  pendingNotice_.clear();
  keepOriginal_ = false;
  auto text = loadNamedBuffer(fmt::format("{:02d}", currentBufferIndex_));
  if (!text) {
    loadFailed_ = true;
    return text;
  }
  // The strict rule of the page bridge's writer, which replaces what fails
  // it: no overlong forms, surrogates or values past U+10FFFF. The digest
  // holds the text to that rule in the same pass, and is then ready for
  // the first save of changes, which would otherwise read a large buffer
  // whole while the user types.
  heldDigest_ = digestOf(*text);
  keepOriginal_ = !heldDigest_;
  if (!keepOriginal_) {
    held_ = std::make_shared<std::string>(::text::largeCopy(*text));
    heldNumber_ = 0;
  }
  return text;
}

std::expected<std::string, Error> Store::saveDestination() {
  const std::string path = currentBufferPath();
  if (loadFailed_) {
    if (recoveryPath_.empty()) {
      auto chosen = freeName(path + ".recovered");
      if (!chosen) return std::unexpected(chosen.error());
      recoveryPath_ = std::move(*chosen);
      pendingNotice_ = fmt::format("{} could not be read, so this session's text is saved to {} instead",
                                   fileNameOf(path), recoveryPath_);
      pendingNoticeIsError_ = true;
    }
    return recoveryPath_;
  }
  if (keepOriginal_) {
    auto kept = keepOriginal(path);
    if (!kept) return std::unexpected(kept.error());
    keepOriginal_ = false;
    if (!kept->empty()) {
      pendingNotice_ = fmt::format(
          "The stored text had bytes that are not UTF-8, shown as \uFFFD; the file as it was is kept as {}",
          *kept);
      pendingNoticeIsError_ = false;
    }
  }
  return path;
}

std::expected<Store::SaveOutcome, Error> Store::saveCurrentBuffer(std::string text,
                                                                  std::optional<std::int64_t> sequence) {
  std::unique_lock lock(mutex_);
  if (sequence && newestTaken_ && *sequence <= *newestTaken_) return SaveOutcome{.superseded = true};
  auto destination = saveDestination();
  if (!destination) return std::unexpected(destination.error());
  heldDestination_ = std::move(*destination);
  held_ = std::make_shared<std::string>(std::move(text));
  heldNumber_ = sequence;
  heldDigest_.reset();
  if (sequence) newestTaken_ = sequence;
  return awaitWrite(lock, sequence);
}

std::expected<Store::SaveOutcome, Error> Store::saveBufferChanges(const BufferChanges& changes,
                                                                  std::int64_t sequence) {
  std::unique_lock lock(mutex_);
  if (newestTaken_ && sequence <= *newestTaken_) return SaveOutcome{.superseded = true};
  auto mismatch = [](std::string why) { return SaveOutcome{.mismatch = true, .notice = std::move(why)}; };
  if (changes.run) return saveRunOutputChanges(changes, sequence, lock);
  if (!held_) return mismatch("the store holds no text of this page to change");
  if (heldNumber_ != changes.base) {
    return mismatch(fmt::format("the changes are on save {}, the store holds {}", changes.base,
                                heldNumber_ ? fmt::format("save {}", *heldNumber_) : "an unnumbered save"));
  }
  // Worked out once per text sent whole, and kept up to date from then on.
  if (!heldDigest_) heldDigest_ = digestOf(*held_);
  if (!heldDigest_) return mismatch("the text the store holds is not valid UTF-8");
  auto destination = saveDestination();
  if (!destination) return std::unexpected(destination.error());
  if (auto applied = applyChanges(held_, *heldDigest_, changes.changes, {changes.length, changes.hash});
      !applied) {
    return mismatch(std::move(applied.error().message));
  }
  heldDestination_ = std::move(*destination);
  heldNumber_ = sequence;
  newestTaken_ = sequence;
  return awaitWrite(lock, sequence);
}

std::expected<Store::SaveOutcome, Error> Store::saveRunOutputChanges(const BufferChanges& changes,
                                                                     std::int64_t sequence,
                                                                     std::unique_lock<std::mutex>& lock) {
  if (!runOutput_ || runOutputRun_ != changes.run) {
    return SaveOutcome{.mismatch = true,
                       .notice = fmt::format("the changes are on the output of run {}, which the store "
                                             "does not hold",
                                             *changes.run)};
  }
  // An output that is not UTF-8 (decoded Base64, say) reached the page
  // with its stray bytes replaced: the page holds another text.
  auto digest = digestOf(*runOutput_);
  if (!digest) return SaveOutcome{.mismatch = true, .notice = "the run's output is not valid UTF-8"};
  auto destination = saveDestination();
  if (!destination) return std::unexpected(destination.error());
  // Applied where it is (the store alone holds it), and only once they fit.
  if (auto applied = applyChanges(runOutput_, *digest, changes.changes, {changes.length, changes.hash});
      !applied) {
    return SaveOutcome{.mismatch = true, .notice = std::move(applied.error().message)};
  }
  heldDestination_ = std::move(*destination);
  runOutputRun_.reset();
  held_ = std::move(runOutput_);
  heldDigest_ = *digest;
  heldNumber_ = sequence;
  newestTaken_ = sequence;
  return awaitWrite(lock, sequence);
}

void Store::keepRunOutput(std::int64_t run, std::string text) {
  auto kept = std::make_shared<std::string>(std::move(text));
  std::lock_guard lock(mutex_);
  runOutputRun_ = run;
  runOutput_ = std::move(kept);
}

std::shared_ptr<const std::string> Store::heldText(std::int64_t sequence) {
  std::lock_guard lock(mutex_);
  // Changes applied later make a new string while this one is shared.
  if (heldNumber_ != sequence) return nullptr;
  return held_;
}

std::expected<Store::SaveOutcome, Error> Store::awaitWrite(std::unique_lock<std::mutex>& lock,
                                                           std::optional<std::int64_t> sequence) {
  const auto round = writer_->request();
  lock.unlock();
  auto written = writer_->waitFor(round);
  if (!written) return std::unexpected(written.error());
  SaveOutcome outcome;
  // A newer text than this one was written in its place.
  if (sequence && *written && **written > *sequence) {
    outcome.superseded = true;
    return outcome;
  }
  lock.lock();
  outcome.notice = std::exchange(pendingNotice_, {});
  outcome.noticeIsError = !outcome.notice.empty() && pendingNoticeIsError_;
  return outcome;
}

CoalescedWriter::Outcome Store::writeHeld() {
  std::shared_ptr<const std::string> text;
  std::string destination;
  std::optional<std::int64_t> number;
  {
    std::lock_guard lock(mutex_);
    text = held_;
    destination = heldDestination_;
    number = heldNumber_;
  }
  if (!text) return fail("nothing to save");
  std::lock_guard files(fileMutex_);
  if (auto written = replaceFile(destination, *text); !written) return std::unexpected(written.error());
  return number;
}

std::expected<std::string, Error> Store::loadNamedBuffer(std::string_view name) const {
  return readFile(bufferPath(name), /*missingIsEmpty=*/true);
}

std::expected<void, Error> Store::saveNamedBuffer(std::string_view name, std::string_view text) {
  std::lock_guard lock(fileMutex_);
  return replaceFile(bufferPath(name), text);
}

std::expected<std::string, Error> Store::loadStateFile(std::string_view fileName) const {
  return readFile(fmt::format("{}/{}", storeDir_, fileName), /*missingIsEmpty=*/true);
}

std::expected<void, Error> Store::saveStateFile(std::string_view fileName, std::string_view text) {
  std::lock_guard lock(fileMutex_);
  return replaceFile(fmt::format("{}/{}", storeDir_, fileName), text);
}

std::expected<void, Error> Store::replaceFile(const std::string& path, std::string_view text) {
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

std::expected<std::string, Error> Store::keepOriginal(const std::string& path) {
  auto target = resolveLinks(path);
  if (!target) return std::unexpected(target.error());
  const std::string base = path + ".original";
  auto why = [&](const std::string& reason) {
    return fail(
        fmt::format("{} holds bytes that are not UTF-8, and saving would replace them, but it could not be "
                    "kept as {}: {}",
                    path, base, reason));
  };
  // A second name for the same file costs nothing and is never half made.
  auto linked = linkToFreeName(*target, base);
  if (linked) {
    syncFolder(storeDir_);
    return std::move(*linked);
  }
  if (linked.error() == ENOENT) return std::string();  // gone since it was loaded: nothing to keep
  if (linked.error() == EEXIST) return why("too many earlier copies");
  // No link across file systems (a linked buffer file elsewhere) or on
  // this one: copy the bytes to a new file and link that.
  auto bytes = readFile(*target);
  if (!bytes) return why(bytes.error().message);
  const std::string tempPath = savingPath(base);
  if (auto written = writeNewFile(tempPath, base, *bytes, permissionsOf(*target)); !written) {
    return why(written.error().message);
  }
  auto copied = linkToFreeName(tempPath, base);
  ::unlink(tempPath.c_str());
  if (!copied) return why(std::strerror(copied.error()));
  syncFolder(storeDir_);
  return std::move(*copied);
}

}  // namespace app
