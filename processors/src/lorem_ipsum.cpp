// "lorem-ipsum": inserts the classic filler paragraph after the span.

#include "processors/processors.h"

namespace processors {

namespace {

// The adjacent literals join into one string without line breaks, so each piece must carry its own
// space at the seam.
constexpr std::string_view kParagraph =
    "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et "
    "dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip "
    "ex ea commodo consequat. Duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore "
    "eu "
    "fugiat nulla pariatur. Excepteur sint occaecat cupidatat non proident, sunt in culpa qui officia "
    "deserunt "
    "mollit anim id est laborum.";

}  // namespace

TextProcessor loremIpsum() {
  return {
      .key = "lorem-ipsum",
      .label = "Generate: Lorem Ipsum",
      .description = "Inserts a paragraph of filler text after the selection.",
      .family = "Generate",
      .section = "generate-lorem-ipsum",
      .kind = TextFilter([](const Context&, std::string_view) -> std::expected<TextFilterResponse, Error> {
        // The result doesn't depend on the input, so an empty text gets the same paragraph. The
        // response owns its text, hence the copy. The flag is true here because the paragraph goes
        // after the span; the line filters, whose output takes the place of their text, pass
        // false.
        return TextFilterResponse{std::string(kParagraph), true};
      }),
      .noCancelPollBecause = "it ignores its text and writes one fixed paragraph"};
}

}  // namespace processors
