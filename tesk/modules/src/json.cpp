// json: reading JSON text into script values and writing them back.
//
// Reading runs the scanner every JSON reader of the tree shares
// (text/json_scanner.h), so the two agree on what is valid and fail with the
// same messages. Objects become hashes, arrays lists, strings texts, true,
// false and null booleans and nil, integers that fit 64 bits integers, and
// every other number a JsonNumber (json_number.h) holding its exact text.
// Containers under construction wait on an explicit stack, and nesting is
// limited by the scanner, so deep input costs no native stack.
//
// Writing walks the value with an explicit stack too: hashes are written
// with their keys in byte order (a hash has no order of its own), any list
// or hash the interpreter knows is accepted (lists, string lists, ranges,
// host sequences and maps), times are written as RFC 3339 strings, and a
// value with no JSON form (a block, an iterator) fails the command.

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "common.h"
#include "tesk/modules/json_number.h"
#include "tesk/modules/modules.h"
#include "text/json_scanner.h"
#include "text/json_syntax.h"
#include "text/quoting.h"

namespace tesk::modules {
namespace {

// Nesting allowed on both ways; a list that contains itself meets it when
// written.
constexpr size_t kMaxNesting = text::json::kMaxTreeDepth;

class TreeBuilder {
 public:
  explicit TreeBuilder(Heap& heap) : heap_(heap) {}
  void beginObject(const char*) { stack_.push_back(Frame{heap_.make<HashObject>(), {}}); }
  void beginArray(const char*) { stack_.push_back(Frame{heap_.make<ListObject>(), {}}); }
  void endObject(const char*, bool) { close(); }
  void endArray(const char*, bool) { close(); }
  void comma() {}
  void colon() {}
  void string(std::string_view quoted, bool hasEscape, bool isKey) {
    std::string s;
    text::json::appendUnquoted(s, quoted, hasEscape);
    if (isKey) {
      stack_.back().key = std::move(s);
      return;
    }
    put(Value::string(std::move(s)));
  }
  void number(std::string_view text) {
    int64_t i = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), i);
    // -0 is an integer by its digits but would come back as 0.
    if (ec == std::errc() && ptr == text.data() + text.size() && text != "-0") {
      put(Value::integer(i));
    } else {
      put(make<JsonNumber>(std::string(text)));
    }
  }
  void literal(std::string_view text) { put(text == "null" ? Value() : Value::boolean(text == "true")); }

  Value takeRoot() { return std::move(root_); }
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  struct Frame {
    Value container;
    std::string key;
  };
  void close() {
    Value v = std::move(stack_.back().container);
    stack_.pop_back();
    put(std::move(v));
  }
  void put(Value v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return;
    }
    Frame& top = stack_.back();
    Result<void> r;
    if (auto* h = top.container.as<HashObject>()) {
      r = h->setValue(top.key, std::move(v));
    } else {
      r = top.container.as<ListObject>()->insert(-1, std::move(v));
    }
    if (!r && error_.empty()) error_ = r.error().message();
  }

  Heap& heap_;
  std::vector<Frame> stack_;
  Value root_;
  std::string error_;
};

Result<HostValue> parseCommand(const Context&, CallArgs& args) {
  std::string s;
  if (auto r = args.bind(&s); !r) return std::unexpected(r.error());
  TreeBuilder sink(args.inst().heap());
  text::json::Scanner<TreeBuilder, kMaxNesting> scanner(sink);
  if (!scanner.feed(s) || !scanner.finish()) return fail(scanner.error());
  if (!sink.error().empty()) return fail(sink.error());
  return hostOf(sink.takeRoot());
}

void appendQuoted(std::string& out, std::string_view s) {
  text::appendQuoted(out, s, text::QuoteStyle::Json);
}

const char* kindName(const Value& v) {
  switch (v.kind()) {
    case Kind::Block:
      return "a block";
    case Kind::Proc:
    case Kind::HostFunction:
      return "a procedure";
    case Kind::Err:
      return "an error value";
    default:
      return v.iterable() ? "an iterator" : "this value";
  }
}

