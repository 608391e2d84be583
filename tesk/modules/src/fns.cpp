// fns: function values made from invokables, for commands that take a
// callable (map, filter, itrs:tap ...).

#include "common.h"
#include "tesk/modules/modules.h"

namespace tesk::modules {
namespace {

Result<HostValue> identCommand(const Context&, CallArgs& args) {
  Invokable inv;
  if (auto r = args.bind(&inv); !r) return std::unexpected(r.error());
  return hostOf(make<HostFunction>([inv](const Context& ctx, CallArgs& call) -> Result<HostValue> {
    if (call.nargs() == 0) return HostValue();
    Value arg;
    if (auto r = call.bind(&arg); !r) return std::unexpected(r.error());
    return inv.invoke(ctx, {HostValue(std::move(arg))});
  }));
}

Result<HostValue> uniCommand(const Context&, CallArgs& args) {
  Invokable inv;
  if (auto r = args.bind(&inv); !r) return std::unexpected(r.error());
  std::vector<HostValue> captured;
  for (const Value& v : args.restAsObjects()) captured.emplace_back(v);
  return hostOf(make<HostFunction>([inv, captured](const Context& ctx, CallArgs& call) -> Result<HostValue> {
    Value arg;
    if (call.nargs() > 0) {
      if (auto r = call.bind(&arg); !r) return std::unexpected(r.error());
    }
    std::vector<HostValue> all;
    all.reserve(captured.size() + 1);
    all.emplace_back(std::move(arg));
    all.insert(all.end(), captured.begin(), captured.end());
    return inv.invoke(ctx, all);
  }));
}

}  // namespace

Module fnsModule() { return Module{{"ident", identCommand}, {"uni", uniCommand}}; }

}  // namespace tesk::modules
