#pragma once

#include <expected>
#include <string>
#include <utility>

namespace processors {

// A failure anywhere in the processors library (a processor, the JSON and
// YAML readers and writers, Base64). The message is shown to the user as
// it stands (after "Error running filter: " or "Error running analysis: ").
struct Error {
  std::string message;
};

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace processors
