/*
 * Turns YAML text into a json::Value tree in one pass over libyaml's events. read() hands the
 * events to Builder, which keeps a stack of open collections; finished scalars, aliases and
 * collections go through put(), which gives them to the innermost open collection or makes them
 * the root. Contents wait on scratch stacks shared by the open collections until end() moves them
 * into their container, so starts and ends must arrive properly nested, as libyaml delivers them.
 * Depth, aliasing and tag failures end the read at once, repeated keys only after the document.
 */
#include "yaml/read.h"

#include <fmt/format.h>
#include <yaml.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base64.h"
#include "yaml/resolve.h"

namespace processors::yaml {

namespace {

using json::List;
using json::Map;
using json::Value;

// libyaml expands the "!!" shorthand to this prefix by default, so "!!int" arrives as
// "tag:yaml.org,2002:int".
constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";

// The reader's failures all start with "yaml: ".
std::unexpected<Error> yamlFailure(const std::string& message) { return fail("yaml: " + message); }

// Owns a libyaml parser reading from a string.
class Parser {
 public:
  // libyaml keeps a pointer to the text rather than a copy, so the text must outlive the parser.
  explicit Parser(std::string_view text) {
    ok_ = yaml_parser_initialize(&parser_) != 0;
    if (ok_) {
      yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()),
                                   text.size());
    }
  }
  ~Parser() {
    if (ok_) yaml_parser_delete(&parser_);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  [[nodiscard]] bool ok() const { return ok_; }
  bool next(yaml_event_t& event) { return yaml_parser_parse(&parser_, &event) != 0; }

  // The parser's failure in the form "line N: problem".
  [[nodiscard]] std::string problem() const {
    std::size_t line = 0;
    const bool scanner = parser_.error == YAML_SCANNER_ERROR;
    if (parser_.context_mark.line != 0) {
      line = parser_.context_mark.line + (scanner ? 1 : 0);
    } else if (parser_.problem_mark.line != 0) {
      line = parser_.problem_mark.line + (scanner ? 1 : 0);
    }
    std::string message = line != 0 ? fmt::format("line {}: ", line) : std::string();
    message += parser_.problem != nullptr ? parser_.problem : "unknown problem parsing YAML content";
    return message;
  }

 private:
  yaml_parser_t parser_{};
  bool ok_ = false;
};

// Owns one event.
struct Event {
  yaml_event_t event{};
  Event() = default;
  // libyaml allocates the event's strings and this releases them; a zeroed event owns nothing, so
  // this also holds after a failed parse.
  ~Event() { yaml_event_delete(&event); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
};

std::string_view view(const yaml_char_t* s) {
  return s == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(s));
}

std::string quotedForMessage(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  out += '"';
  return out;
}

// A finished node with what the builder needs to know about it.
struct Node {
  Value value;
  // A list of three scalars counts 4: itself and its elements. Keys count as well as values.
  std::size_t count = 1;   // nodes in it, for the alias budget
  // A scalar is 1 and a list of scalars 2; the parent takes the tallest child and end() adds its
  // own level.
  std::size_t height = 1;  // levels in it, for the depth limit
  // For scalars used as keys:
  bool isScalar = false;
  bool isString = false;
  bool isMerge = false;
  std::string text;  // the scalar as written
  std::size_t line = 0;
};

struct Anchored {
  Value value;
  std::size_t count;
  std::size_t height;
};

// Serves one document. Calls must follow the event order, since whether a node is a key or a value
// in a map is told only by whether the open frame already holds a key.
class Builder {
 public:
  std::expected<void, Error> scalar(const yaml_event_t& e) {
    const auto& s = e.data.scalar;
    const std::string_view text(reinterpret_cast<const char*>(s.value), s.length);
    const std::string_view tag = view(s.tag);
    const bool plain = s.style == YAML_PLAIN_SCALAR_STYLE;
    Node node;
    node.isScalar = true;
    node.line = e.start_mark.line + 1;
    if (tag.empty()) {
      // Quoting settles the type: 12 goes to resolvePlain() and becomes a number, "12" stays a
      // string. Likewise an unquoted << asks for a merge, while a quoted one is an ordinary key.
      node.value = plain ? resolvePlain(text) : Value(std::string(text));
      node.isMerge = plain && text == "<<";
    } else {
      auto value = tagged(tag, text);
      if (!value) return std::unexpected(value.error());
      node.value = std::move(*value);
      node.isMerge = tag == "tag:yaml.org,2002:merge";
    }
    node.isString = std::holds_alternative<std::string>(node.value.data) || node.isMerge;
    // A key that is not a string is still named by its text.
    if (!node.isString && expectingKey()) node.text = std::string(text);
    if (auto ok = spend(1, 0); !ok) return ok;
    // Remembering comes before put(), which moves the value out of the node.
    remember(view(s.anchor), node);
    return put(std::move(node));
  }

