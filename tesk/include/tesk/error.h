#pragma once

// Failures of the language.
//
// Every operation that can fail returns std::expected<T, Error>. An Error is
// one counted pointer, cheap to copy and to return. Besides plain messages it
// carries the language's signals: `break`, `continue` and `return` travel as
// errors of their own kind (with the value they carry), and a host command can
// stop an evaluation quietly with Error::halt(). An error may wrap another
// (a positioned error wraps the failure it locates); kind tests look through
// the whole chain.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>

#include "tesk/value.h"

namespace tesk {

// A place in a script: byte offset from 0, line and column (in characters)
// from 1. The all-zero position means "no position".
struct Pos {
  uint32_t offset = 0;
  uint32_t line = 0;
  uint32_t column = 0;
};

class Error {
 public:
  enum class Kind : uint8_t {
    Plain,     // a message
    Runtime,   // raised by `error` and `assert`; the message unchanged
    BadUsage,  // "bad usage: " + message
    WithPos,   // line ":" offset " - " wrapped message
    Break,     // "break" or "continue"
    Return,    // "return"
    Halt,      // "halt": ends an evaluation without reporting a failure
    Limit,     // a limit of the evaluation was reached; the message unchanged
  };

  // A plain failure with a message ready for the user.
  static Error plain(std::string message);
  static Error runtime(std::string message);
  // The evaluation ran into one of its limits (nesting depth, stack). Not a
  // signal: `try` catches it like any failure, but code that ends quietly
  // on ordinary errors must pass it on.
  static Error limit(std::string message);
  static Error badUsage(std::string message);
  static Error withPos(Error inner, Pos pos);
  static Error breakSignal(bool isContinue, Value ret);
  static Error returnSignal(Value ret);
  static Error halt();

  [[nodiscard]] Kind kind() const { return data_->kind; }
  // The full text, wrapped errors included.
  [[nodiscard]] std::string message() const;
  // The wrapped error of a positioned error; null otherwise.
  [[nodiscard]] const Error* wrapped() const { return data_->inner.get(); }
  [[nodiscard]] Pos pos() const { return data_->pos; }
  // Where the failure happened: the start of the innermost statement that
  // failed, set as the failure leaves it (all zero when unknown, and for
  // signals). The message does not show it; hosts that name a file do.
  [[nodiscard]] Pos origin() const { return data_->origin; }
  // The same failure with its origin set, unless it has one or is a signal.
  [[nodiscard]] Error locatedAt(Pos pos) const;

  // The first error of the given kind along the wrapping chain, or null.
  [[nodiscard]] const Error* find(Kind k) const;
  [[nodiscard]] bool has(Kind k) const { return find(k) != nullptr; }
  // True for break, continue, return and halt anywhere in the chain.
  [[nodiscard]] bool isSignal() const;
  // For break/continue signals: whether it is `continue`.
  [[nodiscard]] bool isContinue() const { return data_->isContinue; }
  // The value carried by a break or return signal.
  [[nodiscard]] const Value& ret() const { return data_->ret; }

 private:
  friend class ReturnSignals;
  struct Data {
    Kind kind = Kind::Plain;
    bool isContinue = false;
    std::string msg;
    Pos pos;
    Pos origin;
    std::shared_ptr<const Error> inner;
    Value ret;
  };
  explicit Error(std::shared_ptr<const Data> d) : data_(std::move(d)) {}
  std::shared_ptr<const Data> data_;
};

template <typename T>
using Result = std::expected<T, Error>;

// `return` ends most procedure calls, so its signal should not cost an
// allocation each time. One evaluator's signals share one storage, reused
// whenever no signal made earlier is still held anywhere; the procedure
// call that stops a signal takes its value back out, so the storage keeps
// no value alive after the call.
class ReturnSignals {
 public:
  // The same as Error::returnSignal(ret).
  Error make(Value ret);
  // The value carried by a return signal (signal.find(Kind::Return));
  // moved out when it is this maker's storage and held only here and by
  // signal, which the caller then drops.
  Value take(const Error& signal);

 private:
  std::shared_ptr<Error::Data> spare_;
};

// Failures of the value size limits (kMaxValueBytes, kMaxValueItems) and of
// an allocation the system refused.
[[nodiscard]] Error textLimitError();
[[nodiscard]] Error listLimitError();
[[nodiscard]] Error hashLimitError();
[[nodiscard]] Error outOfMemoryError();

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error::plain(std::move(message)));
}
inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }

}  // namespace tesk
