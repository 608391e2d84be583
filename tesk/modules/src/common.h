#pragma once

// Helpers shared by the modules: returning script values as host values and
// walking collections.

#include <functional>
#include <string_view>
#include <utility>

#include "tesk/inst.h"

namespace tesk::modules {

// A script value handed back unchanged (fromHostValue returns it as is).
inline HostValue hostOf(Value v) { return HostValue(std::move(v)); }

// Calls fn with each item of a collection: a listable by position while the
// position is below its current length, otherwise an iterator until it has
// no next item (a failing pull fails the walk). Anything else fails with
// `notCollection`.
// A template rather than a std::function, so that the per-item work of a
// join or a sum is inlined into its loop.
template <typename F>
Result<void> walkItems(const Context& ctx, const Value& src, std::string_view notCollection, F&& fn) {
  if (Listable* l = src.listable()) {
    for (int64_t i = 0; i < l->len(); ++i) {
      if (auto r = fn(l->index(i)); !r) return r;
    }
    return {};
  }
  if (Iterable* it = src.iterable()) {
    while (it->hasNext()) {
      auto x = it->next(ctx);
      if (!x) return std::unexpected(x.error());
      if (auto r = fn(std::move(*x)); !r) return r;
    }
    return {};
  }
  return fail(std::string(notCollection));
}

}  // namespace tesk::modules
