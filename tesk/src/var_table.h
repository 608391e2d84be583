#pragma once

// A scope's variables: name -> value. Most scopes hold a handful of names,
// which a linear scan finds fastest; past a dozen an index is added.

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tesk/ast.h"
#include "tesk/value.h"

namespace tesk {

class VarTable {
 public:
  Value* find(Sym name) {
    if (index_) {
      auto it = index_->find(name);
      return it == index_->end() ? nullptr : &vals_[it->second].second;
    }
    for (auto& [k, v] : vals_)
      if (k == name) return &v;
    return nullptr;
  }
  void define(Sym name, Value v) {
    if (!index_ && vals_.size() < kLinearMax) {
      vals_.emplace_back(name, std::move(v));
      return;
    }
    defineIndexed(name, std::move(v));
  }
  [[nodiscard]] bool empty() const { return vals_.empty(); }
  template <typename F>
  void forEach(F&& f) const {
    for (const auto& kv : vals_) f(kv.second);
  }
  // Hands every value to the sink; keeps the storage for reuse.
  void takeValues(ValueSink& sink) {
    for (auto& kv : vals_) sink.put(std::move(kv.second));
    clear();
  }
  // Keeps the storage for reuse.
  void clear() {
    vals_.clear();
    index_.reset();
  }

 private:
  // Past kLinearMax names, or with the index made.
  void defineIndexed(Sym name, Value v);
  static constexpr size_t kLinearMax = 12;
  std::vector<std::pair<Sym, Value>> vals_;
  std::unique_ptr<std::unordered_map<Sym, size_t>> index_;
};

}  // namespace tesk
