// rand: random numbers, choices, shuffles and UUIDs.
//
// Each module instance owns one generator (a 64-bit Mersenne twister),
// seeded from the system's random source when the module is made. After
// `rand:seed N` the instance gives the same sequence on every run and every
// machine, which is what lets a command that uses randomness be tested: the
// numbers are drawn by rejection sampling, written out here rather than
// left to a standard distribution whose algorithm differs between library
// versions. None of this is for secrets: UUIDs for keys and passwords come
// from the "Insert UUID" processor's secure source.

#include <mutex>
#include <random>

#include "common.h"
#include "tesk/modules/modules.h"

namespace tesk::modules {
namespace {

class Generator {
 public:
  Generator() : engine_(std::random_device{}()) {}
  void seed(uint64_t s) {
    std::lock_guard lock(mu_);
    engine_.seed(s);
  }
  uint64_t next() {
    std::lock_guard lock(mu_);
    return engine_();
  }
  // Uniform in [0, n], n < 2^64 - 1 or equal to it.
  uint64_t upTo(uint64_t n) {
    if (n == UINT64_MAX) return next();
    const uint64_t range = n + 1;
    // The largest multiple of range that fits; draws above it would favour
    // the small results.
    const uint64_t limit = UINT64_MAX - (UINT64_MAX % range);
    for (;;) {
      const uint64_t x = next();
      if (x < limit) return x % range;
    }
  }

 private:
  std::mutex mu_;
  std::mt19937_64 engine_;
};

using GenPtr = std::shared_ptr<Generator>;

Result<HostValue> intCommand(Generator& g, CallArgs& args) {
  int64_t lo = 0, hi = 0;
  if (auto r = args.bind(&lo, &hi); !r) return std::unexpected(r.error());
  if (lo > hi) return fail("rand:int: the low end is above the high end");
  const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
  return static_cast<int64_t>(static_cast<uint64_t>(lo) + g.upTo(span));
}

Result<HostValue> choiceCommand(Generator& g, CallArgs& args) {
  Value src;
  if (auto r = args.bind(Dest::listable(&src)); !r) return std::unexpected(r.error());
  Listable* l = src.listable();
  const int64_t n = l->len();
  if (n <= 0) return fail("rand:choice: the list is empty");
  return hostOf(l->index(static_cast<int64_t>(g.upTo(static_cast<uint64_t>(n - 1)))));
}

Result<HostValue> shuffleCommand(Generator& g, CallArgs& args) {
  Value src;
  if (auto r = args.bind(Dest::listable(&src)); !r) return std::unexpected(r.error());
  Listable* l = src.listable();
  const int64_t n = l->len();
  if (static_cast<uint64_t>(n) > kMaxValueItems) return fail(listLimitError());
  std::vector<Value> items;
  items.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) items.push_back(l->index(i));
  // Fisher-Yates from the back: every order equally likely.
  for (size_t i = items.size(); i > 1; --i) {
    const auto j = static_cast<size_t>(g.upTo(i - 1));
    std::swap(items[i - 1], items[j]);
  }
  return hostOf(args.inst().heap().make<ListObject>(std::move(items)));
}

std::string uuid(Generator& g) {
  uint64_t hi = g.next(), lo = g.next();
  hi = (hi & ~uint64_t{0xF000}) | 0x4000;                      // version 4
  lo = (lo & ~(uint64_t{0xC} << 60)) | (uint64_t{0x8} << 60);  // variant 10
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
    const uint64_t word = i < 16 ? hi : lo;
    out += kHex[(word >> (60 - 4 * (i % 16))) & 0xF];
  }
  return out;
}

}  // namespace

Module randModule() {
  auto g = std::make_shared<Generator>();
  Module m;
  m["int"] = [g](const Context&, CallArgs& args) { return intCommand(*g, args); };
  m["choice"] = [g](const Context&, CallArgs& args) { return choiceCommand(*g, args); };
  m["shuffle"] = [g](const Context&, CallArgs& args) { return shuffleCommand(*g, args); };
  m["uuid"] = [g](const Context&, CallArgs&) -> Result<HostValue> { return uuid(*g); };
  m["seed"] = [g](const Context&, CallArgs& args) -> Result<HostValue> {
    int64_t s = 0;
    if (auto r = args.bind(&s); !r) return std::unexpected(r.error());
    g->seed(static_cast<uint64_t>(s));
    return HostValue();
  };
  return m;
}

}  // namespace tesk::modules
