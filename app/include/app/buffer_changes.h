#pragma once

// The page's edits to the buffer since an earlier save, applied to the
// back end's copy of it, so that a save sends what changed instead of the
// whole text.
//
// A change replaces the range [from, to) of the text the page last saved
// (the save numbered `base`) by `text`. Offsets count UTF-16 code units,
// the page's document offsets; the changes come in order, each starting at
// or after the end of the one before, all in the coordinates of that older
// text. The page also sends the digest its document has after the changes
// (see buffer_digest.h), and the changes are taken only when the copy they
// make has that digest.
//
// Applying is all or nothing: any fault (an offset past the end or inside
// a character that is two code units, changes out of order, a text that is
// not valid UTF-8, a digest that differs) leaves the copy exactly as it was
// and says why. The page then sends its whole text instead.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/buffer_digest.h"
#include "app/error.h"

namespace app {

struct BufferChange {
  std::int64_t from = 0;
  std::int64_t to = 0;
  std::string text;
};

// A save of the page that sends its changes: on the text of save `base`,
// giving a text of `length` code units with `hash` (see buffer_digest.h).
// With `run` set, the changes are on the output of that run instead: a
// command on the whole of a saved buffer, whose result the back end kept.
struct BufferChanges {
  std::int64_t base = 0;
  std::vector<BufferChange> changes;
  std::int64_t length = 0;
  std::uint32_t hash = 0;
  std::optional<std::int64_t> run;
};

// Applies the changes to `text`, whose digest is `digest`, and updates
// both; on failure neither is touched and the error says why. A text that
// nobody else holds (the only owner of the pointer) is edited in place
// when one change suffices; otherwise the result is a new string, so that
// a writer still reading the old one is never disturbed.
std::expected<void, Error> applyChanges(std::shared_ptr<std::string>& text, BufferDigest& digest,
                                        const std::vector<BufferChange>& changes, BufferDigest expected);

}  // namespace app
