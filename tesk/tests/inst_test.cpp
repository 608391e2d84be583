#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "helpers.h"
#include "inst_impl.h"
#include "small_stack.h"

namespace tesk {
namespace {

using test_support::run;

TEST(Inst, EvalStringKeepsRootStateAndConvertsResults) {
  Inst inst;
  Context ctx;
  auto r = inst.evalString(ctx, "");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->absent());
  r = inst.evalString(ctx, "x = 5");
  EXPECT_EQ(*r->get<int64_t>(), 5);
  EXPECT_EQ(*inst.evalString(ctx, "$x")->get<int64_t>(), 5);
  r = inst.evalString(ctx, "[a: 1]");
  ASSERT_TRUE(r->get<HostMap>());
  EXPECT_EQ(*r->get<HostMap>()->entries.at("a").get<int64_t>(), 1);
  r = inst.evalString(ctx, "{ echo }");
  ASSERT_TRUE(r->get<Value>());
  EXPECT_EQ(r->get<Value>()->kind(), Kind::Block);
  // A parse error comes back unchanged and nothing runs.
  r = inst.evalString(ctx, "x = 9; echo (");
  EXPECT_EQ(r.error().message(), R"(unnamed:1:14: unexpected token "<EOF>" (expected <rp>))");
  EXPECT_EQ(run(inst, "$x"), "5");
  // Procedures persist; a forked environment keeps its own.
  EXPECT_EQ(run(inst, "proc twice { |n| mup $n 2 }"), "(proc)");
  EXPECT_EQ(run(inst, "twice 4"), "8");
  ASSERT_TRUE(inst.eval(ctx, "proc local { 1 }", EvalOptions{"unnamed", true}));
  EXPECT_EQ(run(inst, "local"), "error: unknown command: local");
  EXPECT_EQ(inst.eval(ctx, "echo (", EvalOptions{"my.tesk", false}).error().message(),
            R"(my.tesk:1:7: unexpected token "<EOF>" (expected <rp>))");
}

// Hosts that show where a script failed read the origin: the start of the
// innermost statement that failed. The message stays as it was.
TEST(Inst, FailuresCarryTheStatementTheyHappenedIn) {
  Inst inst;
  Context ctx;
  const struct {
    const char* script;
    uint32_t line, column;
    const char* message;
  } cases[] = {
      {"echo x\n  no-such x", 2, 3, "unknown command: no-such"},
      {"proc f {\n  error boom\n}\nx = 1; f", 2, 3, "boom"},
      {"if true { echo a; error (cat a b) }", 1, 19, "ab"},
      {"[1 2] | map { |x|\n   error $x }", 2, 4, "1"},
  };
  for (const auto& c : cases) {
    auto r = inst.evalString(ctx, c.script);
    ASSERT_FALSE(r) << c.script;
    EXPECT_EQ(r.error().message(), c.message) << c.script;
    EXPECT_EQ(r.error().origin().line, c.line) << c.script;
    EXPECT_EQ(r.error().origin().column, c.column) << c.script;
  }
  // Signals are not failures and have no origin; a parse error names its
  // own place in its message.
  EXPECT_EQ(Error::returnSignal(Value()).locatedAt(Pos{1, 1, 1}).origin().line, 0u);
  EXPECT_EQ(inst.evalString(ctx, "echo (").error().origin().line, 0u);
}

// Return signals share one storage while none is held elsewhere: a signal
// still held keeps its value, and the value a call takes back is not kept.
TEST(ReturnSignals, ReuseStorageOnlyWhenNoSignalIsHeld) {
  ReturnSignals returns;
  const Value list = make<ListObject>();
  const Value* storage = nullptr;
  {
    const Error first = returns.make(Value::integer(1));
    const Error second = returns.make(Value::integer(2));
    storage = &second.ret();
    EXPECT_EQ(first.ret().asInt(), 1) << "a held signal was overwritten";
    EXPECT_EQ(second.ret().asInt(), 2);
    EXPECT_EQ(second.find(Error::Kind::Return), &second);
    EXPECT_EQ(second.message(), "return");
  }
  {
    const Error again = returns.make(list);
    EXPECT_EQ(&again.ret(), storage) << "the storage was not reused";
    // The call that stops the signal takes the value out of it.
    const Value taken = returns.take(again);
    EXPECT_TRUE(taken.identical(list));
    EXPECT_TRUE(again.ret().isNil());
  }
  EXPECT_EQ(list.object()->refCount(), 1u) << "the storage keeps the returned value alive";
  // A signal held elsewhere as well gives a copy and keeps its value.
  const Error held = returns.make(list);
  const Error copy = held;
  EXPECT_TRUE(returns.take(held).identical(list));
  EXPECT_TRUE(copy.ret().identical(list));
  // Another maker's signal, or one made directly, is only read.
  const Error direct = Error::returnSignal(Value::integer(3));
  EXPECT_EQ(returns.take(direct).asInt(), 3);
  EXPECT_EQ(direct.ret().asInt(), 3);
}

TEST(Inst, ReturnGivesEachCallItsOwnValue) {
  Inst inst;
  EXPECT_EQ(run(inst, R"(proc digits { |n|
    if (lt $n 1) { return 0 }
    return (add (mup (digits (sub $n 1)) 10) $n)
  }
  digits 4)"),
            "1234");
  // A return outside any procedure reaches the host as the signal.
  EXPECT_EQ(run(inst, "return 5"), "error: return");
  EXPECT_EQ(run(inst, "proc seven { return 7 }; add (seven) (seven)"), "14");
}

