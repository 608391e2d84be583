#pragma once

// The core vocabulary, split by area: values and arithmetic, control flow,
// sequences. Each function is named after the command it implements;
// installCore (builtins.cpp) registers them in a new root scope.

#include "evaluator.h"
#include "macro_args.h"
#include "scope.h"

namespace tesk {

// Registers the core commands and macros in the root scope.
void installCore(Scope& root, Evaluator& e);

}  // namespace tesk

namespace tesk::builtins {

// Values and arithmetic.
Result<Value> echoBuiltin(const Context&, InvocationArgs&);
Result<Value> lenBuiltin(const Context&, InvocationArgs&);
Result<Value> indexBuiltin(const Context&, InvocationArgs&);
Result<Value> callBuiltin(const Context&, InvocationArgs&);
Result<Value> keysBuiltin(const Context&, InvocationArgs&);
Result<Value> eqBuiltin(const Context&, InvocationArgs&);
Result<Value> neBuiltin(const Context&, InvocationArgs&);
Result<Value> gtBuiltin(const Context&, InvocationArgs&);
Result<Value> geBuiltin(const Context&, InvocationArgs&);
Result<Value> ltBuiltin(const Context&, InvocationArgs&);
Result<Value> leBuiltin(const Context&, InvocationArgs&);
Result<Value> strBuiltin(const Context&, InvocationArgs&);
Result<Value> intBuiltin(const Context&, InvocationArgs&);
Result<Value> notNilBuiltin(const Context&, InvocationArgs&);
Result<Value> addBuiltin(const Context&, InvocationArgs&);
Result<Value> subBuiltin(const Context&, InvocationArgs&);
Result<Value> mupBuiltin(const Context&, InvocationArgs&);
Result<Value> divBuiltin(const Context&, InvocationArgs&);
Result<Value> modBuiltin(const Context&, InvocationArgs&);
Result<Value> andBuiltin(const Context&, InvocationArgs&);
Result<Value> orBuiltin(const Context&, InvocationArgs&);
Result<Value> notBuiltin(const Context&, InvocationArgs&);
Result<Value> catBuiltin(const Context&, InvocationArgs&);

// Control flow and procedures.
Result<Value> breakBuiltin(const Context&, InvocationArgs&);
Result<Value> continueBuiltin(const Context&, InvocationArgs&);
Result<Value> returnBuiltin(const Context&, InvocationArgs&);
Result<Value> errorBuiltin(const Context&, InvocationArgs&);
Result<Value> assertBuiltin(const Context&, InvocationArgs&);
Result<Value> ifBuiltin(const Context&, MacroArgs&);
Result<Value> forBuiltin(const Context&, MacroArgs&);
Result<Value> whileBuiltin(const Context&, MacroArgs&);
Result<Value> procBuiltin(const Context&, MacroArgs&);
Result<Value> tryBuiltin(const Context&, MacroArgs&);

// Sequences and iteration.
Result<Value> seqBuiltin(const Context&, InvocationArgs&);
Result<Value> mapBuiltin(const Context&, InvocationArgs&);
Result<Value> filterBuiltin(const Context&, InvocationArgs&);
Result<Value> reduceBuiltin(const Context&, InvocationArgs&);
Result<Value> headBuiltin(const Context&, InvocationArgs&);
Result<Value> inBuiltin(const Context&, InvocationArgs&);

// A base-10 integer with an optional sign and nothing else.
std::optional<int64_t> parseDecimal(const std::string& s);

}  // namespace tesk::builtins
