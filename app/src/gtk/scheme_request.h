#pragma once

// The WebKit end of a request that the page sends to its own scheme (see
// bridge.h for what it says): reading the body, with a limit, and
// answering the request exactly once.
//
// WebKit expects every request to be finished on the main thread; the
// answer may be computed anywhere, and an Answer that is dropped unanswered
// (the shell closing with the call still under way) finishes its request
// with an error rather than leaving the page waiting.

#include <webkit2/webkit2.h>

#include <cstddef>
#include <expected>
#include <string>

#include "app/error.h"
#include "page_side.h"

namespace app::gtk {

// No buffer the page could hold comes near this; a larger body is refused
// before it is copied.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{1} << 30;

// The bytes of a request body; null (no body) reads as empty.
std::expected<std::string, Error> readBody(GInputStream* stream, std::size_t limit = kMaxBodyBytes);

class Answer final : public bridge::Reply {
 public:
  explicit Answer(WebKitURISchemeRequest* request);  // takes a reference
  ~Answer() override;
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;

  // Main thread only; see bridge::Reply.
  void finish(int status, std::string body) override;

 private:
  WebKitURISchemeRequest* request_;
};

}  // namespace app::gtk
