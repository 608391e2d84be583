/*
 * Moves script arguments into the typed destinations a host command supplies. bindAll takes the
 * next unconsumed arguments in order and hands each to bindOne, which checks and converts it for
 * the destination's kind; bindSwitch sends a switch's value the same way. canBindAll screens the
 * same arguments without writing or consuming, so a command can choose between signatures before
 * it binds.
 */
#include "evaluator.h"
#include "tesk/inst.h"

namespace tesk {

Result<void> CallArgs::bindAll(std::span<Dest> dests) {
  // Too few arguments is an error, but extra ones simply stay for a later bind.
  if (nargs() < dests.size()) return fail("wrong number of arguments");
  for (size_t k = 0; k < dests.size(); ++k) {
    if (auto r = bindOne(invocation_.args[consumed_ + k], dests[k]); !r) return r;
  }
  // Reached only when every bind succeeded. After a failure the same arguments are still
  // unconsumed, though destinations before the failing one have already been written.
  consumed_ += dests.size();
  return {};
}

namespace {
bool isProxy(const Value& v) {
  Kind k = v.kind();
  return k == Kind::Proxy || k == Kind::ListableProxy || k == Kind::StructProxy;
}
}  // namespace

bool CallArgs::canBindAll(std::span<Dest> dests) const {
  if (nargs() < dests.size()) return false;
  for (size_t k = 0; k < dests.size(); ++k) {
    const Value& v = invocation_.args[consumed_ + k];
    const Dest& d = dests[k];
    // Any value has a text form, so a Text destination rules nothing out here; the size limit is
    // applied only in bindOne.
    if (d.kind_ == Dest::Kind::Text) continue;
    if (d.kind_ == Dest::Kind::Int) {
      if (!v.isInt()) return false;
      continue;
    }
    // Nil passes for all kinds except Int, and a proxy only for a Slot. Other values pass
    // unchecked, so a true result is no promise: bindOne can still refuse them.
    if (v.isNil()) continue;
    if (isProxy(v)) {
      if (d.kind_ != Dest::Kind::Slot) return false;
      continue;
    }
  }
  return true;
}

Result<void> CallArgs::bindOne(const Value& v, Dest& d) {
  switch (d.kind_) {
    case Dest::Kind::Invokable: {
      Value callable;
      if (const std::string* name = v.asString()) {
        auto cmd = invocation_.eval->namedCommand(invocation_.scope.get(), *name);
        if (!cmd) return std::unexpected(cmd.error());
        callable = std::move(*cmd);
      } else if (v.callable()) {
        callable = v;
      } else {
        return fail("exepected invokable");
      }
      // The handle keeps the evaluator, instance and scope of this call along with the callable,
      // which gives it the context to run the command later.
      auto* inv = static_cast<Invokable*>(d.target_);
      inv->callable_ = std::move(callable);
      inv->eval_ = invocation_.eval;
      inv->inst_ = invocation_.inst;
      inv->scope_ = invocation_.scope;
      return {};
    }
    case Dest::Kind::Iterable:
      if (!v.iterable()) return fail("exepected iterable");
      *static_cast<Value*>(d.target_) = v;
      return {};
    case Dest::Kind::Object:
      *static_cast<Value*>(d.target_) = v;
      return {};
    case Dest::Kind::ModListable:
      if (!v.modListable()) return fail("exepected listable");
      *static_cast<Value*>(d.target_) = v;
      return {};
    case Dest::Kind::Listable:
      if (!v.listable()) return fail("exepected listable");
      *static_cast<Value*>(d.target_) = v;
      return {};
    case Dest::Kind::Hashable:
      if (!v.hashable()) return fail("exepected hashable");
      *static_cast<Value*>(d.target_) = v;
      return {};
    case Dest::Kind::Host: {
      auto h = toHostValueChecked(v);
      if (!h) return std::unexpected(h.error());
      *static_cast<HostValue*>(d.target_) = std::move(*h);
      return {};
    }
    case Dest::Kind::Text: {
      auto* s = static_cast<std::string*>(d.target_);
      *s = v.str();
      if (s->size() > kMaxValueBytes) {
        // An oversized text is not left behind in the destination.
        s->clear();
        return fail(textLimitError());
      }
      return {};
    }
    case Dest::Kind::Int:
      if (!v.isInt()) return fail("invalid arg");
      *static_cast<int64_t*>(d.target_) = v.asInt();
      return {};
    case Dest::Kind::Slot: {
      HostValue offered;
      if (auto* p = v.as<ProxyObject>()) {
        offered = p->host();
      } else if (auto* o = v.as<OpaqueObject>()) {
        offered = o->host();
      } else if (auto* l = v.as<ListableProxyObject>()) {
        offered = l->origin();
      } else if (auto* s = v.as<StructProxyObject>()) {
        offered = s->origin();
      } else {
        offered = HostValue(v);
      }
      // The offered object is tried first, then whatever it refers to, one HostRef at a time,
      // until assign_ accepts one. The limit of 64 steps ends a chain that loops. If none is
      // accepted, the target keeps its value and the bind still succeeds.
      const HostValue* cur = &offered;
      for (int guard = 0; cur && guard < 64; ++guard) {
        if (d.assign_(d.target_, *cur)) return {};
        auto* r = cur->get<HostRef>();
        cur = r ? r->target.get() : nullptr;
      }
      return {};
    }
  }
  return {};
}

int CallArgs::callsLeft() const {
  // Without an evaluator the answer is the default depth limit.
  return invocation_.eval ? invocation_.eval->callsLeft() : Limits{}.callDepth;
}

bool CallArgs::isTopLevel() const {
  Scope* s = invocation_.scope.get();
  return !s->parent || s->root == s;
}

Result<void> CallArgs::bindSwitch(std::string_view name, Dest dest) {
  ListObject* l = invocation_.switchValues(name);
  // A switch that is absent, or has other than one value, leaves the destination as it was, so a
  // default set beforehand survives.
  if (!l || l->items().size() != 1) return {};
  return bindOne(l->items()[0], dest);
}

}  // namespace tesk
