/*
 * Gives command handlers checked access to their arguments, reporting a missing or mistyped one as
 * an error.
 */
#include <fmt/format.h>

#include "evaluator.h"
#include "tesk/inst.h"

namespace tesk {
namespace {

Error argCountError(size_t n) { return Error::plain(fmt::format("expected at least {} args", n)); }

}  // namespace

Result<void> InvocationArgs::expectArgn(size_t n) const {
  if (args.size() < n) return std::unexpected(argCountError(n));
  return {};
}

Result<int64_t> InvocationArgs::intArg(size_t i) const {
  if (i >= args.size()) return std::unexpected(argCountError(i));
  if (!args[i].isInt()) return fail("expected an int arg");
  return args[i].asInt();
}

Result<Value> InvocationArgs::invokableArg(size_t i) const {
  if (i >= args.size()) return std::unexpected(argCountError(i));
  const Value& v = args[i];
  // A string is taken as a command name and resolved from the scope of the call; other values must
  // be callable themselves.
  if (const std::string* name = v.asString()) {
    return eval->namedCommand(scope.get(), *name);
  }
  if (v.callable()) return v;
  return fail("expected an invokable arg");
}

// Returns null both when the call had no switches and when this one is absent. The list stays
// owned by switches.
ListObject* InvocationArgs::switchValues(std::string_view name) const {
  if (!switches) return nullptr;
  for (auto& [k, v] : *switches) {
    if (k == name) return v.as<ListObject>();
  }
  return nullptr;
}

}  // namespace tesk
