/*
 * Adds variables beyond the linear limit: with 12 stored, the 13th makes 13 > 12, so all 13
 * positions get indexed.
 */
#include "var_table.h"

namespace tesk {

void VarTable::defineIndexed(Sym name, Value v) {
  vals_.emplace_back(name, std::move(v));
  if (index_) {
    index_->emplace(name, vals_.size() - 1);
  } else if (vals_.size() > kLinearMax) {
    index_ = std::make_unique<std::unordered_map<Sym, size_t>>();
    for (size_t i = 0; i < vals_.size(); ++i) index_->emplace(vals_[i].first, i);
  }
}

}  // namespace tesk
