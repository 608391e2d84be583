/*
 * Lets one holder at a time use a store directory, by an flock on a file inside it, and works out
 * the account's own store directory and an application id for a given one. The lock belongs to the
 * open descriptor, which StoreLock owns, and not to the file's existence: a lock file left on disk
 * does not block the next start.
 */
#include "app/single_instance.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/store.h"

namespace app {

namespace {

constexpr const char* kLockFileName = "lock";

// The holder's process id as it wrote it, or 0.
long readHolderPid(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  long pid = 0;
  // Parsing stops at the newline, so "4321\n" gives 4321. An empty file, as when the holder has
  // locked but not yet written, has already given 0.
  const auto [end, ec] = std::from_chars(text, text + n, pid);
  return ec == std::errc() && pid > 0 ? pid : 0;
}

void writeHolderPid(int fd) {
  const std::string text = fmt::format("{}\n", static_cast<long>(::getpid()));
  // Only informative: a failure here leaves the lock as good as before.
  if (::ftruncate(fd, 0) != 0) return;
  const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
  (void)written;
}

// Resolves links and dots as far as the path exists, so a directory not yet created works too. On
// an error the path is used as given. Trailing slashes go, but "/" itself stays.
std::string canonical(std::string_view path) {
  std::error_code ignored;
  auto resolved = std::filesystem::weakly_canonical(std::filesystem::path(path), ignored);
  if (resolved.empty()) return std::string(path);
  std::string text = resolved.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// FNV-1a, 64 bits: stable across builds and machines, which std::hash is
// not, and plenty to tell a user's few store directories apart.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  // Unsigned, because a negative char would be sign-extended and change the upper bits of the hash
  // as well.
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

std::expected<StoreLock, StoreLockError> StoreLock::acquire(const std::string& storeDir) {
  const std::string path = fmt::format("{}/{}", storeDir, kLockFileName);
  ::text::FileDescriptor owned(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!owned) {
    return std::unexpected(StoreLockError{
        .message = fmt::format("cannot open the lock file {}: {}", path, std::strerror(errno))});
  }
  const int fd = owned.get();
  // From here on the lock object owns the descriptor, on the error returns below too; fd is only a
  // copy of its number.
  StoreLock lock(std::move(owned));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved at once, since later calls may overwrite errno.
    const int err = errno;
    // Only this error means that someone else has the lock; other failures leave held at its
    // default.
    if (err == EWOULDBLOCK) {
      const long holder = readHolderPid(fd);
      return std::unexpected(StoreLockError{
          .held = true,
          .holderPid = holder,
          .message = holder != 0
                         ? fmt::format("the buffer store {} is in use by process {}", storeDir, holder)
                         : fmt::format("the buffer store {} is in use by another process", storeDir)});
    }
    return std::unexpected(
        StoreLockError{.message = fmt::format("cannot lock {}: {}", path, std::strerror(err))});
  }
  writeHolderPid(fd);
  return lock;
}

std::expected<std::string, Error> accountStoreDir() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when there is no fixed limit, hence the fallback size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  int err = 0;
  // ERANGE means the buffer was too small. It doubles up to 1 MiB, so from 16384 there are at most
  // six more tries, and an ERANGE after that is reported as an error.
  while ((err = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1U << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (err != 0) return fail(fmt::format("cannot read the user's entry: {}", std::strerror(err)));
  // A user without an entry is not an error to getpwuid_r: it returns 0 and leaves found null.
  if (found == nullptr || found->pw_dir == nullptr || *found->pw_dir != '/') {
    return fail("the user has no home directory in the password database");
  }
  return fmt::format("{}/.config/{}", found->pw_dir, kAppIdentifier);
}

std::string applicationIdFor(std::string_view storeDir, std::string_view accountDir) {
  const std::string dir = canonical(storeDir);
  // Both sides are canonical, so a link or a trailing slash does not lead to a different id. An
  // empty accountDir matches no directory.
  if (!accountDir.empty() && dir == canonical(accountDir)) return kAppIdentifier;
  return fmt::format("{}.store_{:016x}", kAppIdentifier, fnv1a(dir));
}

}  // namespace app
