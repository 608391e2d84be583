#pragma once

// Doubles written in the shortest form that reads back as the same double,
// in the two layouts the writers use:
//
//   appendShortestG:    exponent form when the decimal exponent is below -4
//                       or at least 6 ("1e+06", "1.234567e+06", "1e-05",
//                       "123456", "0.0001"); YAML output uses it.
//   appendJsonDouble:   plain decimal unless the magnitude is below 1e-6 or
//                       at least 1e21 ("1e-7", "1e+21"); JSON output uses it.
//
// Neither handles NaN or the infinities; callers decide what those become.

#include <string>

namespace processors::json {

void appendShortestG(std::string& out, double value);
void appendJsonDouble(std::string& out, double value);

}  // namespace processors::json
