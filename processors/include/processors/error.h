#pragma once

#include <expected>
#include <string>
#include <string_view>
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
// returns this when it is raised. A reason, when there is one, follows the
// word: "cancelled: a newer run started".
inline std::unexpected<Error> cancelledRun(std::string_view reason = {}) {
  std::string message = "cancelled";
  if (!reason.empty()) message.append(": ").append(reason);
  return std::unexpected<Error>(Error{std::move(message), true});
}

}  // namespace processors
