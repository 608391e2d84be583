/*
 * Turns a value tree into indented JSON by visiting each node and passing it to an indenting sink.
 * Scalars become finished literals, while lists and maps call back into the same write for their
 * members, which uses the tree up along the way. The first error ends the recursion and is passed
 * up, and the partial output is dropped. Quoting and time formatting are free functions that the
 * writer shares with outside callers.
 */
#include "json/write.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "json/format.h"
#include "json/number_format.h"
#include "text/utf8.h"

namespace processors::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Bytes below 0x80 that can be copied into a string literal as they are.
struct SafeTable {
  bool safe[128];
  constexpr SafeTable() : safe() {
    // Starts at the space because JSON forbids raw control characters in strings; 0x7f needs no
    // escape.
    for (int c = 0x20; c < 0x80; ++c) safe[c] = true;
    safe[static_cast<int>('"')] = false;
    safe[static_cast<int>('\\')] = false;
    safe[static_cast<int>('<')] = false;
    safe[static_cast<int>('>')] = false;
    safe[static_cast<int>('&')] = false;
  }
};
constexpr SafeTable kSafe;

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(std::int64_t z, std::int64_t& year, unsigned& month, unsigned& day) {
  // Counts days from 0000-03-01, so a leap day is the last day of its counted year. 1970-01-01
  // becomes 719468.
  z += 719468;
  // An era is 400 years, or 146097 days. Division truncates toward zero, so negative days are
  // shifted first: z = -1 gives era -1 and doe 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365, which keeps yoe within 0 to 399. For 719468,
  // era is 4, doe 135080, yoe 369 and doy 306.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0: doy 306 gives mp 10, which is January, day 1.
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the counted year but belong to the next civil one: 369 + 1600 + 1 =
  // 1970.
  year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

// Rounds down where / rounds toward zero, so times before 1970 land on the right day: -1 over
// 86400 gives -1, leaving second 86399. b must not be zero.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

class Writer {
 public:
  explicit Writer(std::string& out) : sink_(out) {}

  // Writes value and frees what it has written: the tree shrinks while the
  // output grows, so the two never peak together.
  std::expected<void, Error> write(Value& value) {
    auto ok = std::visit([this](auto& v) { return this->scalarOrContainer(v); }, value.data);
    // Reached on failure too, so a value is null after write whatever the result.
    value = Value();
    return ok;
  }

 private:
  std::expected<void, Error> scalarOrContainer(std::nullptr_t) { return token("null"); }
  std::expected<void, Error> scalarOrContainer(bool b) { return token(b ? "true" : "false"); }
  std::expected<void, Error> scalarOrContainer(std::int64_t i) { return token(fmt::format("{}", i)); }
  std::expected<void, Error> scalarOrContainer(std::uint64_t u) { return token(fmt::format("{}", u)); }
  std::expected<void, Error> scalarOrContainer(double d) {
    if (std::isnan(d)) return fail("json: unsupported value: NaN");
    if (std::isinf(d)) return fail(d > 0 ? "json: unsupported value: +Inf" : "json: unsupported value: -Inf");
    scratch_.clear();
    appendJsonDouble(scratch_, d);
    return token(scratch_);
  }
  std::expected<void, Error> scalarOrContainer(const std::string& s) {
    scratch_.clear();
    appendQuoted(scratch_, s);
    return token(scratch_);
  }
  std::expected<void, Error> scalarOrContainer(const Time& t) {
    std::string text;
    appendRfc3339(text, t);
    scratch_.clear();
    appendQuoted(scratch_, text);
    return token(scratch_);
  }
  std::expected<void, Error> scalarOrContainer(List& list) {
    sink_.beginArray(nullptr);
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i > 0) sink_.comma();
      if (auto ok = write(list[i]); !ok) return ok;
    }
    // Written elements turn null but stay in the list, so empty() still tells whether it had any.
    sink_.endArray(nullptr, list.empty());
    return {};
  }
  std::expected<void, Error> scalarOrContainer(Map& map) {
    if (map.nonStringKey) {
      return fail("json: unsupported type: a map whose keys are not all strings");
    }
    // Sorts pointers, so no key or subtree moves. Duplicate keys are all written, in no set order
    // among themselves.
    std::vector<std::pair<std::string, Value>*> order;
    order.reserve(map.members.size());
    for (auto& member : map.members) order.push_back(&member);
    std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    sink_.beginObject(nullptr);
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (i > 0) sink_.comma();
      scratch_.clear();
      appendQuoted(scratch_, order[i]->first);
      sink_.string(scratch_, false, true);
      sink_.colon();
      if (auto ok = write(order[i]->second); !ok) return ok;
    }
    sink_.endObject(nullptr, order.empty());
    return {};
  }
  std::expected<void, Error> token(std::string_view text) {
    sink_.literal(text);
    return {};
  }

  IndentSink sink_;
  // Holds one token or key at a time. A key must reach the sink before its value is written, since
  // that write may clear the buffer.
  std::string scratch_;
};

}  // namespace

