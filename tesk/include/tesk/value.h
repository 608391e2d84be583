#pragma once

// Script values.
//
// A Value is nil, an integer, a boolean, or a counted reference to an Object.
// Integers and booleans live inside the Value itself, so arithmetic and
// comparisons never allocate; every other kind of value (texts, lists,
// hashes, blocks, host proxies, ...) is an Object on the heap, shared by
// reference count.
//
// Threading: reference counts are plain integers, not atomics. Values belong
// to the instance that made them and must only be copied or dropped while
// that instance is locked (Inst::lock) or from the thread evaluating in it.
// This keeps procedure calls cheap; hosts that keep values beyond a call
// convert them to host values (host.h) first.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "tesk/rc.h"

namespace tesk {

class Listable;
class ModListable;
class Hashable;
class ModHashable;
class Iterable;
class Callable;

// The kind of a value; used where the language treats kinds by name.
enum class Kind : uint8_t {
  Nil,
  String,
  Int,
  Bool,
  Time,
  List,
  StringList,
  Hash,
  Iterator,
  Err,
  Block,
  Proc,
  HostFunction,
  Proxy,
  ListableProxy,
  StructProxy,
  MapProxy,
  Seq,
  MappedIter,
  FilterIter,
  Opaque,
  Other,  // objects defined by host code (modules)
};

class ValueSink;
class Tracer;
class Heap;
struct GcLink;

// Base of everything an instance shares by counted reference: script values
// (Object) and scopes. Freeing one never frees another from inside a
// destructor: the last release hands the children over (takeChildren) to a
// work list that is emptied in a loop, so a chain of a million lists,
// closures or iterators is freed without a million nested calls. Kinds that
// can be part of a reference cycle also have a collector link and list their
// children to the cycle collector (traceChildren); see heap.h.
class Counted {
 public:
  Counted() = default;
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  virtual ~Counted() = default;

  void addRef() noexcept { ++refs_; }
  void dropRef() noexcept {
    if (--refs_ == 0) reclaim(this);
  }
  [[nodiscard]] uint32_t refCount() const { return refs_; }
  // The cycle collector's link (heap.h); null for kinds never tracked.
  [[nodiscard]] GcLink* collectorLink() { return gcLink(); }

 protected:
  // Moves every counted reference held out to the sink and keeps none.
  virtual void takeChildren(ValueSink&) {}
  // Shows the tracer every counted reference held, each once; only kinds
  // with a collector link need it.
  virtual void traceChildren(Tracer&) {}
  // The collector link of kinds that can be tracked; null for the others.
  virtual GcLink* gcLink() { return nullptr; }
  // Called once the count is zero and the children are taken.
  virtual void dispose() { delete this; }
  // Gives up the one reference left without freeing: for a kind that puts
  // its objects back for reuse itself. False (and nothing changes) when
  // others hold it too.
  bool dropSoleRef() noexcept {
    if (refs_ != 1) return false;
    refs_ = 0;
    return true;
  }

 private:
  friend class Value;
  friend class Heap;
  friend class ValueSink;
  // Frees c, whose count just reached zero, and everything only it held.
  static void reclaim(Counted* c) noexcept;
  uint32_t refs_ = 0;
};

// Base of every heap value. Subclasses give the string form and truthiness
// and offer capabilities by overriding the as...() queries.
class Object : public Counted {
 public:
  Object() = default;

  [[nodiscard]] virtual Kind kind() const = 0;
  // Appends the string form to out (cheaper than building temporaries when
  // printing nested lists).
  virtual void appendStr(std::string& out) const = 0;
  [[nodiscard]] virtual bool truthy() const = 0;

  [[nodiscard]] virtual Listable* asListable() { return nullptr; }
  [[nodiscard]] virtual ModListable* asModListable() { return nullptr; }
  [[nodiscard]] virtual Hashable* asHashable() { return nullptr; }
  [[nodiscard]] virtual ModHashable* asModHashable() { return nullptr; }
  [[nodiscard]] virtual Iterable* asIterable() { return nullptr; }
  // Non-null for values that can be called as a command (blocks,
  // procedures, host functions).
  [[nodiscard]] virtual Callable* asCallable() { return nullptr; }

  [[nodiscard]] std::string str() const {
    std::string s;
    appendStr(s);
    return s;
  }
  // True for core commands that never evaluate script code themselves
  // except through the evaluator's guarded call path.
  [[nodiscard]] bool isLeafCommand() const { return leaf_; }

 protected:
  void markLeafCommand() { leaf_ = true; }

 private:
  bool leaf_ = false;
};

class Value {
 public:
  Value() noexcept : tag_(Tag::Nil), int_(0) {}
  Value(std::nullptr_t) noexcept : Value() {}
  static Value integer(int64_t v) noexcept {
    Value r;
    r.tag_ = Tag::Int;
    r.int_ = v;
    return r;
  }
  static Value boolean(bool v) noexcept {
    Value r;
    r.tag_ = Tag::Bool;
    r.bool_ = v;
    return r;
  }
  static Value string(std::string s);
  static Value string(std::string_view s) { return string(std::string(s)); }
  static Value string(const char* s) { return string(std::string(s)); }
  // Takes a reference to o (which may be freshly made with new).
  explicit Value(Object* o) noexcept : tag_(o ? Tag::Obj : Tag::Nil), obj_(o) {
    if (o) ++o->refs_;
  }

