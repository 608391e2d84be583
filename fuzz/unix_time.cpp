// Dates and Unix numbers (transforms/unix_time.h). Reading any bytes never
// crashes or overflows; a date that reads writes as a number that reads
// back to the same moment.

#include "transforms/unix_time.h"

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  if (auto number = transforms::parseUnixNumber(input)) (void)transforms::formatRfc3339Utc(*number);
  if (auto date = transforms::parseDate(input)) {
    auto written = transforms::formatRfc3339Utc(*date);
    fuzz::check(written.has_value(), "a date that reads does not write");
    auto back = transforms::parseDate(*written);
    fuzz::check(back.has_value(), "a written date does not read");
    fuzz::check(back->seconds == date->seconds && back->nanos == date->nanos, "a date reads back as another");
  }
  return 0;
}
