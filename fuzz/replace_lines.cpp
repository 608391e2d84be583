// Lines: Replace… with both halves fuzzed: the s/PATTERN/REPLACEMENT/FLAGS
// answer before the first NUL, the lines after it. Without a line break
// in the replacement, the result has as many line breaks as the text.

#include <algorithm>
#include <string>
#include <variant>

#include "fuzz_support.h"
#include "processors/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const processors::FilterWithArg filter =
      std::get<processors::FilterWithArg>(processors::textProcessors().find("replace-lines")->kind);
  const auto [answer, lines] = fuzz::splitAtNul(fuzz::text(data, size));
  const processors::Context ctx;
  auto prepared = filter.onConfirm(ctx, std::string(answer));
  if (!prepared) return 0;
  auto out = (*prepared)(ctx, lines);
  fuzz::check(out.has_value(), "a prepared substitution failed");
  if (answer.find("\\n") == std::string_view::npos && answer.find('\n') == std::string_view::npos) {
    fuzz::check(std::count(out->output.begin(), out->output.end(), '\n') ==
                    std::count(lines.begin(), lines.end(), '\n'),
                "the substitution changed the number of lines");
  }
  return 0;
}
