// The encodings over the whole span: URL, HTML, JSON string literals, hex
// and URL-safe Base64. The codecs are the transforms layer's; here they
// become entries. Those that can cut their text anywhere (or hold back the
// few bytes a cut would split) also run chunked, in constant memory, and
// check the cancellation flag before every block; the rest read the span
// in one pass and check it before they start.

#include <algorithm>

#include "chunked_runs.h"
#include "processors/processor.h"
#include "transforms/base64_url.h"
#include "transforms/hex.h"
#include "transforms/html.h"
#include "transforms/json_string.h"
#include "transforms/url.h"

namespace processors {
namespace {

using Consumed = std::expected<std::size_t, Error>;

std::unexpected<Error> failed(const transforms::Error& error) { return fail(error.message); }

// A run over blocks of the text cut at any byte: encode(out, block) for
// each, the flag checked before each.
template <typename Encode>
std::unique_ptr<ChunkedRun> bytewiseRun(Encode encode) {
  return makeRun([encode](const Context& ctx, std::string_view text, bool, std::string& out) -> Consumed {
    for (std::size_t at = 0; at < text.size() || at == 0; at += kCancelBlock) {
      if (ctx.cancelled()) return cancelledRun();
      encode(out, text.substr(at, std::min(kCancelBlock, text.size() - at)));
    }
    return text.size();
  });
}

// A filter that runs the engine over the whole span in one pass.
template <typename Transform>
TextProcessor wholeSpan(TextProcessor entry, Transform transform) {
  entry.kind = TextFilter(
      [transform](const Context& ctx, std::string_view text) -> std::expected<TextFilterResponse, Error> {
        if (ctx.cancelled()) return cancelledRun();
        auto out = transform(text);
        if (!out) return failed(out.error());
        return TextFilterResponse{std::move(*out), false};
      });
  return entry;
}

// The number of bytes at the end of text that a reference may still be
// growing into: from the last "&" when it is near the end.
std::size_t heldBackReference(std::string_view text) {
  constexpr std::size_t kLongestReference = 4 * 33 + 2;  // "&", 32 characters of up to 4 bytes, ";"
  const std::size_t from = text.size() > kLongestReference ? text.size() - kLongestReference : 0;
  const std::size_t amp = text.rfind('&');
  return amp != std::string_view::npos && amp >= from ? text.size() - amp : 0;
}

std::unique_ptr<ChunkedRun> htmlUnescapeRun() {
  return makeRun([](const Context& ctx, std::string_view text, bool last, std::string& out) -> Consumed {
    const std::size_t n = last ? text.size() : text.size() - heldBackReference(text);
    std::string_view rest = text.substr(0, n);
    while (true) {
      if (ctx.cancelled()) return cancelledRun();
      if (rest.size() <= kCancelBlock) break;
      // Cut the block before its last "&" near the end, so that no
      // reference is split.
      std::string_view block = rest.substr(0, kCancelBlock);
      block.remove_suffix(heldBackReference(block));
      if (block.empty()) block = rest.substr(0, kCancelBlock);
      transforms::appendHtmlUnescaped(out, block);
      rest.remove_prefix(block.size());
    }
    transforms::appendHtmlUnescaped(out, rest);
    return n;
  });
}

template <typename Decoder>
std::unique_ptr<ChunkedRun> decoderRun() {
  return makeRun([decoder = Decoder()](const Context& ctx, std::string_view text, bool last,
                                       std::string& out) mutable -> Consumed {
    for (std::size_t at = 0; at < text.size() || at == 0; at += kCancelBlock) {
      if (ctx.cancelled()) return cancelledRun();
      if (auto fed = decoder.feed(text.substr(at, std::min(kCancelBlock, text.size() - at)), out); !fed)
        return failed(fed.error());
    }
    if (last) {
      std::expected<void, transforms::Error> done;
      if constexpr (std::is_same_v<Decoder, transforms::HexDecoder>)
        done = decoder.finish();
      else
        done = decoder.finish(out);
      if (!done) return failed(done.error());
    }
    return text.size();
  });
}

std::string json(const std::optional<std::string>& value) {
  if (!value) return "null";
  auto quoted = transforms::jsonEscapeString(*value);
  return quoted ? *quoted : "null";
}

// The parts as indented JSON, every part present (null when absent) so
// that the shape never changes; the query's pairs one to a line.
std::expected<std::string, transforms::Error> urlPartsJson(std::string_view text) {
  auto parts = transforms::parseUrl(text);
  if (!parts) return std::unexpected(parts.error());
  // Parts keep bytes that are not UTF-8 as written; JSON cannot hold them.
  for (const auto* part : {&parts->user, &parts->password, &parts->host, &parts->fragment})
    if (*part && !transforms::jsonEscapeString(**part))
      return std::unexpected(transforms::Error{"not a URL: it is not UTF-8"});
  if (!transforms::jsonEscapeString(parts->path))
    return std::unexpected(transforms::Error{"not a URL: it is not UTF-8"});
  std::string out = "{\n";
  out += "  \"scheme\": " + json(parts->scheme) + ",\n";
  out += "  \"user\": " + json(parts->user) + ",\n";
  out += "  \"password\": " + json(parts->password) + ",\n";
  out += "  \"host\": " + json(parts->host) + ",\n";
  out += "  \"port\": " + (parts->port ? std::to_string(*parts->port) : std::string("null")) + ",\n";
  out += "  \"path\": " + json(parts->path) + ",\n";
  if (parts->query.empty()) {
    out += "  \"query\": [],\n";
  } else {
    out += "  \"query\": [\n";
    for (std::size_t i = 0; i < parts->query.size(); ++i) {
      out += "    [" + json(parts->query[i].first) + ", " + json(parts->query[i].second) + "]";
      out += i + 1 < parts->query.size() ? ",\n" : "\n";
    }
    out += "  ],\n";
  }
  out += "  \"fragment\": " + json(parts->fragment) + "\n}";
  // A span that ends its line keeps its line break.
  if (text.ends_with('\n')) out += '\n';
  return out;
}

}  // namespace

TextProcessor urlEncode() {
  return chunkedFilter(
      {.key = "url-encode",
       .label = "URL: Encode",
       .description = "Percent-encodes every byte but letters, digits and - . _ ~ (RFC 3986).",
       .family = "URL",
       .section = "url-encode"},
      [] { return bytewiseRun(transforms::appendUrlEncoded); });
}

TextProcessor urlDecode() {
  return wholeSpan({.key = "url-decode",
                    .label = "URL: Decode",
                    .description = "Decodes %XX escapes back to the text they spell; + stays +.",
                    .family = "URL",
                    .section = "url-decode"},
                   transforms::urlDecode);
}

TextProcessor urlParse() {
  return wholeSpan(
      {.key = "url-parse",
       .label = "URL: Parse",
       .description = "Takes a URL apart into JSON: scheme, user, host, port, path, query pairs, fragment.",
       .family = "URL",
       .section = "url-parse"},
      urlPartsJson);
}

TextProcessor htmlEscape() {
  return chunkedFilter(
      {.key = "html-escape",
       .label = "HTML: Escape",
       .description = "Writes & < > \" ' as the character references &amp; &lt; &gt; &quot; &#39;.",
       .family = "HTML",
       .section = "html-escape"},
      [] { return bytewiseRun(transforms::appendHtmlEscaped); });
}

TextProcessor htmlUnescape() {
  return chunkedFilter(
      {.key = "html-unescape",
       .label = "HTML: Unescape",
       .description = "Replaces every HTML character reference, named or numeric, by its character.",
       .family = "HTML",
       .section = "html-unescape"},
      htmlUnescapeRun);
}

TextProcessor jsonEscapeString() {
  return wholeSpan({.key = "json-escape-string",
                    .label = "JSON: Escape String",
                    .description = "Makes the text one JSON string literal, quotes included.",
                    .family = "JSON",
                    .section = "json-escape-string"},
                   transforms::jsonEscapeString);
}

TextProcessor jsonUnescapeString() {
  return wholeSpan(
      {.key = "json-unescape-string",
       .label = "JSON: Unescape String",
       .description = "Reads one JSON string literal, with or without its quotes, back to its text.",
       .family = "JSON",
       .section = "json-unescape-string"},
      transforms::jsonUnescapeString);
}

TextProcessor hexEncode() {
  return chunkedFilter({.key = "hex-encode",
                        .label = "Hex: Encode",
                        .description = "Writes the text's bytes as lower-case hex digits, two per byte.",
                        .family = "Hex",
                        .section = "hex-encode"},
                       [] { return bytewiseRun(transforms::appendHexEncoded); });
}

TextProcessor hexDecode() {
  return chunkedFilter(
      {.key = "hex-decode",
       .label = "Hex: Decode",
       .description = "Reads pairs of hex digits back to bytes; spaces and colons between pairs are ignored.",
       .family = "Hex",
       .section = "hex-decode"},
      decoderRun<transforms::HexDecoder>);
}

TextProcessor base64UrlEncode() {
  return chunkedFilter(
      {.key = "base64url-encode",
       .label = "Base64: Encode URL-Safe",
       .description = "Encodes the text's bytes in URL-safe Base64 (- and _), without padding.",
       .family = "Base64",
       .section = "base64-encode-url-safe"},
      [] {
        return makeRun(
            [](const Context& ctx, std::string_view text, bool last, std::string& out) -> Consumed {
              constexpr std::size_t kBlock = kCancelBlock / 3 * 3;
              const std::size_t n = last ? text.size() : text.size() / 3 * 3;
              for (std::size_t at = 0; at < n || at == 0; at += kBlock) {
                if (ctx.cancelled()) return cancelledRun();
                transforms::appendBase64UrlEncoded(out, text.substr(at, std::min(kBlock, n - at)));
              }
              return n;
            });
      });
}

TextProcessor base64UrlDecode() {
  return chunkedFilter(
      {.key = "base64url-decode",
       .label = "Base64: Decode URL-Safe",
       .description = "Decodes URL-safe Base64, padded or not, white space allowed, to its bytes.",
       .family = "Base64",
       .section = "base64-decode-url-safe"},
      decoderRun<transforms::Base64UrlDecoder>);
}

}  // namespace processors
