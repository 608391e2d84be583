/*
 * Both functions ask the collection for its list interface first and its hash interface second,
 * and work through whichever answers. A key of the wrong kind gives nil without an error. Errors
 * come from a collection offering neither interface, from assigning into nil, or from the element
 * write itself.
 */
#include "index_ops.h"

#include "tesk/object.h"

namespace tesk {

Result<Value> indexLookup(const Value& coll, const Value& key, Pos pos) {
  if (coll.isNil()) return Value();
  if (Listable* l = coll.listable()) {
    if (!key.isInt()) return Value();
    int64_t n = l->len();
    int64_t i = key.asInt();
    if (i >= 0 && i < n) return l->index(i);
    // With n = 3, key -1 reads index 2 and -3 reads index 0, while -4 gives nil.
    if (i < 0 && i >= -n) return l->index(n + i);
    return Value();
  }
  if (Hashable* h = coll.hashable()) {
    const std::string* k = key.asString();
    if (!k) return Value();
    return h->value(*k);
  }
  return fail(Error::withPos(Error::badUsage("index only support on lists and hashes"), pos));
}

Result<Value> indexAssign(const Value& coll, const Value& key, const Value& v, Pos pos) {
  if (coll.isNil()) return fail(Error::withPos(Error::badUsage("assigning to nil index value"), pos));
  if (ModListable* l = coll.modListable()) {
    if (!key.isInt()) return Value();
    int64_t n = l->len();
    int64_t i = key.asInt();
    if (i < 0) i += n;
    if (i >= 0 && i < n) {
      if (auto r = l->setIndex(i, v); !r) return std::unexpected(r.error());
    }
    // The assigned value is returned even when the index was out of range.
    return v;
  }
  if (ModHashable* h = coll.modHashable()) {
    const std::string* k = key.asString();
    if (!k) return Value();
    if (auto r = h->setValue(*k, v); !r) return std::unexpected(r.error());
    return v;
  }
  return fail(Error::withPos(Error::badUsage("list or hash cannot be modified"), pos));
}

}  // namespace tesk
