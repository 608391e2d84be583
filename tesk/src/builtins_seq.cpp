// Commands over whole collections (map, filter, reduce, head, in, seq) and
// the values they make: the arithmetic range of `seq`, and the lazy
// iterators that map and filter return for iterator inputs.

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "builtins.h"
#include "callables.h"
#include "index_ops.h"
#include "inst_impl.h"

namespace tesk::builtins {
namespace {

// An integer range computed on demand; `seq` of any size costs the same.
class SeqObject final : public Object, public Listable {
 public:
  SeqObject(int64_t from, int64_t to, bool inclusive) : from_(from), to_(to), inclusive_(inclusive) {
    // The distance is taken in unsigned arithmetic because a signed subtraction would overflow for
    // ends as far apart as INT64_MIN and INT64_MAX. From 3 to 6 it is 3, so the range holds 3, 4,
    // 5, and the inclusive form adds 6. Reversed ends count down: 6 to 3 gives 6, 5, 4.
    uint64_t d = to >= from ? static_cast<uint64_t>(to) - static_cast<uint64_t>(from)
                            : static_cast<uint64_t>(from) - static_cast<uint64_t>(to);
    // The widest span already equals the largest uint64_t, where adding one would wrap to 0. It is
    // left alone and capped below at INT64_MAX, since len() is signed.
    if (inclusive && d < std::numeric_limits<uint64_t>::max()) ++d;
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    len_ = static_cast<int64_t>(d > kMax ? kMax : d);
  }
  [[nodiscard]] Kind kind() const override { return Kind::Seq; }
  void appendStr(std::string& out) const override { out += fmt::format("{}:{}", from_, to_); }
  // Decided from the ends, not from len_: 4 to 4 is empty and false, but its inclusive form holds
  // the single 4 and is true.
  [[nodiscard]] bool truthy() const override { return from_ != to_ || inclusive_; }
  [[nodiscard]] Listable* asListable() override { return this; }
  [[nodiscard]] int64_t len() override { return len_; }
  [[nodiscard]] Value index(int64_t i) override {
    // An index outside the range gives a default Value, not an error. The step is then applied
    // unsigned, in the direction the ends imply: for 6 down to 3, index 2 is 6 - 2 = 4.
    if (i < 0 || i >= len_) return {};
    auto u = static_cast<uint64_t>(i);
    auto f = static_cast<uint64_t>(from_);
    return Value::integer(static_cast<int64_t>(to_ < from_ ? f - u : f + u));
  }

 private:
  int64_t from_, to_;
  bool inclusive_;
  int64_t len_;
};

// Runs fn on vals in the caller's name. The arguments go into a separate InvocationArgs from
// sameCaller, so the caller's own list is not touched and can be used again for the next element.
Result<Value> callWith(const Context& ctx, InvocationArgs& caller, const Value& fn,
                       std::initializer_list<Value> vals) {
  InvocationArgs ia = caller.sameCaller();
  ia.args.assign(vals.begin(), vals.end());
  return caller.eval->call(ctx, fn, ia);
}

// An iterator adapter's calling context holds counted references too.
void takeCaller(InvocationArgs& a, ValueSink& sink) {
  // Every reference is moved out, so destroying the context afterwards has nothing left to release
  // recursively. A reference added to InvocationArgs must be handled here and in traceCaller.
  sink.put(std::move(a.scope));
  for (Value& v : a.args) sink.put(std::move(v));
  a.args.clear();
  if (a.switches) {
    for (auto& kv : *a.switches) sink.put(std::move(kv.second));
    a.switches.reset();
  }
}

// Visits the same references that takeCaller gives up, but leaves them in place.
void traceCaller(const InvocationArgs& a, Tracer& t) {
  t.trace(a.scope);
  for (const Value& v : a.args) t.trace(v);
  if (a.switches) {
    for (const auto& kv : *a.switches) t.trace(kv.second);
  }
}

// What map and filter keep for an iterator input: the source, the function
// and the caller it is applied as. A long chain of iterators over iterators
// is freed in a loop.
class IterAdapter : public Object, public Iterable {
 public:
  IterAdapter(Value src, Value fn, InvocationArgs caller)
      : src_(std::move(src)), fn_(std::move(fn)), caller_(std::move(caller)) {}
  [[nodiscard]] Iterable* asIterable() override { return this; }

