#pragma once

// The host's view of the language: an interpreter instance (Inst), the
// arguments a host command receives (CallArgs), and script callables handed
// to host code (Invokable).
//
//   tesk::Inst inst({tesk::withModule("strs", strsCommands())});
//   auto v = inst.evalString(tesk::Context{}, R"("abc" | strs:to-upper)");
//   if (!v) report(v.error().message());
//   else show(tesk::render(*v));  // ABC
//
// An instance keeps its root scope across evaluations: variables and
// procedures defined at the top level of one evaluation are seen by the next.
// Host commands (setBuiltin) receive their arguments through CallArgs and
// return a host value, which the instance turns into a script value.
//
// Threading: an instance is single-threaded. Every public operation takes the
// instance's recursive lock, so calls from several threads are serialised; a
// host command may call back into its own instance. Hosts that keep script
// values (Value) across calls must drop them under lock() as well.
//
// Limits: procedure and block calls, nested sub-expressions and the parser's
// nesting are bounded (see Limits); past a limit the evaluation fails with a
// clear message and the instance stays usable. Deep recursion continues on
// a large stack of the instance's own (reserved, committed as used), so the
// depth a script reaches does not depend on the thread that calls it.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tesk/context.h"
#include "tesk/error.h"
#include "tesk/host.h"
#include "tesk/object.h"
#include "tesk/rc.h"
#include "tesk/value.h"

namespace tesk {

class Inst;
class Evaluator;
class Scope;
class CallArgs;

using ScopeRef = Rc<Scope>;

// The switches of a call: name (without the leading "-") -> list of the
// values written after it.
using Switches = std::vector<std::pair<std::string, Value>>;

// What a command receives: the evaluator and instance, the calling scope,
// the positional arguments (a piped value first) and the switches.
struct InvocationArgs {
  Evaluator* eval = nullptr;
  Inst* inst = nullptr;
  ScopeRef scope;
  std::vector<Value> args;
  std::unique_ptr<Switches> switches;  // null when the call had no switch

  InvocationArgs() = default;
  InvocationArgs(Evaluator* e, Inst* i, ScopeRef s) : eval(e), inst(i), scope(std::move(s)) {}
  InvocationArgs(InvocationArgs&&) = default;
  InvocationArgs& operator=(InvocationArgs&&) = default;
  // The same evaluator, instance and scope with no arguments.
  [[nodiscard]] InvocationArgs sameCaller() const { return InvocationArgs(eval, inst, scope); }

  // "expected at least N args" when fewer than n positional arguments.
  [[nodiscard]] Result<void> expectArgn(size_t n) const;
  // Argument i as an integer; "expected an int arg" for other kinds.
  [[nodiscard]] Result<int64_t> intArg(size_t i) const;
  // Argument i as something callable: a text names a command found from
  // the calling scope outward; a block, procedure or function is itself.
  [[nodiscard]] Result<Value> invokableArg(size_t i) const;
  // The values of switch `name`, or null when the call did not have it.
  [[nodiscard]] ListObject* switchValues(std::string_view name) const;
};

// A script callable held by host code, with the scope it is called in. It
// must not outlive the instance that made it.
class Invokable {
 public:
  Invokable() = default;
  [[nodiscard]] bool isNil() const { return callable_.isNil(); }
  // Calls it with the values as positional arguments (converted with
  // fromHostValue); converts the result with toHostValue and fails when the
  // result has no host form. An empty Invokable returns absent.
  Result<HostValue> invoke(const Context& ctx, const std::vector<HostValue>& args) const;
  // The same without the host conversions, for host code that works with
  // script values directly.
  Result<Value> invokeValues(const Context& ctx, std::vector<Value> args) const;
  [[nodiscard]] const Value& callable() const { return callable_; }
  // For objects that keep an Invokable: hands its counted references to the
  // sink (the Invokable is empty afterwards) or shows them to the tracer.
  void takeChildren(ValueSink& sink);
  void traceChildren(Tracer& t) const;

 private:
  friend class CallArgs;
  friend class Inst;
  Value callable_;
  Evaluator* eval_ = nullptr;
  Inst* inst_ = nullptr;
  ScopeRef scope_;
};

// A destination for CallArgs::bind. Built implicitly from a pointer to the
// slot to fill:
//   Invokable*  a command name or a callable value
//   Value*      anything, nil included
//   HostValue*  anything, converted with toHostValue (absent when it has no
//               host form)
//   std::string* the string form (empty for nil)
//   int64_t*    an integer only ("invalid arg")
// and by the named makers for capabilities (stored as the Value holding the
// object) and for typed host slots.
class Dest {
 public:
  Dest(Invokable* p) : kind_(Kind::Invokable), target_(p) {}
  Dest(Value* p) : kind_(Kind::Object), target_(p) {}
  Dest(HostValue* p) : kind_(Kind::Host), target_(p) {}
  Dest(std::string* p) : kind_(Kind::Text), target_(p) {}
  Dest(int64_t* p) : kind_(Kind::Int), target_(p) {}
  static Dest iterable(Value* p) { return Dest(Kind::Iterable, p); }
  static Dest listable(Value* p) { return Dest(Kind::Listable, p); }
  static Dest modListable(Value* p) { return Dest(Kind::ModListable, p); }
  static Dest hashable(Value* p) { return Dest(Kind::Hashable, p); }
  // A slot of host type T: filled when the offered host value (or, through
  // references, the value it refers to) holds a T; otherwise left alone.
  template <typename T>
  static Dest slot(T* p) {
    Dest d(Kind::Slot, p);
    d.assign_ = [](void* target, const HostValue& h) {
      if (auto* x = h.get<T>()) {
        *static_cast<T*>(target) = *x;
        return true;
      }
      return false;
    };
    return d;
  }