TEST(Inst, HostCommandsAndModules) {
  Module m;
  m["up"] = [](const Context&, CallArgs& a) -> Result<HostValue> {
    std::string s;
    if (auto r = a.bind(&s); !r) return std::unexpected(r.error());
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return HostValue(s);
  };
  Inst inst({withModule("strs", m)});
  EXPECT_EQ(run(inst, R"("abc" | strs:to-upper)"), "error: unknown command: strs:to-upper");
  EXPECT_EQ(run(inst, R"("abc" | strs:up)"), "ABC");
  EXPECT_EQ(run(inst, R"("abc" | strs : up)"), "ABC");
  EXPECT_EQ(run(inst, "up x"), "error: unknown command: up");
  EXPECT_EQ(run(inst, "strs:up"), "error: wrong number of arguments");
  // A host command named like a macro hides it.
  inst.setBuiltin("if", [](const Context&, CallArgs&) -> Result<HostValue> { return HostValue("mine"); });
  EXPECT_EQ(run(inst, "if 1 { 2 }"), "mine");
  // Host errors pass unchanged; the halt ends the evaluation quietly.
  inst.setBuiltin("stop", [](const Context&, CallArgs&) -> Result<HostValue> { return fail(Error::halt()); });
  std::string out;
  EXPECT_EQ(run(inst, "echo a; stop; echo b", &out), "<nil>");
  EXPECT_EQ(out, "a\n");
}

