// Control flow: the macros if, for, while, try and proc, and the signal and
// failure commands. `break`, `continue` and `return` travel as errors of
// their own kind; loops stop break/continue, procedure calls stop return,
// and try lets every signal pass.

#include <fmt/format.h>

#include "builtins.h"
#include "callables.h"
#include "index_ops.h"
#include "inst_impl.h"

namespace tesk::builtins {

// The optional argument travels in the signal and becomes the result of the loop that stops it.
Result<Value> breakBuiltin(const Context&, InvocationArgs& a) {
  return fail(Error::breakSignal(false, a.args.empty() ? Value() : a.args[0]));
}

Result<Value> continueBuiltin(const Context&, InvocationArgs&) {
  return fail(Error::breakSignal(true, Value()));
}

Result<Value> returnBuiltin(const Context&, InvocationArgs& a) {
  Value ret = a.args.empty() ? Value() : a.args[0];
  // With an evaluator at hand the signal comes from its returnSignals object; otherwise a new one
  // is built. Only one of the two paths runs, so ret is moved once.
  if (a.eval) return fail(a.eval->returnSignals().make(std::move(ret)));
  return fail(Error::returnSignal(std::move(ret)));
}

Result<Value> errorBuiltin(const Context&, InvocationArgs& a) {
  if (a.args.empty()) return fail("need at least one arguments");
  // A nil message gets fixed wording in place of its own text.
  if (a.args[0].isNil()) return fail(Error::runtime("error raised without a message"));
  return fail(Error::runtime(a.args[0].str()));
}

Result<Value> assertBuiltin(const Context&, InvocationArgs& a) {
  if (a.args.empty()) return fail("need at least one arguments");
  if (a.args[0].truthy()) return Value();
  if (a.args.size() == 1 || a.args[1].isNil()) return fail(Error::runtime("assertion failed"));
  return fail(Error::runtime(a.args[1].str()));
}

// Walks the arguments by position. For "if a X elif b Y else Z", n is 7: a false a moves p to 2,
// the elif tests 3 and would run 4, then p becomes 5, where the else runs 6. The arguments after a
// taken branch are not looked at, so a malformed tail is reported only when the walk reaches it.
Result<Value> ifBuiltin(const Context& ctx, MacroArgs& m) {
  size_t n = m.nargs();
  if (n < 2) return fail("need at least 2 arguments");
  auto c = m.evalArg(ctx, 0);
  if (!c) return c;
  if (c->truthy()) return m.evalBlock(ctx, 1, {});
  size_t p = 2;
  while (m.identIs(p, "elif")) {
    // Relies on the match above meaning that p is below n; otherwise this unsigned subtraction
    // would wrap to a huge number.
    if (n - p - 1 < 2) return fail("need at least 2 arguments");
    c = m.evalArg(ctx, p + 1);
    if (!c) return c;
    if (c->truthy()) return m.evalBlock(ctx, p + 2, {});
    p += 3;
  }
  if (m.identIs(p, "else") && p + 1 < n) return m.evalBlock(ctx, p + 1, {});
  // No branch was taken and nothing is left over, so the result is nil.
  if (p == n) return Value();
  return fail("malformed if-elif-else");
}

namespace {

// What a loop does after one run of its block.
enum class Next { Go, Stop, Fail };

// Sorts the outcome of one run. A normal value or a continue goes on, with continue resetting the
// result to nil, and break stores its value and stops. Anything else, including a return signal,
// is a failure, and r then keeps its error for the caller to pass on.
Next afterRun(Result<Value>& r, Value& result) {
  if (r) {
    result = std::move(*r);
    return Next::Go;
  }
  if (const Error* b = r.error().find(Error::Kind::Break)) {
    if (b->isContinue()) {
      result = Value();
      return Next::Go;
    }
    result = b->ret();
    return Next::Stop;
  }
  return Next::Fail;
}

}  // namespace

// The collection comes from the pipe or from the first argument, which shifts the block's position
// by one. A list gives the value of its last run; a hash or an iterator gives nil unless break
// supplies a value.
Result<Value> forBuiltin(const Context& ctx, MacroArgs& m) {
  Value coll;
  size_t blockIdx;
  if (m.hasPipe) {
    if (m.nargs() < 1) return fail("need at least 1 argument");
    coll = m.pipeArg;
    blockIdx = 0;
  } else {
    if (m.nargs() < 2) return fail("need at least 2 arguments");
    auto c = m.evalArg(ctx, 0);
    if (!c) return c;
    coll = std::move(*c);
    blockIdx = 1;
  }
  if (coll.isNil()) return Value();

  std::optional<MacroArgs::Runner> runner;
  Value result;
  // Runs the block once; returns Go, Stop (break) or Fail (error in out).
  auto step = [&](std::span<const Value> values, Error* err) -> Next {
    // Checked before each element, so a long loop over cheap work still ends soon after
    // cancellation.
    if (ctx.cancelled()) {
      *err = ctx.error();
      return Next::Fail;
    }
    // The block argument is evaluated again for every element, so a loop
    // whose body reassigns the variable holding it runs the new block
    // from the next element on. Only a block written in place stays the
    // same and is resolved once.
    if (!runner || !runner->literal) {
      auto r = m.blockRunner(ctx, blockIdx);
      if (!r) {
        *err = r.error();
        return Next::Fail;
      }
      runner = std::move(*r);
    }
    auto r = m.run(ctx, *runner, values);
    Next n = afterRun(r, result);
    if (n == Next::Fail) *err = r.error();
    return n;
  };

  // A placeholder, read only after step has returned Fail and has set it.
  Error err = Error::plain("");
  if (Listable* l = coll.listable()) {
    // The length is read once, so elements the body appends to the list are not visited in this
    // loop.
    int64_t n = l->len();
    for (int64_t i = 0; i < n; ++i) {
      Value v[1] = {l->index(i)};
      Next s = step(v, &err);
      if (s == Next::Fail) return fail(err);
      if (s == Next::Stop) return result;
    }
    return result;
  }
  if (Hashable* h = coll.hashable()) {
    bool stopped = false;
    bool failed = false;
    auto r = h->each([&](const std::string& k, const Value& v) -> Result<void> {
      Value vals[2] = {Value::string(k), v};
      Next s = step(vals, &err);
      if (s == Next::Go) return {};
      if (s == Next::Stop) stopped = true;
      if (s == Next::Fail) failed = true;
      // Failing is how the callback ends each early, for break as well as for errors. The text
      // "stop" never reaches the script, because the flags are tested before r.
      return fail("stop");
    });
    if (failed) return fail(err);
    if (stopped) return result;
    // Neither flag is set here, so the error came from each itself and not from the block.
    if (!r) return std::unexpected(r.error());
    return Value();
  }
  if (Iterable* it = coll.iterable()) {
    // Elements are pulled one at a time, so a break leaves the rest of the iterator unread.
    while (it->hasNext()) {
      auto x = it->next(ctx);
      if (!x) return x;
      Value v[1] = {std::move(*x)};
      Next s = step(v, &err);
      if (s == Next::Fail) return fail(err);
      if (s == Next::Stop) return result;
    }
    return Value();
  }
  return Value();
}

// With one argument the block repeats until break, an error or cancellation. With two, the first
// is a condition evaluated again before each run, and the loop gives nil once it is false.
Result<Value> whileBuiltin(const Context& ctx, MacroArgs& m) {
  size_t n = m.nargs();
  Value result;
  for (;;) {
    if (ctx.cancelled()) return fail(ctx.error());
    if (n >= 2) {
      auto c = m.evalArg(ctx, 0);
      if (!c) return c;
      if (!c->truthy()) return Value();
    }
    auto r = m.evalBlock(ctx, n >= 2 ? 1 : 0, {});
    switch (afterRun(r, result)) {
      case Next::Go:
        break;
      case Next::Stop:
        return result;
      case Next::Fail:
        return r;
    }
  }
}

// The arguments are a body followed by pairs of keyword and block, which makes their number odd.
// For a try with one catch and one finally n is 5, and the blocks are at 0, 2 and 4.
Result<Value> tryBuiltin(const Context& ctx, MacroArgs& m) {
  size_t n = m.nargs();
  if (n < 2) return fail("need at least 2 arguments");
  if (n % 2 == 0) return fail("need an odd number of arguments");
  std::vector<size_t> catches;
  std::vector<size_t> finallies;
  for (size_t p = 1; p < n; p += 2) {
    if (m.identIs(p, "catch")) {
      if (!finallies.empty()) return fail("catch cannot be used after finally");
      catches.push_back(p + 1);
    } else if (m.identIs(p, "finally")) {
      finallies.push_back(p + 1);
    }
  }
  if (finallies.size() > 1)
    return fail(Error::withPos(Error::badUsage("try needs at most 1 finally"), m.ast->pos));

  Result<Value> outcome = m.evalBlock(ctx, 0, {});
  if (!outcome && !outcome.error().isSignal()) {
    Error cur = outcome.error();
    // The catches form a chain: the first that succeeds supplies the result, and one that fails
    // hands its own error to the next. If all fail, the last error remains.
    for (size_t c : catches) {
      Value e[1] = {make<ErrObject>(cur)};
      auto r = m.evalBlock(ctx, c, e);
      if (r) {
        outcome = std::move(r);
        break;
      }
      // A break, continue or return inside a catch block ends the chain, so the enclosing loop or
      // procedure receives it.
      if (r.error().isSignal()) {
        outcome = fail(r.error());
        break;
      }
      cur = r.error();
      outcome = fail(cur);
    }
  }
  if (!finallies.empty() && (outcome || !outcome.error().isSignal())) {
    auto f = m.evalBlock(ctx, finallies[0], {});
    // The value of the finally block is dropped. Its error replaces a success but never an earlier
    // error, so the first cause is not hidden.
    if (!f && outcome) outcome = fail(f.error());
  }
  if (!outcome && outcome.error().isSignal()) return fail(outcome.error());
  return outcome;
}

Result<Value> procBuiltin(const Context& ctx, MacroArgs& m) {
  size_t n = m.nargs();
  if (n == 0) return fail("need at least one arguments");
  std::string name;
  bool named = false;
  if (n == 2) {
    // Taking the name off the front leaves the body at index 0, as in the unnamed form.
    if (!m.shiftIdent(name)) return fail("malformed procedure: expected identifier as first argument");
    named = true;
  }
  auto body = m.evalArg(ctx, 0);
  if (!body) return body;
  auto* block = body->as<BlockObject>();
  if (!block) return fail(fmt::format("malformed procedure: expected block object, was {}", body->str()));
  // The procedure is given the scope of its definition, which links its body to the variables
  // around it.
  Value proc = m.eval->heap().make<ProcObject>(block->script(), &block->block(), ScopeRef(m.scope));
  if (named) {
    // The name goes into the enclosing frame and not the innermost scope, so a procedure defined
    // inside a nested block belongs to the whole frame.
    Scope* frame = m.scope->frame;
    if (!frame->commands) frame->commands = std::make_unique<std::unordered_map<Sym, Value>>();
    (*frame->commands)[m.eval->intern(name)] = proc;
    // The count changes with each named definition, so a command look-up remembered under an older
    // count can be recognised as out of date.
    ++m.eval->inst()->impl().commandEpoch;
  }
  return proc;
}

}  // namespace tesk::builtins
