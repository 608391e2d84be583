#pragma once

// Host values: how C++ code and scripts exchange data.
//
// A HostValue is a closed set of shapes: absent, a 64-bit integer, another
// number, a boolean, a text, a time, a list of host values, a text-keyed map,
// a sequence of texts, a record with named fields, a reference to another
// host value, a script Value, a host Iterable, or an opaque host object.
//
// fromHostValue turns a host value into a script value: plain data becomes
// the matching script kind; sequences, maps and records are wrapped in
// read-only proxies that convert their elements on access. toHostValue goes
// the other way and reports values that have no host form (blocks,
// procedures, ranges, map proxies) through its flag; lists and hashes being
// converted leave such elements out. A list or hash nested too deeply is
// refused as a whole (toHostValueChecked says why).
//
// render() gives the text form hosts show for an evaluation's result:
// "<nil>" for absent, [a b] for lists, map[k:v] for maps, and so on.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "tesk/object.h"
#include "tesk/time.h"
#include "tesk/value.h"

namespace tesk {

struct HostValue;

// Integers of other widths or signedness and floating-point numbers.
struct HostNumber {
  std::variant<int8_t, int16_t, int32_t, uint8_t, uint16_t, uint32_t, uint64_t, float, double> v;
  [[nodiscard]] std::string typeName() const;
  [[nodiscard]] std::string str() const;
  [[nodiscard]] bool isZero() const;
};

struct HostList {
  std::vector<HostValue> items;
};

struct HostMap {
  std::map<std::string, HostValue> entries;
};

struct HostStrings {
  std::vector<std::string> items;
};

// A record. Only exported fields are visible to scripts; fields keep their
// declaration order.
struct HostRecord {
  std::string typeName;
  std::vector<std::string> names;
  std::vector<bool> exported;
  std::vector<HostValue> values;
};

// A reference to another host value; may be null.
struct HostRef {
  std::shared_ptr<HostValue> target;
};

// Anything the language never looks into (functions, handles, ...).
struct HostOpaque {
  std::shared_ptr<void> ptr;
  std::string typeName;
};

struct HostValue {
  using Variant =
      std::variant<std::monostate, int64_t, HostNumber, bool, std::string, Time, HostList, HostMap,
                   HostStrings, HostRecord, HostRef, Value, std::shared_ptr<Iterable>, HostOpaque>;
  Variant v;

  HostValue() = default;
  template <typename T>
  requires std::is_constructible_v<Variant, T&&> HostValue(T&& x) : v(std::forward<T>(x)) {}
  HostValue(const char* s) : v(std::string(s)) {}
  HostValue(int i) : v(static_cast<int64_t>(i)) {}

  [[nodiscard]] bool absent() const { return std::holds_alternative<std::monostate>(v); }
  template <typename T>
  [[nodiscard]] const T* get() const {
    return std::get_if<T>(&v);
  }
  // The zero value of its shape (0, empty text, false, null reference,
  // all-zero record, empty sequence...).
  [[nodiscard]] bool isZero() const;
  [[nodiscard]] std::string typeName() const;
};

// Host value -> script value. Fails only for maps with non-text keys, which
// this closed set cannot hold; the signature keeps the failure path for
// callers that must handle it.
[[nodiscard]] Result<Value> fromHostValue(const HostValue& h);

// Script value -> host value; `convertible` is false for values without a
// host form (the result is then absent). Lists and hashes nested more than
// 512 levels deep have none either: they are refused whole, never cut short.
[[nodiscard]] HostValue toHostValue(const Value& v, bool* convertible = nullptr);
// The same, but a value nested too deeply fails with an error saying so,
// for callers that would otherwise pass on an absent value as if it were
// the data.
[[nodiscard]] Result<HostValue> toHostValueChecked(const Value& v, bool* convertible = nullptr);

// The result rendering shared by the runner and the line processor.
[[nodiscard]] std::string render(const HostValue& h);

// Moves the script values held in h, through its lists, maps, records and
// unshared references and iterators, out to the sink (for proxies that are
// being freed; see Counted::takeChildren).
void takeHostValues(HostValue& h, ValueSink& sink);

// An object holding one host value as it is.
class HostHolder : public Object {
 public:
  [[nodiscard]] bool truthy() const override { return !held_.absent(); }
  [[nodiscard]] const HostValue& host() const { return held_; }

