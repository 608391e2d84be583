#pragma once

// Number constants of the template language: decimal, hexadecimal, octal
// and binary integers, floats (also hexadecimal ones), underscores between
// digits, character constants and imaginary numbers. A constant is worked
// out once at parse time into the value it takes as an argument.

#include <string>
#include <string_view>

#include "lexer.h"
#include "node.h"

namespace tmpl::detail {

// Fills node.constant (or node.constantError); returns a parse error message
// when the text is no valid number.
std::string evaluateNumber(NumberNode& node, ItemType type);

}  // namespace tmpl::detail