  Value(const Value& v) noexcept : tag_(v.tag_), int_(v.int_) {
    if (tag_ == Tag::Obj) ++obj_->refs_;
  }
  Value(Value&& v) noexcept : tag_(v.tag_), int_(v.int_) { v.tag_ = Tag::Nil; }
  Value& operator=(const Value& v) noexcept {
    if (v.tag_ == Tag::Obj) ++v.obj_->refs_;
    release();
    tag_ = v.tag_;
    int_ = v.int_;
    return *this;
  }
  Value& operator=(Value&& v) noexcept {
    if (this != &v) {
      release();
      tag_ = v.tag_;
      int_ = v.int_;
      v.tag_ = Tag::Nil;
    }
    return *this;
  }
  ~Value() { release(); }

  [[nodiscard]] bool isNil() const { return tag_ == Tag::Nil; }
  [[nodiscard]] bool isInt() const { return tag_ == Tag::Int; }
  [[nodiscard]] bool isBool() const { return tag_ == Tag::Bool; }
  [[nodiscard]] bool isObject() const { return tag_ == Tag::Obj; }
  [[nodiscard]] int64_t asInt() const { return int_; }
  [[nodiscard]] bool asBool() const { return bool_; }
  [[nodiscard]] Object* object() const { return tag_ == Tag::Obj ? obj_ : nullptr; }
  [[nodiscard]] Kind kind() const;
  // The text of a StringObject, or null for any other value.
  [[nodiscard]] const std::string* asString() const;

  // The string form; the empty text for nil.
  [[nodiscard]] std::string str() const;
  void appendStr(std::string& out) const;
  // Truthiness; nil is false.
  [[nodiscard]] bool truthy() const {
    // Conditions are mostly comparisons: their booleans are tested here.
    if (tag_ == Tag::Bool) return bool_;
    return truthySlow();
  }

  [[nodiscard]] Listable* listable() const { return tag_ == Tag::Obj ? obj_->asListable() : nullptr; }
  [[nodiscard]] ModListable* modListable() const {
    return tag_ == Tag::Obj ? obj_->asModListable() : nullptr;
  }
  [[nodiscard]] Hashable* hashable() const { return tag_ == Tag::Obj ? obj_->asHashable() : nullptr; }
  [[nodiscard]] ModHashable* modHashable() const {
    return tag_ == Tag::Obj ? obj_->asModHashable() : nullptr;
  }
  [[nodiscard]] Iterable* iterable() const { return tag_ == Tag::Obj ? obj_->asIterable() : nullptr; }
  [[nodiscard]] Callable* callable() const { return tag_ == Tag::Obj ? obj_->asCallable() : nullptr; }

  template <typename T>
  [[nodiscard]] T* as() const {
    return tag_ == Tag::Obj ? dynamic_cast<T*>(obj_) : nullptr;
  }
  // True when this is the only reference to an object.
  [[nodiscard]] bool isUnique() const { return tag_ == Tag::Obj && obj_->refs_ == 1; }
  // Same object, or same inline value.
  [[nodiscard]] bool identical(const Value& v) const { return tag_ == v.tag_ && int_ == v.int_; }

 private:
  enum class Tag : uint8_t { Nil, Int, Bool, Obj };
  [[nodiscard]] bool truthySlow() const;
  void release() noexcept {
    if (tag_ == Tag::Obj && --obj_->refs_ == 0) Counted::reclaim(obj_);
  }
  friend class ValueSink;

  Tag tag_;
  union {
    int64_t int_;
    bool bool_;
    Object* obj_;
  };
};

// Receives the counted references an object gives up (Counted::takeChildren).
class ValueSink {
 public:
  void put(Value&& v) {
    if (v.tag_ != Value::Tag::Obj) return;
    v.tag_ = Value::Tag::Nil;
    take(v.obj_);
  }
  template <typename T>
  void put(Rc<T>&& r) {
    if (T* p = r.detach()) take(p);
  }

 protected:
  ~ValueSink() = default;
  // Receives one reference to c.
  virtual void take(Counted* c) = 0;
  static uint32_t& refsOf(Counted* c) { return c->refs_; }
};

// Visits the counted references an object holds (Counted::traceChildren).
class Tracer {
 public:
  void trace(const Value& v) {
    if (Object* o = v.object()) visit(o);
  }
  template <typename T>
  void trace(const Rc<T>& r) {
    if (r) visit(r.get());
  }

 protected:
  ~Tracer() = default;
  virtual void visit(Counted* c) = 0;
};

// The size limit of one value. Commands that build texts, lists or hashes
// fail with a clear error past it rather than run the process out of
// memory: a text holds at most kMaxValueBytes bytes, a list or hash at most
// kMaxValueItems elements.
inline constexpr size_t kMaxValueBytes = size_t{256} << 20;
inline constexpr size_t kMaxValueItems = kMaxValueBytes / sizeof(Value);

// Makes a new object of type T and returns the first reference to it.
template <typename T, typename... A>
Value make(A&&... args) {
  return Value(new T(std::forward<A>(args)...));
}

}  // namespace tesk