 private:
  friend class CallArgs;
  enum class Kind : uint8_t {
    Invokable,
    Iterable,
    Object,
    ModListable,
    Listable,
    Hashable,
    Host,
    Text,
    Int,
    Slot
  };
  Dest(Kind k, void* p) : kind_(k), target_(p) {}
  Kind kind_;
  void* target_;
  // A plain function, not a std::function: every bind builds and drops a
  // Dest, and most never need this.
  bool (*assign_)(void* target, const HostValue&) = nullptr;
};

// The arguments of a host command. Binding consumes positional arguments
// from the front.
class CallArgs {
 public:
  explicit CallArgs(InvocationArgs& args) : invocation_(args) {}

  // Positional arguments not yet consumed.
  [[nodiscard]] size_t nargs() const { return invocation_.args.size() - consumed_; }
  // Binds the next arguments to the destinations, in order. Fails with
  // "wrong number of arguments" when fewer remain, or with the first
  // destination's failure (arguments then stay unconsumed).
  template <typename... D>
  Result<void> bind(D&&... dests) {
    // Plain values take anything, so they are copied here without the
    // general dispatch: commands that just pass values on bind this way.
    if constexpr ((std::is_same_v<std::remove_cvref_t<D>, Value*> && ...)) {
      if (nargs() >= sizeof...(D)) {
        size_t k = consumed_;
        ((*dests = invocation_.args[k++]), ...);
        consumed_ = k;
        return {};
      }
    }
    Dest ds[] = {Dest(std::forward<D>(dests))...};
    return bindAll(std::span<Dest>(ds, sizeof...(D)));
  }
  template <typename... D>
  [[nodiscard]] bool canBind(D&&... dests) {
    Dest ds[] = {Dest(std::forward<D>(dests))...};
    return canBindAll(std::span<Dest>(ds, sizeof...(D)));
  }
  Result<void> bindAll(std::span<Dest> dests);
  [[nodiscard]] bool canBindAll(std::span<Dest> dests) const;
  // Consumes n arguments when at least n remain.
  void shift(size_t n) {
    if (nargs() >= n) consumed_ += n;
  }
  // The unconsumed positional arguments.
  [[nodiscard]] std::span<Value> restAsObjects() {
    return std::span<Value>(invocation_.args).subspan(consumed_);
  }
  // True when called from the root scope.
  [[nodiscard]] bool isTopLevel() const;
  // How many more calls the calling evaluation may nest (its instance's
  // call depth limit less the depth it is at). A host command that runs
  // script on an instance of its own gives it this as its limit, so a
  // chain of instances shares one budget instead of multiplying theirs.
  [[nodiscard]] int callsLeft() const;
  [[nodiscard]] bool hasSwitch(std::string_view name) const {
    return invocation_.switchValues(name) != nullptr;
  }
  // Binds the switch's value when the call had the switch followed by
  // exactly one value; otherwise binds nothing and reports nothing.
  Result<void> bindSwitch(std::string_view name, Dest dest);

  [[nodiscard]] InvocationArgs& invocation() { return invocation_; }
  [[nodiscard]] Inst& inst() { return *invocation_.inst; }

