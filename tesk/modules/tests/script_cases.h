#pragma once

// Runs scripts in an instance with modules installed, for tests.

#include <gtest/gtest.h>

#include <string>

#include "tesk/inst.h"
#include "tesk/modules/modules.h"

namespace tesk::modules::test_support {

// The rendered result, or "error: <message>".
inline std::string run(Inst& inst, std::string_view script, const Context& ctx = Context{}) {
  auto r = inst.evalString(ctx, script);
  auto g = inst.lock();
  if (!r) return "error: " + r.error().message();
  return render(*r);
}

// An instance with the modules that need nothing from the host.
inline std::vector<InstOption> textModules() {
  return {withModule("strs", strsModule()), withModule("lists", listsModule()),
          withModule("itrs", itrsModule()), withModule("fns", fnsModule()), withModule("time", timeModule())};
}

struct Case {
  const char* script;
  const char* want;
};

// Runs each script in a fresh instance and compares the rendered result.
inline void expectCases(const std::vector<InstOption>& options, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    Inst inst(options);
    EXPECT_EQ(run(inst, c.script), c.want) << c.script;
  }
}

}  // namespace tesk::modules::test_support
