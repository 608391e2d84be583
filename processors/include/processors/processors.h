#pragma once

// What the entries offer besides the registry (registry.h): the context
// the Tesk entry runs in, and the algorithms behind some entries, for
// callers that have a text.

#include <memory>
#include <string>
#include <string_view>

#include "processors/processor.h"

namespace tesk {
class Inst;
}

namespace processors {

// The context with the interpreter "tesk-each-line" runs in; the host
// attaches it once at start-up.
Context withTeskInst(const Context& ctx, std::shared_ptr<tesk::Inst> inst);

// The text as one double-quoted literal, and back. unquoteText fails with
// "invalid syntax" on anything but exactly one literal.
std::string quoteText(std::string_view text);
std::expected<std::string, Error> unquoteText(std::string_view text);
// compactJsonLines never fails: what cannot be compacted comes back as it
// was (line by line, each line ending in "\n").
std::string compactJsonLines(std::string_view text);
std::expected<std::string, Error> formatJsonLines(std::string_view text);

}  // namespace processors
