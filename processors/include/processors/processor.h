#pragma once

// One text processor: its registry key, the label the palette shows, and
// what it does, which is exactly one of three things:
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
// Every processor is defined in its own source with its key (see
// processors.h for the list and registry.cpp for the order).

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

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
};

using ProcessorKind = std::variant<TextFilter, TextAnalyzer, FilterWithArg>;

// The kind's name where it is shown: "filter", "analyzer" or "prompted".
inline std::string_view kindName(const ProcessorKind& kind) {
  if (std::holds_alternative<TextFilter>(kind)) return "filter";
  if (std::holds_alternative<TextAnalyzer>(kind)) return "analyzer";
  return "prompted";
}

struct TextProcessor {
  std::string key;  // what requests name it by: "upper-case"
  std::string label;
  std::string description;  // may be empty
  ProcessorKind kind;
  // Set when the processor can run over its text piece by piece; its
  // whole-text form then gives the same output (chunked.h).
  ChunkedStart chunked;
  // Set for a filter that reads its whole text but can write its output in
  // pieces; its whole-text form gives the same output (streamed.h).
  StreamedFilter streamed;
};

}  // namespace processors
