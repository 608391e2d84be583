/*
 * Drives a Bridge from the page's end, with window, page and shell faked, and checks what reaches
 * the page, in what order, and how requests are answered. A request goes in with a FakeReply. Work
 * posted to the window queues in FakePage until the test's thread pumps it, and the reply then
 * fills the Answered the test waits on. Page calls, answers and delivery reports share one log, so
 * order is compared as a list of strings. The fixture opens its bridge at once; the last test
 * builds its own to cover the time before opening.
 */
#include "bridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace app::bridge {
namespace {

using namespace std::chrono_literals;

// A frame held in a string; shareable or not as the test says.
class StringFrame final : public HeldFrame {
 public:
  StringFrame(const RawFrameParts& parts, bool shareable) : shareable_(shareable) {
    // The string must have its full size first, since copyTo writes into existing storage through
    // a bare pointer and cannot grow it.
    bytes_.resize(parts.size());
    parts.copyTo(bytes_.data());
  }
  std::string_view bytes() const override { return bytes_; }
  bool shareable() const override { return shareable_; }

 private:
  std::string bytes_;
  bool shareable_;
};

// The window's side without a window: the test's own thread is the
// window's thread, and runs what is posted to it when it pumps. Whatever
// the page is asked to do, and every answer, goes into one log, in order.
class FakePage final : public PageSide {
 public:
  bool extension = false;
  bool shareable = true;
  std::vector<std::string> log;                      // window's thread only
  std::vector<std::function<void()>> takesInFlight;  // the page's take() not yet done

  void post(std::function<void()> fn) override {
    {
      // The lock covers only the queue, so a back-end thread can post while the window's thread is
      // pumping.
      std::lock_guard lock(mutex_);
      posted_.push_back(std::move(fn));
    }
    ready_.notify_one();
  }
  void dispatchOnPage(const std::string& name, PageValue value, std::function<void()> done) override {
    onWindowThread();
    log.push_back("dispatch " + name + (value.raw ? " raw " : " json ") + value.text);
    // The page counts as done at once, so a dispatched event's "delivered" line comes directly
    // after its "dispatch" line.
    if (done) done();
  }
  void takeOnPage(const std::string& name, std::uint64_t ticket, std::function<void()> done) override {
    onWindowThread();
    log.push_back("take " + name + " " + std::to_string(ticket));
    // Keeping the callback instead of calling it leaves the value waiting, so a test can take it,
    // drop it, or end the page's take() when it chooses.
    takesInFlight.push_back(std::move(done));
  }
  // Unlike the calls that log, this checks no thread and touches no shared state, so a frame may
  // be made wherever the value was emitted.
  std::shared_ptr<const HeldFrame> holdFrame(const RawFrameParts& parts) override {
    return std::make_shared<StringFrame>(parts, shareable);
  }
  bool hasExtension() const override { return extension; }
  void handOver(std::uint64_t ticket, const HeldFrame&) override {
    onWindowThread();
    log.push_back("hand over " + std::to_string(ticket));
  }

  // Runs what was posted until `until` holds; false after a few seconds.
  template <class Until>
  bool pump(Until until) {
    // One deadline serves the whole pump and is not renewed for each function that runs.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The condition is tested between posted functions, never inside one. Whatever a function logs
    // after giving its answer is therefore in the log when pump returns, and functions still
    // queued stay for the next pump.
    while (!until()) {
      std::unique_lock lock(mutex_);
      if (!ready_.wait_until(lock, deadline, [this] { return !posted_.empty(); })) return false;
      auto fn = std::move(posted_.front());
      posted_.pop_front();
      // The function runs without the lock because it may post again, and locking this mutex twice
      // on one thread would hang.
      lock.unlock();
      fn();
    }
    return true;
  }

  void onWindowThread() const { EXPECT_EQ(std::this_thread::get_id(), window_); }

