#pragma once

// The store: the files the scratch pad keeps in the application's
// directory inside the per-user configuration directory. The buffers are
// "<name>.buffer" ("00.buffer" is the one the window shows), beside them
// are small state files of the application's own (answers.json,
// recent.json, window.json).
//
// Saving never writes a file in place. Each save writes a new file beside
// it, "<file>.saving-<pid>", flushes it to disk and renames it over the
// file, and the buffers' saves are serialised; so whatever happens (two
// saves at once, the process killed mid-save, a full disk) a file holds
// exactly one complete text that was saved. A process killed mid-save
// leaves its temporary file behind; opening the store removes those whose
// process is gone. When a file is a symbolic link the new file is made
// beside the link's final target and renamed over it, so the link stays a
// link. The new file takes the old one's permission bits.
//
// The store keeps no state of the page that shows a buffer: that is the
// buffer's session (buffer_session.h), which writes through the store.

#include <cstddef>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>

#include "app/error.h"

namespace app {

class Store {
 public:
  // Opens the store in the per-user directory, creating it when missing.
  static std::expected<Store, Error> openDefault();
  // Opens the store in the given directory, creating it when missing, and
  // removes temporary files left by saving processes that are gone.
  static std::expected<Store, Error> open(std::string dir);

  Store(Store&& other) noexcept;
  Store& operator=(Store&&) = delete;

  // The path of the buffer with this base name ("00": "<dir>/00.buffer").
  std::string bufferPath(std::string_view name) const;
  // A buffer by base name; a missing file is the empty text.
  std::expected<std::string, Error> loadNamedBuffer(std::string_view name) const;
  std::expected<void, Error> saveNamedBuffer(std::string_view name, std::string_view text);

  // Replaces the file at `path` (a buffer's, or a file beside one) by one
  // holding `text`, as every save does (see above). One such file is
  // written at a time.
  std::expected<void, Error> replaceFile(const std::string& path, std::string_view text);
  // Keeps the file at `path`, as it is now, under the first free name of
  // `base`, "<base>.1", "<base>.2" and so on: an existing file is never
  // replaced. The name taken, or empty when there is no file at `path`.
  std::expected<std::string, Error> keepCopy(const std::string& path, const std::string& base);
  // The first of those names that is free.
  static std::expected<std::string, Error> freeName(const std::string& base);

  // A small file of the application's own state beside the buffers (the
  // prompt's answers, the window's size), by file name; a missing file is
  // the empty text. Written as the buffers are: whole, atomically, but
  // never waiting for a buffer's write (see state_files.h for writing
  // them off the caller's path).
  std::expected<std::string, Error> loadStateFile(std::string_view fileName) const;
  std::expected<void, Error> saveStateFile(std::string_view fileName, std::string_view text);

  const std::string& storeDir() const { return storeDir_; }

 private:
  explicit Store(std::string dir) : storeDir_(std::move(dir)) {}
  // Writes without taking a lock: the caller holds the one for the file.
  std::expected<void, Error> replaceFileLocked(const std::string& path, std::string_view text);

  std::string storeDir_;
  std::mutex bufferFiles_;  // one buffer (or a file beside one) written at a time
  std::mutex stateFiles_;   // one state file written at a time
};

// The application's directory: $XDG_CONFIG_HOME (or $HOME/.config) on
// Linux, $HOME/Library/Application Support on macOS, joined with the
// application identifier. Fails when neither variable gives a path.
std::expected<std::string, Error> defaultStoreDir();

inline constexpr const char* kAppIdentifier = "dev.scrivlet.scrivlet";
// The base name of the buffer the window shows.
inline constexpr std::string_view kFirstBuffer = "00";

// The largest buffer file that is loaded: as much as the page may send back
// in one request, so a buffer that loads can be saved. A larger file fails
// the load, and is kept as it is (the buffer's session saves beside it).
inline constexpr std::size_t kMaxBufferBytes = std::size_t{1} << 30;
// The application's own state files are small; one far larger is not its.
inline constexpr std::size_t kMaxStateFileBytes = std::size_t{16} << 20;

}  // namespace app