TEST(Inst, BindTable) {
  struct Got {
    int64_t i = 0;
    std::string s;
  };
  auto got = std::make_shared<Got>();
  Inst inst;
  inst.setBuiltin("two", [got](const Context&, CallArgs& a) -> Result<HostValue> {
    if (auto r = a.bind(&got->i, &got->s); !r) return std::unexpected(r.error());
    return HostValue(static_cast<int64_t>(a.nargs()));
  });
  EXPECT_EQ(run(inst, "two 1 x"), "0");
  EXPECT_EQ(got->i, 1);
  EXPECT_EQ(got->s, "x");
  EXPECT_EQ(run(inst, "two 1 x y"), "1");
  EXPECT_EQ(run(inst, "two 1"), "error: wrong number of arguments");
  EXPECT_EQ(run(inst, "two \"1\" x"), "error: invalid arg");

  struct Kinds {
    const char* script;
    const char* want;
  } cases[] = {
      {"k iter [1]", "error: exepected iterable"},
      {"k mod [1]", "ok"},
      {"k mod (seq 2)", "error: exepected listable"},
      {"k list (seq 2)", "ok"},
      {"k list [a: 1]", "error: exepected listable"},
      {"k hash [a: 1]", "ok"},
      {"k hash [1]", "error: exepected hashable"},
      {"k inv 5", "error: exepected invokable"},
      {"k inv $nil", "error: exepected invokable"},
      {"k inv nosuch", "error: 'nosuch' is not invokable"},
      {"k inv add", "ok"},
      {"k inv { 1 }", "ok"},
  };
  inst.setBuiltin("k", [](const Context&, CallArgs& a) -> Result<HostValue> {
    std::string kind;
    if (auto r = a.bind(&kind); !r) return std::unexpected(r.error());
    Value v;
    Invokable inv;
    Result<void> r;
    if (kind == "iter") r = a.bind(Dest::iterable(&v));
    if (kind == "mod") r = a.bind(Dest::modListable(&v));
    if (kind == "list") r = a.bind(Dest::listable(&v));
    if (kind == "hash") r = a.bind(Dest::hashable(&v));
    if (kind == "inv") r = a.bind(&inv);
    if (!r) return std::unexpected(r.error());
    return HostValue("ok");
  });
  for (const auto& c : cases) EXPECT_EQ(run(inst, c.script), c.want) << c.script;
}

TEST(Inst, SwitchesAndCanBind) {
  Inst inst;
  inst.setBuiltin("sw", [](const Context&, CallArgs& a) -> Result<HostValue> {
    std::string sep = "none";
    if (auto r = a.bindSwitch("sep", &sep); !r) return std::unexpected(r.error());
    return HostValue(sep + "/" + std::to_string(a.nargs()) + (a.hasSwitch("v") ? "/v" : ""));
  });
  EXPECT_EQ(run(inst, R"(sw -sep ", " b)"), "none/0");
  EXPECT_EQ(run(inst, R"(sw -sep ", ")"), ", /0");
  EXPECT_EQ(run(inst, R"(sw a -v)"), "none/1/v");
  inst.setBuiltin("can", [](const Context&, CallArgs& a) -> Result<HostValue> {
    int64_t i;
    std::string s;
    return HostValue(a.canBind(&i, &s));
  });
  EXPECT_EQ(run(inst, "can 1 x"), "true");
  EXPECT_EQ(run(inst, "can x x"), "false");
  EXPECT_EQ(run(inst, "can 1"), "false");
}

TEST(Inst, InvokableCallsBackIntoScripts) {
  Inst inst;
  auto kept = std::make_shared<Invokable>();
  inst.setBuiltin("keep", [kept](const Context&, CallArgs& a) -> Result<HostValue> {
    if (auto r = a.bind(kept.get()); !r) return std::unexpected(r.error());
    return HostValue();
  });
  EXPECT_EQ(run(inst, "keep { |a b| cat $a $b }"), "<nil>");
  auto r = kept->invoke(Context{}, {HostValue("x"), HostValue(int64_t{1})});
  ASSERT_TRUE(r);
  EXPECT_EQ(render(*r), "x1");
  EXPECT_EQ(run(inst, "keep { { 1 } }"), "<nil>");
  EXPECT_FALSE(kept->invoke(Context{}, {}));  // a block has no host form
  EXPECT_TRUE(Invokable().isNil());
  EXPECT_TRUE(Invokable().invoke(Context{}, {})->absent());
  inst.setBuiltinInvokable("alias", *kept);
  EXPECT_EQ(run(inst, "alias"), "block");
}

