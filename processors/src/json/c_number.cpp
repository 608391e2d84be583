#include "json/c_number.h"

#include <clocale>
#include <cstdlib>
#include <string>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

namespace processors::json {

namespace {

// Made once and never changed, so sharing it between threads is safe.
locale_t cLocale() {
  static const locale_t locale = ::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

double readDouble(std::string_view text) {
  const std::string copy(text);
  if (const locale_t locale = cLocale()) return ::strtod_l(copy.c_str(), nullptr, locale);
  return std::strtod(copy.c_str(), nullptr);
}

}  // namespace processors::json
