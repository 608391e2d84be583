#include "repl.h"

#include <gtest/gtest.h>

namespace tesk_runner {
namespace {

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

}  // namespace
}  // namespace tesk_runner
