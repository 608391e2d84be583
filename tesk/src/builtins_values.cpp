// Core commands over values: printing, integer arithmetic, comparison,
// logic, conversion, length, indexing, keys and the dynamic call.

#include <fmt/format.h>

#include <charconv>
#include <limits>
#include <ostream>

#include "builtins.h"
#include "callables.h"
#include "index_ops.h"
#include "inst_impl.h"

namespace tesk::builtins {

// Accepts a whole text as a base 10 int64_t, or nothing: empty text, spaces, trailing characters
// as in "12a" and values out of range all give nullopt.
std::optional<int64_t> parseDecimal(const std::string& s) {
  const char* b = s.data();
  const char* e = b + s.size();
  // std::from_chars takes a minus sign but no plus, so the plus is skipped by hand. The digit
  // check after it keeps "+-5" from being read as -5.
  if (b != e && *b == '+') {
    ++b;
    if (b == e || *b < '0' || *b > '9') return std::nullopt;
  }
  if (b == e) return std::nullopt;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(b, e, v, 10);
  if (ec != std::errc() || p != e) return std::nullopt;
  return v;
}

Result<Value> echoBuiltin(const Context& ctx, InvocationArgs& a) {
  auto& impl = a.inst->impl();
  std::ostream& out = a.inst->out();
  // An installed printer takes over the output completely: it gets the separate values, and no
  // newline is added here. A value without a host form is passed wrapped as it is.
  if (impl.echoPrinter) {
    std::vector<HostValue> hs;
    hs.reserve(a.args.size());
    for (const auto& v : a.args) {
      bool ok;
      HostValue h = toHostValue(v, &ok);
      hs.push_back(ok ? std::move(h) : HostValue(v));
    }
    if (auto r = impl.echoPrinter(ctx, out, hs); !r) return std::unexpected(r.error());
    return Value();
  }
  // The line is built in full before anything is written, so a text over the size limit fails
  // without partial output.
  std::string s;
  for (const auto& v : a.args) {
    if (auto r = appendStrWithin(s, v); !r) return std::unexpected(r.error());
  }
  s += '\n';
  out.write(s.data(), static_cast<std::streamsize>(s.size()));
  if (!out) {
    // The stream's error state is reset, since otherwise every later write to it would fail as
    // well.
    out.clear();
    return fail("write error: the output stream failed");
  }
  return Value();
}

namespace {

enum class Op { Add, Sub, Mup, Div, Mod };

// Folds the arguments from left to right, so div 20 3 2 is 20 / 3 = 6, then 6 / 2 = 3. The
// accumulator is unsigned because overflow must wrap, which signed arithmetic does not define.
// Texts holding a decimal integer count as integers, and argument numbers in the messages start at
// 0.
Result<Value> arith(InvocationArgs& a, Op op, const char* name) {
  const auto& args = a.args;
  // With no arguments, `mup` and `div` give 1 and the others 0.
  if (args.empty()) return Value::integer(op == Op::Mup || op == Op::Div ? 1 : 0);
  uint64_t acc = (op == Op::Mup) ? 1 : 0;
  for (size_t i = 0; i < args.size(); ++i) {
    int64_t x;
    if (args[i].isInt()) {
      x = args[i].asInt();
    } else if (const std::string* s = args[i].asString(); s && parseDecimal(*s)) {
      x = *parseDecimal(*s);
    } else {
      return fail(fmt::format("arg {} of '{}' not convertable to an int", i, name));
    }
    auto ux = static_cast<uint64_t>(x);
    // For `sub`, `div` and `mod` the first argument is the starting value, so a single argument
    // comes back unchanged and a zero in first place is no division by zero.
    if (i == 0 && op != Op::Add && op != Op::Mup) {
      acc = ux;
      continue;
    }
    switch (op) {
      case Op::Add:
        acc += ux;
        break;
      case Op::Sub:
        acc -= ux;
        break;
      case Op::Mup:
        acc *= ux;
        break;
      case Op::Div: {
        if (x == 0) return fail(fmt::format("arg {} of 'div' is zero: division by zero", i));
        auto cur = static_cast<int64_t>(acc);
        // INT64_MIN / -1 does not fit in an int64_t and can trap, so dividing by -1 is done as an
        // unsigned negation, which wraps back to INT64_MIN. Other divisors truncate toward zero:
        // -7 / 2 is -3.
        acc = (x == -1) ? 0 - acc : static_cast<uint64_t>(cur / x);
        break;
      }
      case Op::Mod: {
        if (x == 0) return fail(fmt::format("arg {} of 'mod' is zero: division by zero", i));
        auto cur = static_cast<int64_t>(acc);
        // The remainder by -1 is always 0, and computing it for INT64_MIN would be undefined.
        // Otherwise the sign follows the left operand: -7 mod 2 is -1.
        acc = (x == -1) ? 0 : static_cast<uint64_t>(cur % x);
        break;
      }
    }
  }
  return Value::integer(static_cast<int64_t>(acc));
}

}  // namespace

Result<Value> addBuiltin(const Context&, InvocationArgs& a) { return arith(a, Op::Add, "add"); }
Result<Value> subBuiltin(const Context&, InvocationArgs& a) { return arith(a, Op::Sub, "sub"); }
Result<Value> mupBuiltin(const Context&, InvocationArgs& a) { return arith(a, Op::Mup, "mup"); }
Result<Value> divBuiltin(const Context&, InvocationArgs& a) { return arith(a, Op::Div, "div"); }
Result<Value> modBuiltin(const Context&, InvocationArgs& a) { return arith(a, Op::Mod, "mod"); }

Result<Value> eqBuiltin(const Context&, InvocationArgs& a) {
  if (auto r = a.expectArgn(2); !r) return std::unexpected(r.error());
  return Value::boolean(objectsEqual(a.args[0], a.args[1]));
}

Result<Value> neBuiltin(const Context&, InvocationArgs& a) {
  if (auto r = a.expectArgn(2); !r) return std::unexpected(r.error());
  return Value::boolean(!objectsEqual(a.args[0], a.args[1]));
}

namespace {

// -1, 0 or 1; fails for pairs that are not both texts or both integers.
Result<int> compare(const InvocationArgs& a) {
  if (auto r = a.expectArgn(2); !r) return std::unexpected(r.error());
  const Value& x = a.args[0];
  const Value& y = a.args[1];
  if (x.isInt() && y.isInt()) return x.asInt() < y.asInt() ? -1 : (x.asInt() > y.asInt() ? 1 : 0);
  const std::string* xs = x.asString();
  const std::string* ys = y.asString();
  if (xs && ys) {
    // Texts are ordered by their bytes, not as numbers, so "10" comes before "9". A text beside an
    // integer reaches the failure below.
    int c = xs->compare(*ys);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return fail("objects are not comparable");
}

}  // namespace

Result<Value> ltBuiltin(const Context&, InvocationArgs& a) {
  auto c = compare(a);
  if (!c) return std::unexpected(c.error());
  return Value::boolean(*c < 0);
}

Result<Value> gtBuiltin(const Context&, InvocationArgs& a) {
  auto c = compare(a);
  if (!c) return std::unexpected(c.error());
  return Value::boolean(*c > 0);
}

Result<Value> leBuiltin(const Context&, InvocationArgs& a) {
  auto c = compare(a);
  if (!c) return std::unexpected(c.error());
  // The comparison runs first, so a pair that cannot be ordered fails even if objectsEqual would
  // accept it.
  return Value::boolean(*c < 0 || objectsEqual(a.args[0], a.args[1]));
}

Result<Value> geBuiltin(const Context&, InvocationArgs& a) {
  auto c = compare(a);
  if (!c) return std::unexpected(c.error());
  return Value::boolean(*c > 0 || objectsEqual(a.args[0], a.args[1]));
}

Result<Value> andBuiltin(const Context&, InvocationArgs& a) {
  if (auto r = a.expectArgn(2); !r) return std::unexpected(r.error());
  // The result is an argument itself, not a boolean: the first false one, or the last when none is
  // false. All arguments were evaluated before this call, so nothing is skipped.
  for (const auto& v : a.args) {
    if (!v.truthy()) return v;
  }
  return a.args.back();
}

Result<Value> orBuiltin(const Context&, InvocationArgs& a) {
  if (auto r = a.expectArgn(2); !r) return std::unexpected(r.error());
  // The loop stops before the last argument, which is returned whatever its truth when no earlier
  // one is true.
  for (size_t i = 0; i + 1 < a.args.size(); ++i) {
    if (a.args[i].truthy()) return a.args[i];
  }
  return a.args.back();
}

Result<Value> notBuiltin(const Context&, InvocationArgs& a) {
  if (auto r = a.expectArgn(1); !r) return std::unexpected(r.error());
  return Value::boolean(!a.args[0].truthy());
}

Result<Value> strBuiltin(const Context&, InvocationArgs& a) {
  if (auto r = a.expectArgn(1); !r) return std::unexpected(r.error());
  // A text is returned as it is; only a newly made text goes through the size check.
  if (a.args[0].asString()) return a.args[0];
  return textWithin(a.args[0].str());
}

Result<Value> intBuiltin(const Context&, InvocationArgs& a) {
  if (auto r = a.expectArgn(1); !r) return std::unexpected(r.error());
  const Value& v = a.args[0];
  if (v.isNil()) return Value::integer(0);
  if (v.isBool()) return Value::integer(v.asBool() ? 1 : 0);
  if (v.isInt()) return v;
  if (const std::string* s = v.asString()) {
    // Text that is not a decimal integer falls through to the failure at the end.
    if (auto n = parseDecimal(*s)) return Value::integer(*n);
  }
  return fail("cannot convert to int");
}

Result<Value> notNilBuiltin(const Context&, InvocationArgs& a) {
  if (auto r = a.expectArgn(1); !r) return std::unexpected(r.error());
  return Value::boolean(!a.args[0].isNil());
}

Result<Value> catBuiltin(const Context&, InvocationArgs& a) {
  std::string s;
  for (const auto& v : a.args) {
    if (auto r = appendStrWithin(s, v); !r) return std::unexpected(r.error());
  }
  return Value::string(std::move(s));
}

// The kinds are tried in order, and a value of none of them has length 0. Text is measured in
// bytes, not characters.
Result<Value> lenBuiltin(const Context& ctx, InvocationArgs& a) {
  if (auto r = a.expectArgn(1); !r) return std::unexpected(r.error());
  const Value& v = a.args[0];
  if (const std::string* s = v.asString()) return Value::integer(static_cast<int64_t>(s->size()));
  if (Listable* l = v.listable()) return Value::integer(l->len());
  if (Hashable* h = v.hashable()) return Value::integer(h->len());
  if (Iterable* it = v.iterable()) {
    int64_t n = 0;
    // An iterator can only be counted by pulling every item, so it is exhausted afterwards. An
    // error on the way is returned instead of the count.
    while (it->hasNext()) {
      if (ctx.cancelled()) return fail(ctx.error());
      auto x = it->next(ctx);
      if (!x) return x;
      ++n;
    }
    return Value::integer(n);
  }
  return Value::integer(0);
}

Result<Value> indexBuiltin(const Context&, InvocationArgs& a) {
  if (auto r = a.expectArgn(1); !r) return std::unexpected(r.error());
  Value cur = a.args[0];
  // Each key is applied to the result of the one before, so a value followed by "a" and 0 looks up
  // "a" and then 0 inside that. With no keys the value itself is returned.
  for (size_t i = 1; i < a.args.size(); ++i) {
    auto next = indexLookup(cur, a.args[i], Pos{});
    if (!next) return next;
    cur = std::move(*next);
  }
  return cur;
}

Result<Value> keysBuiltin(const Context&, InvocationArgs& a) {
  if (auto r = a.expectArgn(1); !r) return std::unexpected(r.error());
  Hashable* h = a.args[0].hashable();
  // A value that is not a hash gives a default Value, not an error.
  if (!h) return Value();
  Value out = a.eval->heap().make<ListObject>();
  auto* l = out.as<ListObject>();
  auto r = h->each(
      [&](const std::string& k, const Value&) -> Result<void> { return l->insert(-1, Value::string(k)); });
  if (!r) return std::unexpected(r.error());
  return out;
}

Result<Value> callBuiltin(const Context& ctx, InvocationArgs& a) {
  if (auto r = a.expectArgn(1); !r) return std::unexpected(r.error());
  Value callee;
  if (const std::string* name = a.args[0].asString()) {
    // A name is looked up from the calling scope at the moment of the call, so the same text can
    // reach different commands in different scopes.
    callee = a.scope->lookupInvokable(a.eval->intern(*name));
    if (callee.isNil()) return fail("no such invokable: " + *name);
  } else if (a.args[0].callable()) {
    callee = a.args[0];
  } else {
    return fail("expected string or invokable");
  }
  // The optional second argument supplies the positional arguments and the third the switches; the
  // call itself runs in the caller's name.
  InvocationArgs ia = a.sameCaller();
  if (a.args.size() > 1) {
    Listable* l = a.args[1].listable();
    if (!l) return fail("expected listable arg");
    for (int64_t i = 0; i < l->len(); ++i) ia.args.push_back(l->index(i));
  }
  if (a.args.size() > 2) {
    Hashable* h = a.args[2].hashable();
    if (!h) return fail("expected hashable arg");
    ia.switches = std::make_unique<Switches>();
    auto r = h->each([&](const std::string& k, const Value& v) -> Result<void> {
      // A switch carries a list of values, so each hash value is wrapped in a list of one.
      // CallArgs::bindSwitch accepts exactly that shape.
      ia.switches->emplace_back(k, make<ListObject>(std::vector<Value>{v}));
      return {};
    });
    if (!r) return std::unexpected(r.error());
  }
  return a.eval->call(ctx, callee, ia);
}

}  // namespace tesk::builtins
