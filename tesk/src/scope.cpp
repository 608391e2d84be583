/*
 * Makes, recycles and frees scopes, and looks up commands and macros through their frames. A scope
 * comes from make, gets its links in fork or forkAndIsolate, and ends in the root's spares by one
 * of two ways: endCall when only the call holds it, or takeChildren and then dispose in the
 * general release.
 */
#include "scope.h"

namespace tesk {

void retain(Scope* s) { s->addRef(); }
void release(Scope* s) { s->dropRef(); }

void Scope::takeChildren(ValueSink& sink) {
  vars.takeValues(sink);
  if (commands) {
    for (auto& kv : *commands) sink.put(std::move(kv.second));
    commands->clear();
  }
  sink.put(std::move(parent));
}

void Scope::traceChildren(Tracer& t) {
  vars.forEach([&](const Value& v) { t.trace(v); });
  if (commands) {
    for (const auto& kv : *commands) t.trace(kv.second);
  }
  t.trace(parent);
}

void Scope::dispose() {
  Scope* r = root;
  // The root owns the pool, so it cannot be parked in it. Reclaim frees queued parents only after
  // this call, so the root is still alive here.
  if (r == this || r->spare.size() >= kMaxSpare) {
    delete this;
    return;
  }
  park();
}

void Scope::park() {
  link_.unlink();
  commands.reset();
  macros.reset();
  pseudoVars.reset();
  // fork does not set this flag, so a recycled isolated scope would keep it.
  userCommandFrame = false;
  root->spare.push_back(this);
}

void Scope::endCall(ScopeRef& ref) {
  Scope* s = ref.get();
  Scope* r = s->root;
  // Captured scopes, the root and scopes with commands take the general release.
  if (s->refCount() != 1 || r == s || s->commands) {
    ref = ScopeRef();
    return;
  }
  // Held only here, so no value of its own leads back to it: dropping
  // them cannot reach this scope. (Dropping the parent may park others, so
  // the spares are counted after it.)
  s->vars.clear();
  s->parent = ScopeRef();
  if (r->spare.size() >= kMaxSpare || !s->dropSoleRef()) {
    ref = ScopeRef();
    return;
  }
  (void)ref.detach();
  s->park();
}

// Spares are raw pointers that no ScopeRef holds, so the root deletes them.
Scope::~Scope() {
  for (Scope* s : spare) delete s;
}

Scope* Scope::make(Scope* rootScope) {
  Scope* s;
  if (rootScope && !rootScope->spare.empty()) {
    s = rootScope->spare.back();
    rootScope->spare.pop_back();
  } else {
    s = new Scope;
  }
  if (rootScope && rootScope->heap) rootScope->heap->track(s);
  return s;
}

ScopeRef Scope::makeRoot(Heap* heap) {
  auto* s = new Scope;
  // With all 256 slots reserved, park never has to allocate during a noexcept reclaim.
  s->spare.reserve(kMaxSpare);
  s->heap = heap;
  s->root = s;
  s->frame = s;
  s->userCommandFrame = true;
  return ScopeRef(s);
}

ScopeRef Scope::fork(Scope* outer) {
  auto* s = make(outer->root);
  s->root = outer->root;
  s->parent = ScopeRef(outer);
  s->frame = outer->frame;
  return ScopeRef(s);
}

ScopeRef Scope::forkAndIsolate(Scope* rootScope) {
  auto* s = make(rootScope);
  s->root = rootScope;
  s->parent = ScopeRef(rootScope);
  s->frame = s;
  s->userCommandFrame = true;
  return ScopeRef(s);
}

namespace {
// Searches the command frames from `frame` outward to the root.
template <typename Table, typename R>
R findInFrames(const Scope* frame, std::unique_ptr<Table> Scope::*table, Sym name, R none) {
  // Block scopes are skipped: from an isolated scope the next stop is its parent's frame, the
  // root, whose null parent ends the loop.
  for (const Scope* f = frame; f; f = f->parent ? f->parent->frame : nullptr) {
    if (const auto& t = f->*table) {
      auto it = t->find(name);
      if (it != t->end()) return it->second;
    }
  }
  return none;
}
}  // namespace

Value Scope::lookupInvokable(Sym name) const { return findInFrames(frame, &Scope::commands, name, Value()); }

MacroFn Scope::lookupMacro(Sym name) const {
  return findInFrames(frame, &Scope::macros, name, static_cast<MacroFn>(nullptr));
}

}  // namespace tesk