  std::expected<void, Error> start(const yaml_event_t& e, bool isMap) {
    if (stack_.size() >= kMaxDepth) return yamlFailure(fmt::format("exceeded max depth of {}", kMaxDepth));
    Frame frame;
    frame.isMap = isMap;
    // Everything pushed from here on belongs to this collection, because inner ones take their
    // contents off again when they end.
    frame.start = isMap ? members_.size() : items_.size();
    frame.node.line = e.start_mark.line + 1;
    frame.anchor = std::string(view(isMap ? e.data.mapping_start.anchor : e.data.sequence_start.anchor));
    // While the name is in open_, an alias to it would put the collection inside itself, and
    // alias() refuses it.
    if (!frame.anchor.empty()) open_.insert(frame.anchor);
    if (auto ok = spend(1, 0); !ok) return ok;
    stack_.push_back(std::move(frame));
    return {};
  }

  std::expected<void, Error> end() {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    // The contents move from the scratch stacks into a container of
    // exactly their size.
    const auto start = static_cast<std::ptrdiff_t>(frame.start);
    if (frame.isMap) {
      Map map;
      map.nonStringKey = frame.nonStringKey;
      map.members.reserve(members_.size() - frame.start);
      std::move(members_.begin() + start, members_.end(), std::back_inserter(map.members));
      // erase, not resize: see json/parse.cpp.
      members_.erase(members_.begin() + start, members_.end());
      // This runs before merge(), while members and key lines still match one to one; a key that
      // is both set here and merged is therefore no repeat.
      reportRepeatedKeys(map, std::span<const std::size_t>(keyLines_).subspan(frame.start));
      keyLines_.resize(frame.start);
      if (!frame.merges.empty()) {
        if (auto ok = merge(map, frame.merges); !ok) return ok;
      }
      frame.node.value = Value(std::move(map));
    } else {
      List list;
      list.reserve(items_.size() - frame.start);
      std::move(items_.begin() + start, items_.end(), std::back_inserter(list));
      items_.resize(frame.start);
      frame.node.value = Value(std::move(list));
    }
    frame.node.height += 1;
    if (!frame.anchor.empty()) {
      open_.erase(frame.anchor);
      remember(frame.anchor, frame.node);
    }
    return put(std::move(frame.node));
  }

  std::expected<void, Error> alias(const yaml_event_t& e) {
    const std::string name(view(e.data.alias.anchor));
    if (open_.contains(name)) return yamlFailure("anchor '" + name + "' value contains itself");
    auto it = anchors_.find(name);
    if (it == anchors_.end()) return yamlFailure("unknown anchor '" + name + "' referenced");
    const Anchored& anchored = *it->second;
    // The aliased value hangs below the open collections, so both depths add up: with 10 open, an
    // anchored value of height 990 passes and 991 fails.
    if (stack_.size() + anchored.height > kMaxDepth)
      return yamlFailure(fmt::format("exceeded max depth of {}", kMaxDepth));
    // The whole size is charged before the value is taken, so aliases of aliases are paid for at
    // their expanded size.
    if (auto ok = spend(anchored.count, anchored.count); !ok) return ok;
    Node node;
    node.value = anchored.value;
    node.count = anchored.count;
    node.height = anchored.height;
    // Only a string copied from an anchor can name a key; anything else
    // makes its map one that JSON cannot hold.
    node.isString = std::holds_alternative<std::string>(node.value.data);
    node.isScalar = node.isString;
    node.line = e.start_mark.line + 1;
    return put(std::move(node));
  }

  [[nodiscard]] bool done() const { return root_.has_value(); }
  Value takeRoot() { return root_ ? std::move(*root_) : Value(); }
  [[nodiscard]] const std::vector<std::string>& typeErrors() const { return typeErrors_; }

 private:
  struct Frame {
    Node node;  // the collection being filled
    std::string anchor;
    std::optional<Node> key;  // a key waiting for its value
    bool isMap = false;
    bool nonStringKey = false;
    std::size_t start = 0;  // where its contents begin on the scratch stacks
    // Values of the merge keys, held back until end() because the map's own keys win wherever they
    // stand.
    std::vector<Value> merges;
  };

  [[nodiscard]] bool expectingKey() const {
    return !stack_.empty() && !stack_.back().key && stack_.back().isMap;
  }

