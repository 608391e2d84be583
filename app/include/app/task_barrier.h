#pragma once

// The barrier at the edge of every task of the back end. Calls from the
// page, deliveries to listeners and the worker pool's jobs each run on a
// thread of their own; an exception escaping one would end the process
// and lose what the page had not yet saved. So each task boundary runs its
// work through guarded(), which catches anything thrown, logs it, and
// hands it back as an Error whose message reads well after a prefix such
// as "Error running filter: ":
//
//   std::bad_alloc (and std::length_error)  "out of memory"
//   any other std::exception                its what()
//   anything else                           "unknown error"
//
//   auto loaded = app::guarded("LoadCurrentBuffer", [&] { return session.load(); });
//
// The work may return nothing, a value, or a std::expected<T, Error>; the
// result is std::expected<void>, std::expected<value>, or the work's own
// expected, with the caught failure in its error.

#include <concepts>
#include <expected>
#include <string_view>
#include <type_traits>
#include <utility>

#include "app/error.h"

namespace app {

// Call only while an exception is being handled (inside catch (...)):
// logs "<task> failed: <message>" and returns the Error. Never throws.
Error caughtError(std::string_view task) noexcept;

namespace detail {

template <class T>
struct GuardedResult {
  using type = std::expected<T, Error>;
};
template <class T>
struct GuardedResult<std::expected<T, Error>> {
  using type = std::expected<T, Error>;
};

}  // namespace detail

template <class F>
requires std::invocable<F&>
auto guarded(std::string_view task, F&& work) noexcept ->
    typename detail::GuardedResult<std::invoke_result_t<F&>>::type {
  using Result = typename detail::GuardedResult<std::invoke_result_t<F&>>::type;
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
      work();
      return Result();
    } else {
      return Result(work());
    }
  } catch (...) {
    return Result(std::unexpect, caughtError(task));
  }
}

}  // namespace app
