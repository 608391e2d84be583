// lists:sort is stable and compares keys decorated once per item: the key
// block of -by runs once per item, not once per comparison, and -numeric
// reads each key's number once.
//
// Without a switch, integers sort numerically before every other value,
// and the others by their printed form, byte by byte (code point order).
// -numeric reads every key as a decimal number (integer or fraction, with
// an exponent if written) and fails on a key that is not one; -desc
// turns the order round, and items with equal keys keep their order either
// way.

#include "lists_order.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "common.h"
#include "text/quoting.h"

namespace tesk::modules {
namespace {

struct Keyed {
  Value item;
  Value key;
  std::string text;  // the key's printed form, or its number's text
  double number = 0;
};

Result<std::vector<Value>> itemsOf(const Context& ctx, const Value& src) {
  std::vector<Value> items;
  auto r = walkItems(ctx, src, "expected listable", [&](Value v) -> Result<void> {
    if (items.size() >= kMaxValueItems) return fail(listLimitError());
    items.push_back(std::move(v));
    return {};
  });
  if (!r) return std::unexpected(r.error());
  return items;
}

std::optional<double> readNumber(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double d = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (s.empty() || p != s.data() + s.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
    return std::nullopt;
  if (std::isnan(d)) return std::nullopt;
  return d;
}

enum class Order { Plain, Numeric };

Result<HostValue> sortCommand(const Context& ctx, CallArgs& args) {
  Value src;
  if (auto r = args.bind(&src); !r) return std::unexpected(r.error());
  Invokable by;
  if (auto r = args.bindSwitch("by", &by); !r) return std::unexpected(r.error());
  const bool desc = args.hasSwitch("desc");
  const Order order = args.hasSwitch("numeric") ? Order::Numeric : Order::Plain;
  auto items = itemsOf(ctx, src);
  if (!items) return std::unexpected(items.error());
  std::vector<Keyed> keyed;
  keyed.reserve(items->size());
  for (Value& item : *items) {
    Keyed k{item, item, {}, 0};
    if (!by.isNil()) {
      auto key = by.invokeValues(ctx, {item});
      if (!key) return std::unexpected(key.error());
      k.key = std::move(*key);
    }
    if (order == Order::Numeric) {
      k.key.appendStr(k.text);
      auto n = readNumber(k.text);
      if (!n) {
        return fail(fmt::format("lists:sort -numeric: {} is not a number",
                                text::quoted(k.text, text::QuoteStyle::Message)));
      }
      k.number = *n;
    } else if (!k.key.isInt()) {
      k.key.appendStr(k.text);
    }
    keyed.push_back(std::move(k));
  }
  const auto less = [order](const Keyed& a, const Keyed& b) {
    switch (order) {
      case Order::Numeric:
        return a.number < b.number;
      case Order::Plain:
        break;
    }
    if (a.key.isInt() || b.key.isInt()) {
      if (a.key.isInt() && b.key.isInt()) return a.key.asInt() < b.key.asInt();
      return a.key.isInt();
    }
    return a.text < b.text;
  };
  if (desc) {
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) { return less(b, a); });
  } else {
    std::stable_sort(keyed.begin(), keyed.end(), less);
  }
  std::vector<Value> out;
  out.reserve(keyed.size());
  for (Keyed& k : keyed) out.push_back(std::move(k.item));
  return hostOf(args.inst().heap().make<ListObject>(std::move(out)));
}

Result<HostValue> reverseCommand(const Context& ctx, CallArgs& args) {
  Value src;
  if (auto r = args.bind(&src); !r) return std::unexpected(r.error());
  auto items = itemsOf(ctx, src);
  if (!items) return std::unexpected(items.error());
  std::reverse(items->begin(), items->end());
  return hostOf(args.inst().heap().make<ListObject>(std::move(*items)));
}

// lists:zip A B ...: lists of the items at the same position, as long as
// the shortest list.
Result<HostValue> zipCommand(const Context&, CallArgs& args) {
  std::vector<Value> lists;
  while (args.nargs() > 0) {
    Value l;
    if (auto r = args.bind(Dest::listable(&l)); !r) return std::unexpected(r.error());
    lists.push_back(std::move(l));
  }
  if (lists.empty()) return fail("wrong number of arguments");
  int64_t n = INT64_MAX;
  for (const Value& l : lists) n = std::min(n, l.listable()->len());
  if (static_cast<uint64_t>(n) * (lists.size() + 1) > kMaxValueItems) return fail(listLimitError());
  Heap& heap = args.inst().heap();
  std::vector<Value> rows;
  rows.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    std::vector<Value> row;
    row.reserve(lists.size());
    for (const Value& l : lists) row.push_back(l.listable()->index(i));
    rows.push_back(heap.make<ListObject>(std::move(row)));
  }
  return hostOf(heap.make<ListObject>(std::move(rows)));
}

// lists:enumerate LIST ?START?: [index item] pairs, counting from START (0).
Result<HostValue> enumerateCommand(const Context& ctx, CallArgs& args) {
  Value src;
  int64_t start = 0;
  if (auto r = args.bind(&src); !r) return std::unexpected(r.error());
  if (args.nargs() > 0) {
    if (auto r = args.bind(&start); !r) return std::unexpected(r.error());
  }
  auto items = itemsOf(ctx, src);
  if (!items) return std::unexpected(items.error());
  if (items->size() > kMaxValueItems / 3) return fail(listLimitError());
  Heap& heap = args.inst().heap();
  std::vector<Value> pairs;
  pairs.reserve(items->size());
  int64_t i = start;
  for (Value& item : *items) {
    pairs.push_back(heap.make<ListObject>(std::vector<Value>{Value::integer(i++), std::move(item)}));
  }
  return hostOf(heap.make<ListObject>(std::move(pairs)));
}

Result<HostValue> countCommand(const Context& ctx, CallArgs& args) {
  Value src, wanted;
  if (auto r = args.bind(&src, &wanted); !r) return std::unexpected(r.error());
  int64_t n = 0;
  auto r = walkItems(ctx, src, "expected listable", [&](Value v) -> Result<void> {
    if (objectsEqual(v, wanted)) ++n;
    return {};
  });
  if (!r) return std::unexpected(r.error());
  return n;
}

// lists:tally LIST: a hash from each item's text to how often it occurs;
// counting in one pass here spares a script a hash update per item.
Result<HostValue> tallyCommand(const Context& ctx, CallArgs& args) {
  Value src;
  if (auto r = args.bind(&src); !r) return std::unexpected(r.error());
  std::unordered_map<std::string, int64_t> counts;
  std::string key;
  auto r = walkItems(ctx, src, "expected listable", [&](Value v) -> Result<void> {
    key.clear();
    v.appendStr(key);
    auto it = counts.find(key);
    if (it != counts.end()) {
      ++it->second;
    } else {
      if (counts.size() >= kMaxValueItems) return fail(hashLimitError());
      counts.emplace(key, 1);
    }
    return {};
  });
  if (!r) return std::unexpected(r.error());
  auto out = args.inst().heap().make<HashObject>();
  auto* hash = out.as<HashObject>();
  for (auto& [k, n] : counts) {
    if (auto set = hash->setValue(k, Value::integer(n)); !set) return std::unexpected(set.error());
  }
  return hostOf(std::move(out));
}

}  // namespace

void addOrderCommands(Module& m) {
  m["tally"] = tallyCommand;
  m["sort"] = sortCommand;
  m["reverse"] = reverseCommand;
  m["zip"] = zipCommand;
  m["enumerate"] = enumerateCommand;
  m["count"] = countCommand;
}

}  // namespace tesk::modules
