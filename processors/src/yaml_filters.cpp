// "convert-json-to-yaml" and "convert-yaml-to-json": both go through the
// generic value tree, so each side's reader and writer rules apply in full.

#include "json/parse.h"
#include "json/write.h"
#include "processors/structured.h"
#include "yaml/read.h"
#include "yaml/write.h"

namespace processors {

TextProcessor convertJsonToYaml() {
  return {.Label = "Convert: JSON to YAML",
          .Filter = [](const Context&, std::string_view text) -> std::expected<TextFilterResponse, Error> {
            auto value = json::parse(text);
            if (!value) return fail(value.error().message);
            return TextFilterResponse{yaml::write(*value), false};
          }};
}

TextProcessor convertYamlToJson() {
  return {.Label = "Convert: YAML to JSON",
          .Filter = [](const Context&, std::string_view text) -> std::expected<TextFilterResponse, Error> {
            auto value = yaml::read(text);
            if (!value) return fail(value.error().message);
            auto out = json::writeIndented(*value);
            if (!out) return fail(out.error().message);
            return TextFilterResponse{std::move(*out), false};
          }};
}

}  // namespace processors
