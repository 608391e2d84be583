/*
 * Turns JSON text into a Json value and back without consulting the user's locale. Reading is a
 * recursive descent over one position in the text: each parse step starts at its first character,
 * leaves the position just after what it consumed, and returns false once the error is recorded.
 * Writing appends to a single string, recursing through objects and arrays, and replaces whatever
 * JSON or UTF-8 cannot express.
 */
#include "bridge_json.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace app::gtk {

namespace {

// --- Reading ---------------------------------------------------------------

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Exactly one value is accepted, with white space around it: "1 2" fails at the second number.
  std::expected<Json, Error> document() {
    Json value;
    if (!parseValue(value, 0)) return fail(error_);
    skipSpace();
    if (pos_ != text_.size())
      return fail(fmt::format("unexpected text at offset {} after the JSON value", pos_));
    return value;
  }

 private:
  // Records the message with the current position and returns false, so a caller can fail and
  // return in one statement. Callers pass the false up unchanged, which keeps the innermost
  // message.
  bool failAt(std::string what) {
    error_ = fmt::format("{} at offset {}", what, pos_);
    return false;
  }

  void skipSpace() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  // Compares just the length of the word, so "trueish" passes here and its remaining letters are
  // refused by whoever reads on.
  bool literal(std::string_view word, Json value, Json& out) {
    if (text_.substr(pos_, word.size()) != word) return failAt("invalid literal");
    pos_ += word.size();
    out = std::move(value);
    return true;
  }

  // The depth is that of the enclosing containers: 0 for the whole message, one more inside each
  // object or array. Scalars do not add to it.
  bool parseValue(Json& out, std::size_t depth) {
    skipSpace();
    if (pos_ >= text_.size()) return failAt("unexpected end of the message");
    switch (text_[pos_]) {
      case '{':
        return parseObject(out, depth + 1);
      case '[':
        return parseArray(out, depth + 1);
      case '"': {
        std::string s;
        if (!parseString(s)) return false;
        out = std::move(s);
        return true;
      }
      case 't':
        return literal("true", Json(true), out);
      case 'f':
        return literal("false", Json(false), out);
      case 'n':
        return literal("null", Json(nullptr), out);
      default:
        return parseNumber(out);
    }
  }

