/*
 * Fills a root scope with the language's built-in commands and macros. Static tables pair each
 * name with its function; installCore interns the names through the evaluator and stores the
 * functions in the scope's two maps. Commands are wrapped as values, some with an extra form for
 * two integers, while macros are stored as plain function pointers.
 */
#include "builtins.h"

#include <string_view>

#include "callables.h"

namespace tesk {

namespace {
// Signed overflow is undefined in C++, while unsigned arithmetic wraps modulo 2^64, so sums,
// differences and products are computed unsigned.
constexpr uint64_t unsig(int64_t x) { return static_cast<uint64_t>(x); }
// Converting back keeps the bits, so the largest int64_t plus 1 becomes the smallest.
Value wrapped(uint64_t v) { return Value::integer(static_cast<int64_t>(v)); }
}  // namespace

// Both maps are replaced by new ones, so anything registered in the scope earlier is lost; this
// has to run first.
void installCore(Scope& root, Evaluator& e) {
  using namespace builtins;
  static constexpr std::pair<const char*, BuiltinFn> kCommands[] = {
      {"echo", echoBuiltin},     {"len", lenBuiltin},
      {"index", indexBuiltin},   {"call", callBuiltin},
      {"seq", seqBuiltin},       {"map", mapBuiltin},
      {"filter", filterBuiltin}, {"reduce", reduceBuiltin},
      {"head", headBuiltin},     {"in", inBuiltin},
      {"keys", keysBuiltin},     {"eq", eqBuiltin},
      {"ne", neBuiltin},         {"gt", gtBuiltin},
      {"ge", geBuiltin},         {"lt", ltBuiltin},
      {"le", leBuiltin},         {"str", strBuiltin},
      {"int", intBuiltin},       {"nil?", notNilBuiltin},
      {"!nil", notNilBuiltin},   {"add", addBuiltin},
      {"sub", subBuiltin},       {"mup", mupBuiltin},
      {"div", divBuiltin},       {"mod", modBuiltin},
      {"and", andBuiltin},       {"or", orBuiltin},
      {"not", notBuiltin},       {"cat", catBuiltin},
      {"break", breakBuiltin},   {"continue", continueBuiltin},
      {"return", returnBuiltin}, {"error", errorBuiltin},
      {"assert", assertBuiltin},
  };
  // Macros take MacroArgs and evaluate their arguments themselves, so an untaken branch never runs
  // and a loop body can run many times. A command gets its arguments as values.
  static constexpr std::pair<const char*, MacroFn> kMacros[] = {
      {"if", ifBuiltin},     {"for", forBuiltin}, {"while", whileBuiltin},
      {"proc", procBuiltin}, {"try", tryBuiltin},
  };
  // The integer forms of arithmetic and comparison; each gives what the
  // command gives for two integers (arithmetic wraps as the command's does).
  static constexpr std::pair<const char*, IntPairFn> kIntForms[] = {
      {"add", [](int64_t x, int64_t y, Value& out) { return (out = wrapped(unsig(x) + unsig(y)), true); }},
      {"sub", [](int64_t x, int64_t y, Value& out) { return (out = wrapped(unsig(x) - unsig(y)), true); }},
      {"mup", [](int64_t x, int64_t y, Value& out) { return (out = wrapped(unsig(x) * unsig(y)), true); }},
      {"lt", [](int64_t x, int64_t y, Value& out) { return (out = Value::boolean(x < y), true); }},
      {"le", [](int64_t x, int64_t y, Value& out) { return (out = Value::boolean(x <= y), true); }},
      {"gt", [](int64_t x, int64_t y, Value& out) { return (out = Value::boolean(x > y), true); }},
      {"ge", [](int64_t x, int64_t y, Value& out) { return (out = Value::boolean(x >= y), true); }},
  };
  root.commands = std::make_unique<std::unordered_map<Sym, Value>>();
  for (const auto& [name, fn] : kCommands) {
    // Stays null for a command without an integer form, such as div or cat.
    IntPairFn intForm = nullptr;
    for (const auto& [formName, form] : kIntForms) {
      // Comparing through string_view compares the characters; two const char pointers would
      // compare addresses. A form whose name matches no command is dropped silently, so the names
      // in both tables must agree.
      if (std::string_view(formName) == name) intForm = form;
    }
    (*root.commands)[e.intern(name)] = make<BuiltinFunc>(fn, intForm);
  }
  root.macros = std::make_unique<std::unordered_map<Sym, MacroFn>>();
  for (const auto& [name, fn] : kMacros) (*root.macros)[e.intern(name)] = fn;
}

}  // namespace tesk
