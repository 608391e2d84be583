#pragma once

// Re-indenting an XML document with libxml2: elements one per line, two
// spaces per level, the white space between elements dropped and text
// kept. The declaration, comments, processing instructions, CDATA sections
// and entity references come back as they were; a declaration is written
// only when the text had one.
//
// The parser never touches the network or the file system: external
// entities and DTDs are neither fetched nor expanded (the parser options
// that would do it stay off, and the loader refuses every request anyway),
// so a document cannot make the formatter read /etc/passwd or a URL.
//
// The text is read as UTF-8 whatever its declaration says, since that is
// what the editor holds: a declared encoding becomes UTF-8, and characters
// are written as they are (never as character references).
// A malformed document fails with libxml2's message and its place:
// "Opening and ending tag mismatch: a line 1 and b (line 1, column 9)".

#include <expected>
#include <string>
#include <string_view>

#include "processors/context.h"
#include "processors/error.h"

namespace processors::xml {

std::expected<std::string, Error> formatDocument(const Context& ctx, std::string_view text);

}  // namespace processors::xml
