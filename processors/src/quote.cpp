// Quoting writes the text as one double-quoted literal: printable
// characters as they are, the usual control characters as their short
// escapes, anything else as a hex escape. Bytes that are not UTF-8 are
// kept as \x escapes, so quoting and unquoting give back every byte.
// Each character is escaped on its own, so the text may be cut between
// any two: the quotes go around the whole.

#include "chunked_runs.h"
#include "processors/processors.h"
#include "text/quoting.h"

namespace processors {

std::string quoteText(std::string_view text) { return text::quoted(text, text::QuoteStyle::Literal); }

TextProcessor quote() {
  return chunkedFilter(
      {.key = "quote",
       .label = "String: Quote",
       .description = "Turns the text into one double-quoted string literal, escaping what needs it.",
       .family = "String",
       .section = "string-quote"},
      [] {
        return makeRun([opened = false](const Context& ctx, std::string_view text, bool last,
                                        std::string& out) mutable -> std::expected<std::size_t, Error> {
          const std::size_t n = completeCharacters(text, last);
          auto done = forEachCharacterBlock(ctx, text.substr(0, n), [&](std::string_view block) {
            const std::size_t at = out.size();
            text::appendQuoted(out, block, text::QuoteStyle::Literal);
            // Only the first block opens the literal, and only the end closes it.
            if (opened) out.erase(at, 1);
            out.pop_back();
            opened = true;
          });
          if (!done) return std::unexpected(std::move(done.error()));
          if (last) out.push_back('"');
          return n;
        });
      });
}

}  // namespace processors
