/*
 * Decides what an unquoted scalar means by trying readings in a fixed order: special words,
 * timestamp, integer, float, and the string itself when none fits. Each parser returns nothing on
 * a mismatch and resolvePlain() goes on to the next, so text that merely resembles a number or a
 * date is kept as written and is not an error. Underscores are dropped for the number readings
 * alone. plainReadsBackAsString() runs the same resolution from the writing side and adds the
 * forms that older readers treat specially.
 */
#include "yaml/resolve.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "json/c_number.h"

namespace processors::yaml {

namespace {

using json::Value;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The words that mean something by themselves.
std::optional<Value> fromWord(std::string_view s) {
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return Value();
  if (s == "true" || s == "True" || s == "TRUE") return Value(true);
  if (s == "false" || s == "False" || s == "FALSE") return Value(false);
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return Value(std::numeric_limits<double>::quiet_NaN());
  if (s == ".inf" || s == ".Inf" || s == ".INF" || s == "+.inf" || s == "+.Inf" || s == "+.INF") {
    return Value(std::numeric_limits<double>::infinity());
  }
  if (s == "-.inf" || s == "-.Inf" || s == "-.INF") return Value(-std::numeric_limits<double>::infinity());
  return std::nullopt;
}

int digitValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// An unsigned integer with an optional base prefix (0x, 0o, 0b, or a
// leading 0 for octal); nothing when malformed or above 2^64 - 1.
std::optional<std::uint64_t> parseUnsigned(std::string_view s) {
  int base = 10;
  // A lone 0 stays decimal. 010 is octal 8, and 08 fails on its second digit, after which
  // resolvePlain() tries it as a float.
  if (s.size() >= 2 && s[0] == '0') {
    const char p = s[1];
    if (p == 'x' || p == 'X') {
      base = 16;
      s.remove_prefix(2);
    } else if (p == 'o' || p == 'O') {
      base = 8;
      s.remove_prefix(2);
    } else if (p == 'b' || p == 'B') {
      base = 2;
      s.remove_prefix(2);
    } else {
      base = 8;
      s.remove_prefix(1);
    }
  }
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    const int d = digitValue(c);
    if (d >= base) return std::nullopt;
    // Tests v * base + d without computing it, since the result could wrap. In base 10 with v =
    // 1844674407370955161, d = 5 gives exactly 2^64 - 1 and passes, while d = 6 lowers the bound
    // to 1844674407370955160 and fails.
    if (v > (std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(d)) /
                static_cast<std::uint64_t>(base)) {
      return std::nullopt;
    }
    v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  return v;
}

// A signed 64-bit integer, or an unsigned one above its range.
std::optional<Value> parseInteger(std::string_view s) {
  bool negative = false;
  std::string_view digits = s;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  const auto magnitude = parseUnsigned(digits);
  if (!magnitude) return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    if (*magnitude > kMax + 1) return std::nullopt;
    // Subtracting from zero as unsigned wraps to the right bit pattern even for 2^63, whose
    // positive form no signed 64-bit integer can hold.
    return Value(static_cast<std::int64_t>(0 - *magnitude));
  }
  if (*magnitude <= kMax) return Value(static_cast<std::int64_t>(*magnitude));
  // So +9223372036854775808 goes on to be tried as a float.
  if (s[0] == '+') return std::nullopt;  // the unsigned form takes no sign
  return Value(*magnitude);
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool looksLikeFloat(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == start) return false;
  } else {
    const std::size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == start) return false;
    if (i < s.size() && s[i] == '.') {
      ++i;
      while (i < s.size() && isDigit(s[i])) ++i;
    }
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == start) return false;
  }
  return i == s.size();
}

// A float of the form above that fits a double; nothing on overflow.
std::optional<Value> parseFloat(std::string_view s) {
  if (!looksLikeFloat(s)) return std::nullopt;
  const double d = json::readDouble(s);
  // The accepted form has no word for infinity, so an infinite result can only come from a number
  // too large.
  if (std::isinf(d)) return std::nullopt;
  return Value(d);
}

// Reads 1 or 2 digits; false when there is none.
bool readNumber(std::string_view s, std::size_t& i, int& out, std::size_t maxDigits) {
  // i is left at the first unread character, so an extra digit fails the caller's separator check:
  // in 2001-123-1 the month reads as 12 and the 3 is not a dash.
  const std::size_t start = i;
  out = 0;
  while (i < s.size() && i - start < maxDigits && isDigit(s[i])) out = out * 10 + (s[i++] - '0');
  return i > start;
}

