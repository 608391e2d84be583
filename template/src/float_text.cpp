/*
 * Splits a double's bits into sign, exponent and mantissa, then picks a path by format letter. NaN
 * and the infinities leave first, b and x print the binary mantissa without any decimal
 * conversion, and f with a given precision goes straight through std::to_chars. The other cases
 * fill a DecimalDigits, whose trimmed digits and point position the layout functions expand again,
 * padding with zeros. Text is only appended to out, and no state outlives a call.
 */
#include "float_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace tmpl::detail {

namespace {

constexpr std::string_view kLowerDigits = "0123456789abcdefx";
constexpr std::string_view kUpperDigits = "0123456789ABCDEFX";

// Decimal digits of a float: value = 0.d[0]d[1]... * 10^dp.
struct DecimalDigits {
  // decimalDigits requests at most 800 digits, so readScientific stays within this array.
  std::array<char, 820> d{};
  int nd = 0;
  int dp = 0;
};

// The text must contain an 'e', as scientific std::to_chars output does. "1.25e+02" gives digits
// 125 and dp 3, since 0.125 * 10^3 is 125.
void readScientific(std::string_view text, DecimalDigits& out) {
  out.nd = 0;
  std::size_t e = text.find('e');
  for (std::size_t k = 0; k < e; ++k) {
    if (text[k] >= '0' && text[k] <= '9') out.d[static_cast<std::size_t>(out.nd++)] = text[k];
  }
  int exp = 0;
  std::string_view ex = text.substr(e + 1);
  // std::from_chars does not accept a leading plus sign.
  if (!ex.empty() && ex[0] == '+') ex.remove_prefix(1);
  std::from_chars(ex.data(), ex.data() + ex.size(), exp);
  while (out.nd > 0 && out.d[static_cast<std::size_t>(out.nd - 1)] == '0') --out.nd;
  // Zero has had every digit trimmed, so nd == 0 marks it for the layout functions.
  out.dp = out.nd == 0 ? 0 : exp + 1;
}

// Shortest digits that read back as v (|v|, v finite), or digits rounded to
// `significant` places when that is positive.
void decimalDigits(double v, int significant, DecimalDigits& out) {
  std::array<char, 900> buf{};
  std::to_chars_result r{};
  if (significant <= 0) {
    r = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(v), std::chars_format::scientific);
  } else {
    // to_chars counts digits after the point, hence the - 1. The cap of 800 loses nothing, because
    // a double has at most 767 significant digits.
    r = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(v), std::chars_format::scientific,
                      std::min(significant, 800) - 1);
  }
  readScientific(std::string_view(buf.data(), static_cast<std::size_t>(r.ptr - buf.data())), out);
}

void appendExponent(std::string& out, int exp) {
  out.push_back(exp < 0 ? '-' : '+');
  if (exp < 0) exp = -exp;
  if (exp < 10) out.push_back('0');
  std::array<char, 8> b{};
  auto r = std::to_chars(b.data(), b.data() + b.size(), exp);
  out.append(b.data(), r.ptr);
}

void fmtE(std::string& out, bool neg, const DecimalDigits& d, int prec, char fmt) {
  if (neg) out.push_back('-');
  out.push_back(d.nd != 0 ? d.d[0] : '0');
  if (prec > 0) {
    out.push_back('.');
    int i = 1;
    int m = std::min(d.nd, prec + 1);
    for (; i < m; ++i) out.push_back(d.d[static_cast<std::size_t>(i)]);
    // Puts back the zeros that readScientific trimmed: 1.5 at precision 3 has digits 15 and
    // becomes 1.500e+00.
    for (; i <= prec; ++i) out.push_back('0');
  }
  out.push_back(fmt);
  appendExponent(out, d.nd == 0 ? 0 : d.dp - 1);
}

void fmtF(std::string& out, bool neg, const DecimalDigits& d, int prec) {
  if (neg) out.push_back('-');
  if (d.dp > 0) {
    int m = std::min(d.nd, d.dp);
    out.append(d.d.data(), static_cast<std::size_t>(m));
    for (; m < d.dp; ++m) out.push_back('0');
  } else {
    out.push_back('0');
  }
  if (prec > 0) {
    out.push_back('.');
    for (int i = 1; i <= prec; ++i) {
      // j is negative for zeros between the point and the first digit: 0.0012 has dp -2, so places
      // 1 and 2 are zeros and place 3 reads d[0].
      int j = d.dp + i - 1;
      out.push_back(j >= 0 && j < d.nd ? d.d[static_cast<std::size_t>(j)] : '0');
    }
  }
}

void fmtB(std::string& out, bool neg, std::uint64_t mant, int exp) {
  if (neg) out.push_back('-');
  out += std::to_string(mant);
  out.push_back('p');
  if (exp >= 0) out.push_back('+');
  out += std::to_string(exp);
}

