#pragma once

// The back end's end of a request that the page sends to its own scheme
// (see raw_frame.h for what such a body holds): reading the body, with a
// limit, and answering the request exactly once.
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

namespace app::gtk {

// No buffer the page could hold comes near this; a larger body is refused
// before it is copied.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{1} << 30;

// The bytes of a request body; null (no body) reads as empty.
std::expected<std::string, Error> readBody(GInputStream* stream, std::size_t limit = kMaxBodyBytes);

class Answer {
 public:
  explicit Answer(WebKitURISchemeRequest* request);  // takes a reference
  ~Answer();
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;

  // Main thread only. status 200 carries a frame, and so does 202: that of
  // {"ticket": n}, under which the answer waits for the page (see
  // page_extension_protocol.h); any other status carries a message, the
  // text the page's call fails with.
  void finish(int status, std::string body);

 private:
  WebKitURISchemeRequest* request_;
};

}  // namespace app::gtk
