/*
 * Reads JSON text into Json values by recursive descent, and writes such values back as text.
 * parseJson runs a Reader over the whole text: document() asks for one value, and the parse
 * methods under it share one cursor, pos_, which each leaves just past what it has read. A method
 * that fails returns false once a message stands in error_, and that false travels up unchanged
 * until document() turns it into the returned Error. appendJson goes the other way, calling itself
 * for nested values and adding to one output string throughout.
 */
#include "bridge_json.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "text/quoting.h"
#include "text/unquoting.h"

namespace app::bridge {

namespace {

// --- Reading ---------------------------------------------------------------

class Reader {
 public:
  // Only a view is kept, so the text must outlive the Reader; parseJson's temporary one is gone
  // before the call returns.
  explicit Reader(std::string_view text) : text_(text) {}

  // Whitespace may follow the value, but nothing else: in "1 2" the value ends at offset 1, the
  // space is skipped, and the failure names offset 2.
  std::expected<Json, Error> document() {
    Json value;
    if (!parseValue(value, 0)) return fail(error_);
    skipSpace();
    if (pos_ != text_.size())
      return fail(fmt::format("unexpected text at offset {} after the JSON value", pos_));
    return value;
  }

 private:
  // The message takes pos_ as it stands, so a caller fails before moving past the offending
  // character. Returning false lets it report and give up in one statement.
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

  // What follows the word is not looked at here: "truex" reads as true, and document() then
  // rejects the x at offset 4. A word cut off by the end of the text compares unequal.
  bool literal(std::string_view word, Json value, Json& out) {
    if (text_.substr(pos_, word.size()) != word) return failAt("invalid literal");
    pos_ += word.size();
    out = std::move(value);
    return true;
  }

  // depth counts the containers already open around this value, 0 at the top. Only an object or
  // array adds to it; a scalar may stand at any depth the limit lets its container reach.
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
    // Each level takes stack for parseValue and this call, so the limit bounds the recursion too.
    // Depth 256 passes and 257 fails, with the cursor still on the brace for the message.
    if (depth > kMaxJsonDepth) return failAt("the message is nested too deeply");
    ++pos_;  // '{'
    out = Json::object();
    skipSpace();
    // The empty object is settled before the loop, so that inside it a key has to follow each
    // comma: {"a":1,} fails with "expected a key".
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      skipSpace();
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
      // A value has to follow each comma: for [1,] parseValue meets the bracket, hands it to
      // parseNumber, and that reports an invalid value.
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

  bool parseEscape(std::string& out) {
    // The cursor stands just after the backslash. parseString goes on from wherever it is left, so
    // the call has to move it past the whole escape.
    if (auto read = text::appendJsonEscape(out, text_, pos_); !read) {
      switch (read.error()) {
        case text::JsonEscapeError::Unterminated:
          return failAt("unterminated string");
        case text::JsonEscapeError::InvalidEscape:
          return failAt("invalid escape");
        case text::JsonEscapeError::TruncatedUnicode:
          return failAt("truncated \\u escape");
        case text::JsonEscapeError::InvalidUnicode:
          return failAt("invalid \\u escape");
      }
    }
    return true;
  }

  // Starts on the opening quote, for keys and values alike, and appends to out, which its callers
  // pass in empty.
  bool parseString(std::string& out) {
    ++pos_;  // opening quote
    for (;;) {
      // The plain run up to the next quote, backslash or control character
      // is copied in one go.
      std::size_t end = pos_;
      while (end < text_.size()) {
        // As a signed char, a byte from 0x80 up would be negative and so count as a control
        // character, which would refuse non-ASCII text.
        const auto c = static_cast<unsigned char>(text_[end]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++end;
      }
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

  // The text is first walked by the JSON grammar, since from_chars alone would accept forms that
  // JSON forbids, such as "1." for a double. Only then is it converted, to the first of int64,
  // uint64 and double that can take it; a fraction or an exponent goes straight to double, so 1e2
  // is not an integer.
  bool parseNumber(Json& out) {
    const std::size_t start = pos_;
    auto digits = [&] {
      const std::size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ - from;
    };
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    if (pos_ >= text_.size() || text_[pos_] < '0' || text_[pos_] > '9') return failAt("invalid value");
    // A leading zero stands alone: "012" reads as 0 and leaves the cursor on the 1, which the
    // caller then rejects.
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
    if (integral) {
      std::int64_t i = 0;
      if (auto [ptr, ec] = std::from_chars(first, last, i); ec == std::errc() && ptr == last) {
        out = i;
        return true;
      }
      // 9223372036854775808 is one too many for int64 and lands here. 18446744073709551616, and
      // integers below the int64 range, go on to become doubles.
      std::uint64_t u = 0;
      if (auto [ptr, ec] = std::from_chars(first, last, u); ec == std::errc() && ptr == last) {
        out = u;
        return true;
      }
    }
    double d = 0;
    auto [ptr, ec] = std::from_chars(first, last, d);
    // from_chars gives the same error for too large and too small, so the text has to tell them
    // apart: 1e-400 becomes zero, 1e400 fails below.
    if (ec == std::errc::result_out_of_range && tooSmallForADouble(std::string_view(first, last - first))) {
      // Like JSON.parse, a number below the smallest double reads as zero;
      // only one above the largest is out of range.
      out = *first == '-' ? -0.0 : 0.0;
      return true;
    }
    if (ec == std::errc::result_out_of_range || (ec == std::errc() && !std::isfinite(d))) {
      return failAt("number out of range");
    }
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
        // In 1234.5 the integer part ends at i = 4 and the 1 is at k = 0, so place is 3.
        place = static_cast<std::int64_t>(i - k) - 1;
        found = true;
      }
    }
    if (i < number.size() && number[i] == '.') {
      ++i;
      for (std::int64_t zeros = 0; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i, ++zeros) {
        if (!found && number[i] != '0') {
          // In 0.00012 three zeros come before the 1, so place is -4.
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
    // The sign is enough because the caller already knows the number is out of range: 0.001e-400
    // gives -403, 1e400 gives 400.
    return found && place + exponent < 0;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
};

// --- Writing ---------------------------------------------------------------

void appendString(std::string& out, std::string_view s) {
  text::appendQuoted(out, s, text::QuoteStyle::Json);
}

}  // namespace

std::expected<Json, Error> parseJson(std::string_view text) { return Reader(text).document(); }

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
      appendString(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      out += fmt::format("{}", value.get<std::int64_t>());
      return;
    // Kept apart from the signed case: 18446744073709551615 taken as int64_t would come out as -1.
    case Json::value_t::number_unsigned:
      out += fmt::format("{}", value.get<std::uint64_t>());
      return;
    case Json::value_t::number_float: {
      const double d = value.get<double>();
      if (!std::isfinite(d)) {
        out += "null";  // JSON has no infinities
        return;
      }
      // Without a precision, to_chars writes the shortest text that reads back as the same double.
      // That is at most 24 characters, as in -1.7976931348623157e+308, so the buffer is large
      // enough and ec is not consulted.
      char buffer[32];
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
      out.append(buffer, end);
      // A whole number keeps a fraction, as the library writes it: "-0"
      // would read back as the integer 0 and lose its sign.
      if (std::string_view(buffer, end).find_first_of(".e") == std::string_view::npos) out += ".0";
      return;
    }
    // Neither a discarded nor a binary value has a JSON form; null keeps the text around it well
    // formed.
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
      out += "null";
      return;
  }
}

}  // namespace app::bridge
