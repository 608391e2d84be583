// Evaluation as the host sees it: results as hosts render them, deep and
// self-referencing values, limits and the cycle collector.

#include <gtest/gtest.h>

#include "helpers.h"

namespace tesk {
namespace {

using test_support::run;

struct Case {
  const char* script;
  const char* want;      // rendered result, or "error: <message>"
  const char* out = "";  // what the script echoes
};

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(run(c.script, &out), c.want) << c.script;
    EXPECT_EQ(out, c.out) << c.script;
  }
}

// The Tesk cases of each area live in scripts/*.tesk. These are about the
// result an evaluation hands to the host: statement values (an assignment
// gives the value assigned, or nil when nothing was assigned) and the host's
// rendering, which leaves out what has no host form.
TEST(Eval, ResultsAsHostsRenderThem) {
  check({
      {"[a: [1 2] b: [c: \"x\"] c: [d: x]]", "map[a:[1 2] b:map[c:x] c:[d:x]]"},
      {"[1 { a } 2]", "[1 2]"},
      {"{ echo }", "block"},
      {"l = [1 2 3]; l.(5) = 9", "9"},
      {"l = [1 2 3]; l.a = 9", "<nil>"},
      {R"("\$x \\ \n")", "$x \\ \n"},
      {"[(len (seq 5)) (len (seq 5 -inc)) (seq 2 2) (index (seq 2 2 -inc) 0)]", "[5 6 2]"},
  });
}

TEST(Eval, DeepRecursionIsACleanError) {
  Inst inst;
  std::string r = run(inst, "proc f { |n| f (add $n 1) }; f 0");
  EXPECT_NE(r.find("call depth limit exceeded"), std::string::npos) << r;
  // The instance is still usable.
  EXPECT_EQ(run(inst, "add 1 2"), "3");
  r = run(inst, "f = { |g| $g $g }; $f $f");
  EXPECT_NE(r.find("call depth limit exceeded"), std::string::npos) << r;
  EXPECT_EQ(
      run(inst, "proc fib { |n| if (lt $n 2) { return $n }; add (fib (sub $n 1)) (fib (sub $n 2)) }; fib 15"),
      "610");
}

TEST(Eval, ListsThatContainThemselves) {
  Inst inst;
  EXPECT_EQ(run(inst, "l = [1]; l.(0) = $l; str $l"), "[[...]]");
  EXPECT_EQ(run(inst, "h = [a: 1]; h.b = $h; str $h"), "[a:1 b:[...]]");
  EXPECT_EQ(run(inst, "m = [1 2]; m.(0) = $m; k = [1 2]; k.(0) = $k; [(eq $m $k) (eq $m $m) (len $m)]"),
            "[true true 2]");
  EXPECT_EQ(run(inst, "n = [1 2]; n.(0) = $n; n.(1) = $n; $n"), "[]");
  EXPECT_EQ(run(inst, "$h"), "map[a:1]");
  // Counted references cannot free a cycle; break them.
  EXPECT_EQ(run(inst, "l.(0) = 0; h.b = 0; m.(0) = 0; k.(0) = 0; n.(0) = 0; n.(1) = 0"), "0");
}

TEST(Eval, DeeplyNestedValuesPrintCompareAndFree) {
  Inst inst;
  EXPECT_EQ(run(inst, "l = []; for (seq 200000) { l = [$l] }; len (str $l)"), "400002");
  EXPECT_EQ(run(inst, "m = []; for (seq 200000) { m = [$m] }; eq $l $m"), "true");
  // Converting to host values stops at a depth limit instead of recursing.
  EXPECT_EQ(run(inst, "$l").substr(0, 4), "[[[[");
  EXPECT_EQ(run(inst, "l = 0; m = 0"), "0");
}

