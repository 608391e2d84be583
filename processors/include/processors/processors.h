#pragma once

// Every text processor, one factory each, in registry order. A factory
// returns the whole entry, key included; registry.cpp lists the factories
// and nothing else. The source that defines each one is named beside it.

#include <memory>
#include <string>
#include <string_view>

#include "processors/processor.h"

namespace tesk {
class Inst;
}

namespace processors {

TextProcessor upperCase();                // "upper-case"                  case_filters.cpp
TextProcessor lowerCase();                // "lower-case"                  case_filters.cpp
TextProcessor quote();                    // "quote"                       quote.cpp
TextProcessor unquote();                  // "unquote"                     unquote.cpp
TextProcessor joinLinesWithCommas();      // "join-lines-with-commas"      line_filters.cpp
TextProcessor joinLinesWithSpaces();      // "join-lines-with-spaces"      line_filters.cpp
TextProcessor splitLinesOnCommas();       // "split-lines-on-commas"       line_filters.cpp
TextProcessor joinLinesWithSemicolons();  // "join-lines-with-semicolons"  line_filters.cpp
TextProcessor splitLinesOnSemicolon();    // "split-lines-on-semicolon"    line_filters.cpp
TextProcessor trimSpace();                // "trim-space"                  line_filters.cpp
TextProcessor compactJson();              // "compact-json"                json_filters.cpp
TextProcessor formatJson();               // "format-json"                 json_filters.cpp
TextProcessor convertJsonToYaml();        // "convert-json-to-yaml"        yaml_filters.cpp
TextProcessor convertYamlToJson();        // "convert-yaml-to-json"        yaml_filters.cpp
TextProcessor jwtDecode();                // "jwt-decode"                  jwt_decode.cpp
TextProcessor base64Decode();             // "base64-decode"               base64_filters.cpp
TextProcessor base64Encode();             // "base64-encode"               base64_filters.cpp
TextProcessor loremIpsum();               // "lorem-ipsum"                 lorem_ipsum.cpp
TextProcessor uuid();                     // "uuid"                        uuid.cpp
TextProcessor lineCount();                // "lines"                       line_filters.cpp
TextProcessor templateEachLine();         // "template-each-line"          template_each_line.cpp
TextProcessor teskEachLine();             // "tesk-each-line"              tesk_each_line.cpp
TextProcessor sortLinesAsc();             // "sort-lines-asc"              line_filters.cpp
TextProcessor sortLinesDesc();            // "sort-lines-desc"             line_filters.cpp
TextProcessor uniqueLines();              // "unique-lines"                line_filters.cpp
TextProcessor removeBlankLines();         // "remove-blank-lines"          line_filters.cpp
TextProcessor keepSubstringMatching();    // "keep-substring-matching"     keep_substring_matching.cpp

// The context with the interpreter "tesk-each-line" runs in; the host
// attaches it once at start-up.
Context withTeskInst(const Context& ctx, std::shared_ptr<tesk::Inst> inst);

// The algorithms behind some entries, for callers that have a text.
//
// The text as one double-quoted literal, and back. unquoteText fails with
// "invalid syntax" on anything but exactly one literal.
std::string quoteText(std::string_view text);
std::expected<std::string, Error> unquoteText(std::string_view text);
// compactJsonLines never fails: what cannot be compacted comes back as it
// was (line by line, each line ending in "\n").
std::string compactJsonLines(std::string_view text);
std::expected<std::string, Error> formatJsonLines(std::string_view text);

}  // namespace processors