 protected:
  void takeChildren(ValueSink& sink) override {
    sink.put(std::move(src_));
    sink.put(std::move(fn_));
    takeCaller(caller_, sink);
  }
  void traceChildren(Tracer& t) override {
    t.trace(src_);
    t.trace(fn_);
    traceCaller(caller_, t);
  }
  Value src_;
  Value fn_;
  InvocationArgs caller_;

 private:
  GcLink* gcLink() override { return &link_; }
  GcLink link_;
};

// Making one runs no script code. The work of a pull is split in two, stageSource for where items
// come from and stageApply for what is done to one, so that pullStaged can work through a chain of
// maps using these hooks. Both truthy and hasNext answer without applying fn_.
class MappedIter final : public IterAdapter {
 public:
  using IterAdapter::IterAdapter;
  [[nodiscard]] Kind kind() const override { return Kind::MappedIter; }
  void appendStr(std::string& out) const override { out += "mappedIter{}"; }
  [[nodiscard]] bool truthy() const override { return stagedHasNext(*src_.iterable()); }
  [[nodiscard]] bool hasNext() override { return stagedHasNext(*this); }
  Result<Value> next(const Context& ctx) override { return pullStaged(ctx, *this); }
  [[nodiscard]] Iterable* stageSource() override { return src_.iterable(); }
  Result<Value> stageApply(const Context& ctx, Value item) override {
    return callWith(ctx, caller_, fn_, {std::move(item)});
  }
};

// Whether another item exists depends on fn_, so this iterator stays one accepted item ahead:
// prime searches for it, hasNext only reports the outcome, and next hands it over and primes
// again. A new object must be primed once before use, as filterBuiltin does, or it looks empty.
class FilterIter final : public IterAdapter {
 public:
  using IterAdapter::IterAdapter;
  [[nodiscard]] Kind kind() const override { return Kind::FilterIter; }
  void appendStr(std::string& out) const override { out += "filterIter{}"; }
  [[nodiscard]] bool truthy() const override { return hasNext_; }
  [[nodiscard]] bool hasNext() override { return hasNext_; }
  Result<Value> next(const Context& ctx) override {
    // A held failure returns before prime, so the source does not advance and the same error comes
    // back on each later pull.
    if (held()) return fail(*err_);
    // The result has to be taken out first, because prime clears both next_ and err_.
    Result<Value> taken = err_ ? Result<Value>(fail(*err_)) : Result<Value>(std::move(next_));
    prime(ctx);
    return taken;
  }
  // A failure that is no fault of the elements, kept for every later pull.
  [[nodiscard]] bool held() const { return hasNext_ && err_; }
  [[nodiscard]] const Error& error() const { return *err_; }
  void prime(const Context& ctx) {
    next_ = Value();
    err_.reset();
    // A filter over a filter primes through its source, so stacked filters
    // nest; the evaluator's depth guard bounds that.
    if (auto g = caller_.eval->enter(); !g) return stop(ctx, g.error());
    // The search has several early returns. Keeping it in its own method means leave runs once
    // after each of them, matching the enter that succeeded above.
    primeFromSource(ctx);
    caller_.eval->leave();
  }

 private:
  void primeFromSource(const Context& ctx) {
    Iterable* it = src_.iterable();
    while (it->hasNext()) {
      auto x = it->next(ctx);
      if (!x) return stop(ctx, x.error());
      // The function gets a copy of the item, because an accepted item is itself stored in next_
      // below; the function's result only decides.
      auto r = callWith(ctx, caller_, fn_, {*x});
      if (!r) return stop(ctx, r.error());
      if (r->truthy()) {
        next_ = std::move(*x);
        hasNext_ = true;
        return;
      }
    }
    hasNext_ = false;
  }
  // An error while priming ends the iteration quietly, unless the
  // evaluation was cancelled or ran out of depth: then the iteration has
  // not really ended, and the next pull reports why.
  void stop(const Context& ctx, Error e) {
    // This reads e, so it must come before the move on the next line.
    hasNext_ = ctx.cancelled() || e.has(Error::Kind::Limit);
    err_ = std::move(e);
  }
  void takeChildren(ValueSink& sink) override {
    sink.put(std::move(next_));
    IterAdapter::takeChildren(sink);
  }
  void traceChildren(Tracer& t) override {
    t.trace(next_);
    IterAdapter::traceChildren(t);
  }

