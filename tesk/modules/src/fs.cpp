// fs: a text file's lines, read whole before the command returns.

#include <fmt/format.h>

#include "tesk/modules/modules.h"

namespace tesk::modules {
namespace {

// A line may hold this many bytes, its line break included.
constexpr size_t kMaxLine = 64 * 1024;

// Collects the lines in memory, so an error or a cancelled context part way through returns no
// lines at all.
Result<HostValue> lines(FileSystem& fs, const Context& ctx, CallArgs& args) {
  std::string path;
  if (auto r = args.bind(&path); !r) return std::unexpected(r.error());
  auto file = fs.open(path);
  if (!file) return std::unexpected(file.error());
  LineReader reader(**file);
  HostStrings out;
  std::string line;
  for (;;) {
    auto st = reader.next(line, kMaxLine);
    if (!st) return std::unexpected(st.error());
    if (*st == LineReader::Status::End) break;
    if (*st == LineReader::Status::TooLong) {
      // Each accepted line added one item, so the size plus one is the number of the line that
      // failed.
      return fail(fmt::format("{}: line {} is longer than {} bytes: token too long", path,
                              out.items.size() + 1, kMaxLine));
    }
    if (ctx.cancelled()) return fail(ctx.error());
    if (!line.empty() && line.back() == '\n') line.pop_back();
    // Runs after the "\n" is gone, so "a\r\n" becomes "a". One carriage return goes at most:
    // "a\r\r\n" keeps its first.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.items.push_back(std::move(line));
    line = {};
  }
  return out;
}

}  // namespace

Module fsModule(std::shared_ptr<FileSystem> fs) {
  if (!fs) fs = osFileSystem();
  // The command captures the shared pointer, which keeps the file system alive as long as the
  // command exists.
  return Module{{"lines", [fs](const Context& ctx, CallArgs& args) { return lines(*fs, ctx, args); }}};
}

}  // namespace tesk::modules