TEST(Inst, PseudoVariables) {
  struct Line : PseudoVarHandler {
    std::string s = "hello";
    Result<HostValue> get(const Context&) override { return HostValue(s); }
  };
  struct Box : ModifiablePseudoVarHandler {
    HostValue v;
    Result<HostValue> get(const Context&) override { return v; }
    Result<void> set(const Context&, const HostValue& h) override {
      v = h;
      return {};
    }
  };
  Inst inst;
  inst.setPseudoVar(".", std::make_shared<Line>());
  EXPECT_EQ(run(inst, "."), "hello");
  EXPECT_EQ(run(inst, ". = 1"), "error: cannot set read-only pseudo-var");
  auto box = std::make_shared<Box>();
  inst.setPseudoVar("box", box);
  EXPECT_EQ(run(inst, "@box = [1 2]; @box.(1)"), "2");
  EXPECT_EQ(render(box->v), "[1 2]");
  struct Missing : MissingPseudoVarHandler {
    Result<HostValue> get(const Context&, const std::string& name) override { return HostValue("m:" + name); }
  };
  inst.setMissingPseudoVarHandler(std::make_shared<Missing>());
  EXPECT_EQ(run(inst, "@anything"), "m:anything");
  EXPECT_EQ(run(inst, "@anything = 2"), "error: cannot set read-only pseudo-var");
  inst.setVar("fromHost", HostValue(HostStrings{{"a", "b"}}));
  EXPECT_EQ(run(inst, "$fromHost.(1)"), "b");
}

// Counts from 0 to n-1; a host iterable as modules hand them to scripts.
class CountIter : public Iterable {
 public:
  explicit CountIter(int64_t n) : count_(n) {}
  bool hasNext() override { return next_ < count_; }
  Result<Value> next(const Context&) override { return Value::integer(next_++); }

 private:
  int64_t next_ = 0, count_;
};

TEST(Inst, LazyIteratorsOverHostIterables) {
  Inst inst;
  inst.setBuiltin("count", [](const Context&, CallArgs& a) -> Result<HostValue> {
    int64_t n;
    if (auto r = a.bind(&n); !r) return std::unexpected(r.error());
    return HostValue(std::shared_ptr<Iterable>(std::make_shared<CountIter>(n)));
  });
  struct Case {
    const char* script;
    const char* want;
  } cases[] = {
      {"str (count 2)", "iterator{}"},
      {"for (count 3) { |x| echo $x }", "<nil>"},
      {"n = 0; m = (map (count 3) { |x| n = add $n 1; mup $x 10 }); before = $n; l = (len $m); [$before $l "
       "$n]",
       "[0 3 3]"},
      {"m = (map (count 3) { |x| mup $x 10 }); [(head $m) (head $m) (str $m)]", "[0 10 mappedIter{}]"},
      {"map (count 2) str", "mappedIter{}"},
      {"n = 0; f = (filter (count 5) { |x| n = add $n 1; eq (mod $x 2) 1 }); a = $n; h = (head $f); b = $n; "
       "for $f { |x| c = $x }; [$a $h $b $c $n]",
       "[2 1 4 3 5]"},
      {"f = (filter (count 3) { |x| if (eq $x 1) { error \"boom\" }; 1 }); [(head $f) (head $f) (not $f)]",
       "[0 <nil> true]"},
      {"[(in (count 10) 3) (head (count 0)) (reduce (count 4) 0 { |x acc| add $x $acc })]", "[true <nil> 6]"},
      {"it = (count 5); head $it; head $it; len $it", "3"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(inst, c.script), c.want) << c.script;
}

TEST(Inst, EchoPrinterReplacesPlainOutput) {
  auto seen = std::make_shared<std::string>();
  Inst inst({withEchoPrinter(
      [seen](const Context&, std::ostream&, const std::vector<HostValue>& vals) -> Result<void> {
        for (const auto& v : vals) *seen += render(v) + ";";
        return {};
      })});
  std::string out;
  EXPECT_EQ(run(inst, "echo a 1 [x] { b } $nil", &out), "<nil>");
  EXPECT_EQ(out, "");
  EXPECT_EQ(*seen, "a;1;[x];block;<nil>;");
}

TEST(Inst, MissingCommandHandler) {
  Inst inst({withMissingBuiltinHandler(
      [](const Context&, const std::string& name, CallArgs& a) -> Result<HostValue> {
        return HostValue(name + "/" + std::to_string(a.nargs()));
      })});
  EXPECT_EQ(run(inst, "whatever 1 2"), "whatever/2");
  EXPECT_EQ(run(inst, "add 1 2"), "3");
}

TEST(Inst, CancellationStopsLoopsAndKeepsTheInstanceUsable) {
  Inst inst;
  Context ctx;
  std::thread canceller([ctx] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ctx.cancel();
  });
  auto r = inst.evalString(ctx, "while { }");
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "context canceled");
  // Every loop over a collection checks, also with a block that has no
  // statement to stop at.
  for (const char* loop : {"for (seq 100000000) {}", "filter (seq 100000000) {}",
                           "reduce (seq 100000000) 0 { |x acc| }", "in (seq 1000000000) -1"}) {
    auto soon = Context::Clock::now() + std::chrono::milliseconds(20);
    auto d = inst.evalString(Context{}.withDeadline(soon), loop);
    ASSERT_FALSE(d) << loop;
    EXPECT_EQ(d.error().message(), "context deadline exceeded") << loop;
  }
  EXPECT_EQ(run(inst, "add 2 2"), "4");
}

