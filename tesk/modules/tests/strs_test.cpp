/*
 * Pins down the text commands of the strs module through small tables of scripts and expected
 * renderings. Table cases each get a fresh instance from expectCases, so no variable leaks between
 * them. Two tests build their own instance: one to pass in raw bytes that are not valid UTF-8, the
 * other to put a shared prelude before each script. The edge cases are mostly about empty text,
 * characters longer than one byte, and counts that are zero, negative or too large.
 */
#include <gtest/gtest.h>

#include "script_cases.h"

namespace tesk::modules {
namespace {

using test_support::expectCases;
using test_support::textModules;

// The capital form of ß would be two letters, so it stays as it is. A number is mapped as its text
// and nil as empty text.
TEST(Strs, CaseMappingIsOneCharacterForOne) {
  expectCases(textModules(), {
                                 {R"(strs:to-upper "héllo ß")", "HÉLLO ß"},
                                 {R"(strs:to-lower "ÀBÇ Σ")", "àbç σ"},
                                 {"strs:to-upper 12", "12"},
                                 {"strs:to-upper ()", ""},
                                 // Bytes that are not UTF-8 are kept, not replaced.
                                 {"strs:to-upper (strs:substr \"é\" 1) | strs:has-suffix \"é\"", "false"},
                                 {"strs:to-upper", "error: wrong number of arguments"},
                             });
}

TEST(Strs, InvalidBytesSurviveCaseMapping) {
  Inst inst(textModules());
  // 0xff never occurs in UTF-8, and 0xc3 opens a two-byte character that z cannot complete. Both
  // bytes must pass through, and z must still be mapped and not swallowed as part of a broken
  // character.
  inst.setVar("s", std::string("a\xff\xc3z"));
  EXPECT_EQ(test_support::run(inst, "strs:to-upper $s"), "A\xff\xc3Z");
}

// Trimming covers Unicode spaces as well as ASCII ones: here the no-break, ideographic and em
// space.
TEST(Strs, Trim) {
  expectCases(textModules(), {
                                 {"strs:trim \" \\t a b \\n\"", "a b"},
                                 {"strs:trim \"\u00a0\u3000x\u2003\"", "x"},
                                 {"strs:trim \"   \"", ""},
                             });
}

// A positive -max limits the number of pieces and leaves the rest unsplit in the last one, zero
// gives no pieces and a negative value sets no limit. Empty text holds one empty piece when split
// by a comma, but none when split by the empty separator, which cuts between characters. A
// separator at the end leaves an empty last piece.
TEST(Strs, Split) {
  expectCases(textModules(), {
                                 {R"(strs:split "a,b,c" ",")", "[a b c]"},
                                 {R"(strs:split "a,b,c" "," -max 2)", "[a b,c]"},
                                 {R"(strs:split "a,b,c" "," -max 0)", "[]"},
                                 {R"(strs:split "a,b,c" "," -max 1)", "[a,b,c]"},
                                 {R"(strs:split "a,b,c" "," -max -1)", "[a b c]"},
                                 // With two values the switch is ignored.
                                 {R"(strs:split "a,b,c" "," -max 2 3)", "[a b c]"},
                                 {R"(strs:split "a,b,c" "," -max)", "[a b c]"},
                                 {R"(strs:split "a,b,c" "," -max x)", "error: invalid arg"},
                                 {R"(strs:split abc ",")", "[abc]"},
                                 {R"(len (strs:split "" ","))", "1"},
                                 {R"(strs:split "héj" "")", "[h é j]"},
                                 {R"(strs:split "héj" "" -max 2)", "[h éj]"},
                                 {"len (strs:split \"\" \"\")", "0"},
                                 {R"(strs:split "a::b::" "::")", "[a b ]"},
                                 {"strs:split a", "error: wrong number of arguments"},
                             });
}

// The result can be indexed like a list but is not a mutable one, so a script has to build its own
// list before appending.
TEST(Strs, SplitGivesAStringListThatCannotBeAppendedTo) {
  expectCases(textModules(), {
                                 {R"(l = (strs:split "a,b" ","); index $l 1)", "b"},
                                 {R"(lists:append (strs:split "a,b" ",") c)", "error: expected mutable list"},
                             });
}

// A nil element counts as empty text but keeps its place, so 1, nil and 3 joined by "-" give
// "1--3". Without a separator the elements run together. Plain text is refused and not joined
// letter by letter.
TEST(Strs, Join) {
  expectCases(textModules(), {
                                 {R"(strs:join [1 () 3] "-")", "1--3"},
                                 {"strs:join [a b c]", "abc"},
                                 {R"(strs:join (strs:split "x/y" "/") ", ")", "x, y"},
                                 {R"(strs:join (itrs:from [a b]) "+")", "a+b"},
                                 {R"(strs:join [] "+")", ""},
                                 {R"(strs:join (seq 3) ",")", "0,1,2"},
                                 {R"(strs:join abc ",")", "error: expected listable or iterable as arg 1"},
                                 {R"(strs:join () ",")", "error: expected listable or iterable as arg 1"},
                             });
}

// The trim commands hand the text back unchanged when the prefix or suffix does not match.
TEST(Strs, PrefixesAndSuffixes) {
  expectCases(textModules(), {
                                 {"strs:has-prefix foobar foo", "true"},
                                 {"strs:has-prefix foobar bar", "false"},
                                 {"strs:has-suffix foobar bar", "true"},
                                 {"strs:has-suffix foobar \"\"", "true"},
                                 {"strs:trim-prefix foobar foo", "bar"},
                                 {"strs:trim-prefix foobar bar", "foobar"},
                                 {"strs:trim-suffix foobar bar", "foo"},
                                 {"strs:trim-suffix foobar foo", "foobar"},
                                 {"strs:has-prefix foobar", "error: wrong number of arguments"},
                             });
}

// One number takes that many from the front, or from the back when negative. Two numbers are a
// start and an exclusive end, with negatives counted from the back: for hello, 1 and -1 mean 1 to
// 4, giving "ell". Positions outside the text are clamped, so -3 and 10 give 2 to 5, "llo", and an
// end before the start gives empty text.
TEST(Strs, Substr) {
  expectCases(textModules(), {
                                 {"strs:substr hello 2", "he"},
                                 {"strs:substr hello -2", "lo"},
                                 {"strs:substr hello 1 3", "el"},
                                 {"strs:substr hello 3 1", ""},
                                 {"strs:substr hello 10", "hello"},
                                 {"strs:substr hello -10", "hello"},
                                 {"strs:substr hello 1 -1", "ell"},
                                 {"strs:substr hello -3 10", "llo"},
                                 {"strs:substr hello 0", ""},
                                 {"strs:substr hello x", "error: invalid arg"},
                                 {"strs:substr hello 1 x", "error: invalid arg"},
                                 {"strs:substr hello", "error: wrong number of arguments"},
                             });
}

// Texts built by replacing and joining stop at the value size limit.
TEST(Strs, ReplaceAndJoinStopAtTheSizeLimit) {
  // Doubling one letter 20 times makes s 1048576 bytes long, and 9 doublings make t 512 bytes
  // long.
  const std::string prelude =
      R"(s = "a"; for (seq 20) { s = (cat $s $s) }; t = "x"; for (seq 9) { t = (cat $t $t) }; )";
  auto run = [&](const char* script) {
    Inst inst(textModules());
    return test_support::run(inst, prelude + script);
  };
  // Replacing each of the 1048576 letters with 512 bytes would need 536870912 bytes, twice the
  // limit.
  EXPECT_EQ(run("strs:replace $s a $t"), "error: text exceeds 268435456 bytes");
  EXPECT_EQ(run(R"(strs:join (map (seq 300) { |i| $s }) "-")"), "error: text exceeds 268435456 bytes");
  // Well under the limit: 3 times 1048576 plus two separators is 3145730.
  EXPECT_EQ(run(R"(len (strs:join (map (seq 3) { |i| $s }) "-"))"), "3145730");
}

// Matches are taken from the left without overlap, so "aaaa" holds "aa" twice. An empty pattern
// matches before each character and once at the end, and -n 2 stops after the first two places,
// which are counted in characters and not bytes.
TEST(Strs, Replace) {
  expectCases(textModules(), {
                                 {"strs:replace aaa a b -n 2", "bba"},
                                 {"strs:replace aaa a b", "bbb"},
                                 {"strs:replace aaa a b -n 0", "aaa"},
                                 {"strs:replace aaaa aa b", "bb"},
                                 {R"(strs:replace abc "" "-")", "-a-b-c-"},
                                 {R"(strs:replace "héj" "" "-" -n 2)", "-h-éj"},
                                 {R"(strs:replace "" "" "-")", "-"},
                                 {"strs:replace abc x y", "abc"},
                                 {"strs:replace abc b", "error: wrong number of arguments"},
                             });
}

}  // namespace
}  // namespace tesk::modules
