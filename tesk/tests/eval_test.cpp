// Tables of scripts and their results (rendered as hosts show them) or
// error texts, grouped by area.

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

TEST(Eval, ValuesAndStringForms) {
  check({
      {R"(echo ["a b" 1 []])", "<nil>", "[a b 1 []]\n"},
      {"h = [:]; h.b = 2; h.a = 1; echo $h", "<nil>", "[a:1 b:2]\n"},
      {"echo [:] (str [:]) [$missing]", "<nil>", "[:][:][<nil>]\n"},
      {"not false", "false"},
      {"not '0'", "false"},
      {"not 0", "true"},
      {"not ''", "true"},
      {"not []", "true"},
      {"not {}", "true"},
      {"not { x }", "false"},
      {"not (proc { })", "false"},
      {"not (seq 3 3)", "true"},
      {"not (seq 3 3 -inc)", "false"},
      {"str (seq 5)", "0:5"},
      {"str { a }", "block"},
      {"str (proc {})", "(proc)"},
      {"[a: [1 2] b: [c: \"x\"] c: [d: x]]", "map[a:[1 2] b:map[c:x] c:[d:x]]"},
      {"[1 { a } 2]", "[1 2]"},
      {"{ echo }", "block"},
  });
}

TEST(Eval, CommandsPipelinesAndAssignment) {
  check({
      {"echo a | echo b", "<nil>", "a\nb\n"},
      {R"("hi" | cat there)", "hithere"},
      {"f = { |x| cat got $x }; [1 2 3] | $f", "block"},
      {"f = { |x| cat got $x }; $f 1", "got1"},
      {"$undefined", "<nil>"},
      {"unknowncmd 1", "error: unknown command: unknowncmd"},
      {R"("abc" 1)", "error: command is not invokable"},
      {"$nothing 1", "error: command is not invokable"},
      {"a = [1 2 3]; b = $a; b.(0) = 9; echo $a", "<nil>", "[9 2 3]\n"},
      {"l = [1 2 3]; [$l.(-1) $l.(3) $l.a]", "[3 <nil> <nil>]"},
      {"l = [1 2 3]; l.(5) = 9", "9"},
      {"l = [1 2 3]; l.(5) = 9; $l", "[1 2 3]"},
      {"l = [1 2 3]; l.a = 9", "<nil>"},
      {"h = [:]; h.a = 1; echo $h.a", "<nil>", "1\n"},
      {"h = [:]; h.a = 1; h.a.b = 2", "error: 1:18 - bad usage: list or hash cannot be modified"},
      {"h = [a: 1]; $h.a = 1", "error: cannot assign to a dereferenced variable"},
      {"x.y = 1", "error: 1:0 - bad usage: assigning to nil index value"},
      {"x = 5; $x.y", "error: 1:7 - bad usage: index only support on lists and hashes"},
      {"x y = 1", "error: cannot assign to multiple values"},
      {"1 = 1", "error: cannot assign to a literal value"},
      {"$x = 1", "error: cannot assign to a dereferenced variable"},
      {"(x) = 1", "error: cannot assign to a subexpression"},
      {"[x] = 1", "error: cannot assign to a list or hash"},
      {"{x} = 1", "error: cannot assign to a block"},
      {"@p = 1", "error: unknown pseudo-variable: p"},
      {". = 1", "error: unknown pseudo-variable: ."},
      {"echo @p", "error: unknown pseudo-variable: 'p'"},
      {"[a b: 1]", "error: miss-match of lists and hash"},
      {"[a: 1 b]", "error: miss-match of lists and hash"},
      {"[a: 1 a: 2]", "map[a:2]"},
      {"[$unset: 1]", "map[:1]"},
      {"h = [a: [b: [c: 7]]]; [$h.a.b.c (index $h a b c) (index $h x y z)]", "[7 7 <nil>]"},
      {"h = [a:b: 1]; $h.a:b", "1"},
      {"h = [\"a:b\": 1]; $h.a:b", "1"},
      {"cmd = { |x| $x }; r = ($cmd a -sep \", \" b); $r", "a"},
  });
}