  bool parseObject(Json& out, std::size_t depth) {
    // Each level of nesting is a level of recursion, so the limit bounds the stack a message can
    // use up.
    if (depth > kMaxJsonDepth) return failAt("the message is nested too deeply");
    ++pos_;  // '{'
    out = Json::object();
    skipSpace();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      skipSpace();
      // This is also reached after a comma, so a trailing one, as in {"a":1,}, fails here.
      if (pos_ >= text_.size() || text_[pos_] != '"') return failAt("expected a key");
      std::string key;
      if (!parseString(key)) return false;
      skipSpace();
      if (pos_ >= text_.size() || text_[pos_] != ':') return failAt("expected ':'");
      ++pos_;
      Json value;
      if (!parseValue(value, depth)) return false;
      out[std::move(key)] = std::move(value);  // a repeated key keeps the last value, like JSON.parse
      skipSpace();
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < text_.size() && text_[pos_] == '}') {
        ++pos_;
        return true;
      }
      return failAt("expected ',' or '}'");
    }
  }

  bool parseArray(Json& out, std::size_t depth) {
    if (depth > kMaxJsonDepth) return failAt("the message is nested too deeply");
    ++pos_;  // '['
    out = Json::array();
    skipSpace();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      Json value;
      // After a trailing comma, as in [1,], this meets the bracket and fails with "invalid value".
      if (!parseValue(value, depth)) return false;
      out.push_back(std::move(value));
      skipSpace();
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < text_.size() && text_[pos_] == ']') {
        ++pos_;
        return true;
      }
      return failAt("expected ',' or ']'");
    }
  }

  // Writes one code point in one to four bytes. U+20AC, for example, falls in the three-byte range
  // and becomes E2 82 AC. Surrogates must be replaced before the call, since no check is made
  // here.
  static void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Reads exactly four hex digits in either case, shifting the earlier ones up by four bits each
  // time: "20AC" gives 0x20AC.
  bool hex4(std::uint32_t& out) {
    if (pos_ + 4 > text_.size()) return failAt("truncated \\u escape");
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      out <<= 4;
      if (c >= '0' && c <= '9') {
        out |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        out |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        out |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return failAt("invalid \\u escape");
      }
    }
    return true;
  }

  // Starts just after the backslash and appends the character that the escape stands for.
  bool parseEscape(std::string& out) {
    if (pos_ >= text_.size()) return failAt("unterminated string");
    const char c = text_[pos_++];
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out += c;
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u': {
        std::uint32_t cp = 0;
        if (!hex4(cp)) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
          const std::size_t save = pos_;
          pos_ += 2;
          std::uint32_t low = 0;
          if (!hex4(low)) return false;
          if (low >= 0xDC00 && low <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as one
            // four-byte character.
            appendUtf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
            return true;
          }
          pos_ = save;  // not a pair: the high half stands alone
        }
        // A lone surrogate has no UTF-8 form.
        appendUtf8(out, (cp >= 0xD800 && cp <= 0xDFFF) ? 0xFFFD : cp);
        return true;
      }
      default:
        --pos_;
        return failAt("invalid escape");
    }
  }

  bool parseString(std::string& out) {
    ++pos_;  // opening quote
    for (;;) {
      // The plain run up to the next quote, backslash or control character
      // is copied in one go.
      std::size_t end = pos_;
      while (end < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[end]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++end;
      }
      // Bytes from 0x80 up are part of the run and are copied as they come.
      out.append(text_.data() + pos_, end - pos_);
      pos_ = end;
      if (pos_ >= text_.size()) return failAt("unterminated string");
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c != '\\') return failAt("control character in a string");
      ++pos_;
      if (!parseEscape(out)) return false;
    }
  }

  // Checks the JSON grammar by hand before converting, since from_chars accepts forms JSON does
  // not, such as "1." or "01".
  bool parseNumber(Json& out) {
    const std::size_t start = pos_;
    auto digits = [&] {
      const std::size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ - from;
    };
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    if (pos_ >= text_.size() || text_[pos_] < '0' || text_[pos_] > '9') return failAt("invalid value");
    // A leading zero ends the integer part. In "01" the 1 is left over, and the caller refuses it
    // as unexpected text.
    if (text_[pos_] == '0') {
      ++pos_;
    } else {
      digits();
    }
    bool integral = true;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      integral = false;
      ++pos_;
      if (digits() == 0) return failAt("invalid number");
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      integral = false;
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (digits() == 0) return failAt("invalid number");
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    // Tried as signed, then unsigned, then double, so integers stay exact as long as they fit:
    // 9223372036854775808 is one too many for int64 and becomes unsigned, while
    // 18446744073709551616 ends up a double.
    if (integral) {
      std::int64_t i = 0;
      if (auto [ptr, ec] = std::from_chars(first, last, i); ec == std::errc() && ptr == last) {
        out = i;
        return true;
      }
      std::uint64_t u = 0;
      if (auto [ptr, ec] = std::from_chars(first, last, u); ec == std::errc() && ptr == last) {
        out = u;
        return true;
      }
    }
    double d = 0;
    auto [ptr, ec] = std::from_chars(first, last, d);
    // from_chars reports the same error for a number too small as for one too large, so the text
    // itself has to decide which it was.
    if (ec == std::errc::result_out_of_range && tooSmallForADouble(std::string_view(first, last - first))) {
      // Like JSON.parse, a number below the smallest double reads as zero;
      // only one above the largest is out of range.
      out = *first == '-' ? -0.0 : 0.0;
      return true;
    }
    if (ec == std::errc::result_out_of_range || (ec == std::errc() && !std::isfinite(d))) {
      return failAt("number out of range");
    }
    // Catches any case where the conversion stopped before the end of the text matched above.
    if (ptr != last || ec != std::errc()) return failAt("invalid number");
    out = d;
    return true;
  }

  // Whether a well-formed number that from_chars finds out of range is so
  // close to zero that it rounds to zero (rather than so large that it
  // overflows): its first significant digit stands below the units place.
  // Worked out from the text, since strtod would follow the user's locale.
  static bool tooSmallForADouble(std::string_view number) {
    std::size_t i = number.front() == '-' ? 1 : 0;
    std::int64_t place = 0;  // power of ten of the first significant digit
    bool found = false;
    const std::size_t integerStart = i;
    while (i < number.size() && number[i] >= '0' && number[i] <= '9') ++i;
    for (std::size_t k = integerStart; k < i && !found; ++k) {
      if (number[k] != '0') {
        // In "1234" the 1 stands at index 0 of 4 digits, so its place is 3, for thousands.
        place = static_cast<std::int64_t>(i - k) - 1;
        found = true;
      }
    }
    if (i < number.size() && number[i] == '.') {
      ++i;
      for (std::int64_t zeros = 0; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i, ++zeros) {
        if (!found && number[i] != '0') {
          // In "0.05" one zero comes before the 5, so its place is -2, for hundredths.
          place = -zeros - 1;
          found = true;
        }
      }
    }
    std::int64_t exponent = 0;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
      ++i;
      const bool negative = number[i] == '-';
      if (number[i] == '-' || number[i] == '+') ++i;
      // Saturates: far past any double either way.
      for (; i < number.size(); ++i)
        exponent = std::min<std::int64_t>(exponent * 10 + (number[i] - '0'), 1'000'000'000);
      if (negative) exponent = -exponent;
    }
    // The sum is the decimal exponent of the whole number. "0.00012e-400" gives -4 - 400 = -404
    // and reads as zero; "123e400" gives 2 + 400 = 402 and is out of range.
    return found && place + exponent < 0;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
};

