#pragma once

#include <expected>
#include <string>
#include <utility>

namespace app {

// A failure of the back end, with a message ready for the user.
struct Error {
  std::string message;
};

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace app
