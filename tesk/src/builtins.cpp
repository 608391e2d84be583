#include "builtins.h"

#include "callables.h"

namespace tesk {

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
  static constexpr std::pair<const char*, MacroFn> kMacros[] = {
      {"if", ifBuiltin},     {"for", forBuiltin}, {"while", whileBuiltin},
      {"proc", procBuiltin}, {"try", tryBuiltin},
  };
  root.commands = std::make_unique<std::unordered_map<Sym, Value>>();
  for (const auto& [name, fn] : kCommands) (*root.commands)[e.intern(name)] = make<BuiltinFunc>(fn);
  root.macros = std::make_unique<std::unordered_map<Sym, MacroFn>>();
  for (const auto& [name, fn] : kMacros) (*root.macros)[e.intern(name)] = fn;
}

}  // namespace tesk
