#include "processors/chunked.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace processors {

std::expected<void, ChunkedFailure> pumpChunked(ChunkedRun& run, const Context& ctx, const ChunkedRead& read,
                                                const ChunkedWrite& write, std::size_t chunkSize) {
  using Stage = ChunkedFailure::Stage;
  std::string buffer(std::max<std::size_t>(chunkSize, 1), '\0');
  std::size_t held = 0;  // bytes at the front of buffer read but not consumed
  std::string out;
  while (true) {
    // Full and nothing consumed: one piece (a line) is longer than the buffer.
    if (held == buffer.size()) buffer.resize(buffer.size() * 2);
    auto got = read(std::span<char>(buffer.data() + held, buffer.size() - held));
    if (!got) return std::unexpected(ChunkedFailure{Stage::reading, std::move(got.error())});
    const bool last = *got == 0;
    held += *got;
    auto used = run.step(ctx, std::string_view(buffer.data(), held), last, out);
    if (!used) return std::unexpected(ChunkedFailure{Stage::processing, std::move(used.error())});
    if (!out.empty()) {
      if (auto wrote = write(out); !wrote) {
        return std::unexpected(ChunkedFailure{Stage::writing, std::move(wrote.error())});
      }
      out.clear();  // keeps its capacity for the next step
    }
    if (last) return {};
    held -= *used;
    std::memmove(buffer.data(), buffer.data() + *used, held);
  }
}

}  // namespace processors
