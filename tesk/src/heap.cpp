// The cycle collector's pass; see heap.h for the method.

#include "tesk/heap.h"

#include <algorithm>
#include <vector>

namespace tesk {
namespace {

GcLink* ownLink(Counted* c, const Heap* h) {
  GcLink* l = c->collectorLink();
  return l && l->owner == h ? l : nullptr;
}

// Step 2: references between tracked objects do not keep them alive.
class Subtract final : public Tracer {
 public:
  explicit Subtract(const Heap* h) : heap_(h) {}
  void visit(Counted* c) override {
    if (GcLink* l = ownLink(c, heap_)) --l->gcRefs;
  }

 private:
  const Heap* heap_;
};

// Step 3: everything reachable from an object referenced from outside.
class Reach final : public Tracer {
 public:
  Reach(const Heap* h, std::vector<GcLink*>& work) : heap_(h), work_(work) {}
  void visit(Counted* c) override {
    GcLink* l = ownLink(c, heap_);
    if (l && !l->reached) {
      l->reached = true;
      work_.push_back(l);
    }
  }

 private:
  const Heap* heap_;
  std::vector<GcLink*>& work_;
};

// Step 4: keeps the references taken from the unreachable objects until
// every loop is broken.
class Hold final : public ValueSink {
 public:
  void take(Counted* c) override { held.push_back(c); }
  std::vector<Counted*> held;
};

}  // namespace

Heap::Heap() { head_.prev = head_.next = &head_; }

Heap::~Heap() {
  GcLink* l = head_.next;
  while (l != &head_) {
    GcLink* n = l->next;
    l->prev = l->next = nullptr;
    l->owner = nullptr;
    l = n;
  }
  head_.prev = head_.next = nullptr;
}

void Heap::track(Counted* c) {
  if (!c) return;
  GcLink* l = c->collectorLink();
  if (!l || l->linked()) return;
  l->self = c;
  l->owner = this;
  l->prev = &head_;
  l->next = head_.next;
  head_.next->prev = l;
  head_.next = l;
  ++sinceLast_;
}

size_t Heap::trackedCount() const {
  size_t n = 0;
  for (const GcLink* l = head_.next; l != &head_; l = l->next) ++n;
  return n;
}

size_t Heap::collect() {
  sinceLast_ = 0;
  std::vector<GcLink*> all;
  for (GcLink* l = head_.next; l != &head_; l = l->next) {
    l->gcRefs = l->self->refCount();
    l->reached = false;
    all.push_back(l);
  }
  Subtract subtract(this);
  for (GcLink* l : all) l->self->traceChildren(subtract);

  std::vector<GcLink*> work;
  for (GcLink* l : all) {
    if (l->gcRefs > 0) {
      l->reached = true;
      work.push_back(l);
    }
  }
  Reach reach(this, work);
  while (!work.empty()) {
    GcLink* l = work.back();
    work.pop_back();
    l->self->traceChildren(reach);
  }

  // Hold every unreachable object while their children are taken, so none
  // is freed before all loops are broken.
  std::vector<Counted*> garbage;
  for (GcLink* l : all) {
    if (!l->reached) garbage.push_back(l->self);
  }
  threshold_ = std::max(kMinThreshold, all.size() - garbage.size());
  if (garbage.empty()) return 0;
  for (Counted* c : garbage) c->addRef();
  Hold hold;
  for (Counted* c : garbage) c->takeChildren(hold);
  for (Counted* c : hold.held) c->dropRef();
  for (Counted* c : garbage) c->dropRef();
  return garbage.size();
}

}  // namespace tesk
