#pragma once

// A failure of a transform: a message ready for the user, naming what was
// wrong and where (a byte offset, counted from 0, in the text the transform
// was given). Callers that know more (the line a text came from) put that
// in front.

#include <cstddef>
#include <expected>
#include <string>
#include <utility>

namespace transforms {

struct Error {
  std::string message;

  friend bool operator==(const Error&, const Error&) = default;
};

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace transforms
