/*
 * Converts JSON text to YAML in two passes over the same bytes. The scanner first checks the
 * syntax and drives IndexSink, which notes where each object and array closes and whether a number
 * overflows. Walker then follows raw pointers through the text, using that index to jump over
 * nested values, and hands keys and scalars to the Emitter. Walker does no error checking of its
 * own, so it must run only after the first pass has succeeded, and the text must stay alive
 * throughout.
 */
#include "yaml/from_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "json/c_number.h"
#include "json/parse.h"
#include "json/scanner.h"
#include "yaml/emitter.h"
#include "yaml/natural_order.h"
#include "yaml/write.h"

namespace processors::yaml {

namespace {

// Both pointers address the brackets themselves inside the text; close stays null until the
// matching end is seen.
struct Extent {
  const char* open;
  const char* close;
};

double toDouble(std::string_view token, bool& overflow) {
  double d = 0;
  auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), d);
  overflow = false;
  // On this error from_chars leaves d untouched, and it reports too large and too small alike, so
  // the token is read again to tell them apart: 1e999 overflows, 1e-999 does not.
  if (ec == std::errc::result_out_of_range) {
    // Underflow rounds to zero or a subnormal; only overflow is an error.
    d = json::readDouble(token);
    overflow = std::isinf(d);
  }
  return d;
}

// First pass: where every object and array ends, in the order they open.
class IndexSink {
 public:
  void beginObject(const char* at) { open(at); }
  void beginArray(const char* at) { open(at); }
  void endObject(const char* at, bool) { close(at); }
  void endArray(const char* at, bool) { close(at); }
  void comma() {}
  void colon() {}
  void string(std::string_view, bool, bool) {}
  void number(std::string_view text) {
    bool overflow = false;
    (void)toDouble(text, overflow);
    // Only the first overflow is kept, and the scan goes on, so a later syntax error is still
    // found.
    if (overflow && !rangeError_) {
      rangeError_ = "json: cannot read number " + std::string(text) + ": out of the range of a double";
    }
  }
  void literal(std::string_view) {}

  std::vector<Extent> extents;
  [[nodiscard]] const std::optional<std::string>& rangeError() const { return rangeError_; }

 private:
  void open(const char* at) {
    // Remembers which extent to complete when its bracket closes. For "[{}]" the extents are
    // numbered 0 and 1; "}" fills 1, then "]" fills 0. The list thus stays sorted by open address,
    // which closeOf() relies on.
    openIndexes_.push_back(extents.size());
    extents.push_back({at, nullptr});
  }
  void close(const char* at) {
    extents[openIndexes_.back()].close = at;
    openIndexes_.pop_back();
  }

  std::vector<std::size_t> openIndexes_;
  std::optional<std::string> rangeError_;
};

// Second pass over text the first pass has checked.
class Walker {
 public:
  Walker(std::string_view text, const std::vector<Extent>& extents, Emitter& emitter)
      : end_(text.data() + text.size()), extents_(extents), emitter_(emitter) {}

  // The first character settles the kind of value, since the text is known to be valid. p must
  // stand on that character, not on white space before it.
  void value(const char* p, Parent parent) {
    switch (*p) {
      case '{':
        object(p, parent);
        return;
      case '[':
        array(p, parent);
        return;
      case '"': {
        const char* q = skipString(p);
        std::string s;
        appendString(s, p, q);
        emitter_.string(s, parent);
        return;
      }
      case 't':
        emitter_.plain("true");
        return;
      case 'f':
        emitter_.plain("false");
        return;
      case 'n':
        emitter_.plain("null");
        return;
      default: {
        const char* q = skipScalar(p);
        bool overflow = false;
        // The overflow flag is ignored because fromJsonText() has already refused such numbers.
        // The output is formatted from the double, so the JSON spelling of a number is not kept.
        const double d = toDouble(std::string_view(p, static_cast<std::size_t>(q - p)), overflow);
        scratch_.clear();
        appendYamlDouble(scratch_, d);
        emitter_.plain(scratch_);
      }
    }
  }

 private:
  struct Member {
    std::string key;
    const char* value;
  };

