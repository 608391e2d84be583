// convert-json-to-yaml. It walks the JSON text directly; the result must be
// the one the value tree gives (json::parse then yaml::write).

#include "fuzz_support.h"
#include "json/parse.h"
#include "yaml/from_json.h"
#include "yaml/write.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  auto direct = processors::yaml::fromJsonText(input);
  auto tree = processors::json::parse(input);
  fuzz::check(direct.has_value() == tree.has_value(), "the direct walk and the tree disagree on the text");
  if (direct) {
    fuzz::check(*direct == processors::yaml::write(*tree), "the direct walk writes other YAML than the tree");
  } else {
    fuzz::check(direct.error().message == tree.error().message, "the direct walk fails with another message");
  }
  return 0;
}
