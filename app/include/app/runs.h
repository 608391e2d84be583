#pragma once

// The processor runs in flight, so that the page can cancel them.
//
// Each run gets a context of its own whose cancellation flag the service's
// (the application quitting) also raises, and it stays listed while its
// Run handle lives. cancel() raises the flags of the runs that carry the
// page's run number, or of every run; a run that ends meanwhile is simply
// gone from the list.
//
// A cancel may overtake the request it cancels: the page's calls run on a
// pool of threads, so the cancel the user sends right after answering a
// prompt or starting a command can be handled before the run is listed.
// So a cancel is never lost:
// - a number no run carries yet is remembered, and the run that registers
//   with it later starts cancelled;
// - the runs the page is known to have started (expect(): its request came
//   and is on the way to running, or waits for its prompt's answer) are
//   remembered as cancelled by a cancel without a number too.
// Each memory keeps the newest kMaxRemembered numbers, and a new page
// (newPage(), which numbers its runs from the start again) clears both.

#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <optional>

#include "processors/context.h"

namespace app {

class Runs {
 public:
  static constexpr std::size_t kMaxRemembered = 64;

  class Run {
   public:
    // Lists the run; it starts cancelled when a cancel of its number, or
    // of every run the page started, came first.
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

  // The page started run `number`, which registers later.
  void expect(std::int64_t number);
  // Cancels the runs that carry the page's number, or all of them (see
  // above for runs not registered yet).
  void cancel(std::optional<std::int64_t> number);
  // The page loaded again: what was remembered of its numbers is void.
  void newPage();

 private:
  // Adds the number to a bounded memory; the caller holds mu_.
  static void remember(std::deque<std::int64_t>& numbers, std::int64_t number);
  // Takes the number out of a memory; whether it was there.
  static bool take(std::deque<std::int64_t>& numbers, std::int64_t number);

  std::mutex mu_;  // guards the lists below
  std::list<Run::Entry> running_;
  std::deque<std::int64_t> expected_;   // started by the page, not yet registered
  std::deque<std::int64_t> cancelled_;  // cancelled before they registered
};

}  // namespace app
