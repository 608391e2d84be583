#pragma once

// The string and line processors: case, quoting, joins and splits,
// trimming, sorting, de-duplication, blank-line removal and the line count.

#include "processors/processor.h"

namespace processors {

TextProcessor upperCase();
TextProcessor lowerCase();
TextProcessor quote();
TextProcessor unquote();
TextProcessor joinLinesWithCommas();
TextProcessor joinLinesWithSpaces();
TextProcessor splitLinesOnCommas();
TextProcessor joinLinesWithSemicolons();
TextProcessor splitLinesOnSemicolon();
TextProcessor trimSpace();
TextProcessor lineCount();
TextProcessor sortLinesAsc();
TextProcessor sortLinesDesc();
TextProcessor uniqueLines();
TextProcessor removeBlankLines();

// The text as one double-quoted literal, and back. unquoteText fails with
// "invalid syntax" on anything but exactly one literal.
std::string quoteText(std::string_view text);
std::expected<std::string, Error> unquoteText(std::string_view text);

}  // namespace processors
