#pragma once

#include <expected>
#include <string>

namespace processors::json {

// A JSON reading or writing failure, worded for the user.
struct Error {
  std::string message;
};

inline std::unexpected<Error> failure(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace processors::json
