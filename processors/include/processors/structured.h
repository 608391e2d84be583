#pragma once

// The structured-data processors (JSON, YAML, JSON Web Tokens, Base64),
// the two generators and the regular-expression line filter.
//
// Each factory returns the registry entry with its label; the registry
// (registry.cpp) files them under their keys.

#include "processors/processor.h"

namespace processors {

TextProcessor compactJson();            // "compact-json"
TextProcessor formatJson();             // "format-json"
TextProcessor convertJsonToYaml();      // "convert-json-to-yaml"
TextProcessor convertYamlToJson();      // "convert-yaml-to-json"
TextProcessor jwtDecode();              // "jwt-decode"
TextProcessor base64Decode();           // "base64-decode"
TextProcessor base64Encode();           // "base64-encode"
TextProcessor loremIpsum();             // "lorem-ipsum"
TextProcessor uuid();                   // "uuid"
TextProcessor keepSubstringMatching();  // "keep-substring-matching"

// The algorithms behind the JSON entries, for callers that have a text.
// compactJsonLines never fails: what cannot be compacted comes back as it
// was (line by line, each line ending in "\n").
std::string compactJsonLines(std::string_view text);
std::expected<std::string, Error> formatJsonLines(std::string_view text);

}  // namespace processors
