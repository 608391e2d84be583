// The template filter with both halves fuzzed: the template before the
// first NUL, the lines it runs over after it. The engine's only brake on a
// long loop is the cancellation flag, which the watchdog raises.

#include "processors/template_each_line.h"

#include <chrono>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const processors::TextProcessor filter = processors::templateEachLine();
  static fuzz::Watchdog watchdog(std::chrono::milliseconds(1000));
  const auto [tmpl, lines] = fuzz::splitAtNul(fuzz::text(data, size));
  const processors::Context ctx;
  auto prepared = filter.WithArg->OnConfirm(ctx, std::string(tmpl));
  if (!prepared) return 0;
  fuzz::Armed armed(watchdog, ctx.cancellationFlag());
  (void)(*prepared)(ctx, lines);
  return 0;
}
