// compact-json over any text. What it cannot compact comes back as it was,
// so the filter never fails; compacting its own output changes nothing
// (unless a line of it still ends in "\r", which reading drops as part of
// a "\r\n").

#include "fuzz_support.h"
#include "processors/processors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string once = processors::compactJsonLines(fuzz::text(data, size));
  if (once.find("\r\n") == std::string::npos) {
    fuzz::check(processors::compactJsonLines(once) == once, "compacting twice changes the text");
  }
  return 0;
}