void fmtX(std::string& out, int prec, char fmt, bool neg, std::uint64_t mant, int exp) {
  if (mant == 0) exp = 0;
  // Moves the leading bit from 52 to 60, leaving 15 whole hex digits below it.
  mant <<= 60 - 52;
  // Subnormals lack the leading bit; shifting until it is set keeps the digit before the point 1
  // for every nonzero value.
  while (mant != 0 && (mant & (std::uint64_t{1} << 60)) == 0) {
    mant <<= 1;
    --exp;
  }
  if (prec >= 0 && prec < 15) {
    unsigned shift = static_cast<unsigned>(prec) * 4;
    std::uint64_t extra = (mant << shift) & ((std::uint64_t{1} << 60) - 1);
    mant >>= 60 - shift;
    // Rounds half to even: extra holds the dropped bits, and a tie of exactly 2^59 exceeds the
    // limit only when the kept part is odd. For 1.5 at precision 0 the kept 1 rounds to 2, and the
    // carry below turns that into 0x1p+01.
    if ((extra | (mant & 1)) > (std::uint64_t{1} << 59)) ++mant;
    mant <<= 60 - shift;
    if ((mant & (std::uint64_t{1} << 61)) != 0) {
      mant >>= 1;
      ++exp;
    }
  }
  std::string_view hex = fmt == 'X' ? kUpperDigits : kLowerDigits;
  if (neg) out.push_back('-');
  out.push_back('0');
  out.push_back(fmt);
  out.push_back(static_cast<char>('0' + ((mant >> 60) & 1)));
  mant <<= 4;
  if (prec < 0 && mant != 0) {
    out.push_back('.');
    while (mant != 0) {
      out.push_back(hex[(mant >> 60) & 15]);
      mant <<= 4;
    }
  } else if (prec > 0) {
    out.push_back('.');
    for (int i = 0; i < prec; ++i) {
      out.push_back(hex[(mant >> 60) & 15]);
      mant <<= 4;
    }
  }
  out.push_back(fmt == 'X' ? 'P' : 'p');
  out.push_back(exp < 0 ? '-' : '+');
  if (exp < 0) exp = -exp;
  if (exp < 10) out.push_back('0');
  out += std::to_string(exp);
}

}  // namespace

void formatFloat(std::string& out, double v, char fmt, int prec) {
  auto bits = std::bit_cast<std::uint64_t>(v);
  bool neg = (bits >> 63) != 0;
  int exp = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t mant = bits & ((std::uint64_t{1} << 52) - 1);
  if (exp == 0x7FF) {
    out += mant != 0 ? "NaN" : neg ? "-Inf" : "+Inf";
    return;
  }
  // Subnormals share the exponent of the smallest normal numbers but have no implicit leading bit.
  if (exp == 0) {
    ++exp;
  } else {
    mant |= std::uint64_t{1} << 52;
  }
  exp += -1023;
  // The mantissa is printed as an integer, so the exponent drops by its 52 fraction bits: 1.0
  // gives 4503599627370496p-52.
  if (fmt == 'b') return fmtB(out, neg, mant, exp - 52);
  if (fmt == 'x' || fmt == 'X') return fmtX(out, prec, fmt, neg, mant, exp);

  if (fmt == 'f' && prec >= 0) {
    // Fixed notation rounds at a place after the point, which to_chars does
    // exactly; past 1100 places every double's expansion is only zeros.
    std::array<char, 1500> buf{};
    // The buffer holds the worst case: a sign, 309 integer digits, the point and 1100 places.
    int p = std::min(prec, 1100);
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, p);
    out.append(buf.data(), r.ptr);
    if (prec > p) out.append(static_cast<std::size_t>(prec - p), '0');
    return;
  }
  DecimalDigits d;
  bool shortest = prec < 0;
  if (shortest) {
    decimalDigits(v, 0, d);
    // Picks the precision that shows exactly the digits found: 12.5 has nd 3 and dp 2, so f gets
    // one place.
    prec = fmt == 'e' || fmt == 'E' ? d.nd - 1 : fmt == 'f' ? std::max(d.nd - d.dp, 0) : d.nd;
  } else if (fmt == 'e' || fmt == 'E') {
    decimalDigits(v, prec + 1, d);
  } else {
    if (prec == 0) prec = 1;
    decimalDigits(v, prec, d);
  }
  switch (fmt) {
    case 'e':
    case 'E':
      return fmtE(out, neg, d, prec, fmt);
    case 'f':
      return fmtF(out, neg, d, prec);
    default: {  // g, G
      int eprec = prec;
      if (eprec > d.nd && d.nd >= d.dp) eprec = d.nd;
      if (shortest) eprec = 6;
      int e = d.dp - 1;
      // In shortest form 100000 has e = 5 and stays fixed, while 1000000 has e = 6 and becomes
      // 1e+06.
      if (e < -4 || e >= eprec) {
        if (prec > d.nd) prec = d.nd;
        return fmtE(out, neg, d, prec - 1, fmt == 'g' ? 'e' : 'E');
      }
      // Drops trailing zeros: 2.5 at precision 6 has nd 2 and dp 1, leaving one place.
      if (prec > d.dp) prec = d.nd;
      return fmtF(out, neg, d, std::max(prec - d.dp, 0));
    }
  }
}

}  // namespace tmpl::detail
