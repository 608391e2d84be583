// "convert-json-to-yaml" and "convert-yaml-to-json". YAML to JSON goes
// through the generic value tree; JSON to YAML walks the checked JSON text
// directly (same result as through the tree, a fraction of the memory).

#include "json/parse.h"
#include "json/write.h"
#include "processors/structured.h"
#include "yaml/from_json.h"
#include "yaml/read.h"
#include "yaml/write.h"

namespace processors {

TextProcessor convertJsonToYaml() {
  return {.Label = "Convert: JSON to YAML",
          .Filter = [](const Context&, std::string_view text) -> std::expected<TextFilterResponse, Error> {
            auto yaml = yaml::fromJsonText(text);
            if (!yaml) return fail(yaml.error().message);
            return TextFilterResponse{std::move(*yaml), false};
          }};
}

TextProcessor convertYamlToJson() {
  return {.Label = "Convert: YAML to JSON",
          .Filter = [](const Context&, std::string_view text) -> std::expected<TextFilterResponse, Error> {
            auto value = yaml::read(text);
            if (!value) return fail(value.error().message);
            auto out = json::writeIndented(std::move(*value));
            if (!out) return fail(out.error().message);
            return TextFilterResponse{std::move(*out), false};
          }};
}

}  // namespace processors
