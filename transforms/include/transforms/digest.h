#pragma once

// Message digests by OpenSSL's libcrypto (the EVP interface), as
// lower-case hex: MD5, SHA-1, SHA-256 and SHA-512, and HMAC-SHA-256.
//
// A Digest takes its bytes in pieces of any size, so a file of any length
// is hashed in constant memory:
//
//   transforms::Digest digest(transforms::DigestAlgorithm::sha256);
//   while (read(piece)) digest.update(piece);
//   auto hex = digest.finishHex();   // "e3b0c442..." for no bytes at all
//
// The library can refuse an algorithm (a system in FIPS mode refuses
// MD5); that is reported when the digest is finished, never hidden.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "transforms/error.h"

namespace transforms {

enum class DigestAlgorithm { md5, sha1, sha256, sha512 };

// "MD5", "SHA-1", "SHA-256", "SHA-512".
std::string_view digestName(DigestAlgorithm algorithm);

class Digest {
 public:
  explicit Digest(DigestAlgorithm algorithm);
  ~Digest();
  // Owns a library context.
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void update(std::string_view bytes);
  // The digest of everything updated so far; the Digest is spent after it.
  std::expected<std::string, Error> finishHex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::expected<std::string, Error> hexDigest(DigestAlgorithm algorithm, std::string_view bytes);

std::expected<std::string, Error> hmacSha256Hex(std::string_view key, std::string_view bytes);

}  // namespace transforms
