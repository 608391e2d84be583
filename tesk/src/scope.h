#pragma once

// Scopes: where variables, procedures and pseudo-variables live.
//
// Every instance has a root scope. Blocks and procedure calls run in child
// scopes; an evaluation that asks for a fresh environment gets an isolated
// child of the root. A scope's variable table is created with its first
// variable, and setVar stops at the first scope that has no table yet: an
// assignment updates an outer variable only when every scope in between
// already holds a variable; otherwise it defines a local one. Procedures are
// registered in the nearest "user command frame" (the root or an isolated
// scope), which are also the only scopes with command tables.
//
// Child scopes are made and dropped on every block and procedure call, so
// the root keeps a pool of dropped ones (with their variable storage) and
// hands them out again.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pseudo_var.h"
#include "tesk/heap.h"
#include "tesk/inst.h"
#include "var_table.h"

namespace tesk {

class MacroArgs;
// A macro receives its arguments unevaluated (see MacroArgs).
using MacroFn = Result<Value> (*)(const Context&, MacroArgs&);

class Scope final : public Counted {
 public:
  Scope* root = nullptr;  // the root points to itself
  Heap* heap = nullptr;   // root only: where its children are tracked
  ScopeRef parent;
  Scope* frame = nullptr;  // nearest user-command frame, this one included
  bool userCommandFrame = false;
  std::unique_ptr<std::unordered_map<Sym, Value>> commands;
  std::unique_ptr<std::unordered_map<Sym, MacroFn>> macros;
  VarTable vars;
  std::unique_ptr<std::unordered_map<std::string, std::shared_ptr<PseudoVar>>> pseudoVars;
  std::vector<Scope*> spare;  // root only: dropped children kept for reuse
  static constexpr size_t kMaxSpare = 256;

  Scope() = default;
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  ~Scope() override;
  static ScopeRef makeRoot(Heap* heap);
  // A child for a block or procedure invocation.
  static ScopeRef fork(Scope* outer);
  // An isolated child of the root, itself a command frame.
  static ScopeRef forkAndIsolate(Scope* rootScope);
  // Lets go of a call's scope. One that nothing else holds (no closure
  // captured it) drops its variables and goes straight back to the spares:
  // every call ends this way, and the general release takes a work list
  // and two virtual calls for it.
  static void endCall(ScopeRef& s);

  Value* getVar(Sym name) {
    for (Scope* s = this; s; s = s->parent.get()) {
      if (Value* v = s->vars.find(name)) return v;
    }
    return nullptr;
  }
  bool setVar(Sym name, const Value& v) {
    for (Scope* s = this; s; s = s->parent.get()) {
      if (s->vars.empty()) return false;
      if (Value* slot = s->vars.find(name)) {
        *slot = v;
        return true;
      }
    }
    return false;
  }
  void setOrDefineVar(Sym name, const Value& v) {
    if (!setVar(name, v)) vars.define(name, v);
  }
  // The command or macro `name` as seen from here: user command frames are
  // searched outward to the root.
  [[nodiscard]] Value lookupInvokable(Sym name) const;
  [[nodiscard]] MacroFn lookupMacro(Sym name) const;

 private:
  // A pooled or new scope, tracked by the root's heap.
  static Scope* make(Scope* rootScope);
  void takeChildren(ValueSink& sink) override;
  void traceChildren(Tracer& t) override;
  GcLink* gcLink() override { return &link_; }
  // Parks a dropped child in the root's spares instead of freeing it.
  void dispose() override;
  // Clears what a parked scope must not keep and adds it to the spares.
  void park();
  GcLink link_;
};

}  // namespace tesk
