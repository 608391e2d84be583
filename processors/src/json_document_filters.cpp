// "json-format-document", "json-sort-keys" and "json-to-csv": the whole
// text as JSON values, however they are laid out (json/documents.h), where
// "format-json" reads one value per line.

#include "json/documents.h"
#include "processors/processors.h"

namespace processors {

namespace {

using FilterResult = std::expected<TextFilterResponse, Error>;

// Builds the filter behind both indenting processors, which differ only in sortKeys. The flag is
// captured by value because the returned filter outlives this call.
TextFilter formatDocumentFilter(bool sortKeys) {
  return [sortKeys](const Context& ctx, std::string_view text) -> FilterResult {
    TextFilterResponse response;
    // The text is written straight into the response, which saves a copy. On failure the response
    // is dropped with whatever it holds, and only the error is returned.
    if (auto done = json::formatDocument(ctx, text, response.output, sortKeys); !done)
      return std::unexpected(std::move(done.error()));
    return response;
  };
}

}  // namespace

TextProcessor jsonFormatDocument() {
  return {
      .key = "json-format-document",
      .label = "JSON: Format Document",
      .description = "Indents the whole text as JSON: one value laid out in any way, or several in a row.",
      .family = "JSON",
      .section = "json-format-document",
      .kind = formatDocumentFilter(false)};
}

// Shares its whole path with json-format-document, so a change to the common filter affects both
// processors.
TextProcessor jsonSortKeys() {
  return {
      .key = "json-sort-keys",
      .label = "JSON: Sort Keys",
      .description = "Indents the whole text as JSON with the keys of every object in alphabetical order.",
      .family = "JSON",
      .section = "json-sort-keys",
      .kind = formatDocumentFilter(true)};
}

TextProcessor jsonToCsv() {
  return {.key = "json-to-csv",
          .label = "JSON: To CSV",
          .description =
              "Turns a JSON array of objects (or of arrays) into comma-separated values with a header.",
          .family = "JSON",
          .section = "json-to-csv",
          .kind = TextFilter([](const Context& ctx, std::string_view text) -> FilterResult {
            // Here the result comes back as a string of its own, so it is moved into the response;
            // an error is moved out the same way as above.
            auto out = json::toCsv(ctx, text);
            if (!out) return std::unexpected(std::move(out.error()));
            return TextFilterResponse{std::move(*out), false};
          })};
}

}  // namespace processors