  void object(const char* p, Parent parent) {
    const char* close = closeOf(p);
    // Members hold a pointer to their value, not the value itself, so sorting is cheap and nested
    // text is read only when its turn comes to be written.
    std::vector<Member> members;
    for (const char* q = skipSpace(p + 1); q < close;) {
      const char* keyEnd = skipString(q);
      Member member;
      appendString(member.key, q, keyEnd);
      q = skipSpace(skipSpace(keyEnd) + 1);  // past the colon
      member.value = q;
      members.push_back(std::move(member));
      // Jumps over the whole value, nested or not, and lands on the comma or the closing brace.
      q = skipSpace(skipValue(q));
      if (*q == ',') q = skipSpace(q + 1);
    }
    if (members.empty()) {
      emitter_.emptyMapping();
      return;
    }
    // Must come before the sort, while the members are still in text order and "last" has a
    // meaning.
    dropRepeatedKeys(members);
    std::stable_sort(members.begin(), members.end(),
                     [](const Member& a, const Member& b) { return naturalLess(a.key, b.key); });
    emitter_.beginMapping(parent);
    for (const Member& member : members) {
      emitter_.key(member.key);
      value(member.value, Parent::Other);
    }
    emitter_.endMapping();
  }

  void array(const char* p, Parent parent) {
    const char* close = closeOf(p);
    const char* q = skipSpace(p + 1);
    if (q == close) {
      emitter_.emptySequence();
      return;
    }
    emitter_.beginSequence(parent);
    while (q < close) {
      emitter_.item();
      value(q, Parent::SequenceItem);
      // value() does not report where it stopped, so the end is found again from the start of the
      // element.
      q = skipSpace(skipValue(q));
      if (*q == ',') q = skipSpace(q + 1);
    }
    emitter_.endSequence();
  }

  // A repeated key keeps the value given last.
  static void dropRepeatedKeys(std::vector<Member>& members) {
    if (members.size() < 2) return;
    std::unordered_map<std::string_view, std::size_t> seen;
    seen.reserve(members.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (auto it = seen.find(members[i].key); it != seen.end()) {
        // The key keeps its first slot and takes the newer value. With a:1, b:2, a:3, c:4, slot 0
        // becomes a:3, c moves down to slot 2, and the list is cut to three.
        members[it->second].value = members[i].value;
        continue;
      }
      if (kept != i) members[kept] = std::move(members[i]);
      // The view must point at the key in its final slot, so it is taken after the move: moving a
      // short string changes where its characters live. Filled slots are not moved again while the
      // map is in use.
      seen.emplace(members[kept].key, kept);
      ++kept;
    }
    members.resize(kept);
  }

  const char* closeOf(const char* open) const {
    // Binary search by address. open must be a bracket recorded in the first pass, as the result
    // is used without a check.
    auto it = std::lower_bound(extents_.begin(), extents_.end(), open,
                               [](const Extent& e, const char* at) { return e.open < at; });
    return it->close;
  }

  static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  const char* skipSpace(const char* p) const {
    while (p < end_ && isSpace(*p)) ++p;
    return p;
  }
  // Past the closing quote of the string starting at p.
  const char* skipString(const char* p) const {
    ++p;
    while (true) {
      const char c = *p;
      if (c == '"') return p + 1;
      // A backslash takes the next character with it, so an escaped quote does not end the string.
      // There is no bounds check; the first pass has proved that the closing quote exists.
      p += c == '\\' ? 2 : 1;
    }
  }
  const char* skipScalar(const char* p) const {
    while (p < end_ && !isSpace(*p) && *p != ',' && *p != ']' && *p != '}') ++p;
    return p;
  }
  const char* skipValue(const char* p) const {
    if (*p == '{' || *p == '[') return closeOf(p) + 1;
    if (*p == '"') return skipString(p);
    return skipScalar(p);
  }
  static void appendString(std::string& out, const char* begin, const char* end) {
    const std::string_view quoted(begin, static_cast<std::size_t>(end - begin));
    // The quotes are part of the span passed on, and the flag says whether it holds a backslash at
    // all.
    json::appendUnquoted(out, quoted, std::memchr(begin, '\\', quoted.size()) != nullptr);
  }

  const char* end_;
  // Held by reference, so the index and the emitter must outlive the walker.
  const std::vector<Extent>& extents_;
  Emitter& emitter_;
  std::string scratch_;
};

}  // namespace

std::expected<std::string, Error> fromJsonText(std::string_view text) {
  IndexSink index;
  json::Scanner<IndexSink, json::kMaxTreeDepth> scanner(index);
  if (!scanner.feed(text) || !scanner.finish()) return fail(scanner.error());
  // Checked after the scanner's result, so a syntax error wins over an overflow that came earlier
  // in the text.
  if (index.rangeError()) return fail(*index.rangeError());
  const char* start = text.data();
  while (start < text.data() + text.size() &&
         (*start == ' ' || *start == '\t' || *start == '\r' || *start == '\n')) {
    ++start;
  }
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  Emitter emitter(out);
  Walker walker(text, index.extents, emitter);
  walker.value(start, Parent::Other);
  // Ends the last line, after the walk has closed every collection.
  emitter.endDocument();
  return out;
}

}  // namespace processors::yaml
