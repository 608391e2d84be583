#pragma once

// The wire between the page and the back end, the same under every window
// shell: the shell feeds it the page's requests and carries out what it
// asks of the page (page_side.h); nothing here knows a toolkit.
//
// The page sends its calls and events as POST requests to its own scheme,
// each body a frame (raw_frame.h) whose large strings travel as bytes:
//   <origin>/bridge/call   {"method":"ProcessText","args":[...]}
//                          answered by a frame of the result, or by status
//                          422 and the failure's message
//   <origin>/bridge/emit   {"name":"prompt-response","data":["answer",3]}
//   <origin>/bridge/done   {"name":"LoadCurrentBuffer","ok":true}: the page
//                          has taken the answer (for the trace)
//   <origin>/bridge/take   {"ticket":4}: a held value, see below
//   <origin>/bridge/drop   {"ticket":4}: the page had it from its extension
// Only the main view's page may send them (403 otherwise), only as POST
// (405); a broken frame is answered 400 and logged.
//
// The back end sends events with emit(): the page's dispatch(name, value)
// is called with the value as JSON text, or the string itself. A value
// holding a large string (a command's output) is held as a frame under a
// ticket instead, handed to the page's extension when there is one, and
// the page is called with take(name, ticket) to fetch it. A large answer
// to a call goes the same way when the extension is there: the call is
// answered 202 with {"ticket": n}. At most kMaxTickets values wait; an
// older one is dropped when more arrive (the page is gone or reloading).
//
// Order. An event emitted while a call runs reaches the page before that
// call's answer: both go to the window's thread through PageSide::post,
// which keeps their order, so the page has seen a run's output by the time
// the call that started it returns.
//
// Threads. request(), open() and close() run on the window's thread, and
// so does everything that touches the tickets. Calls and events from the
// page, and deliveries to back-end listeners, run on the worker pool; so a
// slow operation never holds the window. emit() and once() may be called
// from any thread.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/error.h"
#include "app/json.h"
#include "app/one_shot_listeners.h"
#include "page_side.h"
#include "worker_pool.h"

namespace app::bridge {

inline constexpr std::size_t kMaxTickets = 16;

class Bridge {
 public:
  // Runs a bound operation of the back end by name (see app/bindings.h);
  // called on a worker thread.
  using Call = std::function<std::expected<Json, Error>(std::string_view method, Json args)>;
  // The page has taken something: the answer to a call (name = the
  // operation, ok = whether it succeeded), or an event (ok = true) after
  // its listeners ran. Called on the window's thread.
  using Delivered = std::function<void(std::string_view name, bool ok)>;

  // Enough for a save, a long filter and the page's start-up calls to run
  // side by side; the pool grows beyond that only while tasks are stuck.
  static constexpr std::size_t kWorkerThreads = 4;
  static constexpr std::size_t kMaxWorkerThreads = 64;

  Bridge(PageSide& page, Call call, Delivered delivered = {});
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;
  ~Bridge();

  // Window's thread. A request before open() waits, in order, until then:
  // the page loads while the back end starts.
  void request(PageRequest request);
  void open();
  // Window's thread: requests still waiting fail (503) rather than leave
  // the page waiting.
  void close();
  // Lets the tasks already queued finish (a save sent just before quitting
  // still lands), then stops the workers; later tasks are dropped.
  void stop();

  // Any thread: to the page and to every back-end listener of that name.
  void emit(std::string_view name, Json data);
  void once(std::string name, Shell::Listener listener);
  // Any thread: runs work on the bridge's worker pool.
  void submit(std::function<void()> work);

 private:
  void route(PageRequest request);
  void handleCall(const std::string& body, std::shared_ptr<Reply> reply);
  void handleEmit(const std::string& body, std::shared_ptr<Reply> reply);
  void handleTicket(std::string_view what, const std::string& body, Reply& reply);
  void answer(std::shared_ptr<Reply> reply, int status, std::string body);
  void runListeners(const std::string& name, std::vector<Shell::Listener> listening,
                    const std::vector<Json>& data);
  std::uint64_t keep(std::shared_ptr<const HeldFrame> frame);

  PageSide& page_;
  Call call_;
  Delivered delivered_;
  OneShotListeners listeners_;

  // Window's thread only.
  bool open_ = false;
  std::vector<PageRequest> held_;
  std::map<std::uint64_t, std::shared_ptr<const HeldFrame>> tickets_;
  std::uint64_t nextTicket_ = 1;

  WorkerPool pool_;  // last: stopped before the rest goes
};

}  // namespace app::bridge
