#pragma once

// Reading and writing one element of a list or hash by key, shared by dot
// access (`$l.(0)`, `h.a = 1`), the `index` command and interpolation. A key
// of the wrong kind, or an index out of range, reads as nil and writes
// nothing; negative indexes count from the end.

#include "tesk/error.h"
#include "tesk/value.h"

namespace tesk {

Result<Value> indexLookup(const Value& coll, const Value& key, Pos pos);
Result<Value> indexAssign(const Value& coll, const Value& key, const Value& v, Pos pos);

}  // namespace tesk
