#pragma once

// A small line editor for the interactive prompt: the terminal is put in raw
// mode while a line is read and restored afterwards (also when the editor
// is destroyed). Keys: printable text inserts; Left/Right, Home/End (and
// Ctrl-A/Ctrl-E) move; Backspace and Delete erase; Ctrl-U clears the line;
// Up/Down walk the history; Enter accepts; Ctrl-C drops the line; Ctrl-D on
// an empty line ends input.

#include <termios.h>

#include <optional>
#include <string>
#include <vector>

namespace tesk_runner {

class LineEditor {
 public:
  explicit LineEditor(int inFd, int outFd);
  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // Reads one line; nullopt at end of input. An empty string for Ctrl-C,
  // after which interrupted() is true until the next line is read.
  std::optional<std::string> readLine(const std::string& prompt);
  [[nodiscard]] bool interrupted() const { return interrupted_; }
  void addHistory(const std::string& entry);

 private:
  bool enterRaw();
  void leaveRaw();
  void refresh(const std::string& prompt, const std::string& line, size_t cursor);
  void write(const std::string& s);

  int in_, out_;
  termios saved_{};
  bool raw_ = false;
  bool interrupted_ = false;
  std::vector<std::string> history_;
};

}  // namespace tesk_runner
