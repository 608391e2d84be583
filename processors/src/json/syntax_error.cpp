/*
 * Builds the invalid-character message from the offending byte, quoted by the text layer, and a
 * context phrase the caller supplies.
 */
#include "json/syntax_error.h"

#include "text/quoting.h"

namespace processors::json {

std::string quoteChar(unsigned char c) {
  std::string out;
  text::appendQuotedChar(out, c);
  return out;
}

std::string invalidCharacter(unsigned char c, std::string_view context) {
  std::string out = "invalid character ";
  out += quoteChar(c);
  out += ' ';
  out += context;
  return out;
}

}  // namespace processors::json
