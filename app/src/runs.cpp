/*
 * Tracks runs so they can be cancelled by number or all at once, even before they start. A number
 * is announced with expect; constructing a Run lists it in running_ until its destruction and
 * takes the number off expected_. A cancel that comes too early waits in cancelled_ for that
 * constructor. One mutex guards all three.
 */
#include "app/runs.h"

#include <algorithm>

namespace app {

Runs::Run::Run(Runs& runs, const processors::Context& base, std::optional<std::int64_t> number)
    : runs_(runs) {
  std::lock_guard lock(runs_.mu_);
  // The destructor erases through this iterator, so it must survive other runs coming and going.
  entry_ = runs_.running_.insert(runs_.running_.end(), Entry{base.withRunCancellation(), number});
  if (!number) return;
  take(runs_.expected_, *number);
  if (take(runs_.cancelled_, *number)) entry_->values.cancel();
}

Runs::Run::~Run() {
  std::lock_guard lock(runs_.mu_);
  runs_.running_.erase(entry_);
}

void Runs::expect(std::int64_t number) {
  std::lock_guard lock(mu_);
  // A request sent again (the text it named was gone) is expected once.
  if (std::find(expected_.begin(), expected_.end(), number) == expected_.end()) remember(expected_, number);
}

void Runs::cancel(std::optional<std::int64_t> number) {
  std::lock_guard lock(mu_);
  bool found = false;
  for (const auto& entry : running_) {
    if (!number || entry.number == number) {
      entry.values.cancel();
      found = true;
    }
  }
  if (!number) {
    // If 7 is expected but not started, it moves to cancelled_ and run 7 starts out cancelled.
    for (const auto expected : expected_) remember(cancelled_, expected);
    expected_.clear();
  } else if (!found) {
    remember(cancelled_, *number);
  }
}

void Runs::newPage() {
  std::lock_guard lock(mu_);
  expected_.clear();
  cancelled_.clear();
}

void Runs::remember(std::deque<std::int64_t>& numbers, std::int64_t number) {
  // At the limit the oldest number is forgotten.
  if (numbers.size() == kMaxRemembered) numbers.pop_front();
  numbers.push_back(number);
}

bool Runs::take(std::deque<std::int64_t>& numbers, std::int64_t number) {
  const auto it = std::find(numbers.begin(), numbers.end(), number);
  if (it == numbers.end()) return false;
  numbers.erase(it);
  return true;
}

}  // namespace app
