/*
 * Checks the os module at two levels. With FakeOS as the provider, the tests see exactly which
 * name, words and input a script hands over, without starting a process. The BuiltinExec fixture
 * uses the real provider instead and needs ordinary Unix programs such as cat, sh and printf on
 * the PATH. In both, a script's rendered result or error text is compared with the expected
 * string.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "script_cases.h"

namespace tesk::modules {
namespace {

using test_support::Case;
using test_support::expectCases;
using test_support::run;

// Answers environment look-ups from a table and records programs.
class FakeOS final : public OSProvider {
 public:
  std::map<std::string, std::string> env;
  std::vector<std::string> calls;
  // An absent name gives nullopt and a name set to nothing gives an empty string. The module needs
  // the difference, because a default replaces only an absent variable.
  std::optional<std::string> lookupEnv(const std::string& name) override {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  }
  Result<std::unique_ptr<Program>> exec(const Context&, const std::string& name,
                                        const std::vector<std::string>& args) override {
    // The call is flattened with bars, so prog with a and 1 becomes "prog|a|1". It is recorded
    // before the check for "missing", so refused programs are listed too.
    std::string call = name;
    for (const auto& a : args) call += "|" + a;
    calls.push_back(call);
    if (name == "missing") return fail("not here");
    return std::make_unique<Echo>(call);
  }

 private:
  class Echo final : public Program {
   public:
    explicit Echo(std::string call) : call_(std::move(call)) {}
    Result<std::string> output(const std::optional<std::string>& input) override {
      // Keeps absent input apart from empty input: the first prints " no-in", the second " in="
      // with nothing after it.
      return call_ + (input ? " in=" + *input : " no-in");
    }

   private:
    std::string call_;
  };
};

TEST(OsEnv, SetUnsetAndDefaults) {
  auto os = std::make_shared<FakeOS>();
  os->env = {{"HOME", "/home/a"}, {"EMPTY", ""}};
  Inst inst({withModule("os", osModule(os))});
  // The cases share one instance, so the variable l survives from case to case and each deep case
  // resets it first. Wrapping 500 times stays under the limit of 512 levels, while 600 times goes
  // over it.
  const Case cases[] = {
      {"os:env HOME", "/home/a"},
      {"os:env HOME x", "/home/a"},
      {"os:env UNSET", ""},
      {"os:env UNSET 5", "5"},
      {"eq (os:env UNSET 5) 5", "true"},
      {"os:env EMPTY 5", ""},
      {"os:env UNSET [a b]", "[a b]"},
      {"os:env UNSET { }", "<nil>"},
      {"os:env", "error: wrong number of arguments"},
      // Deep values come back whole or not at all.
      {"l = [1]; for (seq 500) { l = [$l] }; eq (os:env UNSET $l) $l", "true"},
      {"l = [1]; for (seq 600) { l = [a: $l] }; os:env UNSET [$l]",
       "error: value nested too deeply for a host value (more than 512 levels)"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(inst, c.script), c.want) << c.script;
}

TEST(OsExec, PassesWordsAndTheInputSwitchToTheProvider) {
  auto os = std::make_shared<FakeOS>();
  Inst inst({withModule("os", osModule(os))});
  // The switch gives the program input even without a usable value: bare -in, or -in with two
  // values, sends empty input and not none. A number is sent as its text.
  const Case cases[] = {
      {"os:exec prog a 1", "prog|a|1 no-in"}, {"os:exec prog -in hello", "prog in=hello"},
      {"os:exec prog -in", "prog in="},       {"os:exec prog -in a b", "prog in="},
      {"os:exec prog -in 12", "prog in=12"},  {"os:exec", "error: expected command"},
      {"os:exec missing", "error: not here"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(inst, c.script), c.want) << c.script;
}

class BuiltinExec : public ::testing::Test {
 protected:
  // strs is installed beside os because the large-output test takes the tail of the result with
  // strs:substr.
  BuiltinExec()
      : inst_({withModule("os", osModule(builtinOSProvider())), withModule("strs", strsModule())}) {}
  Inst inst_;
};

TEST_F(BuiltinExec, RunsProgramsDirectly) {
  // Only standard output is returned, and a non-zero exit or a signal becomes the error text. The
  // escaped dollars in the kill case keep the script from expanding them, so the shell sees its
  // own process id.
  const Case cases[] = {
      {"os:exec echo hi", "hi\n"},
      {"os:exec cat -in \"some\ntext\"", "some\ntext"},
      {"os:exec cat", ""},
      {"os:exec cat -in", ""},
      // Each word is one argument; nothing is interpreted by a shell.
      {"os:exec printf \"%s|\" \"a b\" '$HOME' \"*\" \";\"", "a b|$HOME|*|;|"},
      {"os:exec sh \"-c\" \"echo out; echo err >&2\"", "out\n"},
      {"os:exec sh \"-c\" \"exit 3\"", "error: exit status 3"},
      {"os:exec sh \"-c\" \"kill -9 \\$\\$\"", "error: signal: killed"},
      {"os:exec no-such-program-anywhere",
       "error: exec: \"no-such-program-anywhere\": executable file not found in $PATH"},
      {"os:exec \"/no/such/prog\"", "error: exec: \"/no/such/prog\": no such file or directory"},
      {"os:exec \"/tmp\"", "error: exec: \"/tmp\": is a directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(inst_, c.script), c.want) << c.script;
}

TEST_F(BuiltinExec, LargeInputAndOutputDoNotDeadlock) {
  // 3 << 20 is 3145728 bytes, far more than a pipe holds. Writing all the input before reading any
  // output would leave this process and cat each waiting for the other.
  inst_.setVar("big", std::string(3 << 20, 'x'));
  EXPECT_EQ(run(inst_, "strs:substr (os:exec cat -in $big) -3"), "xxx");
  // The program reads 5 bytes and exits with most of its input unread, and the broken pipe that
  // follows must not turn its success into an error.
  EXPECT_EQ(run(inst_, "os:exec sh \"-c\" \"head -c 5 >/dev/null; echo done\" -in $big"), "done\n");
}

TEST_F(BuiltinExec, CancellationKillsTheProgram) {
  Context ctx;
  std::jthread canceller([ctx] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ctx.cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run(inst_, "os:exec sleep 30", ctx), "error: context canceled");
  // Far below the 30 seconds asked for, so the test passes only if cancelling ends the wait early.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // A cancelled context starts nothing.
  EXPECT_EQ(run(inst_, "os:exec echo hi", ctx), "error: context canceled");
}

}  // namespace
}  // namespace tesk::modules
