// os: environment variables and running programs, through an OSProvider.

#include "tesk/modules/modules.h"

namespace tesk::modules {
namespace {

Result<HostValue> envCommand(OSProvider& provider, CallArgs& args) {
  std::string name;
  if (auto r = args.bind(&name); !r) return std::unexpected(r.error());
  if (auto v = provider.lookupEnv(name)) return *v;
  if (args.nargs() == 0) return std::string();
  Value fallback;
  if (auto r = args.bind(&fallback); !r) return std::unexpected(r.error());
  // Round-tripped as a host value: a block or other value without a host
  // form comes back as nil; one nested too deeply fails rather than come
  // back as nil.
  return toHostValueChecked(fallback);
}

Result<HostValue> execCommand(OSProvider& provider, const Context& ctx, CallArgs& args) {
  std::vector<std::string> words;
  while (args.nargs() > 0) {
    std::string w;
    if (auto r = args.bind(&w); !r) return std::unexpected(r.error());
    words.push_back(std::move(w));
  }
  if (words.empty()) return fail("expected command");
  auto program = provider.exec(ctx, words.front(), std::vector<std::string>(words.begin() + 1, words.end()));
  if (!program) return std::unexpected(program.error());
  std::optional<std::string> input;
  if (args.hasSwitch("in")) {
    input.emplace();
    if (auto r = args.bindSwitch("in", &*input); !r) return std::unexpected(r.error());
  }
  auto out = (*program)->output(input);
  if (!out) return std::unexpected(out.error());
  return std::move(*out);
}

}  // namespace

Module osModule(std::shared_ptr<OSProvider> provider) {
  if (!provider) provider = builtinOSProvider();
  Module m;
  m["env"] = [provider](const Context&, CallArgs& args) { return envCommand(*provider, args); };
  m["exec"] = [provider](const Context& ctx, CallArgs& args) { return execCommand(*provider, ctx, args); };
  return m;
}

}  // namespace tesk::modules
