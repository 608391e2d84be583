#include "json/parse.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "json/c_number.h"
#include "json/scanner.h"
#include "text/unquoting.h"
#include "text/utf8.h"

namespace processors::json {

namespace {

// Builds the tree from the scanner's tokens. Containers under construction
// sit on an explicit stack, so depth costs no native stack; their contents
// wait on two shared scratch stacks and move into a container of exactly
// the right size when it closes, so no container carries spare capacity.
class TreeSink {
 public:
  void beginObject(const char*) { stack_.push_back(Frame{true, members_.size(), {}}); }
  void beginArray(const char*) { stack_.push_back(Frame{false, items_.size(), {}}); }
  void endObject(const char*, bool) {
    const std::size_t start = stack_.back().start;
    stack_.pop_back();
    Map map;
    map.members.reserve(members_.size() - start);
    std::move(members_.begin() + static_cast<std::ptrdiff_t>(start), members_.end(),
              std::back_inserter(map.members));
    // erase, not resize: resize would need Value default-constructible
    // here, where clang still sees it as incomplete.
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(start), members_.end());
    dropRepeatedKeys(map);
    put(Value(std::move(map)));
  }
  void endArray(const char*, bool) {
    const std::size_t start = stack_.back().start;
    stack_.pop_back();
    List list;
    list.reserve(items_.size() - start);
    std::move(items_.begin() + static_cast<std::ptrdiff_t>(start), items_.end(), std::back_inserter(list));
    items_.resize(start);
    put(Value(std::move(list)));
  }
  void comma() {}
  void colon() {}
  void string(std::string_view quoted, bool hasEscape, bool isKey) {
    if (isKey) {
      std::string& key = stack_.back().key;
      key.clear();
      appendUnquoted(key, quoted, hasEscape);
      return;
    }
    std::string s;
    appendUnquoted(s, quoted, hasEscape);
    put(Value(std::move(s)));
  }
  void number(std::string_view text) {
    double d = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    if (ec == std::errc::result_out_of_range) {
      // Underflow rounds to zero or a subnormal; only overflow is an error.
      d = readDouble(text);
      if (std::isinf(d) && !rangeError_)
        rangeError_ = "json: cannot read number " + std::string(text) + ": out of the range of a double";
    }
    put(Value(d));
  }
  void literal(std::string_view text) {
    if (text == "null") {
      put(Value());
    } else {
      put(Value(text == "true"));
    }
  }

  Value takeRoot() { return std::move(root_); }
  const std::optional<std::string>& rangeError() const { return rangeError_; }

 private:
  struct Frame {
    bool isObject;
    std::size_t start;  // where its contents begin on the scratch stack
    std::string key;
  };

  // Kept out of line: inlined into the scalar handlers, it trips a false
  // "may be used uninitialized" in GCC 12's variant move.
  [[gnu::noinline]] void put(Value&& v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return;
    }
    Frame& top = stack_.back();
    if (top.isObject) {
      members_.emplace_back(std::move(top.key), std::move(v));
    } else {
      items_.push_back(std::move(v));
    }
  }

  // A repeated key keeps the value given last.
  static void dropRepeatedKeys(Map& map) {
    auto& members = map.members;
    if (members.size() < 2) return;
    if (members.size() <= 8) {
      // Small objects are the common case: compare pairwise, no hashing.
      bool repeated = false;
      for (std::size_t i = 1; i < members.size() && !repeated; ++i) {
        for (std::size_t j = 0; j < i; ++j) repeated = repeated || members[i].first == members[j].first;
      }
      if (!repeated) return;
    }
    std::unordered_map<std::string_view, std::size_t> seen;
    seen.reserve(members.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (auto it = seen.find(members[i].first); it != seen.end()) {
        members[it->second].second = std::move(members[i].second);
        continue;
      }
      if (kept != i) members[kept] = std::move(members[i]);
      seen.emplace(members[kept].first, kept);
      ++kept;
    }
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(kept), members.end());
  }

  std::vector<Frame> stack_;
  std::vector<Value> items_;
  std::vector<std::pair<std::string, Value>> members_;
  Value root_;
  std::optional<std::string> rangeError_;
};

}  // namespace

std::expected<Value, Error> parse(std::string_view text) {
  TreeSink sink;
  Scanner<TreeSink, kMaxTreeDepth> scanner(sink);
  if (!scanner.feed(text) || !scanner.finish()) return fail(scanner.error());
  if (sink.rangeError()) return fail(*sink.rangeError());
  return sink.takeRoot();
}

}  // namespace processors::json
