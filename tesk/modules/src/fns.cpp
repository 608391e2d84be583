// fns: function values made from invokables, for commands that take a
// callable (map, filter, itrs:tap ...).

#include "common.h"
#include "tesk/modules/modules.h"

namespace tesk::modules {
namespace {

// Wraps one invokable as a function value that passes on only its first argument. Called with no
// argument, it returns an empty result without invoking anything.
Result<HostValue> identCommand(const Context&, CallArgs& args) {
  Closure closure;
  // The slot must exist before bind, which writes the invokable straight into it.
  closure.invokables.emplace_back();
  if (auto r = args.bind(&closure.invokables[0]); !r) return std::unexpected(r.error());
  return hostOf(make<HostFunction>(
      std::move(closure), [](const Context& ctx, CallArgs& call, const Closure& c) -> Result<HostValue> {
        if (call.nargs() == 0) return HostValue();
        Value arg;
        if (auto r = call.bind(&arg); !r) return std::unexpected(r.error());
        return c.invokables[0].invoke(ctx, {HostValue(std::move(arg))});
      }));
}

// Fixes the arguments after the first: made from an invokable f and the value 5, the function
// called with 3 invokes f with 3 and 5. Called with no argument, it still invokes f, with an empty
// value in first place.
Result<HostValue> uniCommand(const Context&, CallArgs& args) {
  Closure closure;
  closure.invokables.emplace_back();
  if (auto r = args.bind(&closure.invokables[0]); !r) return std::unexpected(r.error());
  for (const Value& v : args.restAsObjects()) closure.values.push_back(v);
  return hostOf(make<HostFunction>(
      std::move(closure), [](const Context& ctx, CallArgs& call, const Closure& c) -> Result<HostValue> {
        Value arg;
        if (call.nargs() > 0) {
          if (auto r = call.bind(&arg); !r) return std::unexpected(r.error());
        }
        std::vector<HostValue> all;
        all.reserve(c.values.size() + 1);
        all.emplace_back(std::move(arg));
        // Copied, not moved, since the closure has to serve later calls too.
        for (const Value& v : c.values) all.emplace_back(v);
        return c.invokables[0].invoke(ctx, all);
      }));
}

}  // namespace

Module fnsModule() { return Module{{"ident", identCommand}, {"uni", uniCommand}}; }

}  // namespace tesk::modules
