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
  // Set when the run stopped because its cancellation flag was raised
  // (the user pressed Escape, a newer run replaced it, the app quits):
  // the caller words that itself instead of showing the message.
  bool cancelled = false;
};

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

// Every processor checks Context::cancelled() between lines at least and
// returns this when it is raised.
inline std::unexpected<Error> cancelledRun() { return std::unexpected<Error>(Error{"cancelled", true}); }

}  // namespace processors
