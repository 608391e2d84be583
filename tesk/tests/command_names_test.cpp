#include "tesk/command_names.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tesk {
namespace {

bool has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(CommandNames, ListsCoreModulesAndTopLevelProceduresOnce) {
  Inst inst(
      {withModule("m", Module{{"x", [](const Context&, CallArgs&) -> Result<HostValue> { return {}; }}})});
  auto names = commandNames(inst);
  EXPECT_EQ(names.size(), 35u + 5u + 1u);  // core commands, core macros, m:x
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  for (const char* n : {"echo", "nil?", "!nil", "assert", "if", "for", "while", "proc", "try", "m:x"}) {
    EXPECT_TRUE(has(names, n)) << n;
  }

  Context ctx;
  // A top-level procedure joins the root's commands; one defined in an
  // isolated evaluation does not outlive it; one named like a macro is
  // listed once.
  ASSERT_TRUE(inst.evalString(ctx, "proc twice { |n| mup $n 2 }; proc if { 1 }"));
  ASSERT_TRUE(inst.eval(ctx, "proc local { 1 }", EvalOptions{"unnamed", true}));
  names = commandNames(inst);
  EXPECT_TRUE(has(names, "twice"));
  EXPECT_FALSE(has(names, "local"));
  EXPECT_EQ(std::count(names.begin(), names.end(), "if"), 1);
}

}  // namespace
}  // namespace tesk
