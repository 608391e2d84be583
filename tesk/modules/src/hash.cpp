// hash: hex digests and HMAC on the processors' engine
// (transforms/digest.h, OpenSSL's libcrypto), so a script and the "Hash:"
// commands agree byte for byte. Texts are hashed as their UTF-8 bytes.

#include <fmt/format.h>

#include "common.h"
#include "tesk/modules/modules.h"
#include "transforms/digest.h"

namespace tesk::modules {
namespace {

Result<HostValue> hexOrFail(const char* command, std::expected<std::string, transforms::Error>&& r) {
  if (!r) return fail(fmt::format("{}: {}", command, r.error().message));
  return std::move(*r);
}

BuiltinHandler digestCommand(transforms::DigestAlgorithm algorithm, const char* name) {
  return [algorithm, name](const Context&, CallArgs& args) -> Result<HostValue> {
    std::string s;
    if (auto r = args.bind(&s); !r) return std::unexpected(r.error());
    return hexOrFail(name, transforms::hexDigest(algorithm, s));
  };
}

}  // namespace

Module hashModule() {
  using transforms::DigestAlgorithm;
  Module m;
  m["md5"] = digestCommand(DigestAlgorithm::md5, "hash:md5");
  m["sha1"] = digestCommand(DigestAlgorithm::sha1, "hash:sha1");
  m["sha256"] = digestCommand(DigestAlgorithm::sha256, "hash:sha256");
  m["sha512"] = digestCommand(DigestAlgorithm::sha512, "hash:sha512");
  m["hmac-sha256"] = [](const Context&, CallArgs& args) -> Result<HostValue> {
    std::string key, s;
    if (auto r = args.bind(&key, &s); !r) return std::unexpected(r.error());
    return hexOrFail("hash:hmac-sha256", transforms::hmacSha256Hex(key, s));
  };
  return m;
}

}  // namespace tesk::modules
