#pragma once

// The formatting rules of print, printf and println, and of printing an
// action's value.
//
// This follows the template syntax's formatting rules for the kinds a
// template can hold (strings, integers, bytes, floats, complex numbers,
// booleans and nil): the verbs %v %s %q %d %x %X %o %O %b %c %U %e %E %f %F %g %G %t %T %%,
// widths and precisions (also from arguments with '*'), argument indexes
// like %[2]d, the flags + - # 0 and space, and the %!verb(type=value) forms
// for a bad verb, a missing or extra argument, a bad index or width.
//
// Floats are formatted from their exact shortest or correctly rounded
// decimal digits (float_text.h), so the output is byte for byte what the
// template syntax specifies.

#include <span>
#include <string>
#include <string_view>

#include "value.h"

namespace tmpl::detail {

// Appends the values printed as %v, with a space between two operands when
// neither is a string.
void appendPrint(std::string& out, std::span<const Value> args);
// Appends the values printed as %v, separated by spaces, and a line break.
void appendPrintln(std::string& out, std::span<const Value> args);
// Appends the format with its verbs replaced by the formatted arguments.
void appendPrintf(std::string& out, std::string_view format, std::span<const Value> args);
// Appends one value printed as %v.
void appendValue(std::string& out, const Value& v);

}  // namespace tmpl::detail
