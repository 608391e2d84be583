#pragma once

// One command written in Tesk: a file NAME.tesk in the user's commands
// folder (key "user:NAME") or in the library bundled with the program
// ("lib:NAME"). A file in a sub-folder, one level down, is named after
// both: json/paths.tesk is "user:json/paths". The file starts with
// optional header comments, then the Tesk script:
//
//   # label: Tidy: Sort, Unique, Join
//   # description: Sorts the lines, drops repeats and joins them with commas.
//   # tags: sort, unique, csv
//   # example-in: b\na\nb
//   # example-out: a,b
//   cmds:run join-lines-with-commas (cmds:run unique-lines (cmds:run sort-lines-asc .))
//
// Headers are the leading lines that start with "#" ("# key: value"); the
// first other line (a blank one included) ends them. Known keys:
//   label        what the palette shows (default: NAME)
//   description  longer text (default: empty)
//   tags         words, separated by commas, that the palette's search
//                also matches
//   prompt       a question asked before the run; several prompt lines
//                ask in turn. The script reads the first answer as @answer
//                and all of them as the list @answers
//   key          a keyboard shortcut, such as Ctrl+Alt+U
//   each-line    (no value) run the script once per line of the span
//   example-in, example-answer, example-out
//                a worked example: the text given, the answers to the
//                prompts (one line each, in order) and the text expected
//                back. "\n", "\t" and "\\" in them stand for a line break,
//                a tab and a backslash; the value starts after the one
//                blank that follows the colon, so trailing blanks count.
//                Each example-in starts a new example. The bundled
//                library's examples are run by its test.
// Other "#" lines are plain comments. The script is the whole file: Tesk
// reads the headers as comments, so error positions are the file's own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace processors {

// A command file may hold at most this many bytes.
inline constexpr std::uintmax_t kMaxCommandFileBytes = 1024 * 1024;

// Where a command file comes from; it decides the key's prefix.
enum class CommandSource : unsigned char { User, Library };

struct CommandExample {
  std::string input;
  std::vector<std::string> answers;
  std::string output;
};

struct CommandFile {
  std::string name;  // NAME, of NAME.tesk, or FOLDER/NAME
  std::string path;  // where it was read, for messages
  std::string label;
  std::string description;
  std::optional<std::string> prompt;  // the first of prompts
  std::vector<std::string> prompts;
  std::vector<std::string> tags;
  std::optional<std::string> shortcut;  // the key header, as written
  std::vector<CommandExample> examples;
  CommandSource source = CommandSource::User;
  bool eachLine = false;
  std::string script;
  // Why the file cannot run (too large, unreadable); the command still
  // shows and reports this when run.
  std::optional<std::string> problem;
};

// The key of a user command: "user:NAME".
std::string userCommandKey(std::string_view name);
// The key of a command file: "user:NAME" or, bundled, "lib:NAME".
std::string commandKey(const CommandFile& file);

// NAME when fileName is NAME.tesk with NAME made of ASCII letters, digits,
// "-" and "_"; nullopt otherwise.
std::optional<std::string> commandNameOf(std::string_view fileName);
// Whether a sub-folder's name can be the FOLDER of FOLDER/NAME: the same
// letters as a name.
bool isCommandFolderName(std::string_view folderName);

// The command of a file's text (headers read, defaults filled in).
CommandFile parseCommandFile(std::string name, std::string path, std::string text);

// Reads and parses the file at path; a file that cannot be read, or is
// larger than kMaxCommandFileBytes, gives a command with a problem.
CommandFile readCommandFile(std::string name, std::string path);

}  // namespace processors
