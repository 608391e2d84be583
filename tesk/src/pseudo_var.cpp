/*
 * Adapts the host's getter and setter handlers to the evaluator's PseudoVar interface. A read
 * calls the handler and turns its host value into a script value; a write converts the other way
 * first. Whether a variable can be written is found out at each set, by casting the handler to its
 * modifiable kind.
 */
#include "pseudo_var.h"

namespace tesk {
namespace {

Result<Value> fromHost(Result<HostValue>&& h) {
  // A handler's error passes through unchanged; only a success holds a value to convert.
  if (!h) return std::unexpected(h.error());
  return fromHostValue(*h);
}

// What a setter receives: the host form, or the script value itself when
// it has none.
HostValue hostForm(const Value& v) {
  bool ok;
  HostValue h = toHostValue(v, &ok);
  return ok ? h : HostValue(v);
}

class HostPseudoVar final : public PseudoVar {
 public:
  explicit HostPseudoVar(std::shared_ptr<PseudoVarHandler> h) : handler_(std::move(h)) {}
  Result<Value> get(const Context& ctx, const std::string&) override { return fromHost(handler_->get(ctx)); }
  Result<void> set(const Context& ctx, const std::string&, const Value& v) override {
    // A null cast means the handler has no setter, so the write fails before the value is
    // converted.
    auto* m = dynamic_cast<ModifiablePseudoVarHandler*>(handler_.get());
    if (!m) return fail("cannot set read-only pseudo-var");
    return m->set(ctx, hostForm(v));
  }

 private:
  std::shared_ptr<PseudoVarHandler> handler_;
};

class HostMissingPseudoVar final : public PseudoVar {
 public:
  explicit HostMissingPseudoVar(std::shared_ptr<MissingPseudoVarHandler> h) : handler_(std::move(h)) {}
  Result<Value> get(const Context& ctx, const std::string& name) override {
    // One handler answers for many names, so the name goes along.
    return fromHost(handler_->get(ctx, name));
  }
  Result<void> set(const Context& ctx, const std::string& name, const Value& v) override {
    auto* m = dynamic_cast<MissingModifiablePseudoVarHandler*>(handler_.get());
    if (!m) return fail("cannot set read-only pseudo-var");
    return m->set(ctx, name, hostForm(v));
  }

 private:
  std::shared_ptr<MissingPseudoVarHandler> handler_;
};

}  // namespace

std::shared_ptr<PseudoVar> hostPseudoVar(std::shared_ptr<PseudoVarHandler> handler) {
  return std::make_shared<HostPseudoVar>(std::move(handler));
}

std::shared_ptr<PseudoVar> hostMissingPseudoVar(std::shared_ptr<MissingPseudoVarHandler> handler) {
  return std::make_shared<HostMissingPseudoVar>(std::move(handler));
}

}  // namespace tesk
