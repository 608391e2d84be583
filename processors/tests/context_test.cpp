/*
 * Checks how cancellation travels between contexts: down from one to the runs derived from it,
 * however many steps away, but not up to its parent or across to a sibling.
 */
#include "processors/context.h"

#include <gtest/gtest.h>

namespace processors::test_support {
namespace {

TEST(ContextCancellation, ARunsFlagIsRaisedByItsOwnCancelAndByItsAncestorsOnly) {
  const Context app;
  const Context first = app.withRunCancellation();
  const Context second = app.withRunCancellation();
  const Context nested = first.withRunCancellation();
  // Taken before the cancel, so the later load shows that a flag already handed out sees it.
  const auto plainFlag = first.cancellationFlag();

  first.cancel();
  EXPECT_TRUE(first.cancelled());
  EXPECT_TRUE(nested.cancelled());
  EXPECT_TRUE(plainFlag->load());
  EXPECT_FALSE(second.cancelled());
  EXPECT_FALSE(app.cancelled());

  app.cancel();
  EXPECT_TRUE(second.cancelled());
  // A run started after the application quit starts cancelled.
  EXPECT_TRUE(app.withRunCancellation().cancelled());
  // A fresh flag is nobody's child.
  EXPECT_FALSE(app.withFreshCancellation().cancelled());
}

TEST(ContextCancellation, ALongChainOfRunsIsRaisedWithoutRecursion) {
  const Context root;
  std::vector<Context> chain{root};
  // With 200,000 links, one stack frame per link could overflow the stack.
  for (int i = 0; i < 200000; ++i) chain.push_back(chain.back().withRunCancellation());
  root.cancel();
  EXPECT_TRUE(chain.back().cancelled());
}

}  // namespace
}  // namespace processors::test_support
