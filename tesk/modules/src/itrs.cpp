// itrs: iterators over lists, taps on iterators, and draining them.

#include "common.h"
#include "tesk/modules/modules.h"

namespace tesk::modules {
namespace {

// Walks a listable by position. The length is read again at every step, so
// items appended while walking are produced too.
class FromIterator final : public Iterable {
 public:
  explicit FromIterator(Value listable) : listable_(std::move(listable)) {}
  bool hasNext() override { return idx_ < listable_.listable()->len(); }
  Result<Value> next(const Context&) override {
    if (!hasNext()) return Value();
    return listable_.listable()->index(idx_++);
  }

 private:
  int64_t idx_ = 0;
  Value listable_;
};

// Yields the source's items unchanged after calling the tap with each one.
class TappedIterator final : public Iterable {
 public:
  TappedIterator(Value src, Invokable tap) : src_(std::move(src)), tap_(std::move(tap)) {}
  bool hasNext() override { return stagedHasNext(*this); }
  Result<Value> next(const Context& ctx) override { return pullStaged(ctx, *this); }
  Iterable* stageSource() override { return src_.iterable(); }
  Result<Value> stageApply(const Context& ctx, Value item) override {
    // The tap's result is ignored, whatever its kind.
    if (auto r = tap_.invokeValues(ctx, {item}); !r) return std::unexpected(r.error());
    return item;
  }

 private:
  Value src_;
  Invokable tap_;
};

}  // namespace

Module itrsModule() {
  Module m;
  m["from"] = [](const Context&, CallArgs& args) -> Result<HostValue> {
    Value src;
    if (auto r = args.bind(Dest::listable(&src)); !r) return std::unexpected(r.error());
    return HostValue(std::shared_ptr<Iterable>(std::make_shared<FromIterator>(std::move(src))));
  };
  m["tap"] = [](const Context&, CallArgs& args) -> Result<HostValue> {
    Value src;
    Invokable tap;
    if (auto r = args.bind(Dest::iterable(&src), &tap); !r) return std::unexpected(r.error());
    return HostValue(
        std::shared_ptr<Iterable>(std::make_shared<TappedIterator>(std::move(src), std::move(tap))));
  };
  m["to-list"] = [](const Context& ctx, CallArgs& args) -> Result<HostValue> {
    Value src;
    if (auto r = args.bind(Dest::iterable(&src)); !r) return std::unexpected(r.error());
    auto out = make<ListObject>();
    auto* list = out.as<ListObject>();
    Iterable* it = src.iterable();
    while (it->hasNext()) {
      auto x = it->next(ctx);
      if (!x) return std::unexpected(x.error());
      list->append(std::move(*x));
    }
    return hostOf(std::move(out));
  };
  return m;
}

}  // namespace tesk::modules
