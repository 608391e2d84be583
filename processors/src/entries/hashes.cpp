// The "Hash:" family: the span's bytes replaced by their digest in
// lower-case hex, by OpenSSL's libcrypto (transforms/digest.h). The run
// feeds the digest block by block, checking the flag before each, and
// consumes every piece it is given, so the shell tool hashes a file of
// any size in constant memory.

#include <algorithm>

#include "chunked_runs.h"
#include "processors/processor.h"
#include "transforms/digest.h"

namespace processors {
namespace {

using transforms::DigestAlgorithm;

std::unique_ptr<ChunkedRun> digestRun(DigestAlgorithm algorithm) {
  return makeRun([digest = std::make_shared<transforms::Digest>(algorithm)](
                     const Context& ctx, std::string_view text, bool last,
                     std::string& out) -> std::expected<std::size_t, Error> {
    for (std::size_t at = 0; at < text.size() || at == 0; at += kCancelBlock) {
      if (ctx.cancelled()) return cancelledRun();
      digest->update(text.substr(at, std::min(kCancelBlock, text.size() - at)));
    }
    if (last) {
      auto hex = digest->finishHex();
      if (!hex) return fail(hex.error().message);
      out += *hex;
    }
    return text.size();
  });
}

TextProcessor hash(TextProcessor entry, DigestAlgorithm algorithm) {
  entry.family = "Hash";
  return chunkedFilter(std::move(entry), [algorithm] { return digestRun(algorithm); });
}

}  // namespace

TextProcessor hashMd5() {
  return hash({.key = "hash-md5",
               .label = "Hash: MD5",
               .description = "Replaces the text by the MD5 digest of its bytes, in hex.",
               .section = "hash-md5"},
              DigestAlgorithm::md5);
}
TextProcessor hashSha1() {
  return hash({.key = "hash-sha1",
               .label = "Hash: SHA-1",
               .description = "Replaces the text by the SHA-1 digest of its bytes, in hex.",
               .section = "hash-sha-1"},
              DigestAlgorithm::sha1);
}
TextProcessor hashSha256() {
  return hash({.key = "hash-sha256",
               .label = "Hash: SHA-256",
               .description = "Replaces the text by the SHA-256 digest of its bytes, in hex.",
               .section = "hash-sha-256"},
              DigestAlgorithm::sha256);
}
TextProcessor hashSha512() {
  return hash({.key = "hash-sha512",
               .label = "Hash: SHA-512",
               .description = "Replaces the text by the SHA-512 digest of its bytes, in hex.",
               .section = "hash-sha-512"},
              DigestAlgorithm::sha512);
}

}  // namespace processors