TEST(Eval, StringsAndInterpolation) {
  check({
      {R"(len "a\tb")", "3"},
      {R"("\q")", R"(error: unrecognised escaped pattern: \\q)"},
      {R"("a\"b")", R"(error: unrecognised escaped pattern: \\")"},
      {R"('a\tb')", R"(a\tb)"},
      {R"(x = 5; "x=$x, $missing.")", "x=5, ."},
      {R"(a-b = 1; "$a-b")", "1"},
      {R"(x = 1; "$x!")", "1!"},
      {R"("x=${h.a}")", "x="},
      {R"(h = $nil; h = $undefined; "x=${h.a}")", "error: 1:31 - attempt to get field from nil value 'h'"},
      {R"(l = [a b c]; "${l.(1)}")", "b"},
      {R"(h = [a: [b: 1]]; "${h.a.b}")", "1"},
      {R"(x = 5; "${x.a}")", "error: 0:0 - bad usage: index only support on lists and hashes"},
      {R"x("sum $(add 1 2) $(nothing-here)")x", "error: unknown command: nothing-here"},
      {R"x("sum $(add 1 2)")x", "sum 3"},
      {R"("\$x \\ \n")", "$x \\ \n"},
  });
}

TEST(Eval, Scopes) {
  check({
      {"x = 1; f = { x = 2 }; $f; $x", "1"},
      {"x = 1; f = { |y| x = 2 }; $f 0; $x", "2"},
      {"y = 5; f = { |a y| }; $f 1 2; $y", "2"},
      {"f = { |a| $b }; b = 3; $f 1", "3"},
      {"for [1 2 3] { |x| }; $x", "3"},
      {"if 1 { z = 4 }; $z", "4"},
      {"proc f { |a| inner = $a }; f 1; $inner", "<nil>"},
  });
}

TEST(Eval, Arithmetic) {
  check({
      {"[(add) (sub) (mod) (mup) (div)]", "[0 0 0 1 1]"},
      {"[(sub 10 3 2) (div 20 2 5) (mod 17 5 3) (div -7 2) (mod -7 2)]", "[5 2 2 -3 -1]"},
      {"[(sub 5) (div 4) (add \"2\" 3) (add \"+4\" \"-1\")]", "[5 4 5 3]"},
      {"add 1 \"x\"", "error: arg 1 of 'add' not convertable to an int"},
      {"add \" 1\"", "error: arg 0 of 'add' not convertable to an int"},
      {"mup 2 $nothing", "error: arg 1 of 'mup' not convertable to an int"},
      {"5 | sub [1]", "error: arg 1 of 'sub' not convertable to an int"},
      {"add 9223372036854775807 1", "-9223372036854775808"},
      {"div -9223372036854775808 -1", "-9223372036854775808"},
      {"mod -9223372036854775808 -1", "0"},
      {"mup 4611686018427387904 4", "0"},
      {"div 1 0", "error: arg 1 of 'div' is zero: division by zero"},
      {"mod 1 0", "error: arg 1 of 'mod' is zero: division by zero"},
  });
}

TEST(Eval, ComparisonAndLogic) {
  check({
      {"[(eq 1 \"1\") (eq [1 [2 3]] [1 [2 3]]) (eq [a:1] [a:1]) (eq $x $y)]", "[false true true true]"},
      {"p = (proc {}); eq $p $p", "false"},
      {"eq [a: $n] [a: $n]", "false"},
      {"[(ne 1 2) (eq (seq 3) [0 1 2])]", "[true true]"},
      {"eq 1", "error: expected at least 2 args"},
      {"[(lt \"B\" \"a\") (le 2 2) (ge 3 2) (gt \"b\" \"ab\") (lt 1 2)]", "[true true true true true]"},
      {"lt 1 \"2\"", "error: objects are not comparable"},
      {"le [1] [1]", "error: objects are not comparable"},
      {"lt $nothing 1", "error: objects are not comparable"},
      {"[(and 1 0 2) (and 1 2) (or 0 \"\" 3)]", "[0 2 3]"},
      {"or 0 \"\"", ""},
      {"and 1", "error: expected at least 2 args"},
      {"[(not $nil) (str $nil) (int (eq 1 1)) (int $nil) (int \"-12\")]", "[true  1 0 -12]"},
      {"int \"12x\"", "error: cannot convert to int"},
      {"int [1]", "error: cannot convert to int"},
      {"int true", "error: cannot convert to int"},
      {"[(nil? $nil) (!nil $nil) (nil? 0) (!nil \"\")]", "[false false true true]"},
      {"[(cat) (cat \"a\" $missing 1)]", "[ a1]"},
      {"not", "error: expected at least 1 args"},
  });
}

