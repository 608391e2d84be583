// URL decoding and parsing (transforms/url.h). Any bytes encode, and
// decode back to themselves when they are UTF-8; parsing never crashes,
// and a parsed query's pairs encode to a query that parses to them again.

#include "transforms/url.h"

#include "fuzz_support.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  (void)transforms::urlDecode(input);
  if (auto parts = transforms::parseUrl(input)) {
    const auto again = transforms::parseQuery(transforms::encodeQuery(parts->query));
    fuzz::check(again == parts->query, "a query's pairs do not survive encoding");
  }
  auto back = transforms::urlDecode(transforms::urlEncode(input));
  fuzz::check(back.has_value() == text::utf8::isValid(input), "encoded text does not decode as it should");
  if (back) fuzz::check(*back == input, "encoded text decodes to other text");
  return 0;
}
