// Hex and URL-safe Base64 decoding (transforms/hex.h, base64_url.h): any
// bytes decode or fail without crashing, the same in two pieces as whole,
// and encoded bytes decode back to themselves.

#include "fuzz_support.h"
#include "transforms/base64_url.h"
#include "transforms/hex.h"

namespace {

// Runs the input through a fresh Decoder in two feeds and requires the bytes, or the error
// message, that whole gives for the uncut text.
template <typename Decoder, typename Whole>
void checkPieces(std::string_view input, Whole whole) {
  const auto expected = whole(input);
  // The first byte picks the cut, so a finding replays. "414243" starts with 52, and 52 % 7 = 3
  // splits a hex pair across the feeds; the + 1 lets the second piece be empty.
  const std::size_t cut = input.empty() ? 0 : static_cast<unsigned char>(input[0]) % (input.size() + 1);
  Decoder decoder;
  std::string out;
  auto fed = decoder.feed(input.substr(0, cut), out);
  if (fed) fed = decoder.feed(input.substr(cut), out);
  if (fed) {
    // Only the Base64 decoder's finish takes out, so output is compared after it.
    if constexpr (std::is_same_v<Decoder, transforms::HexDecoder>)
      fed = decoder.finish();
    else
      fed = decoder.finish(out);
  }
  fuzz::check(fed.has_value() == expected.has_value(), "pieces and the whole text disagree on failing");
  if (fed) fuzz::check(out == *expected, "pieces decode to other bytes than the whole text");
  // The first check has already aborted on disagreement, so expected holds an error here.
  if (!fed) fuzz::check(fed.error().message == expected.error().message, "pieces fail with another message");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  checkPieces<transforms::HexDecoder>(input, transforms::hexDecode);
  checkPieces<transforms::Base64UrlDecoder>(input, transforms::base64UrlDecode);
  fuzz::check(transforms::hexDecode(transforms::hexEncode(input)) == std::string(input), "hex round trip");
  fuzz::check(transforms::base64UrlDecode(transforms::base64UrlEncode(input)) == std::string(input),
              "base64url round trip");
  return 0;
}
