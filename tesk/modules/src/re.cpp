// re: regular expressions with RE2 syntax, compiled by the rules the
// processors use (tesk/modules/regex.h), so a pattern that works in "Keep
// Substring Matching" works here and fails with the same words.
//
// Every command takes the pattern first and the text second, so a text is
// piped in with `"a1b2" | re:find-all [0-9] $_`... or, more usually, given
// in place: `re:find-all {[0-9]+} $line`. Compiling is the expensive part,
// and the same pattern comes back on every line of a buffer, so each module
// instance keeps the patterns it has compiled (a bounded cache: full, it
// starts over).
//
// Successive matches follow one rule everywhere (find-all, replace, split):
// matches do not overlap, an empty match right after the previous match is
// skipped, and after an empty match the search moves on by one character,
// never into the middle of one.

#include <re2/re2.h>

#include <mutex>
#include <unordered_map>

#include "common.h"
#include "tesk/modules/modules.h"
#include "tesk/modules/regex.h"
#include "text/utf8.h"

namespace tesk::modules {
namespace {

using Regex = std::shared_ptr<const RE2>;

class RegexCache {
 public:
  Result<Regex> get(const std::string& pattern) {
    std::lock_guard lock(mu_);
    if (auto it = compiled_.find(pattern); it != compiled_.end()) return it->second;
    auto re = compileRegex(pattern);
    if (!re) return fail(std::move(re.error()));
    if (compiled_.size() >= kMaxEntries) compiled_.clear();
    compiled_.emplace(pattern, *re);
    return std::move(*re);
  }

 private:
  static constexpr size_t kMaxEntries = 128;
  std::mutex mu_;
  std::unordered_map<std::string, Regex> compiled_;
};

using CachePtr = std::shared_ptr<RegexCache>;

re2::StringPiece piece(std::string_view s) { return {s.data(), s.size()}; }

// Calls fn(match) for each successive match (see the rule at the top);
// fn returns false to stop.
template <typename F>
void eachMatch(const RE2& re, std::string_view text, F&& fn) {
  size_t pos = 0;
  const char* lastEnd = nullptr;
  while (pos <= text.size()) {
    re2::StringPiece m;
    if (!re.Match(piece(text), pos, text.size(), RE2::UNANCHORED, &m, 1)) return;
    const size_t start = static_cast<size_t>(m.data() - text.data());
    const size_t end = start + m.size();
    const bool skip = m.empty() && m.data() == lastEnd;
    if (!skip && !fn(std::string_view(m.data(), m.size()))) return;
    if (m.empty()) {
      if (start >= text.size()) return;
      pos = start + text::utf8::decode(text, start).length;
    } else {
      pos = end;
    }
    lastEnd = m.data() + m.size();
  }
}

struct PatternAndText {
  Regex re;
  std::string text;
};

Result<PatternAndText> bindPatternAndText(RegexCache& cache, CallArgs& args) {
  std::string pattern, text;
  if (auto r = args.bind(&pattern, &text); !r) return std::unexpected(r.error());
  auto re = cache.get(pattern);
  if (!re) return std::unexpected(re.error());
  return PatternAndText{std::move(*re), std::move(text)};
}

template <typename F>
BuiltinHandler withPattern(const CachePtr& cache, F f) {
  return [cache, f](const Context&, CallArgs& args) -> Result<HostValue> {
    auto pt = bindPatternAndText(*cache, args);
    if (!pt) return std::unexpected(pt.error());
    return f(*pt->re, std::string_view(pt->text), args);
  };
}

Result<HostValue> findAll(const RE2& re, std::string_view text, CallArgs&) {
  std::vector<std::string> found;
  eachMatch(re, text, [&](std::string_view m) {
    found.emplace_back(m);
    return found.size() < kMaxValueItems;
  });
  return hostOf(make<StringListObject>(std::move(found)));
}

Result<HostValue> groups(const RE2& re, std::string_view text, CallArgs&) {
  const int n = re.NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> subs(static_cast<size_t>(n));
  if (!re.Match(piece(text), 0, text.size(), RE2::UNANCHORED, subs.data(), n)) return HostValue();
  auto out = make<ListObject>();
  auto* list = out.as<ListObject>();
  for (const re2::StringPiece& s : subs) {
    // A group that took no part has no position at all; an empty one that
    // did take part points into the text.
    list->append(s.data() == nullptr ? Value() : Value::string(std::string_view(s.data(), s.size())));
  }
  return hostOf(std::move(out));
}

Result<HostValue> replace(const RE2& re, std::string_view text, CallArgs& args) {
  std::string rewrite;
  if (auto r = args.bind(&rewrite); !r) return std::unexpected(r.error());
  std::string why;
  if (!re.CheckRewriteString(piece(rewrite), &why)) return fail("invalid replacement: " + why);
  std::string out(text);
  if (args.hasSwitch("first")) {
    RE2::Replace(&out, re, piece(rewrite));
  } else {
    RE2::GlobalReplace(&out, re, piece(rewrite));
  }
  if (out.size() > kMaxValueBytes) return fail(textLimitError());
  return out;
}

Result<HostValue> split(const RE2& re, std::string_view text, CallArgs&) {
  std::vector<std::string> pieces;
  size_t from = 0, lastStart = 0;
  eachMatch(re, text, [&](std::string_view m) {
    const size_t start = static_cast<size_t>(m.data() - text.data());
    // An empty match at the very start cuts nothing off.
    if (start + m.size() != 0) pieces.emplace_back(text.substr(from, start - from));
    from = start + m.size();
    lastStart = start;
    return pieces.size() < kMaxValueItems;
  });
  if (pieces.empty() && from == 0)
    return hostOf(make<StringListObject>(std::vector<std::string>{std::string(text)}));
  if (lastStart != text.size()) pieces.emplace_back(text.substr(from));
  return hostOf(make<StringListObject>(std::move(pieces)));
}

}  // namespace

Module reModule() {
  auto cache = std::make_shared<RegexCache>();
  Module m;
  m["match"] = withPattern(cache, [](const RE2& re, std::string_view text, CallArgs&) -> Result<HostValue> {
    return RE2::PartialMatch(piece(text), re);
  });
  m["find"] = withPattern(cache, [](const RE2& re, std::string_view text, CallArgs&) -> Result<HostValue> {
    re2::StringPiece mt;
    if (!re.Match(piece(text), 0, text.size(), RE2::UNANCHORED, &mt, 1)) return HostValue();
    return std::string(mt.data(), mt.size());
  });
  m["find-all"] = withPattern(cache, findAll);
  m["groups"] = withPattern(cache, groups);
  m["replace"] = withPattern(cache, replace);
  m["split"] = withPattern(cache, split);
  m["quote"] = [](const Context&, CallArgs& args) -> Result<HostValue> {
    std::string s;
    if (auto r = args.bind(&s); !r) return std::unexpected(r.error());
    return RE2::QuoteMeta(piece(s));
  };
  return m;
}

}  // namespace tesk::modules
