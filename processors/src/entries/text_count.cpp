// "Text: Count", an analyser: lines, words, user-perceived characters and
// bytes of all spans together (transforms/text_count.h). The counter takes
// its text in pieces cut anywhere, so the shell tool counts a file of any
// size in constant memory.

#include "transforms/text_count.h"

#include <algorithm>

#include "chunked_runs.h"
#include "processors/processor.h"

namespace processors {
namespace {

std::unique_ptr<ChunkedRun> countRun() {
  return makeRun(
      [counter = transforms::TextCounter()](const Context& ctx, std::string_view text, bool last,
                                            std::string& out) mutable -> std::expected<std::size_t, Error> {
        for (std::size_t at = 0; at < text.size() || at == 0; at += kCancelBlock) {
          if (ctx.cancelled()) return cancelledRun();
          counter.feed(text.substr(at, std::min(kCancelBlock, text.size() - at)));
        }
        if (last) out += transforms::formatCounts(counter.finish());
        return text.size();
      });
}

}  // namespace

TextProcessor textCount() {
  return TextProcessor{
      .key = "text-count",
      .label = "Text: Count",
      .description = "Counts lines, words, characters (as a reader sees them) and bytes, in the status bar.",
      .family = "Text",
      .section = "text-count",
      .kind = TextAnalyzer(
          [](const Context& ctx, std::string_view text) { return runWhole(*countRun(), ctx, text); }),
      .chunked = [](const Context&, const std::string&) -> std::expected<std::unique_ptr<ChunkedRun>, Error> {
        return countRun();
      },
  };
}

}  // namespace processors
