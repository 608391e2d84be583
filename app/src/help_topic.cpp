/*
 * Turns a topic, a document name with an optional section after "#", into a checked HelpTopic, and
 * that into the help page's address. The checks leave no characters that would need escaping
 * there.
 */
#include "app/help_topic.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace app {

namespace {

constexpr std::array<std::string_view, 3> kDocuments{"tesk", "templates", "commands"};
// Longer than any heading's id in the references.
constexpr std::size_t kMaxAnchor = 80;
// How much of a refused topic a message repeats.
constexpr std::size_t kMaxShown = 80;

bool isAnchorChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

std::expected<HelpTopic, Error> parseHelpTopic(std::string_view topic) {
  const auto hash = topic.find('#');
  // Without a "#", hash is npos and the whole topic is the document.
  const std::string_view document = topic.substr(0, hash);
  if (std::ranges::find(kDocuments, document) == kDocuments.end()) {
    return fail(fmt::format("no help on \"{}\": the references are tesk, templates and commands",
                            document.substr(0, kMaxShown)));
  }
  if (hash == std::string_view::npos) return HelpTopic{std::string(document), {}};
  const std::string_view anchor = topic.substr(hash + 1);
  // "tesk#" is refused rather than read as "tesk", and so is a second "#", which is no anchor
  // character.
  if (anchor.empty() || anchor.size() > kMaxAnchor || !std::ranges::all_of(anchor, isAnchorChar)) {
    return fail(fmt::format(
        "no section \"{}\" in the help: a section is named with a-z, 0-9 and \"-\" (at most {} characters)",
        anchor.substr(0, kMaxShown), kMaxAnchor));
  }
  return HelpTopic{std::string(document), std::string(anchor)};
}

// Document "tesk" with anchor "a-1" gives "help.html#tesk/a-1".
std::string helpPagePath(const HelpTopic& topic) {
  if (topic.anchor.empty()) return fmt::format("help.html#{}", topic.document);
  return fmt::format("help.html#{}/{}", topic.document, topic.anchor);
}

}  // namespace app
