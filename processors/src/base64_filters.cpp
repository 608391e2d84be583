// "base64-decode" and "base64-encode": the standard alphabet with padding,
// over the whole text. Decoded bytes are handed over unchanged, even when
// they are not UTF-8; the transport decides what to do with those.
//
// Encoding may cut the text at any multiple of three bytes; the decoder
// takes pieces cut anywhere and keeps an open group for the next one.

#include "base64.h"
#include "chunked_runs.h"
#include "processors/processors.h"

namespace processors {

namespace {

using Consumed = std::expected<std::size_t, Error>;

std::unique_ptr<ChunkedRun> decodeRun() {
  return makeRun(
      [decoder = base64::Decoder(base64::Variant::StandardPadded)](
          const Context& ctx, std::string_view text, bool last, std::string& out) mutable -> Consumed {
        for (std::size_t at = 0; at < text.size() || at == 0; at += kCancelBlock) {
          if (ctx.cancelled()) return cancelledRun();
          if (auto fed = decoder.feed(text.substr(at, kCancelBlock), out); !fed)
            return std::unexpected(fed.error());
        }
        if (last) {
          if (auto ended = decoder.finish(out); !ended) return std::unexpected(ended.error());
        }
        return text.size();
      });
}

std::unique_ptr<ChunkedRun> encodeRun() {
  return makeRun([](const Context& ctx, std::string_view text, bool last, std::string& out) -> Consumed {
    constexpr std::size_t kBlock = kCancelBlock / 3 * 3;
    const std::size_t n = last ? text.size() : text.size() / 3 * 3;
    out.reserve(out.size() + (n + 2) / 3 * 4);
    for (std::size_t at = 0; at < n || at == 0; at += kBlock) {
      if (ctx.cancelled()) return cancelledRun();
      base64::appendEncoded(out, text.substr(at, std::min(kBlock, n - at)));
    }
    return n;
  });
}

}  // namespace

TextProcessor base64Encode() {
  return chunkedFilter({.key = "base64-encode",
                        .label = "Base64: Encode",
                        .description = "Encodes the text's bytes in Base64, with padding.",
                        .family = "Base64",
                        .section = "base64-encode"},
                       encodeRun);
}

TextProcessor base64Decode() {
  return chunkedFilter({.key = "base64-decode",
                        .label = "Base64: Decode",
                        .description = "Decodes Base64 text, line breaks allowed, to the bytes it holds.",
                        .family = "Base64",
                        .section = "base64-decode"},
                       decodeRun);
}

}  // namespace processors
