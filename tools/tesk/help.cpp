/*
 * Finds entries in the Markdown reference and lays out what the prompt's help command prints.
 * helpText chooses the form of the answer; helpEntry scans the reference line by line through
 * eachLine and copies one section out of it. Nothing is cached or indexed, so every lookup walks
 * the text again from its start. The same lookup also sorts names into core commands and those
 * defined in the session, by whether the reference has an entry for them.
 */
#include "help.h"

#include <algorithm>
#include <map>

namespace tesk_runner {

namespace {

// Its three # signs agree with the level 3 that helpEntry tests for; the two must change together.
constexpr std::string_view kEntryMark = "### ";
constexpr std::string_view kWhere =
    "The whole reference is docs/tesk.md in the source, /usr/share/doc/scrivlet/tesk.md\nwhen installed.\n";

// The heading level of a line outside code (0 when it is no heading).
size_t headingLevel(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && line[n] == '#') ++n;
  // A space must follow the # signs: "### x" gives 3, while "#x" and a bare "###" give 0.
  return n > 0 && n < line.size() && line[n] == ' ' ? n : 0;
}

// The command names of an entry heading: "### `a`, `b`" names a and b.
std::vector<std::string_view> entryNames(std::string_view line) {
  std::vector<std::string_view> names;
  if (!line.starts_with(kEntryMark)) return names;
  std::string_view rest = line.substr(kEntryMark.size());
  while (rest.starts_with('`')) {
    // The search starts at 1 to pass the opening backquote. For "`a`, `b`" close is 2, the name is
    // "a", and after the separator is dropped "`b`" remains.
    size_t close = rest.find('`', 1);
    if (close == std::string_view::npos) return {};
    names.push_back(rest.substr(1, close - 1));
    rest.remove_prefix(close + 1);
    if (rest.starts_with(", ")) rest.remove_prefix(2);
  }
  // Other text after the names makes this an ordinary heading, which names no command.
  if (!rest.empty() && rest.find_first_not_of(" \t") != std::string_view::npos) return {};
  return names;
}

// Calls f(line, level) for every line with its heading level, 0 for lines
// that are not headings (those inside code blocks included), until f
// returns false.
template <typename F>
void eachLine(std::string_view text, F f) {
  bool inCode = false;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Fences toggle the state, so a "# note" in an example is not taken for a heading that would
    // end the entry.
    if (line.starts_with("```")) inCode = !inCode;
    if (!f(line, inCode ? 0 : headingLevel(line))) return;
  }
}

// Appends the words after the label, wrapped under an indent.
void appendWrapped(std::string& out, std::string_view label, const std::vector<std::string>& words) {
  constexpr size_t kWidth = 78;
  out += label;
  out += '\n';
  std::string line = " ";
  for (const auto& w : words) {
    // The 1 is the space before the word: a line of 70 takes a word of 7, making 78, but a word of
    // 8 starts a new line.
    if (line.size() + 1 + w.size() > kWidth) {
      out += line + '\n';
      line = " ";
    }
    line += ' ';
    line += w;
  }
  if (line.size() > 1) out += line + '\n';
}

}  // namespace

std::optional<std::string> helpEntry(std::string_view reference, std::string_view name) {
  std::string entry;
  size_t level = 0;  // of the entry's heading, once found
  eachLine(reference, [&](std::string_view line, size_t lineLevel) {
    if (level == 0) {
      if (lineLevel == 3) {
        auto names = entryNames(line);
        if (std::find(names.begin(), names.end(), name) != names.end()) level = lineLevel;
      }
      // Still searching: lines before the entry are skipped. Once the heading matches, control
      // falls through, so the heading itself is copied as well.
      if (level == 0) return true;
    } else if (lineLevel != 0 && lineLevel <= level) {
      // A level 4 heading belongs to the entry; the next one of level 3 or less ends it and stops
      // the scan.
      return false;
    }
    entry += line;
    entry += '\n';
    return true;
  });
  if (level == 0) return std::nullopt;
  while (entry.ends_with("\n\n")) entry.pop_back();
  return entry;
}

std::string helpText(std::string_view reference, const std::vector<std::string>& names,
                     std::string_view arg) {
  std::string out;
  if (arg.empty()) {
    std::vector<std::string> core, own;
    std::map<std::string, std::vector<std::string>, std::less<>> modules;
    for (const auto& n : names) {
      // The part before the first colon is the module: "strs:split" is listed as "split" under
      // "strs".
      size_t colon = n.find(':');
      if (colon != std::string::npos) {
        modules[n.substr(0, colon)].push_back(n.substr(colon + 1));
      } else {
        (helpEntry(reference, n) ? core : own).push_back(n);
      }
    }
    appendWrapped(out, "Core commands and macros:", core);
    for (const auto& [module, commands] : modules) appendWrapped(out, "Module " + module + ":", commands);
    if (!own.empty()) appendWrapped(out, "Defined in this session:", own);
    out += ":help NAME shows a command's entry (:help strs:split) or a module's commands\n(:help strs).\n";
    out += kWhere;
    return out;
  }
  // Entries come first, so a name that is both a command and a module shows the command's entry.
  if (auto entry = helpEntry(reference, arg)) return *entry + "\n";
  std::vector<std::string> commands;
  for (const auto& n : names) {
    // The size test keeps the index in range, and the colon makes the match exact: "str" does not
    // list the commands of "strs".
    if (n.size() > arg.size() && n.starts_with(arg) && n[arg.size()] == ':') commands.push_back(n);
  }
  if (!commands.empty()) {
    appendWrapped(out, "Module " + std::string(arg) + ":", commands);
    return out;
  }
  // The binary search relies on names being sorted. A procedure defined in the session ends here,
  // as it has no entry.
  if (std::binary_search(names.begin(), names.end(), arg)) {
    return std::string(arg) + " is a command, but the reference has no entry for it.\n";
  }
  return "No command " + std::string(arg) + ": :help lists them all.\n";
}

}  // namespace tesk_runner
