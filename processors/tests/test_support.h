#pragma once

// Runs registered processors on texts, for tests. A missing processor, or
// one of another kind, fails the test and yields an error value instead of
// a crash.

#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "processors/registry.h"

namespace processors::test_support {

// The registered processor's Kind (TextFilter, TextAnalyzer or
// FilterWithArg), or null after failing the test.
template <typename Kind>
const Kind* registered(std::string_view key) {
  const TextProcessor* p = textProcessors().find(key);
  if (p == nullptr) {
    ADD_FAILURE() << "no processor \"" << key << "\"";
    return nullptr;
  }
  const Kind* kind = std::get_if<Kind>(&p->kind);
  if (kind == nullptr) ADD_FAILURE() << "\"" << key << "\" is of another kind";
  return kind;
}

inline std::expected<TextFilterResponse, Error> runFilter(std::string_view key, std::string_view text,
                                                          const Context& ctx = {}) {
  const TextFilter* filter = registered<TextFilter>(key);
  if (filter == nullptr) return fail("not a registered filter");
  return (*filter)(ctx, text);
}

// The filter's output, or "<error: message>".
inline std::string filtered(std::string_view key, std::string_view text) {
  auto r = runFilter(key, text);
  return r ? r->output : "<error: " + r.error().message + ">";
}

// The filter a prompted processor prepares from the answer.
inline std::expected<TextFilter, Error> prepare(std::string_view key, const std::string& answer,
                                                const Context& ctx = {}) {
  const FilterWithArg* prompted = registered<FilterWithArg>(key);
  if (prompted == nullptr) return fail("not a registered prompted processor");
  return prompted->onConfirm(ctx, answer);
}

// A prompted processor's output for the answer and the text (which it
// must replace, never append to): "<prompt error: message>" when the
// answer is refused, "<error: message>" when the prepared filter fails.
inline std::string answered(std::string_view key, const std::string& answer, std::string_view text,
                            const Context& ctx = {}) {
  auto filter = prepare(key, answer, ctx);
  if (!filter) return "<prompt error: " + filter.error().message + ">";
  auto r = (*filter)(ctx, text);
  if (!r) return "<error: " + r.error().message + ">";
  EXPECT_FALSE(r->append) << key;
  return r->output;
}

// One row of the filter tables (FilterTable, filter_table_test.cpp): the
// filter's output for the input, or "<error: message>".
struct FilterCase {
  std::string_view key;
  std::string_view input;
  std::string_view output;
};

inline void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << c.key << " on " << ::testing::PrintToString(std::string(c.input));
}

// Instantiated by the files that own the cases, named by filterCaseName.
class FilterTable : public ::testing::TestWithParam<FilterCase> {};

inline std::string filterCaseName(const ::testing::TestParamInfo<FilterCase>& info) {
  std::string name(info.param.key);
  std::replace(name.begin(), name.end(), '-', '_');
  return name + "_" + std::to_string(info.index);
}

}  // namespace processors::test_support
