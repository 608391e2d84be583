// Values, the plain object kinds and structural equality.
//
// Releasing a value whose count drops to zero deletes the object; every kind
// that holds counted references hands them to a work list first, so freeing a
// list nested a million levels deep, or a chain of a million closures, runs
// in a loop instead of a million nested destructor calls. Printing and equality walk nested lists and hashes
// with explicit stacks for the same reason.

#include "tesk/value.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "tesk/object.h"

namespace tesk {

Value Value::string(std::string s) { return make<StringObject>(std::move(s)); }

Kind Value::kind() const {
  switch (tag_) {
    case Tag::Nil:
      return Kind::Nil;
    case Tag::Int:
      return Kind::Int;
    case Tag::Bool:
      return Kind::Bool;
    case Tag::Obj:
      return obj_->kind();
  }
  return Kind::Nil;
}

const std::string* Value::asString() const {
  if (tag_ != Tag::Obj || obj_->kind() != Kind::String) return nullptr;
  return &static_cast<const StringObject*>(obj_)->text();
}

void Value::appendStr(std::string& out) const {
  switch (tag_) {
    case Tag::Nil:
      return;
    case Tag::Int: {
      fmt::format_int f(int_);
      out.append(f.data(), f.size());
      return;
    }
    case Tag::Bool:
      out += bool_ ? "true" : "false";
      return;
    case Tag::Obj:
      obj_->appendStr(out);
      return;
  }
}

std::string Value::str() const {
  if (const std::string* s = asString()) return *s;
  std::string out;
  appendStr(out);
  return out;
}

bool Value::truthySlow() const {
  switch (tag_) {
    case Tag::Nil:
      return false;
    case Tag::Int:
      return int_ != 0;
    case Tag::Bool:
      return bool_;
    case Tag::Obj:
      return obj_->truthy();
  }
  return false;
}

namespace {
// Children whose count drops to zero wait here instead of being freed from
// inside their parent's release.
class DestroySink final : public ValueSink {
 public:
  void take(Counted* c) override {
    if (--refsOf(c) == 0) work.push_back(c);
  }
  std::vector<Counted*> work;
};
}  // namespace

void Counted::reclaim(Counted* c) noexcept {
  DestroySink sink;
  for (;;) {
    c->takeChildren(sink);
    c->dispose();
    if (sink.work.empty()) return;
    c = sink.work.back();
    sink.work.pop_back();
  }
}

}  // namespace tesk
