// keep-substring-matching with both halves fuzzed: the expression before
// the first NUL, the lines after it.

#include <string>
#include <variant>

#include "fuzz_support.h"
#include "processors/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const processors::FilterWithArg filter =
      std::get<processors::FilterWithArg>(processors::textProcessors().find("keep-substring-matching")->kind);
  const auto [pattern, lines] = fuzz::splitAtNul(fuzz::text(data, size));
  const processors::Context ctx;
  auto prepared = filter.onConfirm(ctx, std::string(pattern));
  if (!prepared) return 0;
  (void)(*prepared)(ctx, lines);
  return 0;
}