TEST(Eval, LengthIndexKeysCall) {
  check({
      {"[(len \"h\xc3\xa9llo\") (len 5) (len [1 2]) (len [a: 1]) (len $nil) (len (seq 10))]",
       "[6 0 2 1 0 10]"},
      {"[(index [10 20 30] -1) (index [10 20 30] 3) (index [10 20 30] -4) (index [10 20 30] \"1\")]",
       "[30 <nil> <nil> <nil>]"},
      {"index \"abc\" 0", "error: 0:0 - bad usage: index only support on lists and hashes"},
      {"index [a: 1] b c", "<nil>"},
      {"index 5", "5"},
      {"index (seq 10 20) -1", "19"},
      {"[(keys [1 2]) (keys [:])]", "[<nil> []]"},
      {"keys [b: 1]", "[b]"},
      {"call if", "error: no such invokable: if"},
      {"call add [1 2]", "3"},
      {"call add 5", "error: expected listable arg"},
      {"call add [1] 5", "error: expected hashable arg"},
      {"call 5", "error: expected string or invokable"},
      {"call \"echo\"", "<nil>", "\n"},
      {"f = { |a| $a }; call $f [7]", "7"},
      {"proc p { |a| $a }; call p [$x] [verbose: 1]", "<nil>"},
  });
}

TEST(Eval, ControlFlow) {
  check({
      {"if 0 {1}", "<nil>"},
      {"if 0 {1} else {2}", "2"},
      {"if 0 {1} elif 1 {2} else {3}", "2"},
      {"if 0 {1} elif 0 {2} elif 1 {5}", "5"},
      {"if 0 {1} elif 1", "error: need at least 2 arguments"},
      {"if 0 {1} else", "error: malformed if-elif-else"},
      {"if 1", "error: need at least 2 arguments"},
      {"if false {1}", "1"},
      {"if 1 {1} junk", "1"},
      {"if 0 {1} junk", "error: malformed if-elif-else"},
      {"if 1 \"echo\"", "<nil>", "\n"},
      {"if 1 5", "error: expected an invokable arg"},
      {"if 1 nosuch", "error: 'nosuch' is not invokable"},
      {"for [1 2 3] { |x| $x }", "3"},
      {"for [] { |x| $x }", "<nil>"},
      {"for [a:1] { |k v| $v }", "<nil>"},
      {"for [1 2 3] { |x| break $x }", "1"},
      {"for [1 2 3] { |x| continue }", "<nil>"},
      {"for 5 { echo x }", "<nil>"},
      {"for $missing { echo x }", "<nil>"},
      {"[1 2] | for { |x| echo $x }", "<nil>", "1\n2\n"},
      {"for [1 2] echo", "<nil>", "1\n2\n"},
      {"for [1 2]", "error: need at least 2 arguments"},
      {"[1] | for", "error: need at least 1 argument"},
      {"for [a: 1] { |k v| echo $k $v }", "<nil>", "a1\n"},
      {"n = 0; while { n = add $n 1; if (eq $n 3) { break $n } }", "3"},
      {"while { break 7 }", "7"},
      {"while 0 { echo x }", "<nil>"},
      {"while", "error: not enough arguments"},
      {"i = 0; while (lt $i 3) { i = add $i 1; continue; echo no }; $i", "3"},
      {"break", "error: break"},
      {"continue", "error: continue"},
      {"return 1", "error: return"},
      {"proc f { |a b| [$a $b] }; [(f 1) (f 1 2 3)]", "[[1 <nil>] [1 2]]"},
      {"b = 0; a = 0; proc f { |a b| }; f 1 2; [$a $b]", "[0 2]"},
      {"proc f { return 1; 2 }; f", "1"},
      {"proc f { for [1 2 3] { |x| if (eq $x 2) { return $x } } }; f", "2"},
      {"proc g { break }; for [1 2 3] { |x| g; echo $x }", "<nil>"},
      {"proc f { |l| map $l { |x| return 9 } }; f [1]", "9"},
      {"p = (proc { |x| mup $x 2 }); $p 4", "8"},
      {"proc f {} x", "error: malformed procedure: expected block object, was f"},
      {"proc 5 {}", "error: malformed procedure: expected identifier as first argument"},
      {"proc", "error: need at least one arguments"},
      {"proc $nil", "error: malformed procedure: expected block object, was "},
      {"proc if { 1 }; if", "1"},
      {"proc outer { proc inner { 5 } }; outer; inner", "5"},
      {"error \"x\"", "error: x"},
      {"error", "error: need at least one arguments"},
      {"assert 0", "error: assertion failed"},
      {"assert 0 \"bad\"", "error: bad"},
      {"assert 1", "<nil>"},
      {"try { error \"x\" } catch { |e| $e }", "x"},
      {"try { error \"x\" } catch { error \"y\" } catch { |e| $e }", "y"},
      {"try { return 1 } finally { echo f }", "error: return"},
      {"try { 1 } finally { error \"z\" }", "error: z"},
      {"try { error \"x\" } finally { error \"z\" }", "error: x"},
      {"try { 1 } finally { echo f }", "1", "f\n"},
      {"try {a} finally {b} finally {c}", "error: 1:0 - bad usage: try needs at most 1 finally"},
      {"try {a} finally {b} catch {c}", "error: catch cannot be used after finally"},
      {"try {a} catch", "error: need an odd number of arguments"},
      {"try {a}", "error: need at least 2 arguments"},
      {"for [1 2] { |x| try { break } catch { echo caught } }", "<nil>"},
      {"try { x.y = 1 } catch { |e| $e }", "1:6 - bad usage: assigning to nil index value"},
      {"try { error \"x\" } other { 1 } catch { |e| cat caught $e }", "caughtx"},
  });
}

