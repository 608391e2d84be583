// lists: building and slicing lists. Every command but append makes a new
// list and leaves its source alone. Ordering, pairing and counting are in
// lists_order.cpp.

#include <algorithm>
#include <unordered_set>

#include "common.h"
#include "lists_order.h"
#include "tesk/modules/modules.h"

namespace tesk::modules {
namespace {

int64_t resolve(int64_t p, int64_t len) { return p < 0 ? std::max<int64_t>(0, len + p) : std::min(len, p); }

// Items [from, to) of l as a new list. The count comes from the script (a
// range may claim any length), so it is checked against the size limit
// before anything is allocated, and storage grows with the items.
Result<Value> listOf(CallArgs& args, Listable& l, int64_t from, int64_t to) {
  if (to > from && static_cast<uint64_t>(to - from) > kMaxValueItems) return fail(listLimitError());
  auto out = args.inst().heap().make<ListObject>();
  auto* list = out.as<ListObject>();
  list->items().reserve(static_cast<size_t>(std::clamp<int64_t>(to - from, 0, 1 << 16)));
  for (int64_t i = from; i < to; ++i) list->append(l.index(i));
  return out;
}

Result<HostValue> hostOfResult(Result<Value>&& v) {
  if (!v) return std::unexpected(v.error());
  return hostOf(std::move(*v));
}

Result<HostValue> appendCommand(const Context&, CallArgs& args) {
  Value list;
  if (auto r = args.bind(&list); !r) return std::unexpected(r.error());
  if (list.isNil()) list = make<ListObject>();
  ModListable* m = list.modListable();
  if (!m) return fail("expected mutable list");
  while (args.nargs() > 0) {
    Value v;
    if (auto r = args.bind(&v); !r) return std::unexpected(r.error());
    if (auto r = m->insert(-1, std::move(v)); !r) return std::unexpected(r.error());
  }
  return hostOf(std::move(list));
}

Result<HostValue> firstCommand(const Context& ctx, CallArgs& args) {
  Value src;
  int64_t n = 0;
  if (auto r = args.bind(&src, &n); !r) return std::unexpected(r.error());
  if (n == 0) return hostOf(make<ListObject>());
  if (Listable* l = src.listable()) {
    const int64_t len = l->len();
    if (n < 0) n += len;
    return hostOfResult(listOf(args, *l, 0, std::clamp<int64_t>(n, 0, len)));
  }
  if (Iterable* it = src.iterable()) {
    if (n < 0) return fail("negative counts not supported on iters");
    auto out = make<ListObject>();
    auto* list = out.as<ListObject>();
    while (static_cast<int64_t>(list->items().size()) < n && it->hasNext()) {
      auto x = it->next(ctx);
      if (!x) return std::unexpected(x.error());
      if (auto r = list->insert(-1, std::move(*x)); !r) return std::unexpected(r.error());
    }
    return hostOf(std::move(out));
  }
  return fail("expected listable");
}

Result<HostValue> batchCommand(const Context& ctx, CallArgs& args) {
  Value src;
  int64_t size = 0;
  if (auto r = args.bind(&src, &size); !r) return std::unexpected(r.error());
  if (size <= 0) return fail("group size must be > 0");
  if (Listable* l = src.listable()) {
    auto n = static_cast<uint64_t>(l->len());
    if (n + (n / static_cast<uint64_t>(size) + 1) > kMaxValueItems) return fail(listLimitError());
  }
  auto out = make<ListObject>();
  auto* groups = out.as<ListObject>();
  ListObject* group = nullptr;
  // The groups and their items share one budget: a size of 1 would
  // otherwise make a list object per item.
  size_t total = 0;
  auto r = walkItems(ctx, src, "expected listable", [&](Value v) -> Result<void> {
    if (!group || static_cast<int64_t>(group->items().size()) >= size) {
      if (++total > kMaxValueItems) return fail(listLimitError());
      groups->append(args.inst().heap().make<ListObject>());
      group = groups->items().back().as<ListObject>();
    }
    if (++total > kMaxValueItems) return fail(listLimitError());
    group->append(std::move(v));
    return {};
  });
  if (!r) return std::unexpected(r.error());
  return hostOf(std::move(out));
}

// The de-duplication key: a string keeps 0 as its number and an integer the
// empty text, so "" and 0 share a key.
struct UniqKey {
  std::string sVal;
  int64_t iVal = 0;
  bool operator==(const UniqKey&) const = default;
};
struct UniqKeyHash {
  size_t operator()(const UniqKey& k) const {
    return std::hash<std::string>()(k.sVal) ^ (std::hash<int64_t>()(k.iVal) * 0x9E3779B97F4A7C15ULL);
  }
};

Result<HostValue> uniqCommand(const Context& ctx, CallArgs& args) {
  Value src;
  if (auto r = args.bind(&src); !r) return std::unexpected(r.error());
  auto out = make<ListObject>();
  auto* list = out.as<ListObject>();
  std::unordered_set<UniqKey, UniqKeyHash> seen;
  auto r = walkItems(ctx, src, "expected listable", [&](Value v) -> Result<void> {
    UniqKey key;
    if (const std::string* s = v.asString()) {
      key.sVal = *s;
    } else if (v.isInt()) {
      key.iVal = v.asInt();
    } else {
      return fail("expected string or int");
    }
    if (seen.insert(std::move(key)).second) return list->insert(-1, std::move(v));
    return {};
  });
  if (!r) return std::unexpected(r.error());
  return hostOf(std::move(out));
}

Result<HostValue> sublistCommand(const Context&, CallArgs& args) {
  Value src;
  int64_t start = 0;
  if (auto r = args.bind(Dest::listable(&src), &start); !r) return std::unexpected(r.error());
  Listable& l = *src.listable();
  const int64_t len = l.len();
  if (args.nargs() > 0) {
    int64_t end = 0;
    if (auto r = args.bind(&end); !r) return std::unexpected(r.error());
    const int64_t from = resolve(start, len), to = resolve(end, len);
    return hostOfResult(listOf(args, l, from, std::max(from, to)));
  }
  if (start < 0) return hostOfResult(listOf(args, l, resolve(start, len), len));
  return hostOfResult(listOf(args, l, 0, std::min(len, start)));
}

}  // namespace

Module listsModule() {
  Module m{
      {"append", appendCommand}, {"first", firstCommand},     {"batch", batchCommand},
      {"uniq", uniqCommand},     {"sublist", sublistCommand},
  };
  addOrderCommands(m);
  return m;
}

}  // namespace tesk::modules
