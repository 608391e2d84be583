#pragma once

// The application's small state files in the store (the prompt's answers,
// the commands run last, the window's size and zoom), written off the
// caller's path.
//
// Remembering an answer or a command happens while the page waits for a
// run to start, and each write of a file ends with two flushes to disk,
// which take long on a busy disk. So save() only hands the text over and
// returns; a thread of its own writes the files, the newest text of each
// (texts saved while one waits replace it: only the newest is written).
// load() reads what was saved last even before it is on disk. Destroying
// the object writes everything saved before it returns, so nothing is lost
// when the application quits; a process killed before loses the last
// changes of these files, never the buffers.
//
//   StateFiles files(&store);
//   files.save("recent.json", R"({"commands": ["upper-case"]})");
//   files.load("recent.json");  // the text just saved

#include <condition_variable>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "app/error.h"
#include "app/store.h"

namespace app {

class StateFiles {
 public:
  // Without a store nothing is read or written: load() gives the empty
  // text, save() keeps nothing.
  explicit StateFiles(Store* store);
  StateFiles(const StateFiles&) = delete;
  StateFiles& operator=(const StateFiles&) = delete;
  // Writes what was saved and not yet written.
  ~StateFiles();

  // The file's text as last saved; a missing file is the empty text.
  std::expected<std::string, Error> load(std::string_view fileName);
  // Has the file written with this text soon. A failure to write is
  // logged: losing such a file is better than failing what the user did.
  void save(std::string_view fileName, std::string text);
  // Waits until everything saved so far is written.
  void flush();

 private:
  void writeWhileRunning(std::stop_token stop);

  Store* store_;
  std::mutex mu_;
  std::condition_variable_any changed_;
  std::map<std::string, std::string, std::less<>> waiting_;     // saved, not yet being written
  std::optional<std::pair<std::string, std::string>> writing_;  // the file being written, and its text
  std::jthread writer_;                                         // last: it runs on the state above
};

}  // namespace app
