// "uuid": inserts a random (version 4) UUID after the span. The bytes come
// from the kernel's cryptographically secure source; a failure there is
// reported, never papered over with a weaker source.

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "processors/processors.h"

namespace processors {

namespace {

std::expected<std::string, Error> newUuid() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("failed to generate UUID: ") + std::strerror(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0xf];
  }
  return out;
}

}  // namespace

TextProcessor uuid() {
  return {
      .key = "uuid",
      .label = "Generate: UUID v4",
      .description = "Inserts a new random UUID (version 4) after the selection.",
      .family = "Generate",
      .section = "generate-uuid-v4",
      .kind = TextFilter([](const Context&, std::string_view) -> std::expected<TextFilterResponse, Error> {
        auto text = newUuid();
        if (!text) return std::unexpected(text.error());
        return TextFilterResponse{std::move(*text), true};
      }),
      .noCancelPollBecause = "it ignores its text and writes 36 characters"};
}

}  // namespace processors
