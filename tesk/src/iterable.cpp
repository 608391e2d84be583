// Pulling through chains of lazy stages (see Iterable::stageSource).
//
// A script can stack a map on a map as often as it likes; pulling one item
// through a chain of n stages walks the chain in a loop and applies the n
// steps innermost first, exactly the order nested calls would give, with
// constant stack use.

#include <array>

#include "tesk/object.h"

namespace tesk {

bool stagedHasNext(Iterable& top) {
  Iterable* it = &top;
  while (Iterable* s = it->stageSource()) it = s;
  return it->hasNext();
}

Result<Value> pullStaged(const Context& ctx, Iterable& top) {
  // Short chains, the usual case, are kept without allocating.
  std::array<Iterable*, 8> few{};
  std::vector<Iterable*> many;
  size_t n = 0;
  Iterable* it = &top;
  while (Iterable* s = it->stageSource()) {
    if (n < few.size()) {
      few[n] = it;
    } else {
      if (many.empty()) many.assign(few.begin(), few.end());
      many.push_back(it);
    }
    ++n;
    it = s;
  }
  Result<Value> x = it->next(ctx);
  for (size_t k = n; k-- > 0;) {
    if (!x) return x;
    Iterable* stage = n <= few.size() ? few[k] : many[k];
    x = stage->stageApply(ctx, std::move(*x));
  }
  return x;
}

}  // namespace tesk
