// The printer works like the template syntax's own: a set of flags filled
// from one verb's directive (its flags, width and precision), then a
// formatter per kind that pads its result to the width. Floats are turned
// into text by float_text.h and then padded and signed here.

#include "printf.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "float_text.h"
#include "text.h"

namespace tmpl::detail {

namespace {

// Index 16 holds the letter for the "0x" or "0X" prefix, so one table argument settles the case of
// both.
constexpr std::string_view kLowerDigits = "0123456789abcdefx";
constexpr std::string_view kUpperDigits = "0123456789ABCDEFX";

// State of a single directive, reset before each one. For %v the sharp flag moves to sharpV, so
// that the number formatters do not take it for a request for their own alternate form.
struct Flags {
  int wid = 0;
  int prec = 0;
  bool widPresent = false;
  bool precPresent = false;
  bool minus = false;
  bool plus = false;
  bool sharp = false;
  bool space = false;
  bool zero = false;
  bool plusV = false;
  bool sharpV = false;
};

// Appends to the caller's string and keeps what the formatters share: the current flags, the
// argument being printed (for error text) and the bookkeeping for explicit indexes. Formatters
// that switch a flag temporarily must restore it, since the same directive may print more.
class Printer {
 public:
  explicit Printer(std::string& out) : buf_(out) {}

  void doPrint(std::span<const Value> args);
  void doPrintln(std::span<const Value> args);
  void doPrintf(std::string_view format, std::span<const Value> args);
  void printArg(const Value& arg, char32_t verb);

 private:
  void writePadding(int n) {
    if (n <= 0) return;
    buf_.append(static_cast<std::size_t>(n), f_.zero ? '0' : ' ');
  }
  // Width is measured in code points, not bytes, so "é" takes one column. The zero flag pads any
  // kind of value on the left; formatters that must not have that switch it off around the call.
  void pad(std::string_view b) {
    if (!f_.widPresent || f_.wid == 0) {
      buf_ += b;
      return;
    }
    int width = f_.wid - static_cast<int>(::text::utf8::count(b));
    if (!f_.minus) {
      writePadding(width);
      buf_ += b;
    } else {
      buf_ += b;
      writePadding(width);
    }
  }
  // Precision counts characters, and the cut falls between them: "héllo" with precision 2 keeps
  // three bytes, "hé".
  std::string_view truncate(std::string_view s) const {
    if (!f_.precPresent) return s;
    int n = f_.prec;
    for (std::size_t i = 0; i < s.size();) {
      if (--n < 0) return s.substr(0, i);
      i += static_cast<std::size_t>(decodeRune(s.substr(i)).width);
    }
    return s;
  }

  void badVerb(char32_t verb);
  void fmtBool(bool v, char32_t verb);
  void fmtInteger(std::uint64_t v, bool isSigned, char32_t verb);
  void fmtIntegerBase(std::uint64_t u, int base, bool isSigned, char32_t verb, std::string_view digits);
  void fmtUnicode(std::uint64_t u);
  void fmtFloat(double v, char32_t verb);
  void fmtFloatWith(double v, char verb, int prec);
  void fmtComplex(double re, double im, char32_t verb);
  void fmtString(std::string_view v, char32_t verb);
  void fmtSx(std::string_view s, std::string_view digits);
  void fmtQ(std::string_view s);

  bool argNumber(int& argNum, std::string_view format, std::size_t& i, int numArgs);