bool isLeapYear(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int month, std::int64_t year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01, negative before it. Years are counted from March, which puts the leap day
// at the end. For 1970-01-01: y = 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 +
// 135080 - 719468 = 0.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted to round down: January of year 0
  // gives y = -1, era -1 and yoe 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // With n months since March, (153 * n + 2) / 5 is the number of days before that month: 0, 31,
  // 61 for March, April, May.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

// i marks the next unread character throughout. The shortest date, 2001-1-1, has eight characters,
// and that minimum also makes the fixed reads of the year and the first dash valid.
std::optional<json::Time> parseTimestamp(std::string_view s) {
  // Date: four-digit year, then month and day of one or two digits.
  if (s.size() < 8) return std::nullopt;
  for (std::size_t k = 0; k < 4; ++k) {
    if (!isDigit(s[k])) return std::nullopt;
  }
  if (s[4] != '-') return std::nullopt;
  const int year = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
  std::size_t i = 5;
  int month = 0;
  int day = 0;
  if (!readNumber(s, i, month, 2) || i >= s.size() || s[i] != '-') return std::nullopt;
  ++i;
  if (!readNumber(s, i, day, 2)) return std::nullopt;
  // The month is checked first because daysInMonth() uses it as a table index; 2001-02-29 fails on
  // the last test.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(month, year)) return std::nullopt;
  json::Time t;
  t.unixSeconds = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400;
  if (i == s.size()) return t;

  // Time: after "T" or "t" a zone is required; after spaces there is none.
  bool zoned = false;
  if (s[i] == 'T' || s[i] == 't') {
    zoned = true;
    ++i;
  } else if (s[i] == ' ') {
    while (i < s.size() && s[i] == ' ') ++i;
  } else {
    return std::nullopt;
  }
  int hour = 0;
  int minute = 0;
  int second = 0;
  if (!readNumber(s, i, hour, 2) || i >= s.size() || s[i++] != ':') return std::nullopt;
  if (!readNumber(s, i, minute, 2) || i >= s.size() || s[i++] != ':') return std::nullopt;
  if (!readNumber(s, i, second, 2)) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  // An optional fraction ("." or ","); digits past nanoseconds are dropped.
  if (i + 1 < s.size() && (s[i] == '.' || s[i] == ',') && isDigit(s[i + 1])) {
    ++i;
    int digits = 0;
    std::int32_t nanos = 0;
    while (i < s.size() && isDigit(s[i])) {
      // Nine digits fit std::int32_t; a shorter fraction is scaled up below, so .5 becomes
      // 500000000.
      if (digits < 9) {
        nanos = nanos * 10 + (s[i] - '0');
        ++digits;
      }
      ++i;
    }
    for (; digits < 9; ++digits) nanos *= 10;
    t.nanos = nanos;
  }
  t.unixSeconds += hour * 3600 + minute * 60 + second;
  if (zoned) {
    if (i < s.size() && s[i] == 'Z') {
      ++i;
    } else {
      if (s.size() - i != 6 || (s[i] != '+' && s[i] != '-') || s[i + 3] != ':') return std::nullopt;
      for (std::size_t k : {i + 1, i + 2, i + 4, i + 5}) {
        if (!isDigit(s[k])) return std::nullopt;
      }
      const int oh = (s[i + 1] - '0') * 10 + (s[i + 2] - '0');
      const int om = (s[i + 4] - '0') * 10 + (s[i + 5] - '0');
      if (oh > 24 || om > 60) return std::nullopt;
      const int offset = (oh * 3600 + om * 60) * (s[i] == '-' ? -1 : 1);
      t.offsetSeconds = offset;
      // The text gives local time, so the offset is taken away to get UTC: 12:00:00+05:30 is
      // stored as 06:30:00 with offset 19800.
      t.unixSeconds -= offset;
      i += 6;
    }
  }
  // Anything left over fails, including a zone after the space-separated form.
  if (i != s.size()) return std::nullopt;
  return t;
}

Value resolvePlain(std::string_view s) {
  if (auto word = fromWord(s)) return std::move(*word);
  const char first = s[0];
  if (first == '.') {
    // ".5", ".5e3"
    if (auto f = parseFloat(s)) return std::move(*f);
    return Value(std::string(s));
  }
  if (!isDigit(first) && first != '+' && first != '-') return Value(std::string(s));
  if (auto t = parseTimestamp(s)) return Value(*t);
  std::string plain;
  plain.reserve(s.size());
  // 1_000 is read as 1000; the string returned at the end still uses s, with its underscores.
  for (char c : s) {
    if (c != '_') plain += c;
  }
  if (plain.empty()) return Value(std::string(s));
  if (auto i = parseInteger(plain)) return std::move(*i);
  if (auto f = parseFloat(plain)) return std::move(*f);
  return Value(std::string(s));
}

namespace {

bool isOldBoolean(std::string_view s) {
  for (std::string_view w :
       {"y", "Y", "yes", "Yes", "YES", "on", "On", "ON", "n", "N", "no", "No", "NO", "off", "Off", "OFF"}) {
    if (s == w) return true;
  }
  return false;
}

// [-+]?[0-9][0-9_]*(:[0-5]?[0-9])+(\.[0-9_]*)?
bool isSexagesimal(std::string_view s) {
  // Older readers take 1:20 as 1 * 60 + 20 = 80. 1:60 does not match, as a two-digit group starts
  // with at most 5.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i >= s.size() || !isDigit(s[i])) return false;
  ++i;
  while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) ++i;
  int groups = 0;
  while (i < s.size() && s[i] == ':') {
    ++i;
    // [0-5]?[0-9]: one digit, or two with the first at most 5.
    if (i + 1 < s.size() && s[i] >= '0' && s[i] <= '5' && isDigit(s[i + 1])) {
      i += 2;
    } else if (i < s.size() && isDigit(s[i])) {
      ++i;
    } else {
      return false;
    }
    ++groups;
  }
  if (groups == 0) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) ++i;
  }
  return i == s.size();
}

}  // namespace

bool plainReadsBackAsString(std::string_view s) {
  if (!std::holds_alternative<std::string>(resolvePlain(s).data)) return false;
  // Both forms resolve to strings above and need a test of their own. Only meaning is judged here:
  // "a: b" passes, since characters with a role in YAML syntax are not examined.
  return !isOldBoolean(s) && !isSexagesimal(s);
}

}  // namespace processors::yaml
