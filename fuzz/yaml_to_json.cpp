// convert-yaml-to-json: libyaml's events through the in-house reader, then
// the JSON writer.

#include "fuzz_support.h"
#include "processors/structured.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const processors::TextProcessor convert = processors::convertYamlToJson();
  (void)convert.Filter(processors::Context{}, fuzz::text(data, size));
  return 0;
}
