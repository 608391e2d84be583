#pragma once

// The kinds of text processor and one registry entry.
//
// A filter rewrites one span's text (or produces text to append after it);
// an analyser reports on all spans together; a filter with an argument asks
// the user a question first and prepares a filter from the answer.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "processors/context.h"
#include "processors/error.h"

namespace processors {

struct TextFilterResponse {
  std::string Output;
  bool Append = false;
};

using TextFilter = std::function<std::expected<TextFilterResponse, Error>(const Context&, std::string_view)>;
using TextAnalyzer = std::function<std::expected<std::string, Error>(const Context&, std::string_view)>;

struct FilterWithArg {
  std::string Label;  // the question shown in the prompt
  std::function<std::expected<TextFilter, Error>(const Context&, const std::string& answer)> OnConfirm;
};

struct TextProcessor {
  std::string Label;
  std::string Description;
  TextFilter Filter;                             // empty when not a filter
  TextAnalyzer Analyze;                          // empty when not an analyser
  std::shared_ptr<const FilterWithArg> WithArg;  // null when not prompted
};

}  // namespace processors
