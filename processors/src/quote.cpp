// Quoting writes the text as one double-quoted literal: printable
// characters as they are, the usual control characters as their short
// escapes, anything else as a hex escape. Bytes that are not UTF-8 are
// kept as \x escapes, so quoting and unquoting give back every byte.

#include "processors/processors.h"
#include "text/quoting.h"

namespace processors {

std::string quoteText(std::string_view text) { return text::quoted(text, text::QuoteStyle::Literal); }

TextProcessor quote() {
  return TextProcessor{
      .key = "quote",
      .label = "String: Quote",
      .kind =
          TextFilter([](const Context&, std::string_view text) -> std::expected<TextFilterResponse, Error> {
            return TextFilterResponse{quoteText(text), false};
          }),
  };
}

}  // namespace processors