// An allocation the system refuses fails the command that asked for it;
// `try` sees an ordinary error and the instance stays usable.
TEST(Inst, AllocationFailureIsAnError) {
  Inst inst;
  inst.setBuiltin("hungry", [](const Context&, CallArgs&) -> Result<HostValue> { throw std::bad_alloc(); });
  EXPECT_EQ(run(inst, "try { hungry } catch { |e| str $e }"), "out of memory");
  EXPECT_EQ(run(inst, "proc p { |n| if (eq $n 0) { hungry } else { p (sub $n 1) } }; p 50"),
            "error: out of memory");
  EXPECT_EQ(run(inst, "proc q { |n| if (eq $n 0) { 0 } else { q (sub $n 1) } }; q 300"), "0");
  // From the host, through an invokable.
  Invokable inv;
  inst.setBuiltin("grab", [&](const Context&, CallArgs& a) -> Result<HostValue> {
    if (auto r = a.bind(&inv); !r) return std::unexpected(r.error());
    return HostValue();
  });
  EXPECT_EQ(run(inst, "grab hungry"), "<nil>");
  auto r = inv.invoke(Context{}, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "out of memory");
  auto g = inst.lock();
  inv = Invokable();
}

TEST(Inst, EvaluationsFromSeveralThreadsAreSerialised) {
  Inst inst;
  ASSERT_TRUE(inst.evalString(Context{}, "n = 0"));
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t) {
    ts.emplace_back([&inst] {
      for (int i = 0; i < 200; ++i) (void)inst.evalString(Context{}, "n = add $n 1");
    });
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(run(inst, "$n"), "800");
}

TEST(Inst, DeepRecursionOnASmallStackThread) {
  // The evaluator watches the stack as well as its call count, on large and
  // on small stacks alike: the instance's own evaluation stack, or the
  // thread's when it has none.
  for (size_t stack : {size_t{1024 * 1024}, size_t{256 * 1024}}) {
    for (size_t evalStack : {stack, size_t{0}}) {
      Inst inst({withLimits(Limits{100000, 256, 256, evalStack})});
      struct Arg {
        Inst* inst;
        std::string simple, deep;
      } arg{&inst, {}, {}};
      pthread_attr_t attr;
      pthread_attr_init(&attr);
      pthread_attr_setstacksize(&attr, stack);
      pthread_t th;
      ASSERT_EQ(pthread_create(
                    &th, &attr,
                    [](void* p) -> void* {
                      auto* a = static_cast<Arg*>(p);
                      a->simple =
                          run(*a->inst, "proc g { |n| if (lt $n 20) { g (add $n 1) } else { $n } }; g 0");
                      a->deep = run(*a->inst, "proc f { |n| f (add $n 1) }; f 0");
                      return nullptr;
                    },
                    &arg),
                0);
      pthread_join(th, nullptr);
      pthread_attr_destroy(&attr);
      EXPECT_EQ(arg.simple, "20") << stack;
      EXPECT_NE(arg.deep.find("stack is exhausted"), std::string::npos) << stack << ": " << arg.deep;
    }
  }
}

