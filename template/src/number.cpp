/*
 * Turns the text of one number or character item into a constant stored on its node.
 * evaluateNumber picks the route by item type; plain numbers are read as unsigned and signed
 * integers first and as a float only when both fail. The helpers share no state and report failure
 * as nullopt, so several readings can be tried on the same text, and evaluateNumber alone words
 * the error. parseSigned builds on parseUnsigned, parseComplex on parseFloat, and underscoreOk
 * checks the separators for integers and floats alike.
 */
#include "number.h"

#include <charconv>
#include <optional>

#include "text.h"

namespace tmpl::detail {

namespace {

// Setting bit 0x20 folds A-Z to a-z and keeps digits, but it alters other characters too ('_'
// becomes 0x7F), so compare the result with letters only.
char lower(char c) { return static_cast<char>(c | 0x20); }

// A state machine over the last kind of character seen: '^' at the start, '0' for a digit or base
// prefix, '_' for an underscore, '!' for the rest. Thus "1_000" and "0x_1f" pass, while "_1",
// "1__0", "1_.5" and "1_" fail.
bool underscoreOk(std::string_view s) {
  char saw = '^';
  std::size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' && (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    char c = s[i];
    if ((c >= '0' && c <= '9') || (hex && lower(c) >= 'a' && lower(c) <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

// An unsigned integer as templates write it, the base taken from its prefix.
std::optional<std::uint64_t> parseUnsigned(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::string_view all = s;
  unsigned base = 10;
  if (s[0] == '0') {
    if (s.size() >= 3 && lower(s[1]) == 'x') {
      base = 16, s.remove_prefix(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'o') {
      base = 8, s.remove_prefix(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'b') {
      base = 2, s.remove_prefix(2);
    } else {
      // A lone "0" leaves nothing to scan and yields 0, and "010" yields 8. "0x" without digits
      // also lands here and fails, since x is no octal digit.
      base = 8, s.remove_prefix(1);
    }
  }
  bool underscores = false;
  std::uint64_t n = 0;
  for (char c : s) {
    if (c == '_') {
      underscores = true;
      continue;
    }
    unsigned d = 0;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (lower(c) >= 'a' && lower(c) <= 'z') {
      d = static_cast<unsigned>(lower(c) - 'a' + 10);
    } else {
      return std::nullopt;
    }
    if (d >= base) return std::nullopt;
    // Tested before multiplying, because the product would wrap. In base 10 with n =
    // 1844674407370955161, d = 5 still fits and d = 6 is refused.
    if (n > (UINT64_MAX - d) / base) return std::nullopt;
    n = n * base + d;
  }
  if (underscores && !underscoreOk(all)) return std::nullopt;
  return n;
}

std::optional<std::int64_t> parseSigned(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  auto u = parseUnsigned(s);
  if (!u) return std::nullopt;
  if (neg) {
    // A negative magnitude may be one larger than INT64_MAX; 2^63 negated in unsigned arithmetic
    // converts to INT64_MIN.
    if (*u > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
    return static_cast<std::int64_t>(0 - *u);
  }
  if (*u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(*u);
}

std::optional<double> parseFloat(std::string_view s) {
  std::string_view all = s;
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  std::string digits;
  bool underscores = false;
  for (char c : s) {
    if (c == '_') {
      underscores = true;
    } else {
      digits.push_back(c);
    }
  }
  if (underscores && !underscoreOk(all)) return std::nullopt;
  if (digits.empty()) return std::nullopt;
  double v = 0;
  std::from_chars_result r{};
  if (digits.size() > 2 && digits[0] == '0' && lower(digits[1]) == 'x') {
    std::string_view hex = std::string_view(digits).substr(2);
    if (hex.find_first_of("pP") == std::string_view::npos) return std::nullopt;
    r = std::from_chars(hex.data(), hex.data() + hex.size(), v, std::chars_format::hex);
    if (r.ec != std::errc() || r.ptr != hex.data() + hex.size()) return std::nullopt;
  } else {
    // from_chars would also accept "inf" and "nan", so other letters are refused first.
    for (char c : digits) {
      if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
        return std::nullopt;
    }
    r = std::from_chars(digits.data(), digits.data() + digits.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return std::nullopt;
  }
  return neg ? -v : v;
}

// A complex constant "re+imi" or "re-imi".
std::optional<std::pair<double, double>> parseComplex(std::string_view s) {
  if (s.empty() || s.back() != 'i') return std::nullopt;
  for (std::size_t k = s.size() - 1; k > 0; --k) {
    // Scans from the right and skips a sign that belongs to an exponent: "1e+2-3i" splits at the
    // '-' into 100 and -3. The second substring leaves out the final 'i'.
    if ((s[k] == '+' || s[k] == '-') && lower(s[k - 1]) != 'e' && lower(s[k - 1]) != 'p') {
      auto re = parseFloat(s.substr(0, k));
      auto im = parseFloat(s.substr(k, s.size() - k - 1));
      if (!re || !im) return std::nullopt;
      return std::make_pair(*re, *im);
    }
  }
  return std::nullopt;
}

bool isHexInt(std::string_view s) {
  return s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') &&
         s.find_first_of("pP") == std::string_view::npos;
}

}  // namespace

std::string evaluateNumber(NumberNode& n, ItemType type) {
  const std::string& text = n.text;
  if (type == ItemType::CharConstant) {
    auto ch = unquoteChar(std::string_view(text).substr(1), '\'');
    if (!ch) return "invalid syntax";
    if (ch->tail != "'") return "malformed character constant: " + text;
    n.constant = Value::integer(static_cast<std::int64_t>(ch->value));
    return {};
  }
  if (type == ItemType::Complex) {
    auto c = parseComplex(text);
    if (!c) return "expected integer";
    n.constant = Value::complex(c->first, c->second);
    return {};
  }
  if (!text.empty() && text.back() == 'i') {
    if (auto f = parseFloat(std::string_view(text).substr(0, text.size() - 1))) {
      n.constant = Value::complex(0, *f);
      return {};
    }
  }
  auto u = parseUnsigned(text);
  auto i = parseSigned(text);
  bool isFloat = u.has_value() || i.has_value();
  double f = 0;
  if (!isFloat) {
    auto pf = parseFloat(text);
    if (pf) {
      // Plain digits that only parseFloat can read are an integer too large for 64 bits, such as
      // 99999999999999999999.
      if (text.find_first_of(".eEpP") == std::string::npos) {
        std::string msg = "integer overflow: ";
        appendQuoted(msg, text, false);
        return msg;
      }
      isFloat = true;
      f = *pf;
    }
  }
  if (!u && !i && !isFloat) {
    std::string msg = "illegal number syntax: ";
    appendQuoted(msg, text, false);
    return msg;
  }
  // In "0x1e" the e is a digit, not an exponent, hence the isHexInt test.
  if (isFloat && !isHexInt(text) && text.find_first_of(".eEpP") != std::string::npos) {
    n.constant = Value::real(u ? static_cast<double>(*u) : i ? static_cast<double>(*i) : f);
  } else if (i) {
    n.constant = Value::integer(*i);
  } else if (u) {
    // Between 2^63 and 2^64 - 1 the parse still succeeds; the node carries the error instead.
    n.constantError = text + " overflows int";
  }
  return {};
}

}  // namespace tmpl::detail
