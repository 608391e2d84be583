#include "chunked_runs.h"

#include "text/large_text.h"

namespace processors {

std::size_t completeCharacters(std::string_view text, bool last) {
  if (last || text.empty()) return text.size();
  // The last lead byte within the longest sequence's reach.
  const std::size_t reach = std::min<std::size_t>(text.size(), 4);
  for (std::size_t back = 1; back <= reach; ++back) {
    const auto c = static_cast<unsigned char>(text[text.size() - back]);
    if (c < 0x80) return text.size();
    if (c >= 0xc0) {
      const std::size_t announced = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
      return announced > back ? text.size() - back : text.size();
    }
  }
  return text.size();
}

std::expected<std::string, Error> runWhole(ChunkedRun& run, const Context& ctx, std::string_view text) {
  // Most runs write about as much as they read.
  std::string out;
  text::reserveLarge(out, text.size());
  auto used = run.step(ctx, text, true, out);
  if (!used) return std::unexpected(std::move(used.error()));
  return out;
}

}  // namespace processors
