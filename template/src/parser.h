#pragma once

// The template parser: recursive descent over the lexer's items, building
// one tree per named template (the top-level one, and one per define or
// block). Messages follow the shape "template: NAME:LINE: what went wrong".

#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "node.h"

namespace tmpl::detail {

struct TreeSet {
  std::string text;       // the template text, for error positions
  std::string parseName;  // the name given to parse
  std::map<std::string, std::unique_ptr<Tree>, std::less<>> trees;
};

// Nesting deeper than this (parentheses, or control structures inside each
// other) is refused, so neither parsing nor execution can exhaust the stack.
inline constexpr int kMaxParseDepth = 250;

std::expected<std::unique_ptr<TreeSet>, std::string> parseTemplate(std::string_view name,
                                                                   std::string_view text);

}  // namespace tmpl::detail
