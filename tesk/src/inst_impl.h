#pragma once

// What an instance holds behind its public face: the heap, the root scope,
// the evaluator, the interned names, the host's handlers and the parse
// cache. Internal code reaches it through Inst::impl().

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "eval_stack.h"
#include "evaluator.h"
#include "pseudo_var.h"
#include "scope.h"
#include "tesk/heap.h"
#include "tesk/inst.h"

namespace tesk {

struct Inst::Impl {
  // First, so that it outlives every object freed with the instance.
  Heap heap;
  Inst* self = nullptr;
  std::ostream* out = nullptr;
  MissingBuiltinHandler missingBuiltin;
  std::shared_ptr<PseudoVar> missingPseudoVar;
  EchoPrinter echoPrinter;
  ScopeRef root;
  Evaluator evaluator;
  // Every name a script used, so that a Sym (a pointer into this set)
  // compares and hashes as an address.
  std::unordered_set<std::string> names;
  // Bumped by every change of a command table; see the look-up cache in
  // evaluator.h.
  uint64_t commandEpoch = 1;
  Limits limits;
  std::unordered_map<std::string, ScriptRef> parseCache;
  // Stack bounds of the last thread that evaluated.
  std::thread::id stackThread;
  const char* stackLow = nullptr;
  const char* stackHigh = nullptr;
  // Where deep recursion continues (see Evaluator::resetDepth).
  EvalStack stack;

  explicit Impl(Inst* owner) : self(owner), evaluator(owner, &heap) {}
  // The tree of text, parsed once per (filename, text) while the cache has
  // room; the cache is emptied when it fills up.
  Result<ScriptRef> parseCached(std::string_view filename, std::string_view text);
};

}  // namespace tesk
