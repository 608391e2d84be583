#include "app/task_barrier.h"

#include <fmt/format.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "app/logger.h"

namespace app {

namespace {

// "out of memory" is short enough to be held without allocating, which
// matters when the exception being handled is the lack of memory.
std::string currentExceptionMessage() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::length_error&) {
    // A container asked to grow past what it can address: a text too
    // large, as far as the user is concerned.
    return "out of memory";
  } catch (const std::exception& e) {
    try {
      return e.what();
    } catch (...) {
      return "out of memory";
    }
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

Error caughtError(std::string_view task) noexcept {
  Error error{currentExceptionMessage()};
  try {
    logLine(fmt::format("{} failed: {}", task, error.message));
  } catch (...) {
    // The log is best effort; the failure still reaches the caller.
  }
  return error;
}

}  // namespace app