 private:
  // Set when the page is constructed, so a FakePage must be made on the same thread that later
  // pumps it.
  std::thread::id window_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> posted_;
};

// What a request was answered with. A status of 0 means no answer yet, and it is what the pump
// loops wait to see change.
struct Answered {
  int status = 0;
  std::string body;
};

// Writes the answer into an Answered shared with the test, so a reply that outlives the waiting
// call still has somewhere valid to write.
class FakeReply final : public Reply {
 public:
  FakeReply(FakePage& page, std::shared_ptr<Answered> answered)
      : page_(page), answered_(std::move(answered)) {}
  void finish(int status, std::string body) override {
    page_.onWindowThread();
    // Works because 0 is never a real status: a second finish would find the first one's status
    // here.
    EXPECT_EQ(answered_->status, 0) << "answered twice";
    page_.log.push_back("answer " + std::to_string(status));
    *answered_ = {status, std::move(body)};
  }

 private:
  FakePage& page_;
  std::shared_ptr<Answered> answered_;
};

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest()
      : bridge_(
            page_, [this](std::string_view method, Json args) { return call(method, std::move(args)); },
            [this](std::string_view name, bool ok) {
              page_.log.push_back("delivered " + std::string(name) + (ok ? " ok" : " failed"));
            }) {
    // Without this, requests would be held and send would wait out its deadline.
    bridge_.open();
  }

  // The back end behind the bridge. The method name picks an outcome: a value, an error, an
  // exception, a large value, or events followed by a value. The count goes up before the choice,
  // so it also includes calls that fail.
  std::expected<Json, Error> call(std::string_view method, Json args) {
    ++calls_;
    if (method == "Echo") return args;
    if (method == "Fails") return fail("no such thing");
    if (method == "Throws") throw std::runtime_error("it broke");
    if (method == "Large") return Json{{"text", std::string(kRawFromBytes, 'L')}};
    if (method == "Run") {
      // What a run does: its output and status go out as events before it returns.
      bridge_.emit("set-statusbar-message", Json{{"message", "working"}});
      // One byte over kRawFromBytes, so this event is held under a ticket for the page to take,
      // while the two around it are dispatched directly.
      bridge_.emit("process-text-response", Json{{"output", std::string(kRawFromBytes + 1, 'x')}});
      bridge_.emit("plain", Json("just text"));
      return Json(nullptr);
    }
    return fail("no such operation");
  }

  // Sends a request as the shell would and pumps the window's thread until
  // it is answered.
  Answered send(std::string what, std::string body, bool fromMainView = true, bool post = true) {
    auto answered = std::make_shared<Answered>();
    bridge_.request(PageRequest{
        .what = std::move(what),
        .fromMainView = fromMainView,
        .post = post,
        .body = [body] { return std::expected<std::string, Error>(body); },
        .reply = std::make_shared<FakeReply>(page_, answered),
    });
    // On a timeout the test is marked failed but goes on, and the caller gets a status of 0.
    EXPECT_TRUE(page_.pump([&] { return answered->status != 0; })) << "never answered";
    return *answered;
  }
  Answered callFrame(const Json& message) { return send("call", writeRawFrame(message)); }
  Answered take(std::uint64_t ticket, std::string what = "take") {
    return send(std::move(what), writeRawFrame(Json{{"ticket", ticket}}));
  }
  // Emits from a back-end thread, as a running command does, and lets the
  // window's thread carry it to the page.
  void emitFromWorker(std::string name, Json data) {
    // Joining first keeps the captured references valid and ensures that the event is emitted
    // before pumping starts.
    std::thread([&] { bridge_.emit(name, std::move(data)); }).join();
    // Nothing the worker posted has run yet, as only pump runs it, so this size is from before the
    // event. One new line in the log is enough to end the wait.
    const std::size_t before = page_.log.size();
    EXPECT_TRUE(page_.pump([&] { return page_.log.size() > before; }));
  }

  FakePage page_;
  std::atomic<int> calls_{0};
  Bridge bridge_;
};

