#include "app/runs.h"

#include <gtest/gtest.h>

#include <functional>

namespace app {
namespace {

// Whether a run registering now with this number starts cancelled.
bool startsCancelled(Runs& runs, std::optional<std::int64_t> number) {
  const processors::Context base;
  const Runs::Run run(runs, base, number);
  return run.values().cancelled();
}

TEST(Runs, ACancelThatComesBeforeItsRunIsKeptForIt) {
  struct Case {
    const char* what;
    std::function<void(Runs&)> before;
    std::int64_t number;
    bool cancelled;
  };
  const Case cases[] = {
      {"its own number", [](Runs& r) { r.cancel(7); }, 7, true},
      {"another number", [](Runs& r) { r.cancel(8); }, 7, false},
      {"every run, once the page started it", [](Runs& r) { r.expect(7), r.cancel(std::nullopt); }, 7, true},
      {"every run, before the page started it", [](Runs& r) { r.cancel(std::nullopt), r.expect(7); }, 7,
       false},
      {"a page that loaded since", [](Runs& r) { r.cancel(7), r.newPage(); }, 7, false},
      {"the page's oldest cancel is forgotten first",
       [](Runs& r) {
         for (std::int64_t n = 1; n <= static_cast<std::int64_t>(Runs::kMaxRemembered) + 1; ++n) r.cancel(n);
       },
       1, false},
      {"the newest is kept",
       [](Runs& r) {
         for (std::int64_t n = 1; n <= static_cast<std::int64_t>(Runs::kMaxRemembered) + 1; ++n) r.cancel(n);
       },
       2, true},
  };
  for (const auto& c : cases) {
    Runs runs;
    c.before(runs);
    EXPECT_EQ(startsCancelled(runs, c.number), c.cancelled) << c.what;
    // Taken by the run that registered: the next one with the number runs.
    EXPECT_FALSE(startsCancelled(runs, c.number)) << c.what;
  }
}

TEST(Runs, ACancelReachesRunsListedAndOnlyThose) {
  Runs runs;
  const processors::Context base;
  const Runs::Run seven(runs, base, 7);
  const Runs::Run unnumbered(runs, base, std::nullopt);
  runs.cancel(8);
  EXPECT_FALSE(seven.values().cancelled());
  runs.cancel(7);
  EXPECT_TRUE(seven.values().cancelled());
  EXPECT_FALSE(unnumbered.values().cancelled());
  runs.cancel(std::nullopt);
  EXPECT_TRUE(unnumbered.values().cancelled());
  // A cancel that reached a listed run is not kept for another with its number.
  EXPECT_FALSE(startsCancelled(runs, 7));
}

}  // namespace
}  // namespace app