  // A key given twice in one map is an error (reported with the others at
  // the end of the document).
  void reportRepeatedKeys(const Map& map, std::span<const std::size_t> lines) {
    const auto& members = map.members;
    if (members.size() < 2) return;
    std::unordered_map<std::string_view, std::size_t> first;
    first.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (lines[i] == 0) continue;
      auto [it, inserted] = first.try_emplace(members[i].first, i);
      if (!inserted) {
        typeErrors_.push_back(fmt::format("line {}: mapping key {} already defined at line {}", lines[i],
                                          quotedForMessage(members[i].first), lines[it->second]));
      }
    }
  }

  // Counts nodes built, refusing documents that are mostly alias copies.
  std::expected<void, Error> spend(std::size_t nodes, std::size_t fromAliases) {
    decoded_ += nodes;
    aliased_ += fromAliases;
    // Small documents pass whatever their share. At 2000 nodes the limit is 0.99, so 1980 from
    // aliases pass and 1981 fail.
    if (aliased_ > 100 && decoded_ > 1000 &&
        static_cast<double>(aliased_) / static_cast<double>(decoded_) > allowedAliasRatio(decoded_)) {
      return yamlFailure("document contains excessive aliasing");
    }
    return {};
  }

  static double allowedAliasRatio(std::size_t decoded) {
    constexpr double kLow = 400000;
    constexpr double kHigh = 4000000;
    const auto d = static_cast<double>(decoded);
    if (d <= kLow) return 0.99;
    if (d >= kHigh) return 0.10;
    // The share falls in a straight line between the two sizes: at 2,200,000 nodes, halfway, it is
    // 0.99 - 0.445 = 0.545.
    return 0.99 - 0.89 * ((d - kLow) / (kHigh - kLow));
  }

  void remember(std::string_view anchor, const Node& node) {
    if (anchor.empty()) return;
    // An anchor name may be used again; the newer value replaces the older for the aliases that
    // follow.
    anchors_[std::string(anchor)] = std::make_shared<Anchored>(Anchored{node.value, node.count, node.height});
  }

  std::expected<void, Error> put(Node node) {
    if (stack_.empty()) {
      root_ = std::move(node.value);
      return {};
    }
    Frame& top = stack_.back();
    top.node.count += node.count;
    top.node.height = std::max(top.node.height, node.height);
    if (!top.isMap) {
      items_.push_back(std::move(node.value));
      return {};
    }
    // In a map, nodes alternate between key and value, and the waiting key tells which comes next.
    if (!top.key) {
      if (!node.isScalar || !node.isString) top.nonStringKey = true;
      top.key = std::move(node);
      return {};
    }
    Node key = std::move(*top.key);
    top.key.reset();
    if (key.isMerge) {
      // Nothing goes to members_ or keyLines_ for a merge, which keeps the two the same length.
      top.merges.push_back(std::move(node.value));
      return {};
    }
    std::string name;
    if (auto* s = std::get_if<std::string>(&key.value.data)) {
      name = std::move(*s);
    } else {
      // A collection, or an alias to something other than a string, has no text, so its member
      // gets an empty name.
      name = std::move(key.text);
    }
    members_.emplace_back(std::move(name), std::move(node.value));
    keyLines_.push_back(key.isScalar ? key.line : 0);
    return {};
  }

  // Adds the members of the merged maps that the map does not set itself;
  // among merged maps the first to set a key wins.
  static std::expected<void, Error> merge(Map& map, std::vector<Value>& merges) {
    std::unordered_set<std::string> present;
    // {a: 1, <<: [{a: 2, b: 3}, {b: 4}]} becomes a: 1, b: 3, because a is present from the start
    // and the first b blocks the second.
    for (const auto& member : map.members) present.insert(member.first);
    auto add = [&](Value& source) -> std::expected<void, Error> {
      auto* from = std::get_if<Map>(&source.data);
      if (from == nullptr) return yamlFailure("map merge requires map or sequence of maps as the value");
      map.nonStringKey = map.nonStringKey || from->nonStringKey;
      for (auto& member : from->members) {
        if (present.insert(member.first).second) map.members.push_back(std::move(member));
      }
      return {};
    };
    for (Value& source : merges) {
      if (auto* list = std::get_if<List>(&source.data)) {
        // A list is opened one level only; a list inside it reaches add() and fails as not a map.
        for (Value& item : *list) {
          if (auto ok = add(item); !ok) return ok;
        }
      } else if (auto ok = add(source); !ok) {
        return ok;
      }
    }
    return {};
  }

