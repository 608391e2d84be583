// "base64-decode" and "base64-encode": the standard alphabet with padding,
// over the whole text. Decoded bytes are handed over unchanged, even when
// they are not UTF-8; the transport decides what to do with those.

#include "base64.h"
#include "processors/processors.h"

namespace processors {

TextProcessor base64Decode() {
  return {.key = "base64-decode",
          .label = "Base64: Decode",
          .kind = TextFilter(
              [](const Context&, std::string_view text) -> std::expected<TextFilterResponse, Error> {
                auto bytes = base64::decode(text, base64::Variant::StandardPadded);
                if (!bytes) return std::unexpected(std::move(bytes.error()));
                return TextFilterResponse{std::move(*bytes), false};
              })};
}

TextProcessor base64Encode() {
  return {.key = "base64-encode",
          .label = "Base64: Encode",
          .kind = TextFilter(
              [](const Context&, std::string_view text) -> std::expected<TextFilterResponse, Error> {
                return TextFilterResponse{base64::encode(text), false};
              })};
}

}  // namespace processors