TEST_F(BridgeTest, EventsReachThePageBeforeTheAnswerThatFollowsThem) {
  // Both rounds use the same bridge, so ticket numbers carry on: the large event is ticket 1 in
  // the first round and 2 in the second.
  for (const bool extension : {false, true}) {
    page_.extension = extension;
    page_.log.clear();
    const Answered answered = callFrame(Json{{"method", "Run"}, {"args", Json::array()}});
    EXPECT_EQ(answered.status, 200);
    std::vector<std::string> expected = {
        R"(dispatch set-statusbar-message json {"message":"working"})",
        "delivered set-statusbar-message ok",
    };
    if (extension) expected.push_back("hand over " + std::to_string(extension ? 2 : 1));
    // No "delivered" line follows, because the page's take() stays in flight. The later events and
    // the answer do not wait for it.
    expected.push_back("take process-text-response " + std::to_string(extension ? 2 : 1));
    expected.push_back("dispatch plain raw just text");
    expected.push_back("delivered plain ok");
    expected.push_back("answer 200");
    EXPECT_EQ(page_.log, expected) << "extension: " << extension;
  }
}

TEST_F(BridgeTest, AHeldValueIsTakenOnceThenGone) {
  const Json value{{"output", std::string(kRawFromBytes, 'v')}, {"run", 3}};
  emitFromWorker("process-text-response", value);
  ASSERT_EQ(page_.log.back(), "take process-text-response 1");

  const Answered taken = take(1);
  ASSERT_EQ(taken.status, 200);
  EXPECT_EQ(readRawFrame(taken.body).value(), value);
  // The report comes after the answer, yet within the same posted function, since the pump stops
  // once the answer is in.
  EXPECT_EQ(page_.log.back(), "delivered take ok");
  EXPECT_EQ(take(1).status, 404);

  // Taken from the extension instead: the page drops it, and it is gone too.
  emitFromWorker("process-text-response", value);
  EXPECT_EQ(take(2, "drop").status, 200);
  EXPECT_EQ(take(2).status, 404);
  EXPECT_EQ(take(2, "drop").status, 200);  // dropping twice does no harm

  // Once the page's take() is done the value is let go, taken or not.
  emitFromWorker("process-text-response", value);
  // This ends the takes of tickets 1, 2 and 3 together. The first two values are already gone, and
  // ending their takes must do no harm. Ticket 3 was never taken, and this alone releases it.
  for (auto& done : std::exchange(page_.takesInFlight, {})) done();
  EXPECT_EQ(page_.log.back(), "delivered process-text-response ok");
  EXPECT_EQ(take(3).status, 404);

  // Tickets that do not name one are not found.
  for (const char* body : {R"({"ticket":-1})", R"({"ticket":"4"})", R"({})", R"([4])"}) {
    EXPECT_EQ(send("take", writeRawFrame(Json::parse(body))).status, 404) << body;
  }
  // A broken frame is also answered 404 here, where a call or an emit with one gets 400.
  EXPECT_EQ(send("take", "not a frame").status, 404);
}

TEST_F(BridgeTest, OnlyTheNewestValuesWaitWhenThePageTakesNone) {
  const Json value{{"output", std::string(kRawFromBytes, 'v')}};
  // Two more values than may wait, so tickets 1 and 2 are pushed out and 3 to kMaxTickets + 2,
  // exactly kMaxTickets of them, remain.
  for (std::size_t i = 0; i < kMaxTickets + 2; ++i) emitFromWorker("process-text-response", value);
  EXPECT_EQ(take(1).status, 404);
  EXPECT_EQ(take(2).status, 404);
  for (std::uint64_t ticket = 3; ticket <= kMaxTickets + 2; ++ticket) EXPECT_EQ(take(ticket).status, 200);
}