  std::string& buf_;
  Flags f_;
  const Value* arg_ = nullptr;
  bool reordered_ = false;
  bool goodArgNum_ = true;
};

// Writes %!VERB(TYPE=VALUE), or %!VERB(<nil>). The nested printArg cannot come back here, because
// the formatters all accept 'v'. The flags are left as they are, so a width also applies to the
// value inside the parentheses.
void Printer::badVerb(char32_t verb) {
  buf_ += "%!";
  ::text::utf8::append(buf_, verb);
  buf_.push_back('(');
  if (arg_ != nullptr && arg_->kind != Kind::Nil && arg_->kind != Kind::Invalid) {
    buf_ += typeName(*arg_);
    buf_.push_back('=');
    const Value* saved = arg_;
    printArg(*saved, 'v');
    arg_ = saved;
  } else {
    buf_ += "<nil>";
  }
  buf_.push_back(')');
}

void Printer::fmtBool(bool v, char32_t verb) {
  if (verb == 't' || verb == 'v') {
    pad(v ? "true" : "false");
  } else {
    badVerb(verb);
  }
}

// Takes the raw 64 bits, with isSigned telling whether the top bit is a sign. The digits, prefix
// and sign are appended from right to left and reversed once at the end, which is why the prefixes
// below are spelled backwards.
void Printer::fmtIntegerBase(std::uint64_t u, int base, bool isSigned, char32_t verb,
                             std::string_view digits) {
  bool negative = isSigned && static_cast<std::int64_t>(u) < 0;
  // Unsigned negation gives the right magnitude even for INT64_MIN, where signed negation would
  // overflow.
  if (negative) u = -u;
  int prec = 0;
  if (f_.precPresent) {
    prec = f_.prec;
    // Zero with an explicit precision of 0 has no digits at all, only spaces up to the width.
    if (prec == 0 && u == 0) {
      bool oldZero = f_.zero;
      f_.zero = false;
      writePadding(f_.wid);
      f_.zero = oldZero;
      return;
    }
  } else if (f_.zero && f_.widPresent) {
    // Zero padding becomes a minimum digit count so that the sign stays in front: %05d of -42
    // reserves one column, gives the digits 0042 and prints -0042.
    prec = f_.wid;
    if (negative || f_.plus || f_.space) --prec;
  }
  // Digits are produced from the right; build reversed and flip at the end.
  std::string r;
  switch (base) {
    case 10:
      // The loop runs at least once, so 0 gives one digit.
      do {
        r.push_back(static_cast<char>('0' + u % 10));
        u /= 10;
      } while (u != 0);
      break;
    case 16:
      do {
        r.push_back(digits[u & 0xF]);
        u >>= 4;
      } while (u != 0);
      break;
    case 8:
      do {
        r.push_back(static_cast<char>('0' + (u & 7)));
        u >>= 3;
      } while (u != 0);
      break;
    default:
      do {
        r.push_back(static_cast<char>('0' + (u & 1)));
        u >>= 1;
      } while (u != 0);
      break;
  }
  while (static_cast<int>(r.size()) < prec) r.push_back('0');
  if (f_.sharp) {
    switch (base) {
      case 2:
        r += "b0";
        break;
      case 8:
        // r.back() is the leftmost digit; a number already led by 0 gets no second one.
        if (r.back() != '0') r.push_back('0');
        break;
      case 16:
        r.push_back(digits[16]);
        r.push_back('0');
        break;
      default:
        break;
    }
  }
  if (verb == 'O') r += "o0";
  if (negative) {
    r.push_back('-');
  } else if (f_.plus) {
    r.push_back('+');
  } else if (f_.space) {
    r.push_back(' ');
  }
  std::reverse(r.begin(), r.end());
  bool oldZero = f_.zero;
  // Any wanted zeros are already among the digits, so the rest is spaces: %08.3d of 5 gives five
  // spaces and 005.
  f_.zero = false;
  pad(r);
  f_.zero = oldZero;
}

void Printer::fmtUnicode(std::uint64_t u) {
  // At least four digits: 0x41 uses two in the loop, two zeros follow, and the result is U+0041.
  // With the sharp flag a printable character is added, as in U+0041 'A'.
  int prec = 4;
  if (f_.precPresent && f_.prec > 4) prec = f_.prec;
  std::string hex;
  std::uint64_t x = u;
  do {
    hex.push_back(kUpperDigits[x & 0xF]);
    x >>= 4;
    --prec;
  } while (x != 0);
  while (prec-- > 0) hex.push_back('0');
  hex += "+U";
  std::reverse(hex.begin(), hex.end());
  if (f_.sharp && u <= ::text::utf8::kMaxCodePoint && isPrint(static_cast<char32_t>(u))) {
    hex += " '";
    ::text::utf8::append(hex, static_cast<char32_t>(u));
    hex.push_back('\'');
  }
  bool oldZero = f_.zero;
  f_.zero = false;
  pad(hex);
  f_.zero = oldZero;
}

void Printer::fmtInteger(std::uint64_t v, bool isSigned, char32_t verb) {
  switch (verb) {
    case 'v':
      // Under %#v an unsigned value is shown in hexadecimal with its prefix, 10 as 0xa. doPrintf
      // has cleared sharp by then, so it is set for this call only.
      if (f_.sharpV && !isSigned) {
        bool sharp = f_.sharp;
        f_.sharp = true;
        fmtIntegerBase(v, 16, false, 'v', kLowerDigits);
        f_.sharp = sharp;
      } else {
        fmtIntegerBase(v, 10, isSigned, verb, kLowerDigits);
      }
      return;
    case 'd':
      return fmtIntegerBase(v, 10, isSigned, verb, kLowerDigits);
    case 'b':
      return fmtIntegerBase(v, 2, isSigned, verb, kLowerDigits);
    case 'o':
    case 'O':
      return fmtIntegerBase(v, 8, isSigned, verb, kLowerDigits);
    case 'x':
      return fmtIntegerBase(v, 16, isSigned, verb, kLowerDigits);
    case 'X':
      return fmtIntegerBase(v, 16, isSigned, verb, kUpperDigits);
    case 'c': {
      // A negative integer arrives as a huge unsigned value, so this one comparison replaces it as
      // well as numbers that are too large.
      char32_t r = v > ::text::utf8::kMaxCodePoint ? kRuneError : static_cast<char32_t>(v);
      std::string s;
      ::text::utf8::append(s, r);
      return pad(s);
    }
    case 'q': {
      char32_t r = v > ::text::utf8::kMaxCodePoint ? kRuneError : static_cast<char32_t>(v);
      std::string s;
      ::text::appendQuotedChar(s, r, f_.plus);
      return pad(s);
    }
    case 'U':
      return fmtUnicode(v);
    default:
      return badVerb(verb);
  }
}

void Printer::fmtFloatWith(double v, char verb, int prec) {
  if (f_.precPresent) prec = f_.prec;
  // The leading "+" guarantees a sign at num[0]; if formatFloat wrote its own, the extra one is
  // removed. The code below relies on num[0] being the sign and num[1] the first character of the
  // number.
  std::string num = "+";
  formatFloat(num, v, verb, prec);
  if (num[1] == '-' || num[1] == '+') num.erase(0, 1);
  if (f_.space && num[0] == '+' && !f_.plus) num[0] = ' ';
  // Infinity and NaN are never padded with zeros. Infinity keeps its sign, while NaN shows one
  // only if the plus or space flag asks for it.
  if (num[1] == 'I' || num[1] == 'N') {
    bool oldZero = f_.zero;
    f_.zero = false;
    if (num[1] == 'N' && !f_.space && !f_.plus) num.erase(0, 1);
    pad(num);
    f_.zero = oldZero;
    return;
  }
  // The sharp flag keeps the decimal point and fills up trailing zeros. Here digits counts the
  // significant digits still owed: 1.5 under %#g starts at 6, has 4 left after "1.5" and becomes
  // 1.50000. For f and e it starts at 0, so only a missing point is added, and %#.0f of 3 gives
  // "3.".
  if (f_.sharp && verb != 'b') {
    int digits = 0;
    if (verb == 'v' || verb == 'g' || verb == 'G' || verb == 'x') {
      digits = prec;
      if (digits == -1) digits = 6;
    }
    std::string tail;
    bool hasDecimalPoint = false;
    bool sawNonzeroDigit = false;
    for (std::size_t i = 1; i < num.size(); ++i) {
      char c = num[i];
      if (c == '.') {
        hasDecimalPoint = true;
        continue;
      }
      // The exponent is set aside so that zeros go before it. In the hexadecimal verbs e is a
      // digit, so only p ends the number.
      if (c == 'p' || c == 'P' || ((c == 'e' || c == 'E') && verb != 'x' && verb != 'X')) {
        tail = num.substr(i);
        num.resize(i);
        break;
      }
      if (c != '0') sawNonzeroDigit = true;
      if (sawNonzeroDigit) --digits;
    }
    if (!hasDecimalPoint) {
      // A lone 0 was not counted as significant above, yet takes one place: %#g of 0 gives
      // 0.00000.
      if (num.size() == 2 && num[1] == '0') --digits;
      num.push_back('.');
    }
    while (digits > 0) {
      num.push_back('0');
      --digits;
    }
    num += tail;
  }
  if (f_.plus || num[0] != '+') {
    // The sign has to come before the zeros: %08.2f of -3.14159 writes '-', three zeros and 3.14,
    // giving -0003.14. Calling pad() would put the zeros in front of the sign.
    if (f_.zero && f_.widPresent && f_.wid > static_cast<int>(num.size())) {
      buf_.push_back(num[0]);
      writePadding(f_.wid - static_cast<int>(num.size()));
      buf_.append(num, 1);
      return;
    }
    pad(num);
    return;
  }
  pad(std::string_view(num).substr(1));
}

void Printer::fmtFloat(double v, char32_t verb) {
  switch (verb) {
    case 'v':
      // -1 means that no default precision applies; an explicit one in the directive replaces it
      // in fmtFloatWith.
      return fmtFloatWith(v, 'g', -1);
    case 'b':
    case 'g':
    case 'G':
    case 'x':
    case 'X':
      return fmtFloatWith(v, static_cast<char>(verb), -1);
    case 'f':
    case 'e':
    case 'E':
      return fmtFloatWith(v, static_cast<char>(verb), 6);
    case 'F':
      return fmtFloatWith(v, 'f', 6);
    default:
      return badVerb(verb);
  }
}

void Printer::fmtComplex(double re, double im, char32_t verb) {
  switch (verb) {
    case 'v':
    case 'b':
    case 'g':
    case 'G':
    case 'x':
    case 'X':
    case 'f':
    case 'F':
    case 'e':
    case 'E': {
      bool oldPlus = f_.plus;
      buf_.push_back('(');
      fmtFloat(re, verb);
      // The forced plus joins the two parts, so 1 and 2 print as (1+2i). Width and precision apply
      // to each part separately. The verb is checked before the parenthesis is written, so a bad
      // one leaves no half-finished output.
      f_.plus = true;
      fmtFloat(im, verb);
      buf_ += "i)";
      f_.plus = oldPlus;
      return;
    }
    default:
      return badVerb(verb);
  }
}

// Dumps bytes as hex pairs, with precision limiting the number of bytes. Output goes directly to
// buf_, so the width is worked out beforehand: "hi" with space and sharp takes 2 * 2, doubled for
// the prefixes, plus one space, 9 columns for "0x68 0x69".
void Printer::fmtSx(std::string_view s, std::string_view digits) {
  int length = static_cast<int>(s.size());
  if (f_.precPresent && f_.prec < length) length = f_.prec;
  int width = 2 * length;
  if (width > 0) {
    if (f_.space) {
      if (f_.sharp) width *= 2;
      width += length - 1;
    } else if (f_.sharp) {
      width += 2;
    }
  } else {
    if (f_.widPresent) writePadding(f_.wid);
    return;
  }
  if (f_.widPresent && f_.wid > width && !f_.minus) writePadding(f_.wid - width);
  if (f_.sharp) {
    buf_.push_back('0');
    buf_.push_back(digits[16]);
  }
  for (int i = 0; i < length; ++i) {
    if (f_.space && i > 0) {
      buf_.push_back(' ');
      if (f_.sharp) {
        buf_.push_back('0');
        buf_.push_back(digits[16]);
      }
    }
    auto c = static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
    buf_.push_back(digits[c >> 4]);
    buf_.push_back(digits[c & 0xF]);
  }
  if (f_.widPresent && f_.wid > width && f_.minus) writePadding(f_.wid - width);
}

void Printer::fmtQ(std::string_view s) {
  // Cut before quoting, so precision counts characters of the value and not quotes or escapes.
  s = truncate(s);
  std::string q;
  if (f_.sharp && canBackquote(s)) {
    q.reserve(s.size() + 2);
    q.push_back('`');
    q += s;
    q.push_back('`');
  } else {
    appendQuoted(q, s, f_.plus);
  }
  pad(q);
}

void Printer::fmtString(std::string_view v, char32_t verb) {
  switch (verb) {
    case 'v':
      if (f_.sharpV) return fmtQ(v);
      return pad(truncate(v));
    case 's':
      return pad(truncate(v));
    case 'x':
      return fmtSx(v, kLowerDigits);
    case 'X':
      return fmtSx(v, kUpperDigits);
    case 'q':
      return fmtQ(v);
    default:
      return badVerb(verb);
  }
}

void Printer::printArg(const Value& arg, char32_t verb) {
  // Only the address is kept, for badVerb; the value has to stay alive while it is printed.
  arg_ = &arg;
  if (arg.kind == Kind::Nil || arg.kind == Kind::Invalid) {
    if (verb == 'T' || verb == 'v') {
      pad("<nil>");
    } else {
      badVerb(verb);
    }
    return;
  }
  if (verb == 'T') return pad(truncate(typeName(arg)));
  if (verb == 'p') return badVerb(verb);
  switch (arg.kind) {
    case Kind::Bool:
      return fmtBool(arg.b, verb);
    case Kind::Int:
      return fmtInteger(static_cast<std::uint64_t>(arg.i), true, verb);
    case Kind::Uint8:
      return fmtInteger(arg.u8, false, verb);
    case Kind::Float64:
      return fmtFloat(arg.f, verb);
    case Kind::Complex128:
      return fmtComplex(arg.c[0], arg.c[1], verb);
    case Kind::String:
      return fmtString(arg.str(), verb);
    default:
      return;
  }
}

void Printer::doPrint(std::span<const Value> args) {
  bool prevString = false;
  for (std::size_t n = 0; n < args.size(); ++n) {
    bool isString = args[n].kind == Kind::String;
    // A space goes between two neighbours only if neither is a string: 1, 2, "a", 3 prints as 1
    // 2a3.
    if (n > 0 && !isString && !prevString) buf_.push_back(' ');
    f_ = Flags{};
    printArg(args[n], 'v');
    prevString = isString;
  }
}

void Printer::doPrintln(std::span<const Value> args) {
  for (std::size_t n = 0; n < args.size(); ++n) {
    if (n > 0) buf_.push_back(' ');
    f_ = Flags{};
    printArg(args[n], 'v');
  }
  buf_.push_back('\n');
}

// Widths, precisions and argument indexes above a million are refused, as a
// guard against absurd output sizes.
bool tooLarge(int x) { return x > 1000000 || x < -1000000; }

// next is the index at which scanning goes on, set whether or not a number was found.
struct ParsedNum {
  int num = 0;
  bool isnum = false;
  std::size_t next = 0;
};

ParsedNum parseNum(std::string_view s, std::size_t start, std::size_t end) {
  ParsedNum p;
  if (start >= end) {
    p.next = end;
    return p;
  }
  std::size_t i = start;
  for (; i < end && s[i] >= '0' && s[i] <= '9'; ++i) {
    // The test before each multiplication keeps num within int, at most 1000000 * 10 + 9. An
    // oversized number skips to the end, so in doPrintf the rest of the format is swallowed and
    // %!(NOVERB) is printed.
    if (tooLarge(p.num)) return ParsedNum{0, false, end};
    p.num = p.num * 10 + (s[i] - '0');
    p.isnum = true;
  }
  p.next = i;
  return p;
}

// Returns whether an index was present; argNum and i are updated.
bool Printer::argNumber(int& argNum, std::string_view format, std::size_t& i, int numArgs) {
  if (format.size() <= i || format[i] != '[') return false;
  // Once any index appears in a format, doPrintf no longer reports surplus arguments.
  reordered_ = true;
  std::string_view rest = format.substr(i);
  int index = 0;
  std::size_t wid = 1;
  bool ok = false;
  if (rest.size() >= 3) {
    for (std::size_t k = 1; k < rest.size(); ++k) {
      if (rest[k] == ']') {
        ParsedNum p = parseNum(rest, 1, k);
        if (!p.isnum || p.next != k) {
          wid = k + 1;
        } else {
          // Indexes are written from one: "[2]" selects a[1]. The brackets must hold digits and
          // nothing else.
          index = p.num - 1;
          wid = k + 1;
          ok = true;
        }
        break;
      }
    }
  }
  if (ok && index >= 0 && index < numArgs) {
    argNum = index;
    i += wid;
    return true;
  }
  // The directive will print BADINDEX. Scanning still moves past the bracket, or past the '['
  // alone when none closes it, so the verb behind it can be found.
  goodArgNum_ = false;
  i += wid;
  return ok;
}

struct IntArg {
  int num = 0;
  bool isInt = false;
};

// Fetches the value of a '*'. An argument of the wrong kind or out of range is still consumed, so
// the following verb takes the one after it; with no argument left, argNum stays put.
IntArg intFromArg(std::span<const Value> a, int& argNum) {
  IntArg r;
  if (argNum < static_cast<int>(a.size())) {
    const Value& v = a[static_cast<std::size_t>(argNum)];
    if (v.kind == Kind::Int) {
      if (v.i >= INT32_MIN && v.i <= INT32_MAX)
        r = {static_cast<int>(v.i), true};
      else
        r = {0, false};
      if (!r.isInt) r.num = 1 << 30;  // too large either way
    } else if (v.kind == Kind::Uint8) {
      r = {v.u8, true};
    }
    ++argNum;
    if (tooLarge(r.num)) r = {0, false};
  }
  return r;
}

// Copies literal text and handles each directive in a fixed order: flags, index, width, precision,
// index, verb. Faulty directives are reported inside the output and the loop goes on, so a call
// has no failure result.
void Printer::doPrintf(std::string_view format, std::span<const Value> a) {
  const std::size_t end = format.size();
  const int numArgs = static_cast<int>(a.size());
  int argNum = 0;
  bool afterIndex = false;
  reordered_ = false;
  std::size_t i = 0;
  while (i < end) {
    goodArgNum_ = true;
    std::size_t lasti = i;
    while (i < end && format[i] != '%') ++i;
    if (i > lasti) buf_.append(format.substr(lasti, i - lasti));
    if (i >= end) break;
    ++i;
    f_ = Flags{};
    bool simple = false;
    for (; i < end; ++i) {
      char c = format[i];
      if (c == '#') {
        f_.sharp = true;
      } else if (c == '0') {
        // Minus wins over zero in either order, since zeros on the right would change the number
        // read.
        f_.zero = !f_.minus;
      } else if (c == '+') {
        f_.plus = true;
      } else if (c == '-') {
        f_.minus = true;
        f_.zero = false;
      } else if (c == ' ') {
        f_.space = true;
      } else {
        // Short cut for a lower-case verb that directly follows the flags. Without an argument
        // left, the long way round prints MISSING.
        if (c >= 'a' && c <= 'z' && argNum < numArgs) {
          if (c == 'v') {
            f_.sharpV = f_.sharp;
            f_.sharp = false;
            f_.plusV = f_.plus;
            f_.plus = false;
          }
          printArg(a[static_cast<std::size_t>(argNum)], static_cast<char32_t>(c));
          ++argNum;
          ++i;
          simple = true;
        }
        break;
      }
    }
    if (simple) continue;

    afterIndex = argNumber(argNum, format, i, numArgs);

    if (i < end && format[i] == '*') {
      ++i;
      IntArg w = intFromArg(a, argNum);
      f_.wid = w.num;
      f_.widPresent = w.isInt;
      if (!f_.widPresent) buf_ += "%!(BADWIDTH)";
      // A negative '*' width means left alignment: %*d with -5 and 42 gives 42 and three spaces.
      if (f_.wid < 0) {
        f_.wid = -f_.wid;
        f_.minus = true;
        f_.zero = false;
      }
      // The '*' has used up the index, so another may follow for the precision or the verb.
      afterIndex = false;
    } else {
      ParsedNum p = parseNum(format, i, end);
      f_.wid = p.num;
      f_.widPresent = p.isnum;
      i = p.next;
      // An index must stand directly before a '*' or the verb; "%[2]5d" is a bad index and
      // "%5[2]d" a good one.
      if (afterIndex && f_.widPresent) goodArgNum_ = false;
    }

    if (i + 1 < end && format[i] == '.') {
      ++i;
      if (afterIndex) goodArgNum_ = false;
      afterIndex = argNumber(argNum, format, i, numArgs);
      if (i < end && format[i] == '*') {
        ++i;
        IntArg p = intFromArg(a, argNum);
        f_.prec = p.num;
        f_.precPresent = p.isInt;
        if (f_.prec < 0) {
          f_.prec = 0;
          f_.precPresent = false;
        }
        if (!f_.precPresent) buf_ += "%!(BADPREC)";
        afterIndex = false;
      } else {
        ParsedNum p = parseNum(format, i, end);
        f_.prec = p.num;
        f_.precPresent = p.isnum;
        i = p.next;
        // A '.' without digits means precision 0, so "%.f" prints like "%.0f".
        if (!f_.precPresent) {
          f_.prec = 0;
          f_.precPresent = true;
        }
      }
    }

    if (!afterIndex) afterIndex = argNumber(argNum, format, i, numArgs);

    if (i >= end) {
      buf_ += "%!(NOVERB)";
      break;
    }

    Decoded d = decodeRune(format.substr(i));
    char32_t verb = d.rune;
    i += static_cast<std::size_t>(d.width);

    // Tested before the index and argument checks because %% consumes no argument.
    if (verb == '%') {
      buf_.push_back('%');
    } else if (!goodArgNum_) {
      buf_ += "%!";
      ::text::utf8::append(buf_, verb);
      buf_ += "(BADINDEX)";
    } else if (argNum >= numArgs) {
      buf_ += "%!";
      ::text::utf8::append(buf_, verb);
      buf_ += "(MISSING)";
    } else {
      if (verb == 'v') {
        f_.sharpV = f_.sharp;
        f_.sharp = false;
        f_.plusV = f_.plus;
        f_.plus = false;
      }
      printArg(a[static_cast<std::size_t>(argNum)], verb);
      ++argNum;
    }
  }

  // Lists the arguments left over, each as TYPE=VALUE. The flags are cleared so that the last
  // directive's width does not affect them.
  if (!reordered_ && argNum < numArgs) {
    f_ = Flags{};
    buf_ += "%!(EXTRA ";
    for (int k = argNum; k < numArgs; ++k) {
      if (k > argNum) buf_ += ", ";
      const Value& arg = a[static_cast<std::size_t>(k)];
      if (arg.kind == Kind::Nil || arg.kind == Kind::Invalid) {
        buf_ += "<nil>";
      } else {
        buf_ += typeName(arg);
        buf_.push_back('=');
        printArg(arg, 'v');
      }
    }
    buf_.push_back(')');
  }
}

}  // namespace

void appendPrint(std::string& out, std::span<const Value> args) { Printer(out).doPrint(args); }
void appendPrintln(std::string& out, std::span<const Value> args) { Printer(out).doPrintln(args); }
void appendPrintf(std::string& out, std::string_view format, std::span<const Value> args) {
  Printer(out).doPrintf(format, args);
}

// Gives the same text as the 'v' verb without flags; strings and integers just skip the Printer.
void appendValue(std::string& out, const Value& v) {
  switch (v.kind) {
    case Kind::String:
      out += v.str();
      return;
    case Kind::Int: {
      // The longest value, INT64_MIN, takes 20 characters, so 24 suffice and the result needs no
      // error check.
      std::array<char, 24> b{};
      auto r = std::to_chars(b.data(), b.data() + b.size(), v.i);
      out.append(b.data(), r.ptr);
      return;
    }
    default: {
      Printer p(out);
      p.printArg(v, 'v');
    }
  }
}

}  // namespace tmpl::detail
