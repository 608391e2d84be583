// Random mutations of valid documents through the JSON readers: every
// outcome is a value or an error, never a crash; a value writes to JSON
// that reads back as the same value, and the direct JSON-to-YAML walk
// agrees with the tree on every text.

#include <gtest/gtest.h>

#include <string>

#include "json/parse.h"
#include "json/write.h"
#include "mutation.h"
#include "yaml/from_json.h"
#include "yaml/write.h"

namespace processors::json {
namespace {

TEST(Robustness, MutatedInputNeverCrashesAndRoundTrips) {
  const std::string seeds[] = {
      R"({"json": [1, "two", {"three": null}], "k\u0000": -0.5e-3, "e": "f\u00e9\ud83d\ude00"})",
      R"([{"a": [1e6, -0, 0.0001, true, false], "b": {"c": "d\n", "c": 2}}, [[]], {}, "\"q\\"])",
      "a: &x {b: [1, 2, {c: d}], e: \"f\\u00e9\"}\nf: *x\n"};
  static constexpr char kAlphabet[] = "{}[]:,-\"\\/ntrfu0123456789.eE+\n\t \xc3\xa9\xff\x00";
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);  // the final NUL is one of the bytes
  int roundTrips = 0;
  test_support::forEachMutation(seeds, alphabet, [&roundTrips](const std::string& text) {
    auto value = parse(text);
    auto direct = yaml::fromJsonText(text);
    ASSERT_EQ(direct.has_value(), value.has_value()) << text;
    if (!value) {
      EXPECT_EQ(direct.error().message, value.error().message) << text;
      return;
    }
    EXPECT_EQ(*direct, yaml::write(*value)) << text;
    auto written = writeIndented(*value);
    ASSERT_TRUE(written) << text << "\n" << written.error().message;
    auto back = parse(*written);
    ASSERT_TRUE(back) << "read:\n" << text << "\nwrote:\n" << *written << "\n" << back.error().message;
    EXPECT_TRUE(test_support::sameValue(*value, *back)) << "read:\n" << text << "\nwrote:\n" << *written;
    ++roundTrips;
  });
  EXPECT_GT(roundTrips, 100);  // the mutations leave many documents readable
}

}  // namespace
}  // namespace processors::json
