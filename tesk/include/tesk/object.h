#pragma once

// The capability interfaces through which commands treat values as lists,
// hashes, iterators or callables, and the plain object kinds that host code
// builds and inspects: texts, lists, string lists, hashes, times, iterators,
// error values and opaque host values.
//
// Commands never ask for a concrete kind where a capability is enough: a
// command that walks a list takes any Listable (a list literal, a range from
// `seq`, a host sequence), one that reads a hash any Hashable.
//
// Listable::index and ModListable::setIndex are only called with
// 0 <= i < len(); callers check the bounds.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "tesk/context.h"
#include "tesk/error.h"
#include "tesk/heap.h"
#include "tesk/time.h"
#include "tesk/value.h"

namespace tesk {

struct InvocationArgs;

class Listable {
 public:
  [[nodiscard]] virtual Value index(int64_t i) = 0;
  [[nodiscard]] virtual int64_t len() = 0;

 protected:
  ~Listable() = default;
};

class ModListable : public Listable {
 public:
  // Appends at -1; any other position fails with "not supported".
  virtual Result<void> insert(int64_t i, Value v) = 0;
  virtual Result<void> setIndex(int64_t i, Value v) = 0;

 protected:
  ~ModListable() = default;
};

using EachFn = std::function<Result<void>(const std::string& key, const Value& value)>;

class Hashable {
 public:
  // Calls fn once per entry; stops at and returns the first failure.
  virtual Result<void> each(const EachFn& fn) = 0;
  [[nodiscard]] virtual int64_t len() = 0;
  // The value for key; nil when absent.
  [[nodiscard]] virtual Value value(const std::string& key) = 0;

 protected:
  ~Hashable() = default;
};

class ModHashable : public Hashable {
 public:
  virtual Result<void> setValue(const std::string& key, Value v) = 0;

 protected:
  ~ModHashable() = default;
};

// A source of values pulled one at a time. Consumers ask hasNext() before
// next(); pulling advances shared state.
class Iterable {
 public:
  virtual ~Iterable() = default;
  [[nodiscard]] virtual bool hasNext() = 0;
  virtual Result<Value> next(const Context& ctx) = 0;

  // A lazy stage that hands out one item per item of its source (a map, a
  // tap, a wrapper) names that source here and does its own step in
  // stageApply. Chains of stages are pulled in a loop by stagedHasNext and
  // pullStaged, so stacking thousands of them costs no stack per stage.
  [[nodiscard]] virtual Iterable* stageSource() { return nullptr; }
  virtual Result<Value> stageApply(const Context&, Value item) { return item; }
  // Iterators that hold script values hand them over and show them as
  // objects do (Counted::takeChildren, traceChildren), so that a chain of
  // iterators over iterators is freed in a loop and loops through one can
  // be collected. Called only while the iterator has a single owner.
  virtual void takeValues(ValueSink&) {}
  virtual void traceValues(Tracer&) {}
};

// hasNext and next of a stage: walk down to the first source that is not a
// stage, ask or pull it, and apply the stages on the way back up.
[[nodiscard]] bool stagedHasNext(Iterable& top);
Result<Value> pullStaged(const Context& ctx, Iterable& top);

// Values that can be called as a command. Receives already evaluated
// arguments (see InvocationArgs in inst.h).
class Callable {
 public:
  virtual Result<Value> invoke(const Context& ctx, InvocationArgs& args) = 0;

 protected:
  ~Callable() = default;
};

class StringObject final : public Object {
 public:
  explicit StringObject(std::string s) : text_(std::move(s)) {}
  [[nodiscard]] Kind kind() const override { return Kind::String; }
  void appendStr(std::string& out) const override { out += text_; }
  [[nodiscard]] bool truthy() const override { return !text_.empty(); }
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// A shared, growable list. Elements may be nil.
class ListObject final : public Object, public ModListable {
 public:
  ListObject() = default;
  explicit ListObject(std::vector<Value> items) : items_(std::move(items)) {}
  [[nodiscard]] Kind kind() const override { return Kind::List; }
  void appendStr(std::string& out) const override;
  [[nodiscard]] bool truthy() const override { return !items_.empty(); }
  [[nodiscard]] Listable* asListable() override { return this; }
  [[nodiscard]] ModListable* asModListable() override { return this; }

  // Out-of-range positions read as nil and are not stored (callers check
  // bounds; this only keeps a careless caller from corrupting memory).
  [[nodiscard]] Value index(int64_t i) override {
    return i >= 0 && static_cast<size_t>(i) < items_.size() ? items_[static_cast<size_t>(i)] : Value();
  }
  [[nodiscard]] int64_t len() override { return static_cast<int64_t>(items_.size()); }
  // Fails with listLimitError when the list is full (kMaxValueItems).
  Result<void> insert(int64_t i, Value v) override;
  Result<void> setIndex(int64_t i, Value v) override {
    if (i >= 0 && static_cast<size_t>(i) < items_.size()) items_[static_cast<size_t>(i)] = std::move(v);
    return {};
  }
  void append(Value v) { items_.push_back(std::move(v)); }
  [[nodiscard]] std::vector<Value>& items() { return items_; }
  [[nodiscard]] const std::vector<Value>& items() const { return items_; }