// --- Writing ---------------------------------------------------------------

// Length of the valid UTF-8 sequence starting at s[i] (2 to 4 bytes), or 0.
std::size_t utf8Sequence(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // Tests the bound before reading, so a sequence cut off by the end of the string counts as
  // invalid.
  auto cont = [&](std::size_t k) {
    return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
  };
  // C0 and C1 are left out because they could only start overlong forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    if (b0 == 0xE0 && b1 < 0xA0) return 0;  // overlong
    if (b0 == 0xED && b1 > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    if (b0 == 0xF0 && b1 < 0x90) return 0;  // overlong
    if (b0 == 0xF4 && b1 > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  // What remains is a continuation byte without a lead, or a byte that starts no valid sequence.
  return 0;
}

// Copies unchanged stretches in one go: i moves ahead over them, and flush appends what lies
// between run and i when something must be replaced, and once more at the end.
void appendString(std::string& out, std::string_view s) {
  out += '"';
  std::size_t run = 0;  // start of the plain run not yet copied
  std::size_t i = 0;
  auto flush = [&] { out.append(s.data() + run, i - run); };
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      if (const std::size_t n = utf8Sequence(s, i); n != 0) {
        // A valid sequence joins the plain run and is written as it is, not as an escape.
        i += n;
        continue;
      }
      flush();
      out += "\xEF\xBF\xBD";
      // Skips one byte, not the whole broken sequence: E2 82 followed by a quote gives two U+FFFD,
      // and the quote is still escaped.
      run = ++i;
      continue;
    }
    flush();
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        out += fmt::format("\\u{:04x}", c);
    }
    run = ++i;
  }
  flush();
  out += '"';
}

}  // namespace

std::expected<Json, Error> parseJson(std::string_view text) { return Reader(text).document(); }

// Appends to out rather than returning a string, so nested values are not copied again at each
// level.
void appendJson(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ',';
        first = false;
        appendString(out, key);
        out += ':';
        appendJson(out, item);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ',';
        first = false;
        appendJson(out, item);
      }
      out += ']';
      return;
    }
    case Json::value_t::string:
      // Taken by reference, to spare a large string a copy.
      appendString(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      out += fmt::format("{}", value.get<std::int64_t>());
      return;
    case Json::value_t::number_unsigned:
      // Kept apart from the signed case, since values above the int64 maximum would come out
      // negative there.
      out += fmt::format("{}", value.get<std::uint64_t>());
      return;
    case Json::value_t::number_float: {
      const double d = value.get<double>();
      if (!std::isfinite(d)) {
        out += "null";  // JSON has no infinities
        return;
      }
      char buffer[32];
      // The shortest form that reads back as the same double. It takes at most 24 characters, as
      // in -2.2250738585072014e-308, so the buffer suffices and ec needs no check.
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
      out.append(buffer, end);
      // A whole number keeps a fraction, as the library writes it: "-0"
      // would read back as the integer 0 and lose its sign.
      if (std::string_view(buffer, end).find_first_of(".e") == std::string_view::npos) out += ".0";
      return;
    }
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
      // Discarded and binary values have no JSON form, so null keeps the surrounding text well
      // formed.
      out += "null";
      return;
  }
}

}  // namespace app::gtk
