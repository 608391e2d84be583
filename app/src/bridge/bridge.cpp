#include "bridge.h"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "app/logger.h"
#include "app/task_barrier.h"
#include "bridge_json.h"
#include "text/utf8.h"

namespace app::bridge {

namespace {

// A string goes to the page as it is when it is valid UTF-8 without NUL
// bytes, which saves escaping it here and parsing it again there; any
// other value travels as JSON text.
PageValue pageValueOf(const Json& value) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text.find('\0') == std::string::npos && text::utf8::isValid(text)) return {.raw = true, .text = text};
  }
  PageValue json;
  appendJson(json.text, value);
  return json;
}

}  // namespace

Bridge::Bridge(PageSide& page, Call call, Delivered delivered)
    : page_(page),
      call_(std::move(call)),
      delivered_(std::move(delivered)),
      pool_(kWorkerThreads, kMaxWorkerThreads) {}

Bridge::~Bridge() { pool_.stop(); }

void Bridge::stop() { pool_.stop(); }

void Bridge::submit(std::function<void()> work) { pool_.submit(std::move(work)); }

void Bridge::request(PageRequest request) {
  if (!open_) {
    held_.push_back(std::move(request));
    return;
  }
  route(std::move(request));
}

void Bridge::open() {
  open_ = true;
  for (auto& request : std::exchange(held_, {})) route(std::move(request));
}

void Bridge::close() {
  for (auto& request : std::exchange(held_, {})) {
    if (request.reply) request.reply->finish(503, "The back end stopped before answering");
  }
}

void Bridge::route(PageRequest request) {
  Reply& reply = *request.reply;
  if (!request.fromMainView) {
    logLine("Refused a request to the back end from a page that is not ours");
    reply.finish(403, "Only the editor's page may call the back end");
    return;
  }
  if (!request.post) {
    reply.finish(405, "Calls to the back end are POST requests");
    return;
  }
  auto readBody = [&request]() -> std::expected<std::string, Error> {
    return request.body ? request.body() : std::string();
  };
  if (request.what == "call" || request.what == "emit") {
    // The body, a whole buffer maybe, is read by the worker that handles
    // the request, not on the window's thread.
    pool_.submit([this, request = std::move(request)]() mutable {
      auto body = request.body ? request.body() : std::expected<std::string, Error>(std::string());
      request.body = nullptr;  // lets go of the stream
      if (!body) {
        answer(std::move(request.reply), 413, body.error().message);
      } else if (request.what == "call") {
        handleCall(*body, std::move(request.reply));
      } else {
        handleEmit(*body, std::move(request.reply));
      }
    });
    return;
  }
  if (request.what != "take" && request.what != "drop" && request.what != "done") {
    reply.finish(404, "No such request to the back end");
    return;
  }
  // Small: read here, where the tickets are.
  auto body = readBody();
  if (!body) {
    reply.finish(413, body.error().message);
  } else if (request.what == "done") {
    auto message = readRawFrame(*body);
    if (message && message->is_object() && (*message)["name"].is_string() && delivered_) {
      delivered_((*message)["name"].get<std::string>(), (*message)["ok"] == true);
    }
    reply.finish(200, writeRawFrame(Json()));
  } else {
    handleTicket(request.what, *body, reply);
  }
}

void Bridge::handleTicket(std::string_view what, const std::string& body, Reply& reply) {
  auto message = readRawFrame(body);
  const Json* ticket =
      message && message->is_object() && message->contains("ticket") ? &(*message)["ticket"] : nullptr;
  const auto number = ticket != nullptr ? countOf(*ticket) : std::nullopt;
  auto held = number ? tickets_.find(*number) : tickets_.end();
  if (what == "drop") {
    // The page had the value from its extension.
    if (held != tickets_.end()) tickets_.erase(held);
    reply.finish(200, writeRawFrame(Json()));
    return;
  }
  if (held == tickets_.end()) {
    reply.finish(404, "No such event value: it was taken already or dropped");
    return;
  }
  std::string value(held->second->bytes());
  tickets_.erase(held);
  reply.finish(200, std::move(value));
  // Traced: the page's extension hands such values over unless it is missing.
  if (delivered_) delivered_("take", true);
}