 private:
  void takeChildren(ValueSink& sink) override;
  void traceChildren(Tracer& t) override {
    for (const Value& v : items_) t.trace(v);
  }
  GcLink* gcLink() override { return &link_; }
  std::vector<Value> items_;
  GcLink link_;
};

// A host-supplied sequence of texts; elements come out as StringObjects.
class StringListObject final : public Object, public Listable {
 public:
  explicit StringListObject(std::vector<std::string> items) : items_(std::move(items)) {}
  [[nodiscard]] Kind kind() const override { return Kind::StringList; }
  void appendStr(std::string& out) const override;
  [[nodiscard]] bool truthy() const override { return !items_.empty(); }
  [[nodiscard]] Listable* asListable() override { return this; }
  [[nodiscard]] Value index(int64_t i) override {
    if (i < 0 || static_cast<size_t>(i) >= items_.size()) return {};
    return Value::string(items_[static_cast<size_t>(i)]);
  }
  [[nodiscard]] int64_t len() override { return static_cast<int64_t>(items_.size()); }
  [[nodiscard]] const std::vector<std::string>& items() const { return items_; }

 private:
  std::vector<std::string> items_;
};

// A shared map from key text to value. Walking order is unspecified; the
// string form lists the keys in byte order.
class HashObject final : public Object, public ModHashable {
 public:
  [[nodiscard]] Kind kind() const override { return Kind::Hash; }
  void appendStr(std::string& out) const override;
  [[nodiscard]] bool truthy() const override { return !map_.empty(); }
  [[nodiscard]] Hashable* asHashable() override { return this; }
  [[nodiscard]] ModHashable* asModHashable() override { return this; }

  Result<void> each(const EachFn& fn) override;
  [[nodiscard]] int64_t len() override { return static_cast<int64_t>(map_.size()); }
  [[nodiscard]] Value value(const std::string& key) override;
  // Fails with hashLimitError when a new key would exceed kMaxValueItems.
  Result<void> setValue(const std::string& key, Value v) override;
  [[nodiscard]] const std::unordered_map<std::string, Value>& entries() const { return map_; }

 private:
  void takeChildren(ValueSink& sink) override;
  void traceChildren(Tracer& t) override {
    for (const auto& kv : map_) t.trace(kv.second);
  }
  GcLink* gcLink() override { return &link_; }
  std::unordered_map<std::string, Value> map_;
  GcLink link_;
};

class TimeObject final : public Object {
 public:
  explicit TimeObject(Time t) : time_(std::move(t)) {}
  [[nodiscard]] Kind kind() const override { return Kind::Time; }
  void appendStr(std::string& out) const override { out += formatRfc3339(time_); }
  [[nodiscard]] bool truthy() const override { return !time_.isZero(); }
  [[nodiscard]] const Time& time() const { return time_; }

 private:
  Time time_;
};

// Wraps an Iterable supplied by host code.
class IteratorObject final : public Object, public Iterable {
 public:
  explicit IteratorObject(std::shared_ptr<Iterable> it) : it_(std::move(it)) {}
  [[nodiscard]] Kind kind() const override { return Kind::Iterator; }
  void appendStr(std::string& out) const override { out += "iterator{}"; }
  [[nodiscard]] bool truthy() const override { return stagedHasNext(*it_); }
  [[nodiscard]] Iterable* asIterable() override { return this; }
  [[nodiscard]] bool hasNext() override { return stagedHasNext(*this); }
  Result<Value> next(const Context& ctx) override { return pullStaged(ctx, *this); }
  [[nodiscard]] Iterable* stageSource() override { return it_.get(); }
  [[nodiscard]] const std::shared_ptr<Iterable>& wrapped() const { return it_; }

 private:
  void takeChildren(ValueSink& sink) override {
    if (it_.use_count() == 1) it_->takeValues(sink);
  }
  void traceChildren(Tracer& t) override {
    if (it_.use_count() == 1) it_->traceValues(t);
  }
  GcLink* gcLink() override { return &link_; }
  std::shared_ptr<Iterable> it_;
  GcLink link_;
};

// The value a `catch` block receives.
class ErrObject final : public Object {
 public:
  explicit ErrObject(Error e) : error_(std::move(e)) {}
  [[nodiscard]] Kind kind() const override { return Kind::Err; }
  void appendStr(std::string& out) const override { out += error_.message(); }
  [[nodiscard]] bool truthy() const override { return true; }
  [[nodiscard]] const Error& error() const { return error_; }

 private:
  Error error_;
};

// Appends the string form of v to out; fails, leaving out at some length
// past the limit, when the text would exceed kMaxValueBytes.
[[nodiscard]] Result<void> appendStrWithin(std::string& out, const Value& v);
// A text value; fails when s exceeds kMaxValueBytes.
[[nodiscard]] Result<Value> textWithin(std::string s);

// Equality of values (`eq`, `in`): texts, integers and booleans by value of
// the same kind, lists and hashes element by element; every other kind is
// never equal, not even to itself.
[[nodiscard]] bool objectsEqual(const Value& a, const Value& b);

}  // namespace tesk