// Scopes, blocks and iterator adapters release what they hold in a loop
// too: dropping a long chain of them must not recurse through destructors.
TEST(Eval, LongChainsThroughScopesAndIteratorsAreFreedInALoop) {
  Inst inst;
  // Each block captures the scope of the call that made it, which holds the
  // previous block.
  EXPECT_EQ(run(inst,
                "mk = { |prev| { echo $prev } }; b = {}; for (seq 200000) { b = (call $mk [$b]) }; "
                "b = 0; str ok"),
            "ok");
  EXPECT_EQ(run(inst, "h = [a:1]; for (seq 200000) { h = [a:$h] }; h = 0; str ok"), "ok");
  // Left for the instance to free when it ends.
  EXPECT_EQ(run(inst, "c = {}; for (seq 200000) { c = (call $mk [$c]) }; str ok"), "ok");
}

// Texts, lists and hashes stop at the value size limit with an error that
// `try` handles, instead of growing until the process dies.
TEST(Eval, ValuesStopAtTheSizeLimit) {
  Inst inst;
  const std::string text = "error: text exceeds 268435456 bytes";
  const std::string list = "error: list exceeds 16777216 items";
  // Doubling a text reaches the limit after 28 rounds.
  EXPECT_EQ(run(inst, R"(s = "a"; for (seq 40) { s = (cat $s $s) })"), text);
  EXPECT_EQ(run(inst, "len $s"), "268435456");
  EXPECT_EQ(run(inst, R"(try { t = "$s$s" } catch { |e| str $e })"), "text exceeds 268435456 bytes");
  // A list holding the same long text many times prints past the limit.
  EXPECT_EQ(run(inst, "l = [$s $s]; str $l"), text);
  EXPECT_EQ(run(inst, "s = 0; l = 0; map (seq 100000000000) { |x| $x }"), list);
  EXPECT_EQ(run(inst, "str ok"), "ok");
}

TEST(Eval, CyclesAreCollected) {
  Inst inst;
  Heap& heap = inst.heap();
  // Self-holding lists, hashes and a scope held by its own block: each
  // round leaves a group that only references itself.
  EXPECT_EQ(run(inst, R"(
    proc p { l = [1]; b = { $l }; l.(0) = $b }
    for (seq 30000) { |i| l = [1 2 3]; l.(0) = $l; h = [a: 1]; h.b = $h; p }
    str ok)"),
            "ok");
  // Passes ran during the loop; what is left is bounded by the threshold.
  EXPECT_LT(heap.trackedCount(), 4 * Heap::kMinThreshold);
  heap.collect();
  // The last round's l and h are still in variables; no other group is.
  size_t live = heap.trackedCount();
  EXPECT_LT(live, 20u);
  EXPECT_EQ(run(inst, "[(len $l) (index $l 0 1) (index $h a) (index $h b a)]"), "[3 2 1 1]");
  EXPECT_EQ(run(inst, "l = 0; h = 0"), "0");
  heap.collect();
  EXPECT_EQ(heap.trackedCount(), live - 2);
}

TEST(Eval, CollectionKeepsWhatIsReachable) {
  Inst inst;
  // Kept through a variable, a list, a hash and a closure's scope.
  EXPECT_EQ(run(inst, R"(
    keep = [:]
    shared = [kept]
    mk = { |n| l = [$n 0]; l.(1) = $l; { $l } }
    for (seq 25000) { |i|
      # garbage that also holds a live list
      a = [$i $shared]; a.(0) = $a
      if (eq (mod $i 5000) 0) { keep.(str $i) = (call $mk [$i]) }
    }
    str ok)"),
            "ok");
  inst.heap().collect();
  EXPECT_EQ(run(inst, R"(f = (index $keep "5000"); index (call $f) 0)"), "5000");
  EXPECT_EQ(run(inst, R"(f = (index $keep "20000"); index (call $f) 1 1 0)"), "20000");
  EXPECT_EQ(run(inst, "str (index $a 0 0 1)"), "[kept]");
  EXPECT_EQ(run(inst, "str $shared"), "[kept]");
}

}  // namespace
}  // namespace tesk
