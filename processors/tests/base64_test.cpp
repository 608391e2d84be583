/*
 * Pins the base64 encoder and decoder with literal tables and one seeded round trip. The decoding
 * tests turn a failure into text first, so good outputs and error offsets share one column and
 * compare as plain strings. The padded standard alphabet and the unpadded URL alphabet have a
 * table each.
 */
#include "base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace processors::base64 {
namespace {

std::string decoded(std::string_view text, Variant variant = Variant::StandardPadded) {
  auto out = decode(text, variant);
  return out ? *out : "<error: " + out.error().message + ">";
}

TEST(Base64, EncodesWithPadding) {
  EXPECT_EQ(encode(""), "");
  EXPECT_EQ(encode("f"), "Zg==");
  EXPECT_EQ(encode("fo"), "Zm8=");
  EXPECT_EQ(encode("foo"), "Zm9v");
  EXPECT_EQ(encode("foob"), "Zm9vYg==");
  EXPECT_EQ(encode("a\n"), "YQo=");
  EXPECT_EQ(encode("\xff\xfe\xfd"), "//79");
}

TEST(Base64, RoundTripsRandomBytes) {
  // The fixed seed makes a failure repeatable, and lengths 0 to 63 cover every remainder modulo 3,
  // so every padding length occurs.
  std::mt19937 rng(7);
  for (int n = 0; n < 64; ++n) {
    std::string bytes(static_cast<std::size_t>(n), '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    EXPECT_EQ(decoded(encode(bytes)), bytes) << n;
  }
}

struct Case {
  std::string_view input;
  std::string_view output;
};

TEST(Base64, StandardDecoding) {
  for (const Case& c : {
           // Offsets count line breaks too. An incomplete last group is reported at its first byte
           // ("Zm9vYg" gives 4), a missing second "=" at the end of the input ("Zg=" gives 3).
           Case{"Zm9vYg==", "foob"},
           Case{"Zm9v\r\nYmFy\n", "foobar"},
           Case{"Zm\n9vYg=\n=\n", "foob"},
           Case{"", ""},
           Case{"\n\n", ""},
           Case{"Zm9vYg", "<error: illegal base64 data at input byte 4>"},
           Case{"Zm9vY", "<error: illegal base64 data at input byte 4>"},
           Case{"Zm9 v", "<error: illegal base64 data at input byte 3>"},
           Case{"_-8=", "<error: illegal base64 data at input byte 0>"},
           Case{"Zg==Zg==", "<error: illegal base64 data at input byte 4>"},
           Case{"Zg=", "<error: illegal base64 data at input byte 3>"},
           Case{"Z===", "<error: illegal base64 data at input byte 1>"},
           Case{"Zm9=x", "<error: illegal base64 data at input byte 4>"},
           Case{"Zg=x", "<error: illegal base64 data at input byte 2>"},
       }) {
    EXPECT_EQ(decoded(c.input), c.output) << c.input;
  }
}

TEST(Base64, UrlSafeWithoutPadding) {
  for (const Case& c : {
           // Three characters carry 18 bits: 63, 62, 60 give ff ef and two spare zero bits.
           Case{"_-8", "\xff\xef"},
           Case{"Zm9vYg", "foob"},
           Case{"Zm9v\nYg", "foob"},
           Case{"Zg==", "<error: illegal base64 data at input byte 2>"},
           Case{"Z", "<error: illegal base64 data at input byte 0>"},
           Case{"ab+/", "<error: illegal base64 data at input byte 2>"},
       }) {
    EXPECT_EQ(decoded(c.input, Variant::UrlRaw), c.output) << c.input;
  }
}

}  // namespace
}  // namespace processors::base64