void appendQuoted(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size() + 2);
  out += '"';
  std::size_t i = 0;
  // Bytes from start to i are accepted but not yet copied. Each escape first appends that run,
  // then moves start past the escaped input; the last run is appended after the loop.
  std::size_t start = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (kSafe.safe[c]) {
        ++i;
        continue;
      }
      out.append(s.data() + start, i - start);
      out += '\\';
      switch (c) {
        case '"':
        case '\\':
          out += static_cast<char>(c);
          break;
        case '\b':
          out += 'b';
          break;
        case '\f':
          out += 'f';
          break;
        case '\n':
          out += 'n';
          break;
        case '\r':
          out += 'r';
          break;
        case '\t':
          out += 't';
          break;
        default:
          out += "u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xf];
      }
      start = ++i;
      continue;
    }
    // Non-ASCII: copy valid sequences, escape the two line separators,
    // replace invalid bytes.
    const text::utf8::Decoded d = text::utf8::decode(s, i);
    if (!d.valid) {
      out.append(s.data() + start, i - start);
      out += "\\ufffd";
      // Moves on by one byte only, so decoding resumes at the very next byte and a valid sequence
      // there is kept.
      start = ++i;
      continue;
    }
    if (d.codePoint == 0x2028 || d.codePoint == 0x2029) {
      out.append(s.data() + start, i - start);
      out += d.codePoint == 0x2028 ? "\\u2028" : "\\u2029";
      // Both separators take three bytes in UTF-8.
      i += 3;
      start = i;
      continue;
    }
    i += d.length;
  }
  out.append(s.data() + start, s.size() - start);
  out += '"';
}

void appendRfc3339(std::string& out, const Time& time) {
  // Shifts to the wall clock of the offset, which the suffix then states: second 0 with offset
  // 3600 gives 1970-01-01T01:00:00+01:00.
  const std::int64_t local = time.unixSeconds + time.offsetSeconds;
  const std::int64_t days = floorDiv(local, 86400);
  const std::int64_t secs = local - days * 86400;
  std::int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  civilFromDays(days, year, month, day);
  out += fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year, month, day, secs / 3600, secs / 60 % 60,
                     secs % 60);
  if (time.nanos != 0) {
    // Pads to nine digits before trimming, so leading zeros keep their place: 5,000,000 gives
    // 005000000, then .005. Nanos is not zero here, so the trimming stops at a digit.
    std::string frac = fmt::format("{:09}", time.nanos);
    while (frac.back() == '0') frac.pop_back();
    out += '.';
    out += frac;
  }
  if (time.offsetSeconds == 0) {
    out += 'Z';
  } else {
    // Works on the absolute value and writes the sign apart: -19800 gives 330 minutes, then
    // -05:30.
    const int offset = std::abs(time.offsetSeconds) / 60;
    out += fmt::format("{}{:02}:{:02}", time.offsetSeconds < 0 ? '-' : '+', offset / 60, offset % 60);
  }
}

std::expected<std::string, Error> writeIndented(Value value) {
  std::string out;
  Writer writer(out);
  if (auto ok = writer.write(value); !ok) return std::unexpected(ok.error());
  return out;
}

}  // namespace processors::json
