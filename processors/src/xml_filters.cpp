// "xml-format": re-indents an XML document (xml/format.h).

#include "processors/processors.h"
#include "xml/format.h"

namespace processors {

TextProcessor xmlFormat() {
  return {.key = "xml-format",
          .label = "XML: Format",
          .description =
              "Re-indents an XML document by two spaces, keeping comments, CDATA and entity references.",
          .family = "XML",
          .section = "xml-format",
          .kind = TextFilter(
              [](const Context& ctx, std::string_view text) -> std::expected<TextFilterResponse, Error> {
                auto out = xml::formatDocument(ctx, text);
                // A cancelled run, an empty text and malformed XML all come back from
                // formatDocument as an Error, which is passed on unchanged so the caller sees
                // libxml2's message and its place. A response is built only from a finished
                // document.
                if (!out) return std::unexpected(std::move(out.error()));
                return TextFilterResponse{std::move(*out), false};
              })};
}

}  // namespace processors
