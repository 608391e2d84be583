#include <gtest/gtest.h>

#include "script_cases.h"
#include "small_stack.h"

namespace tesk::modules {
namespace {

using test_support::expectCases;
using test_support::run;
using test_support::textModules;

TEST(Itrs, FromAndToList) {
  expectCases(textModules(), {
                                 {"itrs:to-list (itrs:from [a b c])", "[a b c]"},
                                 {R"(itrs:to-list (itrs:from (strs:split "x,y" ",")))", "[x y]"},
                                 {"itrs:to-list (itrs:from [])", "[]"},
                                 {"i = (itrs:from [a]); itrs:to-list $i; itrs:to-list $i", "[]"},
                                 {"str (itrs:from [a])", "iterator{}"},
                                 {"itrs:from abc", "error: exepected listable"},
                                 {"itrs:to-list [a]", "error: exepected iterable"},
                             });
}

TEST(Itrs, FromSeesItemsAppendedWhileWalking) {
  expectCases(textModules(), {{R"(
    l = [1 2]
    out = []
    for (itrs:from $l) { |x|
      lists:append $out $x
      if (lt $x 4) { lists:append $l (add $x 2) }
    }
    $out)",
                               "[1 2 3 4 5]"}});
}

TEST(Itrs, TapRunsLazilyAndPassesItemsThrough) {
  expectCases(textModules(),
              {
                  {"seen = []; t = (itrs:tap (itrs:from [a b]) { |x| lists:append $seen $x }); "
                   "n0 = (len $seen); [$n0 (itrs:to-list $t) $seen]",
                   "[0 [a b] [a b]]"},
                  // A tap result without a host form is ignored too.
                  {"itrs:to-list (itrs:tap (itrs:from [a]) { |x| { } })", "[a]"},
                  {"itrs:tap [a] { |x| }", "error: exepected iterable"},
                  {"itrs:tap (itrs:from [a]) no-such-command", "error: 'no-such-command' is not invokable"},
              });
}

TEST(Itrs, FailingTapStopsTheWalkAfterRunningTwice) {
  Inst inst(textModules());
  EXPECT_EQ(run(inst,
                "n = 0; itrs:to-list (itrs:tap (itrs:from [a b c]) { |x| n = add $n 1; "
                "if (eq $x b) { error \"bad $x\" } })"),
            "error: bad b");
  EXPECT_EQ(run(inst, "$n"), "2");
}

TEST(Itrs, StackedLazyIteratorsPullWithoutNesting) {
  // The chains stay in the instance and are freed on the test's own thread.
  // The filters' instance keeps the depth limit below the stack of filters.
  auto limited = textModules();
  limited.push_back(withLimits(Limits{.callDepth = 1000}));
  Inst maps(textModules()), taps(textModules()), mixed(textModules()), filters(limited);
  std::string m, t, x, f;
  onSmallStack(256 * 1024, [&] {
    m = run(maps,
            "m = itrs:from [1 2]; for (seq 100000) { m = map $m { |x| add $x 1 } }; "
            "[(head $m) (head $m) (len $m)]");
    t = run(taps,
            "n = 0; t = itrs:from [a b]; for (seq 5000) { t = itrs:tap $t { |x| n = add $n 1 } }; "
            "[(itrs:to-list $t) $n]");
    x = run(mixed,
            "i = itrs:from [1]; for (seq 3000) { i = itrs:tap (map $i { |x| add $x 1 }) { |x| } }; head $i");
    f = run(filters, "f = itrs:from (seq 2000); for (seq 1500) { f = filter $f { |x| 1 } }; len $f");
  });
  EXPECT_EQ(m, "[100001 100002 0]");
  EXPECT_EQ(t, "[[a b] 10000]");
  EXPECT_EQ(x, "3001");
  // Filters prime through their sources, so a stack of them nests; past
  // the depth guard the walk fails instead of ending early and quietly.
  EXPECT_TRUE(f.starts_with("error: call depth limit exceeded")) << f;
}

// Functions over functions and iterators over iterators hand what they hold
// over when freed, so a long chain is freed in a loop, when dropped or when
// the instance ends.
TEST(FnsItrs, LongChainsAreFreedWithoutRecursion) {
  expectCases(
      textModules(),
      {
          {"f = fns:ident echo; for (seq 100000) { f = fns:ident $f }; f = 0; str survived", "survived"},
          {"f = fns:uni echo; for (seq 100000) { f = fns:uni $f 1 }; f = 0; str survived", "survived"},
          {"f = fns:ident echo; for (seq 100000) { f = fns:ident $f }; str kept", "kept"},
          {"i = (itrs:from [1]); for (seq 100000) { i = itrs:tap $i echo }; i = 0; str survived", "survived"},
          {"i = (itrs:from [1]); for (seq 100000) { i = itrs:tap $i echo }; str kept", "kept"},
          {"i = (itrs:from [1]); for (seq 100000) { i = itrs:from [$i] }; str kept", "kept"},
          {"i = (itrs:from [1]); for (seq 100000) { i = (map $i { |x| $x }) }; str kept", "kept"},
      });
}

TEST(Fns, UniCallsWithTheArgumentThenTheCapturedValues) {
  expectCases(textModules(),
              {
                  {"proc pair { |a b| [$a $b] }; f = (fns:uni pair 10); $f 5", "[5 10]"},
                  {"proc pair { |a b| [$a $b] }; f = (fns:uni pair 10); $f 5 6", "[5 10]"},
                  {"proc pair { |a b| [$a $b] }; f = (fns:uni pair 10); call $f", "[<nil> 10]"},
                  {"map [1 2] (fns:uni add 100)", "[101 102]"},
                  {"fns:uni", "error: wrong number of arguments"},
                  {"fns:uni 5", "error: exepected invokable"},
              });
}

TEST(Fns, IdentPassesOnlyTheFirstArgument) {
  expectCases(textModules(),
              {
                  {"proc count-args { |a b| [$a $b] }; f = (fns:ident count-args); $f 1 2", "[1 <nil>]"},
                  {"f = (fns:ident strs:to-upper); $f abc", "ABC"},
                  {"f = (fns:ident strs:to-upper); call $f", "<nil>"},
                  {"f = (fns:ident { |x| [a: $x] }); index ($f 1) a", "1"},
                  {"f = (fns:ident { |x| { } }); $f 1",
                   "error: the result of the invokable cannot be converted to a host value"},
                  {"str (fns:ident add)", "(proc)"},
              });
}

TEST(Fns, ResultsComeBackThroughHostValues) {
  // A list result returns as a read-only view, which cannot be appended to.
  expectCases(textModules(),
              {{"f = (fns:ident { |x| [$x] }); lists:append ($f 1) 2", "error: expected mutable list"}});
}

}  // namespace
}  // namespace tesk::modules
