// Base64 decoding in both alphabets. Any bytes encode, and decode back to
// themselves.

#include "base64.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace b64 = processors::base64;
  const std::string_view input = fuzz::text(data, size);
  (void)b64::decode(input, b64::Variant::StandardPadded);
  (void)b64::decode(input, b64::Variant::UrlRaw);

  const std::string encoded = b64::encode(input);
  auto back = b64::decode(encoded, b64::Variant::StandardPadded);
  fuzz::check(back.has_value(), "encoded bytes do not decode");
  fuzz::check(*back == input, "encoded bytes decode to other bytes");
  return 0;
}
