/*
 * Checks when the prompt waits for another line, how an entry is cut out of a Markdown reference,
 * and what the ":help" forms print. The cutting rules run on a small reference written in the
 * test, then on the compiled-in text. The last test goes through promptCommand() with an Inst
 * holding a module and a procedure, so module commands, session definitions and documented
 * commands are told apart.
 */
#include "repl.h"

#include <gtest/gtest.h>

#include "help.h"

namespace tesk_runner {
namespace {

// Besides plain nesting, the cases pin the quoting rules: an escaped double quote does not close
// its text, a backslash in single quotes escapes nothing, a brace inside quotes does not count,
// and one after "#" does not close.
TEST(Repl, EntryStaysOpenWhileBracketsOrQuotesAre) {
  struct Case {
    const char* text;
    bool open;
  } cases[] = {
      {"echo a\n", false},     {"x = [1\n", true},     {"x = [1\n2]\n", false},     {"proc f {\n", true},
      {"echo (add 1\n", true}, {"echo \"a\n", true},   {"echo \"a \\\" b\n", true}, {"echo \"a\"\n", false},
      {"echo 'a\n", true},     {"echo '\\'\n", false}, {"echo { # }\n", true},      {"echo \"{\"\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(entryIsOpen(c.text), c.open) << c.text;
}

TEST(Help, EntryRunsFromItsHeadingToTheNextOfTheSameLevel) {
  constexpr std::string_view ref =
      "## Core\n"
      "### `one`\n"
      "First.\n"
      "```tesk\n"
      "### `two` inside code is no heading\n"
      "```\n"
      "#### Detail\n"
      "Still one.\n"
      "\n"
      "### `nil?`, `!nil`\n"
      "Shared.\n"
      "## Module m\n"
      "### `m:x`\n"
      "Last.\n";
  // A deeper heading stays in the entry, and a "###" line inside a code fence neither ends it nor
  // starts another.
  EXPECT_EQ(
      helpEntry(ref, "one"),
      "### `one`\nFirst.\n```tesk\n### `two` inside code is no heading\n```\n#### Detail\nStill one.\n");
  // Each name in a shared heading finds the same entry, which ends at the higher-level "## Module
  // m".
  EXPECT_EQ(helpEntry(ref, "!nil"), "### `nil?`, `!nil`\nShared.\n");
  EXPECT_EQ(helpEntry(ref, "nil?"), helpEntry(ref, "!nil"));
  EXPECT_EQ(helpEntry(ref, "m:x"), "### `m:x`\nLast.\n");
  EXPECT_FALSE(helpEntry(ref, "two"));
  EXPECT_FALSE(helpEntry(ref, "Core"));
  EXPECT_FALSE(helpEntry(ref, "m"));
}

TEST(Help, ReferenceIsCompiledIn) {
  auto entry = helpEntry(referenceText(), "strs:split");
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->starts_with("### `strs:split`\n")) << *entry;
  EXPECT_NE(entry->find("```tesk\n"), std::string::npos) << *entry;
  // The entry must stop before the heading of another command.
  EXPECT_EQ(entry->find("strs:join`"), std::string::npos) << *entry;
  EXPECT_TRUE(helpEntry(referenceText(), "if"));
}

TEST(Help, PromptListsCommandsByModuleAndShowsEntries) {
  tesk::Inst inst({tesk::withModule(
      "m", tesk::Module{{"x", [](const tesk::Context&, tesk::CallArgs&) -> tesk::Result<tesk::HostValue> {
                           return {};
                         }}})});
  tesk::Context ctx;
  // A procedure defined by evaluation has to show up in the index as a session command.
  ASSERT_TRUE(inst.evalString(ctx, "proc mine { 1 }"));
  std::string index = promptCommand(inst, ":help");
  EXPECT_NE(index.find("Core commands and macros:\n  !nil add and assert"), std::string::npos) << index;
  EXPECT_NE(index.find("Module m:\n  x\n"), std::string::npos) << index;
  EXPECT_NE(index.find("Defined in this session:\n  mine\n"), std::string::npos) << index;
  EXPECT_NE(index.find("/usr/share/doc/scrivlet/tesk.md"), std::string::npos) << index;

  // White space around the command and around the name is trimmed.
  EXPECT_EQ(promptCommand(inst, "  :help  echo "), *helpEntry(referenceText(), "echo") + "\n");
  // A module name has no entry of its own, so its commands are listed.
  EXPECT_EQ(promptCommand(inst, ":help m"), "Module m:\n  m:x\n");
  EXPECT_EQ(promptCommand(inst, ":help mine"), "mine is a command, but the reference has no entry for it.\n");
  EXPECT_EQ(promptCommand(inst, ":help nosuch"), "No command nosuch: :help lists them all.\n");
  EXPECT_EQ(promptCommand(inst, ":helpme"), "Unknown prompt command :helpme: :help lists the commands.\n");
}

}  // namespace
}  // namespace tesk_runner
