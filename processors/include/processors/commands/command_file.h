#pragma once

// One user command: a file NAME.tesk in the commands folder. The file
// starts with optional header comments, then the Tesk script:
//
//   # label: Tidy: Sort, Unique, Join
//   # description: Sorts the lines, drops repeats and joins them with commas.
//   cmds:run join-lines-with-commas (cmds:run unique-lines (cmds:run sort-lines-asc .))
//
// Headers are the leading lines that start with "#" ("# key: value"); the
// first other line (a blank one included) ends them. Known keys:
//   label        what the palette shows (default: NAME)
//   description  longer text (default: empty)
//   prompt       the question asked first; the script reads the answer
//                as @answer
//   each-line    (no value) run the script once per line of the span
// Other "#" lines are plain comments. The script is the whole file: Tesk
// reads the headers as comments, so error positions are the file's own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace processors {

// A command file may hold at most this many bytes.
inline constexpr std::uintmax_t kMaxCommandFileBytes = 1024 * 1024;

struct CommandFile {
  std::string name;  // NAME, of NAME.tesk
  std::string path;  // where it was read, for messages
  std::string label;
  std::string description;
  std::optional<std::string> prompt;
  bool eachLine = false;
  std::string script;
  // Why the file cannot run (too large, unreadable); the command still
  // shows and reports this when run.
  std::optional<std::string> problem;
};

// The key of a user command: "user:NAME".
std::string userCommandKey(std::string_view name);

// NAME when fileName is NAME.tesk with NAME made of ASCII letters, digits,
// "-" and "_"; nullopt otherwise.
std::optional<std::string> commandNameOf(std::string_view fileName);

// The command of a file's text (headers read, defaults filled in).
CommandFile parseCommandFile(std::string name, std::string path, std::string text);

// Reads and parses the file at path; a file that cannot be read, or is
// larger than kMaxCommandFileBytes, gives a command with a problem.
CommandFile readCommandFile(std::string name, std::string path);

}  // namespace processors
