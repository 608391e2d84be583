// Plain object kinds: printing of lists and hashes, and structural equality.
// Both walk nested containers with an explicit stack, so a list nested a
// million levels deep prints and compares without deep recursion.

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <unordered_set>
#include <vector>

#include "tesk/object.h"

namespace tesk {
namespace {

// One open container while printing.
struct PrintFrame {
  const Object* self = nullptr;
  const ListObject* list = nullptr;
  std::vector<std::pair<const std::string*, const Value*>> entries;  // hashes, sorted
  size_t next = 0;
};

using OpenSet = std::unordered_set<const Object*>;

void pushFrame(std::vector<PrintFrame>& stack, OpenSet& open, std::string& out, const Object* o) {
  // A list or hash that contains itself prints the inner occurrence as
  // "[...]" instead of looping forever.
  if (!open.insert(o).second) {
    out += "[...]";
    return;
  }
  PrintFrame f;
  f.self = o;
  if (o->kind() == Kind::List) {
    f.list = static_cast<const ListObject*>(o);
    out += '[';
  } else {
    const auto& m = static_cast<const HashObject*>(o)->entries();
    if (m.empty()) {
      out += "[:]";
      open.erase(o);
      return;
    }
    f.entries.reserve(m.size());
    for (const auto& [k, v] : m) f.entries.emplace_back(&k, &v);
    std::sort(f.entries.begin(), f.entries.end(),
              [](const auto& a, const auto& b) { return *a.first < *b.first; });
    out += '[';
  }
  stack.push_back(std::move(f));
}

// Stops once the text is past the value size limit: a list holding the same
// long text many times, or a deep tree of shared lists, would otherwise
// print to more than memory holds. Callers that make texts check the size.
void printContainer(std::string& out, const Object* top) {
  std::vector<PrintFrame> stack;
  OpenSet open;
  pushFrame(stack, open, out, top);
  while (!stack.empty()) {
    if (out.size() > kMaxValueBytes) return;
    PrintFrame& f = stack.back();
    size_t n = f.list ? f.list->items().size() : f.entries.size();
    if (f.next >= n) {
      out += ']';
      open.erase(f.self);
      stack.pop_back();
      continue;
    }
    if (f.next > 0) out += ' ';
    const Value* v;
    if (f.list) {
      v = &f.list->items()[f.next];
    } else {
      out += *f.entries[f.next].first;
      out += ':';
      v = f.entries[f.next].second;
    }
    ++f.next;
    if (v->isNil()) {
      out += "<nil>";
      continue;
    }
    const Object* o = v->object();
    if (o && (o->kind() == Kind::List || o->kind() == Kind::Hash)) {
      pushFrame(stack, open, out, o);  // may invalidate f
    } else {
      v->appendStr(out);
    }
  }
}

}  // namespace

void ListObject::appendStr(std::string& out) const { printContainer(out, this); }

Result<void> ListObject::insert(int64_t i, Value v) {
  if (i != -1) return fail("not supported");
  if (items_.size() >= kMaxValueItems) return fail(listLimitError());
  items_.push_back(std::move(v));
  return {};
}

void ListObject::takeChildren(ValueSink& sink) {
  for (auto& v : items_) sink.put(std::move(v));
  items_.clear();
}

void StringListObject::appendStr(std::string& out) const {
  out += '[';
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i) out += ' ';
    out += items_[i];
  }
  out += ']';
}

void HashObject::appendStr(std::string& out) const { printContainer(out, this); }

Result<void> HashObject::each(const EachFn& fn) {
  // The callback may change this hash; walk a snapshot.
  std::vector<std::pair<std::string, Value>> snap(map_.begin(), map_.end());
  for (const auto& [k, v] : snap) {
    if (auto r = fn(k, v); !r) return r;
  }
  return {};
}

Result<void> HashObject::setValue(const std::string& key, Value v) {
  auto it = map_.find(key);
  if (it != map_.end()) {
    it->second = std::move(v);
    return {};
  }
  if (map_.size() >= kMaxValueItems) return fail(hashLimitError());
  map_.emplace(key, std::move(v));
  return {};
}

Result<void> appendStrWithin(std::string& out, const Value& v) {
  if (const std::string* s = v.asString()) {
    if (s->size() > kMaxValueBytes - std::min(out.size(), kMaxValueBytes)) return fail(textLimitError());
    out += *s;
    return {};
  }
  v.appendStr(out);
  if (out.size() > kMaxValueBytes) return fail(textLimitError());
  return {};
}

Result<Value> textWithin(std::string s) {
  if (s.size() > kMaxValueBytes) return fail(textLimitError());
  return Value::string(std::move(s));
}

Value HashObject::value(const std::string& key) {
  auto it = map_.find(key);
  return it == map_.end() ? Value() : it->second;
}

void HashObject::takeChildren(ValueSink& sink) {
  for (auto& [k, v] : map_) sink.put(std::move(v));
  map_.clear();
}

bool objectsEqual(const Value& a0, const Value& b0) {
  // Pairs of containers already being compared; meeting one again (a list
  // that contains itself) adds nothing new, so it is not expanded twice.
  std::set<std::pair<const Object*, const Object*>> expanded;
  std::vector<std::pair<Value, Value>> work;
  work.emplace_back(a0, b0);
  while (!work.empty()) {
    auto [a, b] = std::move(work.back());
    work.pop_back();
    if (a.isNil() || b.isNil()) {
      if (a.isNil() != b.isNil()) return false;
      continue;
    }
    switch (a.kind()) {
      case Kind::String: {
        const std::string* bs = b.asString();
        if (!bs || *bs != *a.asString()) return false;
        continue;
      }
      case Kind::Bool:
        if (!b.isBool() || b.asBool() != a.asBool()) return false;
        continue;
      case Kind::Int:
        if (!b.isInt() || b.asInt() != a.asInt()) return false;
        continue;
      default:
        break;
    }
    if ((a.listable() || a.hashable()) && !expanded.emplace(a.object(), b.object()).second) continue;
    if (Listable* la = a.listable()) {
      Listable* lb = b.listable();
      if (!lb) return false;
      int64_t n = la->len();
      if (lb->len() != n) return false;
      for (int64_t i = n - 1; i >= 0; --i) work.emplace_back(la->index(i), lb->index(i));
      continue;
    }
    if (Hashable* ha = a.hashable()) {
      Hashable* hb = b.hashable();
      if (!hb || ha->len() != hb->len()) return false;
      bool ok = true;
      auto r = ha->each([&](const std::string& k, const Value& v) -> Result<void> {
        Value other = hb->value(k);
        if (other.isNil()) {
          ok = false;
          return fail("stop");
        }
        work.emplace_back(v, std::move(other));
        return {};
      });
      if (!ok || !r) return false;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace tesk
