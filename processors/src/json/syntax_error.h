#pragma once

// The wording of JSON syntax errors, shared by every JSON reader here:
// "invalid character 'x' <context>", with the offending byte quoted the
// way a reader of the messages expects ('"' for a quote, '\n' for a line
// feed, '\x01' for a control byte).

#include <string>
#include <string_view>

namespace processors::json {

// The byte in single quotes; bytes above 0x7f are read as Latin-1 letters.
std::string quoteChar(unsigned char c);

// "invalid character " + quoteChar(c) + " " + context.
std::string invalidCharacter(unsigned char c, std::string_view context);

}  // namespace processors::json