TEST(Eval, Sequences) {
  check({
      {"map [1 2 3] { |x| mup $x 2 }", "[2 4 6]"},
      {"map [] { |x| $x }", "[]"},
      {"map [a:1] { |x| $x }", "error: expected listable"},
      {"map [1 2] $missing", "error: expected an invokable arg"},
      {"map [1 2] nosuchcmd", "error: 'nosuchcmd' is not invokable"},
      {"map [1 2] str", "[1 2]"},
      {"map $nil str", "error: expected listable"},
      {"map [1]", "error: expected at least 2 args"},
      {"[1 2 3] | map { |x| mup $x 2 }", "[2 4 6]"},
      {"filter [1 0 2 \"\" 3] { |x| $x }", "[1 2 3]"},
      {"filter [a:1 b:0] { |k v| $v }", "map[a:1]"},
      {"filter \"abc\" { |x| $x }", "error: expected listable"},
      {"reduce [1 2 3] { |x acc| add $x $acc }", "6"},
      {"reduce [1 2 3] 10 { |x acc| add $x $acc }", "16"},
      {"reduce [] { |x acc| 1 }", "<nil>"},
      {"reduce [] 5 { |x acc| 1 }", "5"},
      {"reduce [\"a\" \"b\" \"c\"] { |x acc| cat $acc $x }", "abc"},
      {"reduce [a: 1 b: 2] 0 { |k v acc| add $v $acc }", "3"},
      {"reduce 5 { |x acc| 1 }", "error: expected listable"},
      {"[(head []) (head [7 8])]", "[<nil> 7]"},
      {"head [a:1]", "error: expected listable"},
      {"head $nil", "error: expected listable"},
      {"[(in \"catch\" \"at\") (in \"a1b\" 1) (in [1 2] \"1\") (in [a:1] \"a\") (in [a:1] 1) (in $missing "
       "1)]",
       "[true true false true false false]"},
      {"in \"abc\" $nil", "true"},
      {"in 5 5", "error: expected listable"},
      {"[(len (seq 5)) (len (seq 5 -inc)) (seq 2 2) (index (seq 2 2 -inc) 0)]", "[5 6 2]"},
      {"map (seq 3 0) { |x| $x }", "[3 2 1]"},
      {"map (seq -2) { |x| $x }", "[0 -1]"},
      {"map (seq 3 0 -inc) { |x| $x }", "[3 2 1 0]"},
      {"seq \"5\"", "error: expected an int arg"},
      {"seq", "error: expected either 1 or 2 arguments"},
      {"seq 1 2 3", "error: expected either 1 or 2 arguments"},
      {"seq -inc 5", "error: expected either 1 or 2 arguments"},
      {"for [1 2 3] { |x| map [1] { |y| break 5 } }", "5"},
      {"s = 0; for (seq 1000) { |i| s = add $s $i }; $s", "499500"},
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