 private:
  Result<void> bindOne(const Value& v, Dest& d);
  InvocationArgs& invocation_;
  size_t consumed_ = 0;
};

using BuiltinHandler = std::function<Result<HostValue>(const Context&, CallArgs&)>;
using MissingBuiltinHandler =
    std::function<Result<HostValue>(const Context&, const std::string& name, CallArgs&)>;
using EchoPrinter = std::function<Result<void>(const Context&, std::ostream&, const std::vector<HostValue>&)>;
using Module = std::map<std::string, BuiltinHandler>;

// A pseudo-variable (`@name`, or `.` for the name "."). Handlers that also
// derive from ModifiablePseudoVarHandler accept assignments; others fail
// them with "cannot set read-only pseudo-var".
class PseudoVarHandler {
 public:
  virtual ~PseudoVarHandler() = default;
  virtual Result<HostValue> get(const Context& ctx) = 0;
};
class ModifiablePseudoVarHandler : public PseudoVarHandler {
 public:
  virtual Result<void> set(const Context& ctx, const HostValue& v) = 0;
};
// Consulted for pseudo-variables the instance does not know.
class MissingPseudoVarHandler {
 public:
  virtual ~MissingPseudoVarHandler() = default;
  virtual Result<HostValue> get(const Context& ctx, const std::string& name) = 0;
};
class MissingModifiablePseudoVarHandler : public MissingPseudoVarHandler {
 public:
  virtual Result<void> set(const Context& ctx, const std::string& name, const HostValue& v) = 0;
};

struct EvalOptions {
  std::string filename = "unnamed";  // source name in parse errors
  bool forkEnv = false;              // evaluate in a fresh scope under the root
};

struct Limits {
  int callDepth = 20000;  // nested procedure, block and function calls
  int parseDepth = 256;   // nested brackets, braces and parentheses
  size_t parseCacheEntries = 256;
  // The address space reserved for evaluation's stack; memory is committed
  // only as deep recursion uses it. 0 evaluates on the calling thread's
  // stack.
  size_t evalStackBytes = size_t{256} << 20;
};

using InstOption = std::function<void(Inst&)>;

class Inst {
 public:
  explicit Inst(const std::vector<InstOption>& options = {});
  ~Inst();
  // An instance owns scopes and caches that point back at it.
  Inst(const Inst&) = delete;
  Inst& operator=(const Inst&) = delete;

  // Parses and evaluates text. A parse error is returned unchanged; a halt
  // gives an absent result and no error; the result is converted with
  // toHostValue, or is the script value itself when it has no host form.
  Result<HostValue> eval(const Context& ctx, std::string_view text, const EvalOptions& opts = {});
  Result<HostValue> eval(const Context& ctx, std::istream& in, const EvalOptions& opts = {});
  Result<HostValue> evalString(const Context& ctx, std::string_view text) { return eval(ctx, text); }
  // Like eval, but returns the script value without conversion.
  Result<Value> evalValue(const Context& ctx, std::string_view text, const EvalOptions& opts = {});

  // Sets a root variable (dropped silently when it cannot be converted).
  void setVar(std::string_view name, const HostValue& value);
  void setPseudoVar(const std::string& name, std::shared_ptr<PseudoVarHandler> handler);
  void setMissingPseudoVarHandler(std::shared_ptr<MissingPseudoVarHandler> handler);
  void setBuiltin(const std::string& name, BuiltinHandler handler);
  void setBuiltinInvokable(const std::string& name, const Invokable& inv);

  // Where `echo` writes; standard output unless set.
  [[nodiscard]] std::ostream& out();
  void setOut(std::ostream* out);
  void setMissingBuiltinHandler(MissingBuiltinHandler h);
  void setEchoPrinter(EchoPrinter p);
  void setLimits(const Limits& l);
  // The cycle collector of this instance's values.
  [[nodiscard]] Heap& heap();

  // Serialises use of the instance from several threads.
  [[nodiscard]] std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mu_); }

  struct Impl;
  [[nodiscard]] Impl& impl() { return *impl_; }

 private:
  Result<Value> evalUnguarded(const Context& ctx, std::string_view text, const EvalOptions& opts);
  std::recursive_mutex mu_;
  std::unique_ptr<Impl> impl_;
};

// Registers every command of a module as "<module>:<command>".
InstOption withModule(std::string name, Module commands);
InstOption withOut(std::ostream* out);
InstOption withMissingBuiltinHandler(MissingBuiltinHandler h);
InstOption withEchoPrinter(EchoPrinter p);
InstOption withLimits(Limits l);

// What a host function closes over: the callables and values its handler
// works with. They are kept in the function object, not captured by the
// handler, so that freeing a chain of functions over functions runs in a
// loop and the cycle collector can see through them.
struct Closure {
  std::vector<Invokable> invokables;
  std::vector<Value> values;
};
using ClosureHandler = std::function<Result<HostValue>(const Context&, CallArgs&, const Closure&)>;

// A function value (prints "(proc)") that calls a host handler like a host
// command; modules hand these to scripts. A handler given with a Closure
// receives it on every call; it must capture no script value itself.
class HostFunction final : public Object, public Callable {
 public:
  explicit HostFunction(BuiltinHandler fn) : fn_(std::move(fn)) {}
  HostFunction(Closure closure, ClosureHandler fn)
      : closure_(std::move(closure)), closureFn_(std::move(fn)) {}
  [[nodiscard]] Kind kind() const override { return Kind::HostFunction; }
  void appendStr(std::string& out) const override { out += "(proc)"; }
  [[nodiscard]] bool truthy() const override { return fn_ || closureFn_; }
  [[nodiscard]] Callable* asCallable() override { return this; }
  Result<Value> invoke(const Context& ctx, InvocationArgs& args) override;

 private:
  void takeChildren(ValueSink& sink) override;
  void traceChildren(Tracer& t) override;
  GcLink* gcLink() override { return &link_; }
  BuiltinHandler fn_;
  Closure closure_;
  ClosureHandler closureFn_;
  GcLink link_;
};

}  // namespace tesk