  static std::expected<Value, Error> tagged(std::string_view tag, std::string_view text) {
    if (!tag.starts_with(kTagPrefix)) return Value(std::string(text));  // "!" and local tags
    const std::string_view kind = tag.substr(kTagPrefix.size());
    if (kind == "str" || kind == "merge") return Value(std::string(text));
    if (kind == "binary") {
      auto bytes = base64::decode(text, base64::Variant::StandardPadded);
      if (!bytes) return yamlFailure("!!binary value contains invalid base64 data");
      return Value(std::move(*bytes));
    }
    // For int, float, bool and null the text is resolved as if plain, quoted or not, and the tag
    // must agree: !!int "12" gives 12, !!int abc fails.
    Value v = resolvePlain(text);
    const auto mismatch = [&] {
      const char* found = std::holds_alternative<std::string>(v.data) ? "!!str" : "a scalar";
      return yamlFailure(fmt::format("cannot decode {} `{}` as a !!{}", found, text, kind));
    };
    if (kind == "int") {
      if (std::holds_alternative<std::int64_t>(v.data) || std::holds_alternative<std::uint64_t>(v.data))
        return v;
      return mismatch();
    }
    if (kind == "float") {
      // An integer is accepted as a float, so !!float 3 gives 3.0; integers beyond 2^53 may be
      // rounded.
      if (auto* i = std::get_if<std::int64_t>(&v.data)) return Value(static_cast<double>(*i));
      if (auto* u = std::get_if<std::uint64_t>(&v.data)) return Value(static_cast<double>(*u));
      if (std::holds_alternative<double>(v.data)) return v;
      return mismatch();
    }
    if (kind == "bool")
      return std::holds_alternative<bool>(v.data) ? std::expected<Value, Error>(std::move(v)) : mismatch();
    if (kind == "null") {
      return std::holds_alternative<std::nullptr_t>(v.data) ? std::expected<Value, Error>(std::move(v))
                                                            : mismatch();
    }
    if (kind == "timestamp") {
      if (auto t = parseTimestamp(text)) return Value(*t);
      return mismatch();
    }
    return Value(std::string(text));
  }

  std::vector<Frame> stack_;
  // Contents of the open collections; keyLines_ runs beside members_ and
  // holds each key's line (0 when the key is not a scalar).
  std::vector<Value> items_;
  std::vector<std::pair<std::string, Value>> members_;
  std::vector<std::size_t> keyLines_;
  std::optional<Value> root_;
  std::unordered_map<std::string, std::shared_ptr<const Anchored>> anchors_;
  std::unordered_set<std::string> open_;  // anchors of collections still being read
  std::vector<std::string> typeErrors_;
  std::size_t decoded_ = 0;
  std::size_t aliased_ = 0;
};

}  // namespace

std::expected<json::Value, Error> read(std::string_view text) {
  Parser parser(text);
  if (!parser.ok()) return yamlFailure("cannot start the YAML parser");
  Builder builder;
  bool inDocument = false;
  while (true) {
    // One per turn: its strings live only until the end of the loop body, so Builder copies what
    // it keeps.
    Event event;
    if (!parser.next(event.event)) return yamlFailure(parser.problem());
    const yaml_event_t& e = event.event;
    std::expected<void, Error> ok;
    switch (e.type) {
      case YAML_DOCUMENT_START_EVENT:
        inDocument = true;
        break;
      case YAML_SCALAR_EVENT:
        ok = builder.scalar(e);
        break;
      case YAML_SEQUENCE_START_EVENT:
        ok = builder.start(e, false);
        break;
      case YAML_MAPPING_START_EVENT:
        ok = builder.start(e, true);
        break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        ok = builder.end();
        break;
      case YAML_ALIAS_EVENT:
        ok = builder.alias(e);
        break;
      case YAML_DOCUMENT_END_EVENT:
      case YAML_STREAM_END_EVENT:
        inDocument = false;
        break;
      default:
        break;
    }
    if (!ok) return std::unexpected(ok.error());
    // Whatever follows the first document is left unparsed, so errors in it go unseen.
    if (e.type == YAML_STREAM_END_EVENT || (e.type == YAML_DOCUMENT_END_EVENT && !inDocument)) break;
  }
  // The tree is complete here, but one repeated key is enough to refuse it; all repeats are listed
  // in one message.
  if (!builder.typeErrors().empty()) {
    std::string message = "yaml: unmarshal errors:";
    for (const auto& error : builder.typeErrors()) message += "\n  " + error;
    return fail(std::move(message));
  }
  return builder.takeRoot();
}

}  // namespace processors::yaml
