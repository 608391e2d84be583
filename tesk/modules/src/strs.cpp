// strs: text commands. Positions and lengths of these count bytes of the
// UTF-8 text; case mapping and trimming work on characters. The commands
// that count characters are in strs_chars.cpp.

#include <utf8proc.h>

#include <algorithm>
#include <optional>

#include "common.h"
#include "strs_case.h"
#include "strs_chars.h"
#include "tesk/modules/modules.h"
#include "text/utf8.h"
#include "text/white_space.h"

namespace tesk::modules {
namespace {

std::string mapCase(std::string_view s, bool upper) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      char m = static_cast<char>(c);
      if (upper && c >= 'a' && c <= 'z') m = static_cast<char>(c - 'a' + 'A');
      if (!upper && c >= 'A' && c <= 'Z') m = static_cast<char>(c - 'A' + 'a');
      out += m;
      ++i;
      continue;
    }
    const text::utf8::Decoded r = text::utf8::decode(s, i);
    // Bytes that do not decode are copied as they are, so malformed stretches come through
    // unchanged.
    if (!r.valid) {
      out.append(s.substr(i, r.length));
    } else {
      // The simple mappings: one character for one. utf8proc maps ß to the
      // capital ẞ, which the simple mapping of the character data does not.
      const auto cp = static_cast<int32_t>(r.codePoint);
      const int32_t mapped = upper ? (cp == 0xDF ? cp : utf8proc_toupper(cp)) : utf8proc_tolower(cp);
      text::utf8::append(out, static_cast<char32_t>(mapped));
    }
    i += r.length;
  }
  return out;
}

// At most n pieces (all when n < 0); an empty separator cuts after each
// character.
std::vector<std::string> split(std::string_view s, std::string_view sep, int64_t n) {
  std::vector<std::string> pieces;
  if (n == 0) return pieces;
  // One place is kept back for the remainder, hence n - 1. With n = 2, "a,b,c" cut at "," gives
  // "a", then the loop stops and the rest goes in whole as "b,c".
  const auto room = [&] { return n < 0 || static_cast<int64_t>(pieces.size()) < n - 1; };
  size_t start = 0;
  if (sep.empty()) {
    while (start < s.size() && room()) {
      const size_t len = text::utf8::decode(s, start).length;
      pieces.emplace_back(s.substr(start, len));
      start += len;
    }
    // The remainder is added only if something is left, so an empty text gives no pieces here,
    // while with a separator it gives one empty piece.
    if (start < s.size()) pieces.emplace_back(s.substr(start));
    return pieces;
  }
  while (room()) {
    const size_t at = s.find(sep, start);
    if (at == std::string_view::npos) break;
    pieces.emplace_back(s.substr(start, at - start));
    start = at + sep.size();
  }
  // Runs even when start is at the end, so a text that ends in the separator gets a final empty
  // piece: "a," gives "a" and "".
  pieces.emplace_back(s.substr(start));
  return pieces;
}

// Non-overlapping occurrences from the start, at most n (all when n < 0). An
// empty `from` matches at the start and after each character.
// Null when the result would exceed the value size limit.
std::optional<std::string> replace(std::string_view s, std::string_view from, std::string_view to,
                                   int64_t n) {
  if (n == 0) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t start = 0;
  for (int64_t done = 0; n < 0 || done < n; ++done) {
    size_t at;
    // For an empty `from` the first round inserts at 0 and each later one steps over one
    // character, so "ab" with "-" becomes "-a-b-". The round after the last character finds start
    // at the end and stops.
    if (from.empty()) {
      if (done > 0) {
        if (start >= s.size()) break;
        at = start + text::utf8::decode(s, start).length;
      } else {
        at = 0;
      }
    } else {
      at = s.find(from, start);
      if (at == std::string_view::npos) break;
    }
    // Checked before appending, so out never grows past the limit, however many replacements are
    // asked for.
    if (out.size() + (at - start) + to.size() > kMaxValueBytes) return std::nullopt;
    out.append(s.substr(start, at - start));
    out.append(to);
    start = at + from.size();
  }
  // The tail needs its own check: the replacements may fit while the rest of s does not.
  if (out.size() + (s.size() - start) > kMaxValueBytes) return std::nullopt;
  out.append(s.substr(start));
  return out;
}

// A position counted from the end when negative, clamped to [0, len].
int64_t resolve(int64_t p, int64_t len) { return p < 0 ? std::max<int64_t>(0, len + p) : std::min(len, p); }

Result<HostValue> caseCommand(CallArgs& args, bool upper) {
  std::string s;
  if (auto r = args.bind(&s); !r) return std::unexpected(r.error());
  return mapCase(s, upper);
}

