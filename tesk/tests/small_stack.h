#pragma once

// Runs a test body on a thread with a small stack, as hosts with worker
// threads do: deep nesting that would pass on the main thread's 8 MiB
// shows at once there.

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <functional>

namespace tesk {

// The address sanitizer's unoptimised frames take several times the stack
// of a release build's; the stack is scaled so that a test measures the
// code, not the instrumentation.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::size_t kStackScale = 4;
#else
inline constexpr std::size_t kStackScale = 1;
#endif

inline void onSmallStack(std::size_t stackBytes, const std::function<void()>& fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackBytes * kStackScale);
  pthread_t th;
  auto body = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&th, &attr, body, const_cast<std::function<void()>*>(&fn)), 0);
  pthread_join(th, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace tesk
