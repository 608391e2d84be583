#pragma once

// Storage for the strings an execution makes (results of print, printf, html
// and the like). Values refer to them by view, so they must stay put until
// the execution ends; the slots are kept and reused by the next execution,
// which then allocates nothing once their capacities have grown.

#include <cstddef>
#include <deque>
#include <string>

namespace tmpl::detail {

class StringArena {
 public:
  // A cleared string that stays valid until reset().
  std::string& acquire() {
    if (used_ == slots_.size()) slots_.emplace_back();
    std::string& s = slots_[used_++];
    s.clear();
    return s;
  }
  void reset() {
    // Very large slots are dropped so one huge result does not pin its memory.
    while (slots_.size() > 64) slots_.pop_back();
    for (std::size_t k = 0; k < used_ && k < slots_.size(); ++k) {
      if (slots_[k].capacity() > (std::size_t{1} << 20)) std::string().swap(slots_[k]);
    }
    used_ = 0;
  }

 private:
  std::deque<std::string> slots_;
  std::size_t used_ = 0;
};

}  // namespace tmpl::detail