  // Read together with err_: true without an error means next_ is ready, true with one means a
  // held failure, and false means the iteration is over.
  bool hasNext_ = false;
  Value next_;
  std::optional<Error> err_;
};

// Substring search that stays linear for long needles.
bool contains(const std::string& hay, const std::string& needle) {
  // A short needle costs at most 16 comparisons at each position, so the plain search is enough
  // and the searcher's tables need not be built.
  if (needle.size() <= 16) return hay.find(needle) != std::string::npos;
  std::boyer_moore_searcher searcher(needle.begin(), needle.end());
  return std::search(hay.begin(), hay.end(), searcher) != hay.end();
}

}  // namespace

Result<Value> seqBuiltin(const Context&, InvocationArgs& a) {
  // Only the presence of the switch counts; its values are not looked at.
  bool inclusive = a.switchValues("inc") != nullptr;
  if (a.args.size() != 1 && a.args.size() != 2) return fail("expected either 1 or 2 arguments");
  for (const auto& v : a.args) {
    if (!v.isInt()) return fail("expected an int arg");
  }
  // A single argument is the end and counting starts at 0, so 4 gives 0, 1, 2, 3 and -3 gives 0,
  // -1, -2.
  if (a.args.size() == 1) return make<SeqObject>(0, a.args[0].asInt(), inclusive);
  return make<SeqObject>(a.args[0].asInt(), a.args[1].asInt(), inclusive);
}

Result<Value> mapBuiltin(const Context& ctx, InvocationArgs& a) {
  if (auto r = a.expectArgn(2); !r) return std::unexpected(r.error());
  auto fn = a.invokableArg(1);
  if (!fn) return fn;
  const Value& coll = a.args[0];
  if (Listable* l = coll.listable()) {
    int64_t n = l->len();
    // The result has as many items as the input, so an oversized one is refused before the
    // function has run at all. This matters for a `seq`, whose length can be huge at no cost.
    if (static_cast<uint64_t>(n) > kMaxValueItems) return fail(listLimitError());
    std::vector<Value> out;
    // At most 65536 slots are reserved up front; a longer result grows as items really arrive.
    out.reserve(static_cast<size_t>(std::min<int64_t>(n, 1 << 16)));
    // One InvocationArgs serves the whole loop, which is why its arguments are cleared before each
    // element.
    InvocationArgs ia = a.sameCaller();
    for (int64_t i = 0; i < n; ++i) {
      if (ctx.cancelled()) return fail(ctx.error());
      ia.args.clear();
      ia.args.push_back(l->index(i));
      auto r = a.eval->call(ctx, *fn, ia);
      if (!r) return r;
      out.push_back(std::move(*r));
    }
    return a.eval->heap().make<ListObject>(std::move(out));
  }
  if (coll.iterable()) return a.eval->heap().make<MappedIter>(coll, *fn, a.sameCaller());
  return fail("expected listable");
}

Result<Value> filterBuiltin(const Context& ctx, InvocationArgs& a) {
  if (auto r = a.expectArgn(2); !r) return std::unexpected(r.error());
  auto fn = a.invokableArg(1);
  if (!fn) return fn;
  const Value& coll = a.args[0];
  if (Listable* l = coll.listable()) {
    int64_t n = l->len();
    std::vector<Value> out;
    InvocationArgs ia = a.sameCaller();
    for (int64_t i = 0; i < n; ++i) {
      if (ctx.cancelled()) return fail(ctx.error());
      Value e = l->index(i);
      ia.args.clear();
      ia.args.push_back(e);
      auto r = a.eval->call(ctx, *fn, ia);
      if (!r) return r;
      if (r->truthy()) {
        // The number of accepted items is unknown beforehand, so the limit is checked as each one
        // is added. A huge input with few matches is therefore allowed.
        if (out.size() >= kMaxValueItems) return fail(listLimitError());
        out.push_back(std::move(e));
      }
    }
    return a.eval->heap().make<ListObject>(std::move(out));
  }
  if (Hashable* h = coll.hashable()) {
    Value out = a.eval->heap().make<HashObject>();
    auto* oh = out.as<HashObject>();
    auto r = h->each([&](const std::string& k, const Value& v) -> Result<void> {
      // For a hash the function receives key and value as two arguments, and accepted pairs go
      // into a new hash; the input is not changed.
      auto keep = callWith(ctx, a, *fn, {Value::string(k), v});
      if (!keep) return std::unexpected(keep.error());
      if (keep->truthy()) return oh->setValue(k, v);
      return {};
    });
    if (!r) return std::unexpected(r.error());
    return out;
  }
  if (coll.iterable()) {
    Value it = a.eval->heap().make<FilterIter>(coll, *fn, a.sameCaller());
    auto* f = it.as<FilterIter>();
    // Priming here runs the function until the first match. Cancellation or exhausted depth then
    // fails the command at once, while another error just yields an iterator that has ended.
    f->prime(ctx);
    if (f->held()) return fail(f->error());
    return it;
  }
  return fail("expected listable");
}

Result<Value> reduceBuiltin(const Context& ctx, InvocationArgs& a) {
  if (auto r = a.expectArgn(2); !r) return std::unexpected(r.error());
  // With three arguments the middle one is the starting value and the function moves to the last
  // place.
  bool hasInit = a.args.size() == 3;
  auto fn = a.invokableArg(hasInit ? 2 : 1);
  if (!fn) return fn;
  Value acc = hasInit ? a.args[1] : Value();
  const Value& coll = a.args[0];
  if (Listable* l = coll.listable()) {
    int64_t n = l->len();
    int64_t i = 0;
    // Without a starting value the first element takes that role and is not passed as an item.
    // Reducing 1 2 3 with `sub` calls sub 2 1 = 1, then sub 3 1 = 2. An empty list gives a default
    // Value. Hashes and iterators do not seed this way; they begin with the default Value.
    if (!hasInit && n > 0) acc = l->index(i++);
    for (; i < n; ++i) {
      if (ctx.cancelled()) return fail(ctx.error());
      auto r = callWith(ctx, a, *fn, {l->index(i), acc});
      if (!r) return r;
      acc = std::move(*r);
    }
    return acc;
  }
  if (Hashable* h = coll.hashable()) {
    auto r = h->each([&](const std::string& k, const Value& v) -> Result<void> {
      // The accumulator comes last here too, after key and value.
      auto x = callWith(ctx, a, *fn, {Value::string(k), v, acc});
      if (!x) return std::unexpected(x.error());
      acc = std::move(*x);
      return {};
    });
    if (!r) return std::unexpected(r.error());
    return acc;
  }
  if (Iterable* it = coll.iterable()) {
    while (it->hasNext()) {
      if (ctx.cancelled()) return fail(ctx.error());
      auto x = it->next(ctx);
      if (!x) return x;
      auto r = callWith(ctx, a, *fn, {std::move(*x), acc});
      if (!r) return r;
      acc = std::move(*r);
    }
    return acc;
  }
  return fail("expected listable");
}

Result<Value> headBuiltin(const Context& ctx, InvocationArgs& a) {
  if (auto r = a.expectArgn(1); !r) return std::unexpected(r.error());
  const Value& coll = a.args[0];
  // An empty collection gives a default Value, not an error.
  if (Listable* l = coll.listable()) return l->len() == 0 ? Value() : l->index(0);
  if (Iterable* it = coll.iterable()) {
    if (!it->hasNext()) return Value();
    // Taking the head of an iterator consumes that item.
    return it->next(ctx);
  }
  return fail("expected listable");
}

Result<Value> inBuiltin(const Context& ctx, InvocationArgs& a) {
  if (auto r = a.expectArgn(2); !r) return std::unexpected(r.error());
  const Value& hay = a.args[0];
  const Value& needle = a.args[1];
  if (hay.isNil()) return Value::boolean(false);
  // The needle is searched for in its text form, so the integer 2 is found in the text "123".
  if (const std::string* s = hay.asString()) return Value::boolean(contains(*s, needle.str()));
  if (Listable* l = hay.listable()) {
    int64_t n = l->len();
    for (int64_t i = 0; i < n; ++i) {
      // Comparing elements is cheap, so cancellation is checked once per 4096 of them, starting
      // with the first.
      if ((i & 0xfff) == 0 && ctx.cancelled()) return fail(ctx.error());
      if (objectsEqual(l->index(i), needle)) return Value::boolean(true);
    }
    return Value::boolean(false);
  }
  // Only keys are looked up, and a key whose value is nil counts as absent.
  if (Hashable* h = hay.hashable()) return Value::boolean(!h->value(needle.str()).isNil());
  if (Iterable* it = hay.iterable()) {
    // The search uses up the iterator as far as the match, or entirely when there is none.
    while (it->hasNext()) {
      if (ctx.cancelled()) return fail(ctx.error());
      auto x = it->next(ctx);
      if (!x) return x;
      if (objectsEqual(*x, needle)) return Value::boolean(true);
    }
    return Value::boolean(false);
  }
  return fail("expected listable");
}

}  // namespace tesk::builtins