// Binds two texts and passes views of them to f. The views point into s and t, which end with the
// call, so f must return its own copy of any text, as the trim commands do with std::string.
template <typename F>
BuiltinHandler twoTexts(F f) {
  return [f](const Context&, CallArgs& args) -> Result<HostValue> {
    std::string s, t;
    if (auto r = args.bind(&s, &t); !r) return std::unexpected(r.error());
    return f(std::string_view(s), std::string_view(t));
  };
}

Result<HostValue> joinCommand(const Context& ctx, CallArgs& args) {
  Value src;
  std::string sep;
  if (auto r = args.bind(&src); !r) return std::unexpected(r.error());
  // bind takes arguments from the front, so nargs now counts what is left after the source; with
  // none left the separator stays empty.
  if (args.nargs() > 0) {
    if (auto r = args.bind(&sep); !r) return std::unexpected(r.error());
  }
  if (!src.listable() && !src.iterable()) return fail("expected listable or iterable as arg 1");
  std::string out;
  // A flag and not out.empty() decides about the separator, since the first item may have empty
  // text: "" and "a" joined with "," give ",a".
  bool first = true;
  auto r = walkItems(ctx, src, "", [&](Value v) -> Result<void> {
    if (!first) {
      if (out.size() + sep.size() > kMaxValueBytes) return fail(textLimitError());
      out += sep;
    }
    first = false;
    return appendStrWithin(out, v);
  });
  if (!r) return std::unexpected(r.error());
  return out;
}

Result<HostValue> substrCommand(const Context&, CallArgs& args) {
  std::string s;
  int64_t start = 0;
  if (auto r = args.bind(&s, &start); !r) return std::unexpected(r.error());
  const auto len = static_cast<int64_t>(s.size());
  if (args.nargs() > 0) {
    int64_t end = 0;
    if (auto r = args.bind(&end); !r) return std::unexpected(r.error());
    // With "hello", -3 and -1 resolve to 2 and 4, which gives "ll".
    const int64_t from = resolve(start, len), to = resolve(end, len);
    // Without this test a negative to - from would become a huge length in the cast.
    if (to < from) return std::string();
    return s.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
  }
  // A single non-negative number is a length from the front.
  if (start < 0) return s.substr(static_cast<size_t>(resolve(start, len)));
  return s.substr(0, static_cast<size_t>(std::min(len, start)));
}

}  // namespace

Module strsModule() {
  Module m;
  m["to-upper"] = [](const Context&, CallArgs& args) { return caseCommand(args, true); };
  m["to-lower"] = [](const Context&, CallArgs& args) { return caseCommand(args, false); };
  m["trim"] = [](const Context&, CallArgs& args) -> Result<HostValue> {
    std::string s;
    if (auto r = args.bind(&s); !r) return std::unexpected(r.error());
    return std::string(text::trimWhiteSpace(s));
  };
  m["split"] = [](const Context&, CallArgs& args) -> Result<HostValue> {
    std::string s, sep;
    int64_t max = -1;
    if (auto r = args.bind(&s, &sep); !r) return std::unexpected(r.error());
    if (auto r = args.bindSwitch("max", &max); !r) return std::unexpected(r.error());
    return hostOf(make<StringListObject>(split(s, sep, max)));
  };
  m["join"] = joinCommand;
  m["has-prefix"] =
      twoTexts([](std::string_view s, std::string_view p) -> HostValue { return s.starts_with(p); });
  m["has-suffix"] =
      twoTexts([](std::string_view s, std::string_view p) -> HostValue { return s.ends_with(p); });
  m["trim-prefix"] = twoTexts([](std::string_view s, std::string_view p) -> HostValue {
    return std::string(s.starts_with(p) ? s.substr(p.size()) : s);
  });
  // Takes off one suffix at most. ends_with has shown that s is at least as long as p, so the
  // subtraction cannot wrap.
  m["trim-suffix"] = twoTexts([](std::string_view s, std::string_view p) -> HostValue {
    return std::string(s.ends_with(p) ? s.substr(0, s.size() - p.size()) : s);
  });
  m["substr"] = substrCommand;
  m["replace"] = [](const Context&, CallArgs& args) -> Result<HostValue> {
    std::string s, from, to;
    int64_t n = -1;
    if (auto r = args.bind(&s, &from, &to); !r) return std::unexpected(r.error());
    if (auto r = args.bindSwitch("n", &n); !r) return std::unexpected(r.error());
    auto out = replace(s, from, to, n);
    // The helper reports only that the limit was passed; the error text is chosen here.
    if (!out) return fail(textLimitError());
    return std::move(*out);
  };
  addCharCommands(m);
  addCaseStyleCommands(m);
  return m;
}

}  // namespace tesk::modules