 protected:
  explicit HostHolder(HostValue h) : held_(std::move(h)) {}
  HostValue held_;

 private:
  void takeChildren(ValueSink& sink) override { takeHostValues(held_, sink); }
};

// Holds any host value not otherwise mapped.
class ProxyObject final : public HostHolder {
 public:
  explicit ProxyObject(HostValue h) : HostHolder(std::move(h)) {}
  [[nodiscard]] Kind kind() const override { return Kind::Proxy; }
  void appendStr(std::string& out) const override;
};

// Holds one host value that the language never looks into.
class OpaqueObject final : public HostHolder {
 public:
  explicit OpaqueObject(HostValue h) : HostHolder(std::move(h)) {}
  [[nodiscard]] Kind kind() const override { return Kind::Opaque; }
  void appendStr(std::string& out) const override;
};

// A read-only view of a host sequence (HostList or HostStrings).
class ListableProxyObject final : public Object, public Listable {
 public:
  // `origin` is the value it came from (a sequence or a reference to one).
  explicit ListableProxyObject(HostValue origin);
  [[nodiscard]] Kind kind() const override { return Kind::ListableProxy; }
  void appendStr(std::string& out) const override;
  [[nodiscard]] bool truthy() const override { return len_ > 0; }
  [[nodiscard]] Listable* asListable() override { return this; }
  [[nodiscard]] Value index(int64_t i) override;
  [[nodiscard]] int64_t len() override { return len_; }
  [[nodiscard]] const HostValue& origin() const { return origin_; }

 private:
  void takeChildren(ValueSink& sink) override { takeHostValues(origin_, sink); }
  HostValue origin_;
  const HostValue* seq_ = nullptr;  // into origin_
  int64_t len_ = 0;
};

// A read-only hash view of a host record's exported fields.
class StructProxyObject final : public Object, public Hashable {
 public:
  explicit StructProxyObject(HostValue origin);
  [[nodiscard]] Kind kind() const override { return Kind::StructProxy; }
  void appendStr(std::string& out) const override;
  [[nodiscard]] bool truthy() const override { return true; }
  [[nodiscard]] Hashable* asHashable() override { return this; }
  Result<void> each(const EachFn& fn) override;
  [[nodiscard]] int64_t len() override;
  [[nodiscard]] Value value(const std::string& key) override;
  [[nodiscard]] const HostValue& origin() const { return origin_; }

 private:
  void takeChildren(ValueSink& sink) override { takeHostValues(origin_, sink); }
  HostValue origin_;
  const HostRecord* rec_ = nullptr;  // into origin_
};

// A read-only hash view of a host map. Entries holding a zero value read as
// nil and are skipped when walking.
class MapProxyObject final : public Object, public Hashable {
 public:
  explicit MapProxyObject(HostValue origin);
  [[nodiscard]] Kind kind() const override { return Kind::MapProxy; }
  void appendStr(std::string& out) const override;
  [[nodiscard]] bool truthy() const override { return map_ && !map_->entries.empty(); }
  [[nodiscard]] Hashable* asHashable() override { return this; }
  Result<void> each(const EachFn& fn) override;
  [[nodiscard]] int64_t len() override { return map_ ? static_cast<int64_t>(map_->entries.size()) : 0; }
  [[nodiscard]] Value value(const std::string& key) override;

 private:
  void takeChildren(ValueSink& sink) override { takeHostValues(origin_, sink); }
  HostValue origin_;
  const HostMap* map_ = nullptr;  // into origin_
};

}  // namespace tesk
