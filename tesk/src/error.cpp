/*
 * Builds errors as handles on shared data, and sends break, continue, return and halt through the
 * same type, so that control flow unwinds along the path that failures take. Wrapping puts a
 * position around an inner error, and the kind search and the signal test follow that chain from
 * the outside in. Return signals have a cheaper route that reuses one data block. The context's
 * cancellable sleep and the size-limit errors are defined here too.
 */
#include "tesk/error.h"

#include <fmt/format.h>

#include <thread>

#include "tesk/context.h"

namespace tesk {

Error Error::plain(std::string message) {
  auto d = std::make_shared<Data>();
  d->msg = std::move(message);
  return Error(std::move(d));
}

Error Error::runtime(std::string message) {
  auto d = std::make_shared<Data>();
  d->kind = Kind::Runtime;
  d->msg = std::move(message);
  return Error(std::move(d));
}

Error Error::limit(std::string message) {
  auto d = std::make_shared<Data>();
  d->kind = Kind::Limit;
  d->msg = std::move(message);
  return Error(std::move(d));
}

Error Error::badUsage(std::string message) {
  auto d = std::make_shared<Data>();
  d->kind = Kind::BadUsage;
  d->msg = std::move(message);
  return Error(std::move(d));
}

Error Error::withPos(Error inner, Pos pos) {
  auto d = std::make_shared<Data>();
  d->kind = Kind::WithPos;
  d->pos = pos;
  d->inner = std::make_shared<const Error>(std::move(inner));
  return Error(std::move(d));
}

Error Error::breakSignal(bool isContinue, Value ret) {
  auto d = std::make_shared<Data>();
  d->kind = Kind::Break;
  d->isContinue = isContinue;
  d->ret = std::move(ret);
  return Error(std::move(d));
}

Error Error::returnSignal(Value ret) {
  auto d = std::make_shared<Data>();
  d->kind = Kind::Return;
  d->ret = std::move(ret);
  return Error(std::move(d));
}

// A count of one means that no earlier signal still holds the block. Otherwise a new block is
// made, since writing to the old one would change that signal's value.
Error ReturnSignals::make(Value ret) {
  if (!spare_ || spare_.use_count() != 1) {
    spare_ = std::make_shared<Error::Data>();
    spare_->kind = Error::Kind::Return;
  }
  spare_->ret = std::move(ret);
  return Error(spare_);
}

// A count of two is the spare plus this one signal, so the value can be moved out unseen by
// others.
Value ReturnSignals::take(const Error& signal) {
  if (signal.data_ == spare_ && spare_.use_count() == 2) return std::exchange(spare_->ret, Value());
  return signal.ret();
}

Error Error::halt() {
  auto d = std::make_shared<Data>();
  d->kind = Kind::Halt;
  return Error(std::move(d));
}

std::string Error::message() const {
  switch (data_->kind) {
    case Kind::Plain:
    case Kind::Runtime:
    case Kind::Limit:
      return data_->msg;
    case Kind::BadUsage:
      return "bad usage: " + data_->msg;
    case Kind::WithPos:
      // Nested wraps print outermost first, as in "3:7 - 5:2 - text".
      return fmt::format("{}:{} - {}", data_->pos.line, data_->pos.offset,
                         data_->inner ? data_->inner->message() : "");
    case Kind::Break:
      return data_->isContinue ? "continue" : "break";
    case Kind::Return:
      return "return";
    case Kind::Halt:
      return "halt";
  }
  return data_->msg;
}

// The result points into this error's chain, so it must not outlive the error.
const Error* Error::find(Kind k) const {
  for (const Error* e = this; e; e = e->data_->inner.get()) {
    if (e->data_->kind == k) return e;
  }
  return nullptr;
}

Error Error::locatedAt(Pos pos) const {
  if (data_->origin.line != 0 || isSignal()) return *this;
  auto d = std::make_shared<Data>(*data_);
  d->origin = pos;
  return Error(std::move(d));
}

bool Error::isSignal() const {
  for (const Error* e = this; e; e = e->data_->inner.get()) {
    Kind k = e->data_->kind;
    if (k == Kind::Break || k == Kind::Return || k == Kind::Halt) return true;
  }
  return false;
}

Result<void> Context::sleepFor(std::chrono::nanoseconds d) const {
  auto until = Clock::now() + d;
  // Poll in short steps so that a cancellation ends the wait promptly.
  for (;;) {
    // Tested before the deadline, so a cancelled context fails even when d is zero.
    if (cancelled()) return std::unexpected(error());
    auto now = Clock::now();
    if (now >= until) return {};
    auto step = std::min<Clock::duration>(until - now, std::chrono::milliseconds(10));
    std::this_thread::sleep_for(step);
  }
}

Error textLimitError() { return Error::plain(fmt::format("text exceeds {} bytes", kMaxValueBytes)); }
Error listLimitError() { return Error::plain(fmt::format("list exceeds {} items", kMaxValueItems)); }
Error hashLimitError() { return Error::plain(fmt::format("hash exceeds {} entries", kMaxValueItems)); }
Error outOfMemoryError() { return Error::plain("out of memory"); }

}  // namespace tesk
