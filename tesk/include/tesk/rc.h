#pragma once

// An intrusive counted pointer for internal objects that are not script
// values (scopes). T provides retain(T*) and release(T*) found by lookup.

#include <utility>

namespace tesk {

template <typename T>
class Rc {
 public:
  Rc() = default;
  Rc(T* p) : ptr_(p) {
    if (ptr_) retain(ptr_);
  }
  Rc(const Rc& o) : ptr_(o.ptr_) {
    if (ptr_) retain(ptr_);
  }
  Rc(Rc&& o) noexcept : ptr_(std::exchange(o.ptr_, nullptr)) {}
  Rc& operator=(Rc o) noexcept {
    std::swap(ptr_, o.ptr_);
    return *this;
  }
  ~Rc() {
    if (ptr_) release(ptr_);
  }
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // Gives up the reference without releasing it.
  [[nodiscard]] T* detach() { return std::exchange(ptr_, nullptr); }

 private:
  T* ptr_ = nullptr;
};

class Scope;
void retain(Scope* s);
void release(Scope* s);

}  // namespace tesk
