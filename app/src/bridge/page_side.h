#pragma once

// What the bridge (bridge.h) needs of the window shell that hosts the page,
// and what the shell hands it for each of the page's requests. Only the
// shell knows its toolkit: how to reach the window's thread, how to call a
// function on the page, how a request's body is read and its answer sent,
// and whether the page's extension can take a large value in shared
// memory. Everything else about the wire lives in the bridge, the same for
// every shell.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/error.h"
#include "raw_frame.h"

namespace app::bridge {

// A frame (raw_frame.h) the shell holds for the page under a ticket until
// the page takes it, from the window or from its extension.
class HeldFrame {
 public:
  virtual ~HeldFrame() = default;
  virtual std::string_view bytes() const = 0;
  // Whether the page's extension can be handed this frame without copying
  // it (it lies in memory the page's process can map).
  virtual bool shareable() const = 0;
};

// An event's value as the page's dispatch(name, value) receives it: the
// JSON text of the value, or (raw) the string itself, which the page then
// neither parses nor the back end escapes.
struct PageValue {
  bool raw = false;
  std::string text;
};

class PageSide {
 public:
  virtual ~PageSide() = default;

  // Any thread. Runs fn on the window's thread, after everything posted
  // before it: the order of the page's messages rests on that. Once the
  // shell has closed, fn is dropped unrun.
  virtual void post(std::function<void()> fn) = 0;

  // Window's thread. Calls window.__scrivletBridge.dispatch(name, value) on
  // the page; done runs once the page has run it (not when it failed).
  virtual void dispatchOnPage(const std::string& name, PageValue value, std::function<void()> done) = 0;
  // Window's thread. Calls window.__scrivletBridge.take(name, ticket) on
  // the page, which fetches the value under the ticket; done as above.
  virtual void takeOnPage(const std::string& name, std::uint64_t ticket, std::function<void()> done) = 0;

  // Any thread. Writes a frame to be held for the page.
  virtual std::shared_ptr<const HeldFrame> holdFrame(const RawFrameParts& parts) = 0;
  // Any thread: whether the page's extension is there to take frames. Set
  // before the first request and never changed.
  virtual bool hasExtension() const = 0;
  // Window's thread. Hands a shareable frame to the page's extension under
  // its ticket, ahead of the page's own request for it; when that fails
  // the page fetches the value from the window instead.
  virtual void handOver(std::uint64_t ticket, const HeldFrame& frame) = 0;
};

// The answer to one request of the page. The shell's implementation sends
// it on the window's thread; one dropped unanswered (the shell closing with
// the call under way) must still end the page's wait, with status 503.
class Reply {
 public:
  virtual ~Reply() = default;
  // Window's thread, at most once. Status 200 carries a frame, and so does
  // 202: that of {"ticket": n}, under which the answer waits for the page
  // (see page_extension_protocol.h); any other status carries a message,
  // the text the page's call fails with.
  virtual void finish(int status, std::string body) = 0;
};

// One request of the page to the back end, at <page origin>/bridge/<what>.
struct PageRequest {
  std::string what;  // "call", "emit", "done", "take" or "drop"
  // The shell's own check: the request comes from the window's main view,
  // showing our page. Any other view (the help window, say) is refused.
  bool fromMainView = false;
  bool post = false;  // sent as a POST
  // Reads the body, once, on any thread; may fail (too large, a broken
  // stream), which answers 413. Null: no body.
  std::function<std::expected<std::string, Error>()> body;
  std::shared_ptr<Reply> reply;
};

}  // namespace app::bridge
