// The template filter with both halves fuzzed: the template before the
// first NUL, the lines it runs over after it. The engine's only brake on a
// long loop is the cancellation flag, which the watchdog raises.

#include <chrono>
#include <string>
#include <variant>

#include "fuzz_support.h"
#include "processors/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const processors::FilterWithArg filter =
      std::get<processors::FilterWithArg>(processors::textProcessors().find("template-each-line")->kind);
  static fuzz::Watchdog watchdog(std::chrono::milliseconds(1000));
  const auto [tmpl, lines] = fuzz::splitAtNul(fuzz::text(data, size));
  const processors::Context ctx;
  auto prepared = filter.onConfirm(ctx, std::string(tmpl));
  if (!prepared) return 0;
  fuzz::Armed armed(watchdog, ctx.cancellationFlag());
  (void)(*prepared)(ctx, lines);
  return 0;
}
