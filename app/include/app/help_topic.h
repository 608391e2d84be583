#pragma once

// What the help view may be asked to show: one of the references bundled
// with the page, and optionally a section of it.
//
//   "tesk"                                  the Tesk reference, from the top
//   "templates"                             the template reference
//   "commands#lines-keep-substring-matching"  a section of the commands
//
// The set of documents is fixed, and an anchor is made of a-z, 0-9 and
// "-" only (the ids the help page gives its headings), so a topic that
// passed parseHelpTopic can go into the help page's address as it is.

#include <expected>
#include <string>
#include <string_view>

#include "app/error.h"

namespace app {

struct HelpTopic {
  std::string document;  // "tesk", "templates" or "commands"
  std::string anchor;    // a heading's id, or empty for the top
};

// Reads "DOCUMENT" or "DOCUMENT#ANCHOR"; anything else fails with a
// message that says what is accepted.
std::expected<HelpTopic, Error> parseHelpTopic(std::string_view topic);

// The help page's path and fragment for a topic, relative to the page's
// root: "help.html#tesk", "help.html#commands/lines-keep-substring-matching".
std::string helpPagePath(const HelpTopic& topic);

}  // namespace app
