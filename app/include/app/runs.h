#pragma once

// The processor runs in flight, so that the page can cancel them.
//
// Each run gets a context of its own whose cancellation flag the service's
// (the application quitting) also raises, and it stays listed while its
// Run handle lives. cancel() raises the flags of the runs that carry the
// page's run number, or of every run; a run that ends meanwhile is simply
// gone from the list.

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>

#include "processors/context.h"

namespace app {

class Runs {
 public:
  class Run {
   public:
    Run(Runs& runs, const processors::Context& base, std::optional<std::int64_t> number);
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run();

    const processors::Context& values() const { return entry_->values; }

   private:
    struct Entry {
      processors::Context values;
      std::optional<std::int64_t> number;
    };
    friend class Runs;
    Runs& runs_;
    std::list<Entry>::iterator entry_;
  };

  // Cancels the runs that carry the page's number, or all of them.
  void cancel(std::optional<std::int64_t> number);

 private:
  std::mutex mu_;
  std::list<Run::Entry> running_;  // guarded by mu_
};

}  // namespace app
