/*
 * Checks the YAML reader, writer, scalar resolver and key order, largely by holding one path
 * against another. Text that was written is read back and compared with the value it came from,
 * and the direct conversion of JSON text must equal parsing it and writing the tree. Fixed tables
 * pin what has no second path to compare with: the order of keys, the type of a plain scalar, and
 * timestamps. Broken or oversized documents must end in an error value. The tests share no state,
 * so each can run alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "json/parse.h"
#include "mutation.h"
#include "yaml/from_json.h"
#include "yaml/natural_order.h"
#include "yaml/read.h"
#include "yaml/resolve.h"
#include "yaml/write.h"

namespace processors::yaml {
namespace {

// Runs of digits compare by value, so a2 comes before a10 and a19 before a100. With equal values
// the one without the leading zero comes first: x1, then x01.
TEST(NaturalOrder, DigitsCompareAsNumbers) {
  std::vector<std::string> keys = {"b",  "a10", "a2",  "a19", "a100", "a",  "A", "_x", "1",
                                   "10", "9",   "a2b", "a2-", "x01",  "x1", "é", "z"};
  std::stable_sort(keys.begin(), keys.end(), naturalLess);
  const std::vector<std::string> want = {"_x",  "1",   "9",    "10", "A",  "a",   "a2", "a2b", "a2-",
                                         "a10", "a19", "a100", "b",  "x1", "x01", "z",  "é"};
  EXPECT_EQ(keys, want);
}

// std::stable_sort needs a strict order, and its behaviour is undefined without one. Comparing the
// two results with EXPECT_NE asks for more than asymmetry: exactly one must be true, so different
// keys such as "a1" and "a01" may not tie.
TEST(NaturalOrder, IsIrreflexiveAndAsymmetric) {
  const std::vector<std::string> keys = {"a", "a1", "a01", "a1b", "a-1", "", "1", "01", "ä", "a b"};
  for (const auto& x : keys) {
    EXPECT_FALSE(naturalLess(x, x)) << x;
    for (const auto& y : keys) {
      if (x != y) {
        EXPECT_NE(naturalLess(x, y), naturalLess(y, x)) << x << " / " << y;
      }
    }
  }
}

// std::get throws when the variant holds another type, so these lines check the type as well as
// the value: 1.5e3 must stay a double although it is whole.
TEST(Resolve, PlainScalars) {
  using json::Value;
  EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(resolvePlain("~").data));
  EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(resolvePlain("").data));
  EXPECT_EQ(std::get<bool>(resolvePlain("True").data), true);
  EXPECT_EQ(std::get<std::int64_t>(resolvePlain("-0x10").data), -16);
  EXPECT_EQ(std::get<std::int64_t>(resolvePlain("0b101").data), 5);
  EXPECT_EQ(std::get<double>(resolvePlain("1.5e3").data), 1500);
  EXPECT_EQ(std::get<double>(resolvePlain("-.INF").data), -std::numeric_limits<double>::infinity());
  // Near misses stay strings: the older YAML words "yes" and "off", base-60 "1:20", "0x" without
  // digits, and dates that do not exist (month 13, or 29 February in 2001, which is no leap year).
  for (std::string_view s :
       {"yes", "off", "1:20", "0x", "1.2.3", "12abc", "+", "2001-13-01", "2001-02-29", "TRUE!"}) {
    EXPECT_TRUE(std::holds_alternative<std::string>(resolvePlain(s).data)) << s;
  }
}

// The seconds are the instant in UTC, and the offset is kept beside them. At +01:30 the same clock
// time lies 5400 seconds earlier, hence the subtraction. Fraction digits after the ninth are
// dropped.
TEST(Resolve, Timestamps) {
  struct Case {
    std::string_view text;
    std::int64_t seconds;
    std::int32_t nanos;
    std::int32_t offset;
  };
  for (const Case& c : {Case{"2001-12-14", 1008288000, 0, 0}, Case{"2001-2-3", 981158400, 0, 0},
                        Case{"2001-12-14T21:59:43Z", 1008367183, 0, 0},
                        Case{"2001-12-14 21:59:43.123456789123", 1008367183, 123456789, 0},
                        Case{"2001-12-14T21:59:43+01:30", 1008367183 - 5400, 0, 5400},
                        Case{"2000-02-29  1:2:3", 951786123, 0, 0}}) {
    auto t = parseTimestamp(c.text);
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(t->unixSeconds, c.seconds) << c.text;
    EXPECT_EQ(t->nanos, c.nanos) << c.text;
    EXPECT_EQ(t->offsetSeconds, c.offset) << c.text;
  }
  // With "T" a zone is required, and after a space "Z" is refused. Two-digit years, hour 25, a
  // one-digit zone hour and trailing text fail as well.
  for (std::string_view s : {"2001-12-14T21:59:43", "2001-12-14 21:59:43Z", "01-12-14", "2001-12-14 25:00:00",
                             "2001-12-14T21:59:43+1:00", "2001-12-14x"}) {
    EXPECT_FALSE(parseTimestamp(s)) << s;
  }
}

TEST(Writer, StringsReadBackAsTheyWere) {
  // Whatever style the writer picks, the reader must see the same string.
  for (std::string s : {"true",
                        "",
                        "a: b",
                        "- x",
                        "x #y",
                        "  lead",
                        "trail ",
                        "multi\nline",
                        "multi\nline\n",
                        "\nlead break",
                        "a \nb",
                        "tab\tin",
                        "quote'\"",
                        "1:20",
                        "0o17",
                        "null",
                        "~",
                        "@at",
                        "%p",
                        "`b",
                        "!t",
                        "&a",
                        "*a",
                        "|p",
                        ">f",
                        "[x]",
                        "{x}",
                        "é \xf0\x9f\x99\x82",
                        "\xc2\x85nel",
                        "bom\xef\xbb\xbf",
                        "---",
                        "...",
                        "? q",
                        "2001-12-14",
                        "-",
                        "- ",
                        ":",
                        "#",
                        "a,b"}) {
    // Each string is tried in three places, as a map key, as that key's value and as a list item,
    // because YAML allows different plain text in each.
    json::Map map;
    map.members.emplace_back(s, json::Value(s));
    json::List list;
    list.push_back(json::Value(std::move(map)));
    list.push_back(json::Value(s));
    const std::string text = write(json::Value(std::move(list)));
    auto back = read(text);
    ASSERT_TRUE(back) << text << back.error().message;
    // Had "true" or "1:20" come back as something other than a string, std::get would throw and
    // fail the test.
    const auto& items = std::get<json::List>(back->data);
    const auto& member = std::get<json::Map>(items[0].data).members.at(0);
    EXPECT_EQ(member.first, s) << text;
    EXPECT_EQ(std::get<std::string>(member.second.data), s) << text;
    EXPECT_EQ(std::get<std::string>(items[1].data), s) << text;
  }
}

// Both keys are too awkward for "key: value" on one line. The output follows key order, not
// insertion order, so "a\nb" precedes the k's. Its block is marked "|-" because the key has no
// final line break.
TEST(Writer, LongAndMultilineKeysUseTheExplicitForm) {
  const std::string longKey(130, 'k');
  json::Map map;
  map.members.emplace_back(longKey, json::Value(1.0));
  map.members.emplace_back("a\nb", json::Value(std::string("v")));
  EXPECT_EQ(write(json::Value(std::move(map))), "? |-\n    a\n    b\n: v\n? " + longKey + "\n: 1\n");
}

// Both routes must agree on errors too, including which is reported first when a text such as
// "[1e400, x]" has more than one candidate. Duplicate keys and numbers outside the range of a
// double are among the inputs for the same reason.
TEST(FromJsonText, SameAsThroughTheTree) {
  for (std::string_view text :
       {R"({"b":1,"a10":[],"a2":{},"a":[1,{"x":"y\n","x":2},[[]],"\u00e9\ud83d\ude00"]})",
        R"( [ 1e6 , -0 , 0.0001, 1e-400, true, false, null, "", " lead", "k: v", "a\tb" ] )",
        R"("just a string")", "12", "{}", "[]", "{\"k\" : {\"z\":1, \"y\" :[ {} , [] ]} }\n\n",
        "{\"dup\":1,\"x\":0,\"dup\":{\"deep\":[1,2]}}", "\"bad \xff byte\"", "[1,", "{\"a\" 1}", "1e400",
        "[1e400, x]"}) {
    auto tree = json::parse(text);
    auto direct = fromJsonText(text);
    if (!tree) {
      ASSERT_FALSE(direct) << text;
      EXPECT_EQ(direct.error().message, tree.error().message);
      // There is no tree to write after a failed parse, so the comparison below must be skipped.
      continue;
    }
    ASSERT_TRUE(direct) << text;
    EXPECT_EQ(*direct, write(*tree)) << text;
  }
}

TEST(Reader, HostileInputFailsCleanly) {
  // Aliases that double at every level.
  std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  // Each list names the one before it ten times, so a29 would expand to 10^30 scalars from a few
  // kilobytes of text.
  for (int i = 1; i < 30; ++i) {
    bomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    for (int k = 0; k < 10; ++k) bomb += std::string(k ? ", " : "") + "*a" + std::to_string(i - 1);
    bomb += "]\n";
  }
  EXPECT_EQ(read(bomb).error().message, "yaml: document contains excessive aliasing");
  // 100000 open brackets would exhaust the stack of a recursive reader without a depth limit.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(read(deep).error().message, "yaml: exceeded max depth of 1000");
  EXPECT_EQ(read("a: &x [*x]\n").error().message, "yaml: anchor 'x' value contains itself");
  EXPECT_FALSE(read("a: \xff\n"));
  EXPECT_FALSE(read("a: [1, 2\n"));
}

// The second document is malformed, so success shows that reading stopped after the first. "aGk="
// is base64 for "hi".
TEST(Reader, OnlyTheFirstDocumentAndBinary) {
  auto v = read("--- !!binary aGk=\n--- [unclosed\n");
  ASSERT_TRUE(v) << v.error().message;
  EXPECT_EQ(std::get<std::string>(v->data), "hi");
}

}  // namespace
}  // namespace processors::yaml

namespace processors::yaml {
namespace {

// Random mutations of valid documents, NUL among the injected bytes: every
// outcome is a value or an error, and a value writes to YAML that reads
// back as the same value. The same for JSON text is in
// json_robustness_test.cpp.
TEST(Robustness, MutatedInputNeverCrashesAndRoundTrips) {
  const std::string seeds[] = {
      "a: &x {b: [1, 2, {c: d}], e: \"f\\u00e9\"}\nf: *x\ng:\n  <<: *x\n  h: |\n    text\n    more\n",
      "- [1, 2.5, .inf, 2001-12-14t21:59:43.10-05:00]\n- !!binary aGk=\n- ? complex\n  : key\n",
      R"({"json": [1, "two", {"three": null}], "k\u0000": -0.5e-3})"};
  static constexpr char kAlphabet[] = "{}[]:,-?&*!|>'\"#%@`\\\n\t x1.e+\xc3\xa9\xff\x00";
  // sizeof also counts the terminator the compiler adds; subtracting it leaves the written \x00 as
  // the last byte. The length must be passed, since construction from the pointer alone would stop
  // at that NUL.
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);  // the final NUL is one of the bytes
  int roundTrips = 0;
  // ASSERT_TRUE returns from this lambda, not from the test, so the remaining mutations still run
  // after a failure.
  test_support::forEachMutation(seeds, alphabet, [&roundTrips](const std::string& text) {
    auto value = read(text);
    if (!value) return;
    const std::string written = write(*value);
    auto back = read(written);
    ASSERT_TRUE(back) << "read:\n" << text << "\nwrote:\n" << written << "\n" << back.error().message;
    EXPECT_TRUE(test_support::sameValue(*value, *back)) << "read:\n" << text << "\nwrote:\n" << written;
    ++roundTrips;
  });
  EXPECT_GT(roundTrips, 100);  // the mutations leave many documents readable
}

}  // namespace
}  // namespace processors::yaml
