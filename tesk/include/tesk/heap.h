#pragma once

// The cycle collector.
//
// Reference counting frees almost everything the moment it is dropped, but a
// list that holds itself, or a scope holding a block that captured it, keeps
// its own count above zero forever. Each instance therefore owns a Heap that
// tracks the kinds that can close such a loop (lists, hashes, blocks,
// procedures, scopes, host functions with captured values, iterator
// adapters) in an intrusive list, and now and then runs a trial-deletion
// pass over them:
//
//   1. every tracked object starts with its reference count;
//   2. each reference held by one tracked object to another is subtracted;
//   3. what still has a count left is referenced from outside (a variable
//      of a live scope, the C++ stack, an untracked object): it and all it
//      reaches are alive;
//   4. the rest only reference each other: each has its children taken
//      away, which breaks the loops, and the ordinary counting frees them.
//
// All walks use explicit work lists, never recursion. A pass runs when the
// tracked allocations since the last one exceed the number of objects that
// survived it (at least kMinThreshold), so its cost stays proportional to
// the allocations that paid for it.
//
// Threading: a heap belongs to one instance; track() and collect() are only
// called by the thread evaluating in it, with its lock held, and never from
// a destructor. Objects made outside an instance (host code, tests) are
// untracked: counting still frees them, only their cycles are never found.

#include <cstddef>
#include <cstdint>

#include "tesk/value.h"

namespace tesk {

// A tracked object's place in its heap's list, and the collector's notes on
// it during a pass. Unlinks itself when the object is freed.
struct GcLink {
  GcLink() = default;
  GcLink(const GcLink&) = delete;
  GcLink& operator=(const GcLink&) = delete;
  ~GcLink() { unlink(); }
  void unlink() noexcept {
    if (!prev) return;
    prev->next = next;
    next->prev = prev;
    prev = next = nullptr;
    owner = nullptr;
  }
  [[nodiscard]] bool linked() const { return prev != nullptr; }

  GcLink* prev = nullptr;
  GcLink* next = nullptr;
  Counted* self = nullptr;
  Heap* owner = nullptr;
  int64_t gcRefs = 0;
  bool reached = false;
};

class Heap {
 public:
  static constexpr size_t kMinThreshold = 10000;

  Heap();
  // Objects still tracked (held by host code past the instance) are let go
  // untracked.
  ~Heap();
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  // Makes a T and tracks it.
  template <typename T, typename... A>
  Value make(A&&... args) {
    Value v = tesk::make<T>(std::forward<A>(args)...);
    track(v.object());
    return v;
  }
  // Starts tracking c when its kind can close a cycle and it is not tracked
  // yet; does nothing otherwise.
  void track(Counted* c);
  // True when enough was tracked since the last pass to run another.
  [[nodiscard]] bool due() const { return sinceLast_ >= threshold_; }
  // Runs a pass; returns how many tracked objects it freed.
  size_t collect();
  // The number of objects tracked now (walks the list; for tests).
  [[nodiscard]] size_t trackedCount() const;

 private:
  GcLink head_;  // sentinel of the circular list
  size_t sinceLast_ = 0;
  size_t threshold_ = kMinThreshold;
};

}  // namespace tesk
