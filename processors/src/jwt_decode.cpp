// "jwt-decode": shows the header and the payload of a JSON Web Token, each
// indented. The signature is neither decoded nor checked: this is for
// reading a token, not for trusting it.

#include "base64.h"
#include "json/format.h"
#include "processors/processors.h"

namespace processors {

namespace {

std::expected<TextFilterResponse, Error> decodeToken(std::string_view text) {
  const std::size_t first = text.find('.');
  const std::size_t second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos || text.find('.', second + 1) != std::string_view::npos) {
    return fail("invalid JWT format");
  }
  const std::string_view parts[2] = {text.substr(0, first), text.substr(first + 1, second - first - 1)};
  std::string decoded[2];
  for (int i = 0; i < 2; ++i) {
    auto bytes = base64::decode(parts[i], base64::Variant::UrlRaw);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    decoded[i] = std::move(*bytes);
  }
  std::string out;
  // A part that is not JSON is shown as nothing rather than failing: the
  // other part may still be worth reading.
  (void)json::appendIndented(out, decoded[0]);
  out += '\n';
  (void)json::appendIndented(out, decoded[1]);
  return TextFilterResponse{std::move(out), false};
}

}  // namespace

TextProcessor jwtDecode() {
  return {
      .key = "jwt-decode",
      .label = "JWT: Decode",
      .description = "Shows the header and the payload of a JSON Web Token; the signature is not checked.",
      .family = "JWT",
      .section = "jwt-decode",
      .kind = TextFilter(
          [](const Context& ctx, std::string_view text) -> std::expected<TextFilterResponse, Error> {
            if (ctx.cancelled()) return cancelledRun();
            return decodeToken(text);
          })};
}

}  // namespace processors
