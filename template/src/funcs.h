#pragma once

// The built-in functions other than and, or and call, which the executor
// handles itself because they short-circuit or concern evaluation. Each
// takes its evaluated arguments and returns a value, or the message that
// the executor reports as "error calling NAME: MESSAGE".

#include <expected>
#include <span>
#include <string>

#include "arena.h"
#include "value.h"

namespace tmpl::detail {

using FuncResult = std::expected<Value, std::string>;

FuncResult builtinLen(const Value& item);
FuncResult builtinIndex(const Value& item, std::span<const Value> indexes);
FuncResult builtinSlice(const Value& item, std::span<const Value> indexes);
FuncResult builtinEq(const Value& a, std::span<const Value> others);
FuncResult builtinNe(const Value& a, const Value& b);
FuncResult builtinLt(const Value& a, const Value& b);
FuncResult builtinLe(const Value& a, const Value& b);
FuncResult builtinGt(const Value& a, const Value& b);
FuncResult builtinGe(const Value& a, const Value& b);

// The escapers take their arguments printed together, as print does.
void appendHtmlEscaped(std::string& out, std::string_view s);
void appendJsEscaped(std::string& out, std::string_view s);
void appendQueryEscaped(std::string& out, std::string_view s);
// The text html, js and urlquery escape: a single string as it is, or the
// arguments printed as print prints them, nil as "<no value>".
std::string_view escaperInput(std::span<const Value> args, std::string& scratch);

}  // namespace tmpl::detail
