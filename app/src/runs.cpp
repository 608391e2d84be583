#include "app/runs.h"

namespace app {

Runs::Run::Run(Runs& runs, const processors::Context& base, std::optional<std::int64_t> number)
    : runs_(runs) {
  std::lock_guard lock(runs_.mu_);
  entry_ = runs_.running_.insert(runs_.running_.end(), Entry{base.withRunCancellation(), number});
}

Runs::Run::~Run() {
  std::lock_guard lock(runs_.mu_);
  runs_.running_.erase(entry_);
}

void Runs::cancel(std::optional<std::int64_t> number) {
  std::lock_guard lock(mu_);
  for (const auto& entry : running_) {
    if (!number || entry.number == number) entry.values.cancel();
  }
}

}  // namespace app
