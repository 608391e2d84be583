/*
 * Computes MD5, SHA-1, SHA-256 and SHA-512 digests and HMAC-SHA-256 with OpenSSL and returns them
 * as lower-case hex. A Digest takes its input over any number of update calls and is read once by
 * finishHex, which is also where an earlier failure is reported. The HMAC is a single call that
 * needs no Digest.
 */
#include "transforms/digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "transforms/hex.h"

namespace transforms {
namespace {

const EVP_MD* evpOf(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::md5:
      return EVP_md5();
    case DigestAlgorithm::sha1:
      return EVP_sha1();
    case DigestAlgorithm::sha256:
      return EVP_sha256();
    case DigestAlgorithm::sha512:
      return EVP_sha512();
  }
  // Reached only by a value outside the enumerators.
  return nullptr;
}

struct ContextFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

std::string_view digestName(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::md5:
      return "MD5";
    case DigestAlgorithm::sha1:
      return "SHA-1";
    case DigestAlgorithm::sha256:
      return "SHA-256";
    case DigestAlgorithm::sha512:
      return "SHA-512";
  }
  return "?";
}

struct Digest::State {
  DigestAlgorithm algorithm;
  std::unique_ptr<EVP_MD_CTX, ContextFree> ctx;
  // False after a failed OpenSSL call and once the digest has been read; from then on update does
  // nothing and finishHex fails.
  bool ok = true;
};

Digest::Digest(DigestAlgorithm algorithm)
    : state_(std::make_unique<State>(
          State{algorithm, std::unique_ptr<EVP_MD_CTX, ContextFree>(EVP_MD_CTX_new())})) {
  // The null test comes first, so a failed allocation never reaches the init call.
  state_->ok = state_->ctx && EVP_DigestInit_ex(state_->ctx.get(), evpOf(algorithm), nullptr) == 1;
}

// Defaulted here because destroying state_ needs the complete State.
Digest::~Digest() = default;

void Digest::update(std::string_view bytes) {
  if (state_->ok && !bytes.empty())
    state_->ok = EVP_DigestUpdate(state_->ctx.get(), bytes.data(), bytes.size()) == 1;
}

std::expected<std::string, Error> Digest::finishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!state_->ok || EVP_DigestFinal_ex(state_->ctx.get(), digest, &length) != 1) {
    state_->ok = false;
    return fail(std::string("the crypto library could not compute ") +
                std::string(digestName(state_->algorithm)));
  }
  // The context is finished, so a second finishHex returns an error instead of reading it again.
  state_->ok = false;
  return hexEncode(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::expected<std::string, Error> hexDigest(DigestAlgorithm algorithm, std::string_view bytes) {
  Digest digest(algorithm);
  digest.update(bytes);
  return digest.finishHex();
}

std::expected<std::string, Error> hmacSha256Hex(std::string_view key, std::string_view bytes) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Gives HMAC a non-null data pointer for an empty message, whose view may hold null.
  static const unsigned char kNoBytes = 0;
  const auto* data = bytes.empty() ? &kNoBytes : reinterpret_cast<const unsigned char*>(bytes.data());
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data, bytes.size(), mac, &length) ==
      nullptr)
    return fail("the crypto library could not compute HMAC-SHA-256");
  return hexEncode(std::string_view(reinterpret_cast<const char*>(mac), length));
}

}  // namespace transforms