void Bridge::handleCall(const std::string& body, std::shared_ptr<Reply> reply) {
  auto message = readRawFrame(body);
  std::string method;
  if (message && message->is_object() && message->contains("method") && (*message)["method"].is_string()) {
    method = (*message)["method"].get<std::string>();
  }
  std::pair<int, std::string> result;
  std::shared_ptr<const HeldFrame> handOver;
  if (!message) {
    result = {400, "A malformed call: " + message.error().message};
  } else if (method.empty()) {
    result = {400, "A malformed call: it names no operation"};
  } else {
    Json args = message->contains("args") ? std::move((*message)["args"]) : Json::array();
    auto returned = guarded(method, [&] { return call_(method, std::move(args)); });
    if (!returned) {
      result = {422, std::move(returned.error().message)};
    } else {
      // Writing a large result can run out of memory too; the page is then
      // told that the call failed, so that it never waits for an answer.
      auto written = guarded("Answering " + method, [&] {
        // A large answer (a whole stored buffer) goes the way large events
        // go, when the page's extension is there to take it.
        if (page_.hasExtension() && hasRawStrings(*returned)) {
          handOver = page_.holdFrame(liftRawStrings(std::move(*returned)));
          if (!handOver->shareable()) result = {200, std::string(std::exchange(handOver, nullptr)->bytes())};
        } else {
          result = {200, writeRawFrame(std::move(*returned))};
        }
      });
      if (!written) {
        handOver = nullptr;
        result = {422, fmt::format("{}: {}", method, written.error().message)};
      }
    }
  }
  if (result.first == 400) logLine("Ignored a malformed call from the page: " + result.second);
  if (handOver) {
    page_.post([this, reply = std::move(reply), handOver = std::move(handOver)] {
      const std::uint64_t ticket = keep(handOver);
      // The frame first: the page asks the extension once the answer is in.
      page_.handOver(ticket, *handOver);
      reply->finish(202, writeRawFrame(Json{{"ticket", ticket}}));
    });
    return;
  }
  answer(std::move(reply), result.first, std::move(result.second));
}

void Bridge::handleEmit(const std::string& body, std::shared_ptr<Reply> reply) {
  auto message = readRawFrame(body);
  if (!message || !message->is_object() || !(*message)["name"].is_string()) {
    const std::string why = message ? "it names no event" : message.error().message;
    logLine("Ignored a malformed event from the page: " + why);
    answer(std::move(reply), 400, "A malformed event: " + why);
    return;
  }
  std::vector<Json> values;
  if (Json& data = (*message)["data"]; data.is_array()) {
    for (auto& value : data) values.push_back(std::move(value));
  }
  const std::string name = (*message)["name"].get<std::string>();
  runListeners(name, listeners_.take(name), values);
  answer(std::move(reply), 200, writeRawFrame(Json()));
}

// Through the window's thread, behind whatever the call emitted.
void Bridge::answer(std::shared_ptr<Reply> reply, int status, std::string body) {
  page_.post([reply = std::move(reply), status, body = std::move(body)]() mutable {
    reply->finish(status, std::move(body));
  });
}

void Bridge::emit(std::string_view name, Json data) {
  // The back end's own listeners hear the event too; they get a copy only
  // when there are any, as the value may be a whole buffer.
  auto listening = listeners_.take(name);
  if (!listening.empty()) runListeners(std::string(name), std::move(listening), {data});
  std::function<void()> done;
  if (delivered_) done = [this, name = std::string(name)] { delivered_(name, true); };
  if (hasRawStrings(data)) {
    auto frame = page_.holdFrame(liftRawStrings(std::move(data)));
    page_.post([this, name = std::string(name), frame = std::move(frame), done = std::move(done)]() mutable {
      const std::uint64_t ticket = keep(frame);
      // Ahead of the page's call, on the same channel: the extension has
      // the value by the time the page asks for it.
      if (page_.hasExtension() && frame->shareable()) page_.handOver(ticket, *frame);
      // The page's promise ends once the value is taken and dispatched;
      // the value is then no longer needed here either.
      page_.takeOnPage(name, ticket, [this, ticket, done = std::move(done)] {
        tickets_.erase(ticket);
        if (done) done();
      });
    });
    return;
  }
  // The value is made ready here, on the emitting thread, not on the window's.
  page_.post([this, name = std::string(name), value = pageValueOf(data), done = std::move(done)]() mutable {
    page_.dispatchOnPage(name, std::move(value), std::move(done));
  });
}

void Bridge::once(std::string name, Shell::Listener listener) {
  listeners_.add(std::move(name), std::move(listener));
}

void Bridge::runListeners(const std::string& name, std::vector<Shell::Listener> listening,
                          const std::vector<Json>& data) {
  for (auto& listener : listening) {
    pool_.submit([name, listener = std::move(listener), data] {
      (void)guarded("A listener of " + name, [&] { listener(data); });
    });
  }
}

// Holds a value for the page to take (or drop) under a new ticket.
std::uint64_t Bridge::keep(std::shared_ptr<const HeldFrame> frame) {
  if (tickets_.size() >= kMaxTickets) tickets_.erase(tickets_.begin());
  const std::uint64_t ticket = nextTicket_++;
  tickets_.emplace(ticket, std::move(frame));
  return ticket;
}

}  // namespace app::bridge