TEST_F(BridgeTest, ALargeAnswerWaitsForThePageWhenTheExtensionCanTakeIt) {
  const Json large{{"text", std::string(kRawFromBytes, 'L')}};
  struct Case {
    bool extension;
    bool shareable;
    int status;
  };
  // Only an extension together with a shareable frame gives 202, whose body holds a ticket in
  // place of the value. If either is lacking, the value itself comes back with 200.
  for (const Case c : {Case{false, true, 200}, Case{true, false, 200}, Case{true, true, 202}}) {
    page_.extension = c.extension;
    page_.shareable = c.shareable;
    page_.log.clear();
    const Answered answered = callFrame(Json{{"method", "Large"}});
    ASSERT_EQ(answered.status, c.status) << c.extension << c.shareable;
    if (c.status == 200) {
      EXPECT_EQ(readRawFrame(answered.body).value(), large);
      // The log holds nothing but the answer, so no frame was handed over on this path.
      EXPECT_EQ(page_.log, std::vector<std::string>{"answer 200"});
      continue;
    }
    // The frame reaches the extension before the answer names it.
    const auto ticket = readRawFrame(answered.body).value()["ticket"].get<std::uint64_t>();
    EXPECT_EQ(page_.log, (std::vector<std::string>{"hand over " + std::to_string(ticket), "answer 202"}));
    const Answered taken = take(ticket);
    ASSERT_EQ(taken.status, 200);
    EXPECT_EQ(readRawFrame(taken.body).value(), large);
  }
}

TEST_F(BridgeTest, RequestsFromElsewhereAreRefusedUnrun) {
  struct Case {
    std::string what;
    bool fromMainView;
    bool post;
    int status;
  };
  // A valid call, so a refusal can only come from the request's name, origin or method and not
  // from its body.
  const std::string echo = writeRawFrame(Json{{"method", "Echo"}});
  // The origin is checked even for known names sent by post. "call/x" shows that a name must match
  // whole, not by its beginning.
  const Case cases[] = {
      {"call", false, true, 403}, {"emit", false, true, 403}, {"take", false, true, 403},
      {"call", true, false, 405}, {"nope", true, true, 404},  {"call/x", true, true, 404},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(send(c.what, echo, c.fromMainView, c.post).status, c.status) << c.what;
  }
  EXPECT_EQ(calls_.load(), 0);
  // The same body is run once when properly sent, which shows that the zero above was not down to
  // the body.
  EXPECT_EQ(send("call", echo).status, 200);
  EXPECT_EQ(calls_.load(), 1);
}

TEST_F(BridgeTest, BrokenOrFailingCallsAreAnsweredWithTheirReason) {
  struct Case {
    std::string what;
    std::string body;
    int status;
    std::string message;
  };
  // A request that cannot be understood gives 400, and an operation that fails or throws gives 422
  // with its own message. In the second case the header's length says 5 but only four bytes follow
  // the newline.
  const Case cases[] = {
      {"call", "garbage", 400, "A malformed call: the body does not start with the header's length"},
      {"call", "5\n{\"va", 400, "A malformed call: the header runs past the end of the body"},
      {"call", writeRawFrame(Json::array({1})), 400, "A malformed call: it names no operation"},
      {"call", writeRawFrame(Json{{"method", 7}}), 400, "A malformed call: it names no operation"},
      {"call", writeRawFrame(Json{{"method", "Fails"}}), 422, "no such thing"},
      {"call", writeRawFrame(Json{{"method", "Throws"}}), 422, "it broke"},
      {"emit", "garbage", 400, "A malformed event: the body does not start with the header's length"},
      {"emit", writeRawFrame(Json{{"data", Json::array()}}), 400, "A malformed event: it names no event"},
  };
  for (const auto& c : cases) {
    const Answered answered = send(c.what, c.body);
    EXPECT_EQ(answered.status, c.status) << c.body;
    EXPECT_EQ(answered.body, c.message) << c.body;
  }
  // A body that cannot be read.
  for (const char* what : {"call", "emit", "take"}) {
    // Built by hand because send supplies a body that can always be read. The error's text becomes
    // the answer, with 413 for all three names, even "take", which otherwise says 404.
    auto answered = std::make_shared<Answered>();
    bridge_.request(PageRequest{.what = what,
                                .fromMainView = true,
                                .post = true,
                                .body = [] { return std::expected<std::string, Error>(fail("too large")); },
                                .reply = std::make_shared<FakeReply>(page_, answered)});
    ASSERT_TRUE(page_.pump([&] { return answered->status != 0; }));
    EXPECT_EQ(answered->status, 413) << what;
    EXPECT_EQ(answered->body, "too large");
  }
  // The bridge goes on answering.
  const Answered echoed = callFrame(Json{{"method", "Echo"}, {"args", Json::array({"a", 1})}});
  EXPECT_EQ(echoed.status, 200);
  EXPECT_EQ(readRawFrame(echoed.body).value(), Json::array({"a", 1}));
}