// Writes values with an explicit stack of open containers.
class Writer {
 public:
  explicit Writer(int64_t indent) : indent_(static_cast<size_t>(std::clamp<int64_t>(indent, 0, 16))) {}

  Result<std::string> write(const Value& root) {
    if (auto r = value(root); !r) return std::unexpected(r.error());
    while (!open_.empty()) {
      Open& top = open_.back();
      if (top.next == top.size) {
        const bool empty = top.size == 0;
        const char close = top.keys ? '}' : ']';
        open_.pop_back();
        if (!empty) newline();
        out_ += close;
        continue;
      }
      if (top.next > 0) out_ += ',';
      newline();
      const size_t at = top.next++;
      Value item;
      if (top.keys) {
        const std::string& key = (*top.keys)[at];
        appendQuoted(out_, key);
        out_ += indent_ > 0 ? ": " : ":";
        item = top.container.hashable()->value(key);
      } else {
        item = top.container.listable()->index(static_cast<int64_t>(at));
      }
      if (auto r = value(item); !r) return std::unexpected(r.error());
      if (out_.size() > kMaxValueBytes) return fail(textLimitError());
    }
    return std::move(out_);
  }

 private:
  struct Open {
    Value container;
    std::shared_ptr<std::vector<std::string>> keys;  // null for a list
    size_t size;
    size_t next = 0;
  };

  void newline() {
    if (indent_ == 0) return;
    out_ += '\n';
    out_.append(open_.size() * indent_, ' ');
  }

  // Writes a scalar, or opens a container (its items follow in write()).
  Result<void> value(const Value& v) {
    if (v.isNil()) {
      out_ += "null";
    } else if (v.isBool()) {
      out_ += v.asBool() ? "true" : "false";
    } else if (v.isInt()) {
      out_ += fmt::format("{}", v.asInt());
    } else if (const std::string* s = v.asString()) {
      appendQuoted(out_, *s);
    } else if (auto* n = v.as<JsonNumber>()) {
      out_ += n->text();
    } else if (auto* t = v.as<TimeObject>()) {
      appendQuoted(out_, formatRfc3339(t->time()));
    } else if (Listable* l = v.listable()) {
      return openContainer(v, nullptr, l->len(), '[');
    } else if (Hashable* h = v.hashable()) {
      auto keys = std::make_shared<std::vector<std::string>>();
      auto r = h->each([&](const std::string& k, const Value&) -> Result<void> {
        keys->push_back(k);
        return {};
      });
      if (!r) return r;
      std::sort(keys->begin(), keys->end());
      const auto count = static_cast<int64_t>(keys->size());
      return openContainer(v, std::move(keys), count, '{');
    } else {
      return fail(fmt::format("json:stringify: {} has no JSON form", kindName(v)));
    }
    return {};
  }

  Result<void> openContainer(const Value& v, std::shared_ptr<std::vector<std::string>> keys, int64_t n,
                             char bracket) {
    if (open_.size() >= kMaxNesting) {
      return fail(fmt::format("json:stringify: value nested more than {} levels deep", kMaxNesting));
    }
    if (static_cast<uint64_t>(n) > kMaxValueBytes) return fail(textLimitError());
    out_ += bracket;
    open_.push_back(Open{v, std::move(keys), static_cast<size_t>(std::max<int64_t>(n, 0))});
    return {};
  }

  size_t indent_;
  std::string out_;
  std::vector<Open> open_;
};

Result<HostValue> stringifyCommand(const Context&, CallArgs& args) {
  Value v;
  int64_t indent = 0;
  if (auto r = args.bind(&v); !r) return std::unexpected(r.error());
  if (auto r = args.bindSwitch("indent", &indent); !r) return std::unexpected(r.error());
  auto out = Writer(indent).write(v);
  if (!out) return std::unexpected(out.error());
  return std::move(*out);
}

}  // namespace

Module jsonModule() {
  Module m;
  m["parse"] = parseCommand;
  m["stringify"] = stringifyCommand;
  return m;
}

}  // namespace tesk::modules
