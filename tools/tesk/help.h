#pragma once

// Help at the interactive prompt, read from the Tesk reference (docs/tesk.md),
// which is compiled into the runner: the document and the help cannot
// disagree. A command's entry is the part of the reference under a heading
// "### `name`" (one heading may name several commands: "### `nil?`, `!nil`"),
// up to the next heading of the same or a higher level.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk_runner {

// The reference as it was when the runner was built.
std::string_view referenceText();

// The entry of the command `name` in `reference`, heading included; none
// when the reference has no entry for it.
std::optional<std::string> helpEntry(std::string_view reference, std::string_view name);

// What ":help ARG" prints, given the instance's command names (sorted):
// with no ARG, the core commands, each module's commands and the
// procedures defined in the session; with the name of a module, that
// module's commands; with a command's name, its entry.
std::string helpText(std::string_view reference, const std::vector<std::string>& names, std::string_view arg);

}  // namespace tesk_runner