// Recursion depth does not depend on the calling thread: evaluation runs on
// the instance's own stack, so the main thread, a default thread (the app's
// workers) and a small-stack thread all reach the same procedure depth, and
// past the limit every one gets the same clean error.
TEST(Inst, TenThousandProcedureLevelsOnEveryThread) {
  const std::string deepProc =
      "proc f { |n| if (gt $n 0) { add 1 (f (sub $n 1)) } else { 0 } }; "
      "proc g { |n| if (gt $n 0) { call { |m| g $m } [(sub $n 1)] } else { str bottom } }; ";
  auto check = [&](const char* where) {
    Inst inst;
    auto kept = std::make_shared<Invokable>();
    inst.setBuiltin("keep", [kept](const Context&, CallArgs& a) -> Result<HostValue> {
      if (auto r = a.bind(kept.get()); !r) return std::unexpected(r.error());
      return HostValue();
    });
    EXPECT_EQ(run(inst, deepProc + "f 10000"), "10000") << where;
    // Levels that pass through a block call as well.
    EXPECT_EQ(run(inst, "g 5000"), "bottom") << where;
    EXPECT_EQ(run(inst, "f 20000"), "error: call depth limit exceeded: more than 20000 nested calls")
        << where;
    EXPECT_EQ(run(inst, "f 1000000"), "error: call depth limit exceeded: more than 20000 nested calls")
        << where;
    EXPECT_EQ(run(inst, "proc h { |n| h (add $n 1) }; try { h 0 } catch { |e| str $e }"),
              "call depth limit exceeded: more than 20000 nested calls")
        << where;
    // A host calling a script callable gets the same depth.
    EXPECT_EQ(run(inst, "keep { |n| f $n }"), "<nil>");
    auto r = kept->invoke(Context{}, {HostValue(int64_t{10000})});
    ASSERT_TRUE(r) << where << ": " << r.error().message();
    EXPECT_EQ(render(*r), "10000") << where;
    r = kept->invoke(Context{}, {HostValue(int64_t{1000000})});
    ASSERT_FALSE(r) << where;
    EXPECT_EQ(r.error().message(), "call depth limit exceeded: more than 20000 nested calls") << where;
    EXPECT_EQ(run(inst, "add 1 2"), "3") << where;
    auto g = inst.lock();
    *kept = Invokable();
  };
  check("main thread");
  std::thread([&] { check("default thread"); }).join();
  onSmallStack(512 * 1024, [&] { check("512 KiB thread"); });
}

// A limit above what the stack holds ends in the stack guard's error, never
// a crash, on every entry: evaluation, and a host calling a callable.
TEST(Inst, RecursionPastTheStackIsACleanError) {
  Inst inst({withLimits(Limits{.callDepth = 100000000, .evalStackBytes = 8 << 20})});
  const std::string want = "error: call depth limit exceeded: the evaluation stack is exhausted";
  EXPECT_EQ(run(inst, "proc f { |n| if (gt $n -1) { f (add $n 1) } }; f 0"), want);
  EXPECT_EQ(run(inst, "proc h { |n| [(h (add $n 1))] }; h 0"), want);
  EXPECT_EQ(run(inst, "str ok"), "ok");
}

// One deep recursion must not leave a long-lived instance holding the
// memory of its deepest point: the evaluation stack hands back what it
// committed once evaluation leaves it.
TEST(Inst, DeepRecursionGivesItsStackMemoryBack) {
  Inst inst;
  EXPECT_EQ(run(inst, "proc f { |n| if (gt $n 0) { add 1 (f (sub $n 1)) } else { 0 } }; f 19000"), "19000");
  const EvalStack& stack = inst.impl().stack;
  ASSERT_NE(stack.low(), nullptr);
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t resident = 0;
  std::vector<unsigned char> pages(static_cast<size_t>(stack.high() - stack.low()) / page);
  ASSERT_EQ(mincore(const_cast<char*>(stack.low()), pages.size() * page, pages.data()), 0);
  for (unsigned char p : pages) resident += p & 1;
  EXPECT_LE(resident * page, EvalStack::kKeep) << resident << " pages";
}

}  // namespace
}  // namespace tesk
