#pragma once

// JSON text straight to YAML, without building a value tree.
//
// The result is the same as yaml::write(json::parse(text)) (the same
// reader errors, the same layout), but the memory it needs is a small
// index of where each object and array ends, plus the members of the
// objects on the current path, instead of a tree several times the size
// of the text. A first pass checks the text with the JSON scanner and
// records the index; the second walks the text, sorting each object's
// members as it reaches it.

#include <expected>
#include <string>
#include <string_view>

#include "processors/error.h"

namespace processors::yaml {

std::expected<std::string, Error> fromJsonText(std::string_view text);

}  // namespace processors::yaml
