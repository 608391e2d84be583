#include "app/buffer_changes.h"

#include <fmt/format.h>

#include <cstring>

#include "text/large_text.h"

namespace app {

namespace {

// Walks a valid UTF-8 text forward, turning growing UTF-16 offsets into
// byte offsets. Eight ASCII bytes are taken at a time, so the walk to the
// end of a large buffer costs little more than reading it.
class OffsetWalk {
 public:
  explicit OffsetWalk(std::string_view text) : text_(text) {}

  std::expected<std::size_t, Error> byteAt(std::int64_t unit) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    while (unit_ < unit) {
      if (byte_ == text_.size()) {
        return fail(fmt::format("offset {} is past the end of the text ({} code units)", unit, unit_));
      }
      if (unit - unit_ >= 8 && text_.size() - byte_ >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text_.data() + byte_, sizeof word);
        if ((word & kHighBits) == 0) {
          byte_ += 8;
          unit_ += 8;
          continue;
        }
      }
      const auto lead = static_cast<unsigned char>(text_[byte_]);
      const std::size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      const std::int64_t units = bytes == 4 ? 2 : 1;
      if (unit_ + units > unit) return fail(fmt::format("offset {} falls inside a character", unit));
      byte_ += bytes;
      unit_ += units;
    }
    return byte_;
  }

 private:
  std::string_view text_;
  std::size_t byte_ = 0;
  std::int64_t unit_ = 0;
};

struct ByteRange {
  std::size_t from;
  std::size_t to;
};

}  // namespace

std::expected<void, Error> applyChanges(std::shared_ptr<std::string>& text, BufferDigest& digest,
                                        const std::vector<BufferChange>& changes, BufferDigest expected) {
  const std::string_view old = *text;
  OffsetWalk walk(old);
  std::vector<ByteRange> ranges;
  ranges.reserve(changes.size());
  BufferDigest after = digest;
  std::int64_t previousEnd = 0;
  std::size_t newSize = old.size();
  for (const auto& change : changes) {
    if (change.from < previousEnd || change.to < change.from) {
      return fail(fmt::format("change [{}, {}) is out of order", change.from, change.to));
    }
    previousEnd = change.to;
    auto from = walk.byteAt(change.from);
    if (!from) return std::unexpected(from.error());
    auto to = walk.byteAt(change.to);
    if (!to) return std::unexpected(to.error());
    const std::string_view removed = old.substr(*from, *to - *from);
    if (!digestOf(change.text)) return fail("an inserted text is not valid UTF-8");
    after = withChange(after, removed, change.text);
    ranges.push_back({*from, *to});
    newSize = newSize - removed.size() + change.text.size();
  }
  if (after != expected) {
    return fail(fmt::format("the changed text would have {} code units and hash {}, the page's has {} and {}",
                            after.length, after.hash, expected.length, expected.hash));
  }
  // Room to grow into: typing then changes a large text where it is for
  // many saves, rather than copy it whole into new room every few keys.
  // Only a text that has outgrown its room is given more.
  const std::size_t room = newSize + newSize / 8;
  if (changes.size() == 1 && text.use_count() == 1) {
    if (text->capacity() < newSize) ::text::reserveLarge(*text, room);
    text->replace(ranges[0].from, ranges[0].to - ranges[0].from, changes[0].text);
  } else if (!changes.empty()) {
    auto built = std::make_shared<std::string>();
    ::text::reserveLarge(*built, room);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < changes.size(); ++i) {
      built->append(old.substr(kept, ranges[i].from - kept));
      built->append(changes[i].text);
      kept = ranges[i].to;
    }
    built->append(old.substr(kept));
    text = std::move(built);
  }
  digest = after;
  return {};
}

}  // namespace app
