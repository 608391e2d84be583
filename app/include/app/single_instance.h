#pragma once

// One running copy per buffer store. Two copies on one buffer would each
// save what their own page holds, and the last to save would silently
// throw away what was typed in the other.
//
// Two mechanisms share the work:
//
// - The store lock: an advisory lock (flock) on the file "lock" in the
//   store directory, held for the life of the process. It is what makes
//   the rule hold per store directory, whatever else is running: the
//   kernel drops it when the process ends, however it ends. The file
//   itself stays (removing it would let a third copy lock a fresh file
//   while a second still holds the old one); it holds the holder's
//   process id, for the message a refused copy shows.
//
// - The application id, under which the desktop shell registers on the
//   session bus so that a second start can bring the running window to
//   the front instead of merely refusing. The account's own store (in
//   the configuration directory the password database's home gives) uses
//   the application identifier itself; any other store directory (another
//   $HOME or $XDG_CONFIG_HOME) gets an id of its own, derived from its
//   path, so that two stores served on one bus never activate each other.
//
//   auto lock = app::StoreLock::acquire(store.storeDir());
//   if (!lock && lock.error().held) { ...another copy runs on this store... }

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "app/error.h"
#include "text/file_descriptor.h"

namespace app {

struct StoreLockError {
  bool held = false;    // another process holds the lock (else: the lock file could not be used)
  long holderPid = 0;   // held: the holder's process id, 0 when unknown
  std::string message;  // ready for the user
};

class StoreLock {
 public:
  // Takes the lock of the store directory without waiting. The lock file's
  // descriptor is closed on exec, so a program started from a processor
  // never keeps the lock alive after the application ends.
  static std::expected<StoreLock, StoreLockError> acquire(const std::string& storeDir);

  StoreLock(StoreLock&& other) noexcept = default;
  StoreLock& operator=(StoreLock&&) = delete;
  StoreLock(const StoreLock&) = delete;
  // Closing the descriptor releases the lock.
  ~StoreLock() = default;

 private:
  explicit StoreLock(::text::FileDescriptor fd) : fd_(std::move(fd)) {}
  ::text::FileDescriptor fd_;
};

// The store directory of the account: $HOME of the password database's
// entry for this user, then ".config" and the application identifier.
// Fails when the entry cannot be read.
std::expected<std::string, Error> accountStoreDir();

// The id to register under for the store in storeDir: kAppIdentifier when
// it is accountDir (compared as canonical paths, so "/home/a/.config/x/"
// and a path through a symbolic link are the same), otherwise
// kAppIdentifier + ".store_" + 16 hex digits of a hash of the canonical
// path. Either form is a valid application id.
std::string applicationIdFor(std::string_view storeDir, std::string_view accountDir);

}  // namespace app
