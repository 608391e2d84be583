/*
 * Turns the text of a command file into a CommandFile and decides which file and folder names may
 * name commands. The leading lines that start with "#" are read as "field: value" headers, and the
 * whole text, headers included, becomes the script. A file that cannot be read still yields a
 * CommandFile, with the reason in its problem field, which a run then returns as its failure.
 */
#include "processors/commands/command_file.h"

#include <fmt/format.h>

#include "text/quoting.h"
#include "text/regular_file.h"

namespace processors {

namespace {

// A "\r" is dropped at the end only, so values from files with CRLF line breaks come out clean.
std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// An example's value: after the one blank that follows the colon, with
// \n, \t and \\ read as a line break, a tab and a backslash.
std::string exampleText(std::string_view raw) {
  // Just one blank goes, since further ones belong to the example: three blanks and "a" after the
  // colon give two blanks and "a".
  if (raw.starts_with(' ')) raw.remove_prefix(1);
  if (raw.ends_with('\r')) raw.remove_suffix(1);
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) {
      const char c = raw[i + 1];
      if (c == 'n' || c == 't' || c == '\\') {
        out += c == 'n' ? '\n' : c == 't' ? '\t' : '\\';
        // Skips the escaped character, so it cannot start an escape itself: two backslashes and an
        // "n" give one backslash and an "n", not a line break. A backslash before any other
        // character, or at the very end, stays as written.
        ++i;
        continue;
      }
    }
    out += raw[i];
  }
  return out;
}

// Empty pieces are left out: "json, ,text" gives json and text.
std::vector<std::string> tagsOf(std::string_view value) {
  std::vector<std::string> tags;
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    const std::string_view tag = trimBlanks(value.substr(0, comma));
    if (!tag.empty()) tags.emplace_back(tag);
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return tags;
}

// One header line without its "#": sets the field it names, if any.
void readHeader(std::string_view line, CommandFile& command) {
  // Without a colon the whole line is the key and the value is empty, which is how a bare
  // "each-line" works. A line whose key matches no field, such as an ordinary comment, changes
  // nothing.
  const std::size_t colon = line.find(':');
  const std::string_view key = trimBlanks(line.substr(0, colon));
  const std::string_view raw = colon == std::string_view::npos ? "" : line.substr(colon + 1);
  const std::string_view value = trimBlanks(raw);
  if (key == "label") {
    // An empty label keeps the default, the command's name, set before the headers are read.
    if (!value.empty()) command.label = value;
  } else if (key == "description") {
    command.description = value;
  } else if (key == "prompt") {
    if (!value.empty()) {
      command.prompts.emplace_back(value);
      // prompt keeps the first question, while prompts collects all of them in file order.
      if (!command.prompt) command.prompt = std::string(value);
    }
  } else if (key == "tags") {
    for (std::string& tag : tagsOf(value)) command.tags.push_back(std::move(tag));
  } else if (key == "key") {
    if (!value.empty()) command.shortcut = std::string(value);
  } else if (key == "each-line") {
    command.eachLine = true;
  } else if (key == "example-in") {
    // Each example-in opens a new example, and the answers and output after it go to that one;
    // before the first example-in they are ignored. These fields take raw, not value, because
    // blanks count in an example.
    command.examples.push_back(CommandExample{.input = exampleText(raw)});
  } else if (key == "example-answer" && !command.examples.empty()) {
    command.examples.back().answers.push_back(exampleText(raw));
  } else if (key == "example-out" && !command.examples.empty()) {
    command.examples.back().output = exampleText(raw);
  }
}

}  // namespace

std::string userCommandKey(std::string_view name) { return fmt::format("user:{}", name); }

std::string commandKey(const CommandFile& file) {
  return file.source == CommandSource::Library ? fmt::format("lib:{}", file.name) : userCommandKey(file.name);
}

bool isCommandFolderName(std::string_view folderName) {
  if (folderName.empty()) return false;
  for (char c : folderName) {
    if (!isNameChar(c)) return false;
  }
  return true;
}

// "tidy.tesk" gives "tidy". "a.b.tesk" gives nothing, since a dot is not a name character, and
// neither does a bare ".tesk".
std::optional<std::string> commandNameOf(std::string_view fileName) {
  constexpr std::string_view kSuffix = ".tesk";
  if (!fileName.ends_with(kSuffix)) return std::nullopt;
  const std::string_view name = fileName.substr(0, fileName.size() - kSuffix.size());
  if (name.empty()) return std::nullopt;
  for (char c : name) {
    if (!isNameChar(c)) return std::nullopt;
  }
  return std::string(name);
}

CommandFile parseCommandFile(std::string name, std::string path, std::string text) {
  CommandFile command{.name = std::move(name), .path = std::move(path)};
  command.label = command.name;
  std::string_view rest = text;
  // The first line that does not start with "#", even an empty one, ends the headers.
  while (rest.starts_with('#')) {
    const std::size_t end = rest.find('\n');
    // Leaves out both the "#" and the line break: in "#label: Tidy" the break is at 12, so 11
    // characters are taken from 1.
    readHeader(rest.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1), command);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  // Moved only now, because rest is a view into text. The headers stay in the script, so the line
  // numbers in Tesk's errors match the file.
  command.script = std::move(text);
  return command;
}

CommandFile readCommandFile(std::string name, std::string path) {
  // Whatever stands at the path now is read, not what a listing saw a
  // moment ago: a pipe or device swapped in is refused, never waited on.
  auto text = ::text::readRegularFile(path, kMaxCommandFileBytes);
  if (!text) {
    // Copies name and path instead of moving them, as the message below still needs path.
    CommandFile command{.name = name, .path = path, .label = name};
    command.problem = text.error().kind == ::text::FileError::Kind::TooLarge
                          ? fmt::format("{}: the file is larger than {}; a command file may hold at most {}",
                                        ::text::quoted(path, ::text::QuoteStyle::Message),
                                        ::text::byteCountText(kMaxCommandFileBytes),
                                        ::text::byteCountText(kMaxCommandFileBytes))
                          : std::move(text.error().message);
    return command;
  }
  return parseCommandFile(std::move(name), std::move(path), std::move(*text));
}

}  // namespace processors
