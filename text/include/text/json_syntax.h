#pragma once

// What every JSON reader of the tree shares besides the scanner
// (json_scanner.h): the wording of syntax errors, "invalid character 'x'
// <context>", with the offending byte quoted the way a reader of the
// messages expects ('"' for a quote, '\n' for a line feed, '\x01' for a
// control byte), and the decoding of a string token the scanner has
// checked.

#include <string>
#include <string_view>

namespace text::json {

// The byte in single quotes; bytes above 0x7f are read as Latin-1 letters.
std::string quoteChar(unsigned char c);

// "invalid character " + quoteChar(c) + " " + context.
std::string invalidCharacter(unsigned char c, std::string_view context);

// The text of a JSON string token (with its quotes) decoded into out:
// escapes are decoded, and bytes that are not valid UTF-8 become U+FFFD (as
// do unpaired surrogate escapes). The token must have passed the scanner.
void appendUnquoted(std::string& out, std::string_view quoted, bool hasEscape);

}  // namespace text::json
