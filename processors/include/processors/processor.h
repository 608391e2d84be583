#pragma once

// One text processor, as one self-describing entry: everything the
// registry, the palette, the command reference, the shell tool and the
// tests need to know about it is a field here.
//
// What it does is exactly one of three things:
//
//   TextFilter     rewrites one span's text (or produces text to append
//                  after it); run once per span;
//   TextAnalyzer   reports on all spans together (joined by "\n");
//   FilterWithArg  asks the user a question first and prepares a filter
//                  from the answer.
//
// The kind is a variant, so a processor cannot be two of them, or none.
// A processor whose output can be produced piece by piece also offers a
// chunked form (chunked.h), which a shell tool uses on texts of any size;
// one that needs its whole text may still offer to write its output in
// pieces (streamed.h).
//
// The entries are defined under src/entries/, a family's entries mostly
// in one source; registry.cpp lists them, in the order of their sections
// in the command reference (docs/commands.md). A new entry looks like:
//
//   TextProcessor reverseLines() {
//     return {.key = "reverse-lines",
//             .label = "Lines: Reverse",
//             .description = "Puts the lines in the opposite order.",
//             .family = "Lines",
//             .section = "lines-reverse",
//             .kind = TextFilter(...)};
//   }

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "processors/chunked.h"
#include "processors/context.h"
#include "processors/error.h"
#include "processors/streamed.h"

namespace processors {

struct TextFilterResponse {
  std::string output;
  bool append = false;  // insert the output after the span instead of replacing it
};

using TextFilter = std::function<std::expected<TextFilterResponse, Error>(const Context&, std::string_view)>;
using TextAnalyzer = std::function<std::expected<std::string, Error>(const Context&, std::string_view)>;

struct FilterWithArg {
  std::string label;  // the question shown in the prompt
  std::function<std::expected<TextFilter, Error>(const Context&, const std::string& answer)> onConfirm;
  std::string hint;  // one line under the prompt's input on how to answer; may be empty
  // The help document of the language the answer is written in
  // ("templates", "tesk"), which the prompt links to; empty when the
  // entry's own section of the command reference says all there is.
  std::string answerReference;
  // A processor that needs several answers names the questions after the
  // first here; they are asked in turn, and onConfirmAll receives every
  // answer, the first included. Empty for the one-question processors,
  // whose onConfirm is all there is.
  std::vector<std::string> moreLabels;
  std::function<std::expected<TextFilter, Error>(const Context&, const std::vector<std::string>& answers)>
      onConfirmAll;
};

// Every question of a prompted processor, the first one first.
inline std::vector<std::string> questionsOf(const FilterWithArg& prompted) {
  std::vector<std::string> all{prompted.label};
  all.insert(all.end(), prompted.moreLabels.begin(), prompted.moreLabels.end());
  return all;
}

// Prepares the filter from the answers (one per question, in order):
// onConfirmAll when the processor has it, otherwise onConfirm with the
// first answer.
inline std::expected<TextFilter, Error> confirmAnswers(const FilterWithArg& prompted, const Context& ctx,
                                                       const std::vector<std::string>& answers) {
  if (prompted.onConfirmAll) return prompted.onConfirmAll(ctx, answers);
  return prompted.onConfirm(ctx, answers.empty() ? std::string() : answers.front());
}

using ProcessorKind = std::variant<TextFilter, TextAnalyzer, FilterWithArg>;

// The kind's name where it is shown: "filter", "analyzer" or "prompted".
inline std::string_view kindName(const ProcessorKind& kind) {
  if (std::holds_alternative<TextFilter>(kind)) return "filter";
  if (std::holds_alternative<TextAnalyzer>(kind)) return "analyzer";
  return "prompted";
}

struct TextProcessor {
  std::string key;    // what requests name it by: "upper-case"
  std::string label;  // what the palette shows: "String: To Upper Case", its family first
  // One sentence on what it does, shown beside the label. Every built-in
  // has one; a user's command may leave it empty.
  std::string description;
  // The family it belongs to, the label's first word ("String", "Lines"):
  // the registry keeps a family's entries together.
  std::string family;
  // The anchor of its section in the command reference, docs/commands.md,
  // which the section's heading (the label) gives it: "string-to-upper-case".
  // Empty only for a user's command, which has no section there.
  std::string section;
  ProcessorKind kind;
  // A run that loops over its text stops soon after the context's
  // cancellation flag is raised, failing with cancelledRun()
  // (cancel_poll.h); the tests hold every entry to that. An entry whose run
  // is short whatever its text (it ignores the text) says why here instead.
  std::string noCancelPollBecause;
  // Set when the processor can run over its text piece by piece; its
  // whole-text form then gives the same output (chunked.h).
  ChunkedStart chunked;
  // Set for a filter that reads its whole text but can write its output in
  // pieces; its whole-text form gives the same output (streamed.h).
  StreamedFilter streamed;
  // Words the palette's search matches besides the label (commands written
  // in Tesk name them in a tags header).
  std::vector<std::string> tags;
  // A keyboard shortcut the command asks for, as written ("Ctrl+Alt+U");
  // empty for none. The page decides whether it can have it.
  std::string shortcut;
};

}  // namespace processors
