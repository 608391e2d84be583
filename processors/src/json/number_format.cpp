/*
 * Breaks a double into its shortest round-trip digits and a decimal point position, then lays
 * those out in plain or exponent form. Both public functions share that path and write the sign
 * themselves. They differ only in the thresholds for exponent form and in the least number of
 * exponent digits.
 */
#include "json/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace processors::json {

namespace {

// The shortest round-trip digits of |value| and the position of the
// decimal point relative to them (value = 0.DIGITS * 10^point).
struct Digits {
  char buf[32];
  int count = 0;
  int point = 0;
  bool negative = false;
};

// Takes apart the scientific text from to_chars: 1234.5 prints as 1.2345e+03, which gives the
// digits 12345, exponent 3 and point 4.
Digits shortestDigits(double value) {
  Digits d;
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  (void)ec;
  const char* p = text;
  // The sign is read from the printed text, so negative zero keeps it and is written as -0.
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') d.buf[d.count++] = *p;
  }
  int exponent = 0;
  const char* expText = p + 1;
  // from_chars accepts a leading minus but not a plus.
  if (*expText == '+') ++expText;
  std::from_chars(expText, static_cast<const char*>(end), exponent);
  d.point = exponent + 1;
  if (d.count == 1 && d.buf[0] == '0') d.point = 1;
  return d;
}

void appendExponentForm(std::string& out, const Digits& d, int minExponentDigits) {
  out += d.buf[0];
  if (d.count > 1) {
    out += '.';
    out.append(d.buf + 1, static_cast<std::size_t>(d.count - 1));
  }
  out += 'e';
  int exponent = d.point - 1;
  out += exponent < 0 ? '-' : '+';
  exponent = std::abs(exponent);
  const std::string digits = std::to_string(exponent);
  // Zeros pad the exponent to the minimum width: 7 becomes 07 with a minimum of 2 and stays 7 with
  // 1.
  for (int k = static_cast<int>(digits.size()); k < minExponentDigits; ++k) out += '0';
  out += digits;
}

// The digits 12345 become 0.0012345 at point -2, 123.45 at point 3 and 1234500 at point 7.
void appendDecimalForm(std::string& out, const Digits& d) {
  if (d.point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.point), '0');
    out.append(d.buf, static_cast<std::size_t>(d.count));
  } else if (d.point >= d.count) {
    out.append(d.buf, static_cast<std::size_t>(d.count));
    out.append(static_cast<std::size_t>(d.point - d.count), '0');
  } else {
    out.append(d.buf, static_cast<std::size_t>(d.point));
    out += '.';
    out.append(d.buf + d.point, static_cast<std::size_t>(d.count - d.point));
  }
}

}  // namespace

void appendShortestG(std::string& out, double value) {
  const Digits d = shortestDigits(value);
  if (d.negative) out += '-';
  const int exponent = d.point - 1;
  if (value != 0 && (exponent < -4 || exponent >= 6)) {
    appendExponentForm(out, d, 2);
  } else {
    appendDecimalForm(out, d);
  }
}

void appendJsonDouble(std::string& out, double value) {
  const Digits d = shortestDigits(value);
  if (d.negative) out += '-';
  const double magnitude = std::fabs(value);
  if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
    appendExponentForm(out, d, 1);
  } else {
    appendDecimalForm(out, d);
  }
}

}  // namespace processors::json
