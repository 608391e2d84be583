#pragma once

// Reading YAML text into the generic value tree.
//
// The text is tokenised by libyaml's event parser; this module turns the
// events into values: plain scalars are resolved (resolve.h), quoted and
// block scalars are strings, explicit standard tags are honoured, anchors
// and aliases are expanded, "<<" merge keys are applied, and a repeated key
// in one map is an error. Only the first document is read; an empty text
// is null.
//
// Hostile input fails with a message instead of exhausting the machine:
// nesting is limited, and aliases may not expand the document beyond a
// bounded share of its size.

#include <expected>
#include <string>
#include <string_view>

#include "json/value.h"
#include "processors/error.h"

namespace processors::yaml {

// Nesting deeper than this (after alias expansion) fails: the tree and its
// writers recurse once per level.
inline constexpr std::size_t kMaxDepth = 1000;

std::expected<json::Value, Error> read(std::string_view text);

}  // namespace processors::yaml
