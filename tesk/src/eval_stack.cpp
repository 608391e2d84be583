#include "eval_stack.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace tesk {

EvalStack::~EvalStack() { release(); }

void EvalStack::release() {
  if (base_) munmap(base_, size_);
  base_ = nullptr;
  low_ = nullptr;
  size_ = 0;
}

bool EvalStack::reserve(std::size_t bytes) {
  if (base_ && size_ == bytes) return true;
  if (failed_ == bytes) return false;
  release();
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  bytes = (bytes + page - 1) / page * page;
  // Address space only: pages are committed when recursion first touches
  // them, and the lowest page stays inaccessible so that an overrun faults
  // instead of writing below the stack.
  void* p = mmap(nullptr, bytes + page, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (p == MAP_FAILED || mprotect(p, page, PROT_NONE) != 0) {
    if (p != MAP_FAILED) munmap(p, bytes + page);
    failed_ = bytes;
    return false;
  }
  base_ = static_cast<char*>(p);
  size_ = bytes + page;
  low_ = base_ + page;
  return true;
}

void EvalStack::trampoline(unsigned hi, unsigned lo) {
  auto* self = reinterpret_cast<EvalStack*>((static_cast<std::uintptr_t>(hi) << 32) | lo);
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_finish_switch_fiber(nullptr, &self->callerBottom_, &self->callerSize_);
#endif
  self->fn_(self->arg_);
#if defined(__SANITIZE_ADDRESS__)
  // This run of the stack ends here: its fake frames can go.
  __sanitizer_start_switch_fiber(nullptr, self->callerBottom_, self->callerSize_);
#endif
  swapcontext(&self->self_, &self->caller_);
}

void EvalStack::enter(void (*fn)(void*), void* arg) {
  fn_ = fn;
  arg_ = arg;
  getcontext(&self_);
  self_.uc_stack.ss_sp = const_cast<char*>(low_);
  self_.uc_stack.ss_size = size_ - static_cast<std::size_t>(low_ - base_);
  self_.uc_link = nullptr;
  auto addr = reinterpret_cast<std::uintptr_t>(this);
  makecontext(&self_, reinterpret_cast<void (*)()>(&EvalStack::trampoline), 2,
              static_cast<unsigned>(addr >> 32), static_cast<unsigned>(addr & 0xffffffffU));
  active_ = true;
#if defined(__SANITIZE_ADDRESS__)
  void* fake = nullptr;
  __sanitizer_start_switch_fiber(&fake, low_, self_.uc_stack.ss_size);
#endif
  swapcontext(&caller_, &self_);
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#endif
  active_ = false;
  trim();
}

void EvalStack::trim() {
  // A recursion that went past the part kept hands the pages it committed
  // back, so one deep script does not leave a long-lived instance holding
  // its peak. Whether it went that deep shows in the residency of the page
  // just below the kept part.
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t usable = size_ - page;
  if (usable <= kKeep + page) return;
  char* edge = base_ + size_ - kKeep - page;
  unsigned char resident = 0;
  if (mincore(edge, page, &resident) != 0 || !(resident & 1)) return;
  madvise(const_cast<char*>(low_), static_cast<std::size_t>(edge + page - low_), MADV_DONTNEED);
}

}  // namespace tesk
