#pragma once

// The buffer store: the scratch pad's text in one file of the
// application's directory inside the per-user configuration directory.
//
// Saving never writes the buffer file in place. Each save writes a new
// file beside it, flushes it to disk and renames it over the buffer file,
// and saves are serialised; so whatever happens (two saves at once, the
// process killed mid-save, a full disk) the file holds exactly one
// complete text that was saved.

#include <expected>
#include <mutex>
#include <string>
#include <string_view>

#include "app/error.h"

namespace app {

class Store {
 public:
  // Opens the store in the per-user directory, creating it when missing.
  static std::expected<Store, Error> NewStore();
  // Opens the store in the given directory, creating it when missing.
  static std::expected<Store, Error> open(std::string dir);

  Store(Store&& other) noexcept : storeDir_(std::move(other.storeDir_)) {}
  Store& operator=(Store&&) = delete;

  std::expected<std::string, Error> LoadBuffer() const;
  std::expected<void, Error> SaveBuffer(std::string_view text);

  std::expected<std::string, Error> loadBuffer(std::string_view name) const;
  std::expected<void, Error> saveBuffer(std::string_view name, std::string_view text);

  const std::string& storeDir() const { return storeDir_; }

 private:
  explicit Store(std::string dir) : storeDir_(std::move(dir)) {}
  std::string bufferPath(std::string_view name) const;

  std::string storeDir_;
  int currentBufferIndex_ = 0;
  std::mutex saveMutex_;  // one save at a time
};

// The application's directory: $XDG_CONFIG_HOME (or $HOME/.config) on
// Linux, $HOME/Library/Application Support on macOS, joined with the
// application identifier. Fails when neither variable gives a path.
std::expected<std::string, Error> defaultStoreDir();

inline constexpr const char* kAppIdentifier = "dev.scrivlet.scrivlet";

}  // namespace app
