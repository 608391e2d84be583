// What the differential test cannot show: the pieces forms (a text fed in
// pieces cut anywhere gives what the whole text gives, failures included)
// and the offsets in the messages.

#include <gtest/gtest.h>

#include <string>

#include "transforms/base64_url.h"
#include "transforms/digest.h"
#include "transforms/hex.h"
#include "transforms/text_count.h"

namespace transforms {
namespace {

template <typename Decoder>
std::expected<std::string, Error> decodeInPieces(std::string_view text, std::size_t piece) {
  Decoder decoder;
  std::string out;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    if (auto fed = decoder.feed(text.substr(at, piece), out); !fed) return std::unexpected(fed.error());
  }
  if constexpr (std::is_same_v<Decoder, HexDecoder>) {
    if (auto done = decoder.finish(); !done) return std::unexpected(done.error());
  } else {
    if (auto done = decoder.finish(out); !done) return std::unexpected(done.error());
  }
  return out;
}

TEST(CodecsTest, PiecesDecodeAsTheWholeText) {
  const std::string hexTexts[] = {"de:ad be\nef 00", "0", "61 6", "zz", "616263646566"};
  const std::string base64Texts[] = {"Zm9vYmFy", "Zm9vYg", "Zm9vYg==", "Zm 9v\nYmE", "Zg=x", "Z", "+/"};
  for (std::size_t piece = 1; piece <= 5; ++piece) {
    for (const auto& text : hexTexts) {
      SCOPED_TRACE(text);
      const auto whole = hexDecode(text);
      const auto pieces = decodeInPieces<HexDecoder>(text, piece);
      ASSERT_EQ(whole.has_value(), pieces.has_value());
      if (whole)
        EXPECT_EQ(*whole, *pieces);
      else
        EXPECT_EQ(whole.error().message, pieces.error().message);
    }
    for (const auto& text : base64Texts) {
      SCOPED_TRACE(text);
      const auto whole = base64UrlDecode(text);
      const auto pieces = decodeInPieces<Base64UrlDecoder>(text, piece);
      ASSERT_EQ(whole.has_value(), pieces.has_value());
      if (whole)
        EXPECT_EQ(*whole, *pieces);
      else
        EXPECT_EQ(whole.error().message, pieces.error().message);
    }
  }
}

TEST(CodecsTest, FailuresNameTheirOffset) {
  struct Case {
    std::expected<std::string, Error> result;
    const char* message;
  };
  const Case cases[] = {
      {hexDecode("61 6g"), "not a hex digit at byte 4: \"g\""},
      {hexDecode("616"), "a hex digit without its partner at byte 2: odd number of digits"},
      {hexDecode("6 1"), "a hex digit without its partner at byte 0: \" \" splits the pair"},
      {base64UrlDecode("Zm9v+A"),
       "\"+\" of the standard base64 alphabet at byte 4; URL-safe base64 uses \"-\" and \"_\""},
      {base64UrlDecode("Zm9v!"), "not a base64 character at byte 4: \"!\""},
      {base64UrlDecode("Zm9vY"), "a base64 group of one character at byte 4"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.result.has_value()) << c.message;
    EXPECT_EQ(c.result.error().message, c.message);
  }
}

TEST(DigestTest, PiecesHashAsTheWholeText) {
  const std::string text(100'000, 'x');
  Digest digest(DigestAlgorithm::sha256);
  for (std::size_t at = 0; at < text.size(); at += 4093)
    digest.update(std::string_view(text).substr(at, 4093));
  EXPECT_EQ(digest.finishHex(), hexDigest(DigestAlgorithm::sha256, text));
  // A spent digest says so instead of giving a wrong value.
  EXPECT_FALSE(digest.finishHex().has_value());
}

TEST(TextCountTest, CharactersAreGraphemeClusters) {
  struct Case {
    const char* text;
    std::uint64_t characters;
  };
  const Case cases[] = {
      {"e\xCC\x81", 1},                         // e + combining acute
      {"\xC3\xA9", 1},                          // é precomposed
      {"\r\n", 1},                              // CR LF is one
      {"\n\r", 2},                              // LF CR is not
      {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1},  // thumbs up + skin tone
      {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 1},  // a flag: two regional indicators
      {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 2},  // two flags
      {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", 1},                      // woman + ZWJ + laptop
      {"\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", 1},                              // a Hangul syllable in jamo
      {"a\xFF"
       "b",
       3},                  // a byte that is not UTF-8 stands alone
      {"\xFF\xCC\x81", 2},  // and takes no mark
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(countText(c.text).characters, c.characters);
    // Cut at every byte, the count is the same.
    const std::string_view text = c.text;
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      TextCounter counter;
      counter.feed(text.substr(0, cut));
      counter.feed(text.substr(cut));
      EXPECT_EQ(counter.finish().characters, c.characters) << "cut at " << cut;
    }
  }
}

TEST(TextCountTest, FormatsAllFour) {
  EXPECT_EQ(formatCounts(countText("two words\nthird\n")),
            "Lines 3 \u00b7 Words 3 \u00b7 Characters 16 \u00b7 Bytes 16");
  EXPECT_EQ(formatCounts(countText("")), "Lines 1 \u00b7 Words 0 \u00b7 Characters 0 \u00b7 Bytes 0");
}

}  // namespace
}  // namespace transforms
