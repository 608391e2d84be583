#pragma once

// An intrusive counted pointer for internal objects that are not script
// values (scopes). T provides retain(T*) and release(T*) found by lookup.

#include <utility>

namespace tesk {

template <typename T>
class Rc {
 public:
  Rc() = default;
  Rc(T* p) : p_(p) {
    if (p_) retain(p_);
  }
  Rc(const Rc& o) : p_(o.p_) {
    if (p_) retain(p_);
  }
  Rc(Rc&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Rc& operator=(Rc o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Rc() {
    if (p_) release(p_);
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Gives up the reference without releasing it.
  [[nodiscard]] T* detach() { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

class Scope;
void retain(Scope* s);
void release(Scope* s);

}  // namespace tesk