TEST_F(BridgeTest, ThePagesEventsReachBackEndListenersOnce) {
  std::mutex mutex;
  std::condition_variable heard;
  std::vector<Json> got;
  // The listener may run on another thread, so it shares these locals with the test under the
  // mutex.
  bridge_.once("prompt-response", [&](std::vector<Json> data) {
    std::lock_guard lock(mutex);
    got = std::move(data);
    heard.notify_one();
  });
  EXPECT_EQ(send("emit", writeRawFrame(Json{{"name", "prompt-response"}, {"data", Json::array({"yes", 3})}}))
                .status,
            200);
  {
    std::unique_lock lock(mutex);
    // The condition also covers a listener that ran before the wait began, when its notification
    // would have been missed.
    ASSERT_TRUE(heard.wait_for(lock, 10s, [&] { return !got.empty(); }));
    EXPECT_EQ(got, (std::vector<Json>{"yes", 3}));
    // Emptied so that a second run of the listener would show.
    got.clear();
  }
  // Used up: a second answer finds no listener.
  EXPECT_EQ(
      send("emit", writeRawFrame(Json{{"name", "prompt-response"}, {"data", Json::array({"no"})}})).status,
      200);
  // The next check reads without the mutex, so it relies on no listener running after stop()
  // returns.
  bridge_.stop();
  EXPECT_TRUE(got.empty());

  // What the page reports taking goes to the trace.
  page_.log.clear();
  EXPECT_EQ(send("done", writeRawFrame(Json{{"name", "LoadCurrentBuffer"}, {"ok", false}})).status, 200);
  // Here the report precedes the answer, the reverse of a take. The request is still answered
  // although the bridge was stopped.
  EXPECT_EQ(page_.log, (std::vector<std::string>{"delivered LoadCurrentBuffer failed", "answer 200"}));
}

// Uses no fixture, since the fixture's bridge is already open when a test begins.
TEST(Bridge, RequestsWaitUntilOpenedAndFailWhenClosedFirst) {
  FakePage page;
  Bridge bridge(page, [&](std::string_view method, Json) -> std::expected<Json, Error> {
    return Json(std::string(method));
  });
  // Returns without pumping, unlike the fixture's send, so several requests can be outstanding
  // together.
  auto request = [&](std::string method) {
    auto answered = std::make_shared<Answered>();
    bridge.request(
        PageRequest{.what = "call",
                    .fromMainView = true,
                    .post = true,
                    .body =
                        [method] {
                          return std::expected<std::string, Error>(writeRawFrame(Json{{"method", method}}));
                        },
                    .reply = std::make_shared<FakeReply>(page, answered)});
    return answered;
  };
  auto first = request("First");
  auto second = request("Second");
  EXPECT_EQ(first->status, 0);  // held, not run
  bridge.open();
  ASSERT_TRUE(page.pump([&] { return first->status != 0 && second->status != 0; }));
  // The handler returns the method's name, so each body shows that the answer went to its own
  // request.
  EXPECT_EQ(readRawFrame(first->body).value(), "First");
  EXPECT_EQ(readRawFrame(second->body).value(), "Second");

  Bridge closing(page, [](std::string_view, Json) -> std::expected<Json, Error> { return Json(); });
  auto held = std::make_shared<Answered>();
  // The body is an empty function, which would throw if called, so a request refused at closing
  // must not have its body read.
  closing.request(PageRequest{.what = "call",
                              .fromMainView = true,
                              .post = true,
                              .body = {},
                              .reply = std::make_shared<FakeReply>(page, held)});
  closing.close();
  // Nothing is pumped between, so close() itself must answer what it held before it returns.
  EXPECT_EQ(held->status, 503);
}

}  // namespace
}  // namespace app::bridge
