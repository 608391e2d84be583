/*
 * Reads one line at a time from a terminal, handling each key itself and redrawing the whole line
 * after it. readLine switches to raw mode, applies each byte to a line and a cursor, and restores
 * the saved settings on its way out. The cursor is a byte offset kept at the start of a UTF-8
 * character, so movement and deletion step over continuation bytes. The history is filled by the
 * caller through addHistory; readLine only walks it. When the input is no terminal, it falls back
 * to plain reading.
 */
#include "line_editor.h"

#include <unistd.h>

namespace tesk_runner {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx: in "é" (C3 A9), A9 matches and C3 does not.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Display width of a UTF-8 text, counting one column per character.
size_t columns(const std::string& s, size_t end) {
  size_t n = 0;
  for (size_t i = 0; i < end && i < s.size(); ++i)
    if (!isContinuation(s[i])) ++n;
  return n;
}

}  // namespace

// The descriptors are borrowed: nothing here closes them.
LineEditor::LineEditor(int inFd, int outFd) : in_(inFd), out_(outFd) {}

LineEditor::~LineEditor() { leaveRaw(); }

bool LineEditor::enterRaw() {
  if (tcgetattr(in_, &saved_) != 0) return false;
  termios raw = saved_;
  // Without ICRNL, Enter arrives as a carriage return. Below, dropping ICANON delivers bytes as
  // they are typed, dropping ISIG makes Ctrl-C a byte instead of a signal, and dropping ECHO
  // leaves the drawing to refresh.
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  // Each read waits for at least one byte, with no time limit.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSADRAIN lets pending output finish and keeps keys typed ahead.
  if (tcsetattr(in_, TCSADRAIN, &raw) != 0) return false;
  // Set only once the change has succeeded, so leaveRaw never applies settings that were not
  // saved, and calling it twice does no harm.
  raw_ = true;
  return true;
}

void LineEditor::leaveRaw() {
  if (raw_) {
    tcsetattr(in_, TCSADRAIN, &saved_);
    raw_ = false;
  }
}

void LineEditor::write(const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::write(out_, s.data() + done, s.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void LineEditor::refresh(const std::string& prompt, const std::string& line, size_t cursor) {
  std::string s = "\r" + prompt + line + "\x1b[K\r";
  size_t col = columns(prompt, prompt.size()) + columns(line, cursor);
  // With the prompt "> " and the cursor after "é" in "aéb", col is 2 + 2 = 4, though the cursor is
  // at byte 3. Zero is left out because terminals take a count of 0 as 1.
  if (col > 0) s += "\x1b[" + std::to_string(col) + "C";
  write(s);
}

void LineEditor::addHistory(const std::string& entry) {
  // Empty entries and immediate repeats are not kept.
  if (entry.empty() || (!history_.empty() && history_.back() == entry)) return;
  history_.push_back(entry);
  if (history_.size() > 500) history_.erase(history_.begin());
}

std::optional<std::string> LineEditor::readLine(const std::string& prompt) {
  interrupted_ = false;
  if (!enterRaw()) {
    // Not a terminal after all: plain reading.
    write(prompt);
    std::string line;
    char c;
    while (::read(in_, &c, 1) == 1) {
      if (c == '\n') return line;
      line += c;
    }
    // A last line without a line feed still counts; the end is reported by the next call.
    if (line.empty()) return std::nullopt;
    return line;
  }
  std::string line;
  size_t cursor = 0;
  // An index equal to the history's size stands for the line being typed, not for an entry.
  size_t hist = history_.size();
  std::string pending;  // the line being typed while walking the history
  refresh(prompt, line, cursor);
  std::optional<std::string> result;
  for (;;) {
    char c;
    // End of input leaves result unset, as Ctrl-D on an empty line does.
    if (::read(in_, &c, 1) != 1) break;
    if (c == '\r' || c == '\n') {
      result = line;
      break;
    }
    if (c == 4) {  // Ctrl-D
      if (line.empty()) break;
      if (cursor < line.size()) {
        size_t n = 1;
        while (cursor + n < line.size() && isContinuation(line[cursor + n])) ++n;
        line.erase(cursor, n);
      }
    } else if (c == 3) {  // Ctrl-C
      // An empty string, not nullopt, so that the caller does not take it for the end of input.
      result = std::string();
      interrupted_ = true;
      write("^C");
      break;
    } else if (c == 1) {
      // Control keys send their letter's place in the alphabet: A is 1, E is 5, U is 21.
      cursor = 0;
    } else if (c == 5) {
      cursor = line.size();
    } else if (c == 21) {
      line.clear();
      cursor = 0;
    } else if (c == 127 || c == 8) {
      if (cursor > 0) {
        // Steps back to the character's first byte: after "aé" the cursor is 3, start goes from 2
        // to 1, and two bytes are erased.
        size_t start = cursor - 1;
        while (start > 0 && isContinuation(line[start])) --start;
        line.erase(start, cursor - start);
        cursor = start;
      }
    } else if (c == 27) {
      char seq[3] = {0, 0, 0};
      if (::read(in_, &seq[0], 1) != 1 || ::read(in_, &seq[1], 1) != 1) continue;
      // Terminals send arrows, Home and End as ESC [ or ESC O and a letter, depending on their
      // mode.
      if (seq[0] != '[' && seq[0] != 'O') continue;
      if (seq[1] >= '0' && seq[1] <= '9') {
        // Numbered keys end in a tilde: 3 is Delete, 1 and 7 are Home, 4 and 8 are End. Other
        // numbers are read and ignored.
        if (::read(in_, &seq[2], 1) != 1) continue;
        if (seq[2] == '~' && seq[1] == '3' && cursor < line.size()) {
          size_t n = 1;
          while (cursor + n < line.size() && isContinuation(line[cursor + n])) ++n;
          line.erase(cursor, n);
        }
        if (seq[2] == '~' && (seq[1] == '1' || seq[1] == '7')) cursor = 0;
        if (seq[2] == '~' && (seq[1] == '4' || seq[1] == '8')) cursor = line.size();
      } else {
        switch (seq[1]) {
          case 'C':
            if (cursor < line.size()) {
              ++cursor;
              while (cursor < line.size() && isContinuation(line[cursor])) ++cursor;
            }
            break;
          case 'D':
            if (cursor > 0) {
              --cursor;
              while (cursor > 0 && isContinuation(line[cursor])) --cursor;
            }
            break;
          case 'H':
            cursor = 0;
            break;
          case 'F':
            cursor = line.size();
            break;
          case 'A':
            if (hist > 0) {
              // Only the first step up saves the typed line. Recalled entries are copies, so
              // editing one leaves the history as it was.
              if (hist == history_.size()) pending = line;
              line = history_[--hist];
              cursor = line.size();
            }
            break;
          case 'B':
            if (hist < history_.size()) {
              ++hist;
              // With two entries, Up goes from 2 to 1 and shows the newest; Down returns to 2 and
              // brings back the typed line.
              line = hist == history_.size() ? pending : history_[hist];
              cursor = line.size();
            }
            break;
          default:
            break;
        }
      }
    } else if (static_cast<unsigned char>(c) >= 32) {
      // A character of several bytes arrives one byte at a time; moving the cursor after each
      // keeps them in order.
      line.insert(cursor, 1, c);
      ++cursor;
    }
    refresh(prompt, line, cursor);
  }
  write("\r\n");
  leaveRaw();
  return result;
}

}  // namespace tesk_runner
