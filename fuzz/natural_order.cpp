// The natural order over any two texts (split at the first NUL): it is
// antisymmetric, and equal only for equal bytes.

#include "transforms/natural_order.h"

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [a, b] = fuzz::splitAtNul(fuzz::text(data, size));
  const int ab = transforms::compareNaturally(a, b), ba = transforms::compareNaturally(b, a);
  fuzz::check((ab < 0) == (ba > 0) && (ab > 0) == (ba < 0), "the natural order is not antisymmetric");
  fuzz::check((ab == 0) == (a == b), "the natural order ties different texts");
  return 0;
}
