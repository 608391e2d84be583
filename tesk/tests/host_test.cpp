/*
 * Checks how host data crosses into script values and back, and how host values, times and errors
 * turn into text. The conversion tests pass data through fromHostValue and toHostValue, then look
 * at the resulting kind, the ok flag or the rendered text; the depth test also sends values
 * through an Inst, by a bound argument and by a block's result. The person() record serves as the
 * struct sample for the kind and proxy tests. Instances are local to a test, so the tests can run
 * in any order.
 */
#include "tesk/host.h"

#include <gtest/gtest.h>

#include <limits>

#include "helpers.h"

namespace tesk {
namespace {

using test_support::run;

// The three vectors are parallel: index i gives one field's name, its exported flag and its value,
// so they must keep equal lengths. "secret" is the one unexported field, which is why proxies over
// this record report two fields and not three.
HostRecord person() {
  HostRecord r;
  r.typeName = "Person";
  r.names = {"Name", "Age", "secret"};
  r.exported = {true, true, false};
  r.values = {HostValue("Ann"), HostValue(int64_t{41}), HostValue("x")};
  return r;
}

TEST(Host, FromHostValueMapsEachShape) {
  EXPECT_TRUE(fromHostValue(HostValue())->isNil());
  EXPECT_EQ(fromHostValue(HostValue(int64_t{5}))->asInt(), 5);
  EXPECT_EQ(*fromHostValue(HostValue("t"))->asString(), "t");
  EXPECT_EQ(fromHostValue(HostValue(true))->kind(), Kind::Bool);
  EXPECT_EQ(fromHostValue(HostValue(Time{}))->kind(), Kind::Time);
  EXPECT_EQ(fromHostValue(HostValue(HostList{}))->kind(), Kind::ListableProxy);
  EXPECT_EQ(fromHostValue(HostValue(HostStrings{{"a"}}))->kind(), Kind::ListableProxy);
  EXPECT_EQ(fromHostValue(HostValue(HostMap{}))->kind(), Kind::MapProxy);
  EXPECT_EQ(fromHostValue(HostValue(person()))->kind(), Kind::StructProxy);
  EXPECT_EQ(fromHostValue(HostValue(HostNumber{3.5}))->kind(), Kind::Proxy);
  EXPECT_EQ(fromHostValue(HostValue(HostNumber{3.5}))->str(), "proxyObject{float64}");
  // References: to a sequence or record keep the proxy kind; to a text
  // become a plain proxy; null gives nil.
  auto ref = [](HostValue v) { return HostValue(HostRef{std::make_shared<HostValue>(std::move(v))}); };
  EXPECT_EQ(fromHostValue(ref(HostList{}))->kind(), Kind::ListableProxy);
  EXPECT_EQ(fromHostValue(ref(person()))->kind(), Kind::StructProxy);
  EXPECT_EQ(fromHostValue(ref(HostValue("t")))->kind(), Kind::Proxy);
  EXPECT_TRUE(fromHostValue(HostValue(HostRef{}))->isNil());
  // A script value wrapped in a HostValue is unwrapped to the same object, not copied or proxied;
  // identical() would fail on an equal copy.
  Value v = make<ListObject>();
  EXPECT_TRUE(fromHostValue(HostValue(v))->identical(v));
}

TEST(Host, RoundTripsAndDroppedElements) {
  for (const HostValue& h : {HostValue("x"), HostValue(int64_t{-3}), HostValue(false)}) {
    bool ok;
    HostValue back = toHostValue(*fromHostValue(h), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(render(back), render(h));
  }
  HostList seq{{HostValue("a"), HostValue(int64_t{1})}};
  bool ok;
  HostValue back = toHostValue(*fromHostValue(HostValue(seq)), &ok);
  EXPECT_TRUE(ok);
  ASSERT_TRUE(back.get<HostList>());
  EXPECT_EQ(back.get<HostList>()->items.size(), 2u);
  // A map comes back as a map proxy, which has no host form and is left out
  // of a list being converted.
  Value mp = *fromHostValue(HostValue(HostMap{{{"k", HostValue("v")}}}));
  (void)toHostValue(mp, &ok);
  // ok still holds true from the list conversion, so this passes only if the failing call writes
  // false itself.
  EXPECT_FALSE(ok);
  Value list = make<ListObject>(std::vector<Value>{Value::integer(1), mp});
  EXPECT_EQ(render(toHostValue(list)), "[1]");
}

// The limit counts nested lists: 512 levels convert and 513 fail as a whole. A partial result
// would look like valid data to the host, so both the flag and the content are checked.
TEST(Host, DeepValuesAreRefusedWholeNeverCutShort) {
  // Wraps 1 in the given number of two-item lists: nest(2) is [x [x 1]]. The "x" beside the nested
  // item makes a dropped inner level visible as a list of size 1.
  auto nest = [](int levels) {
    Value v = Value::integer(1);
    for (int i = 0; i < levels; ++i) v = make<ListObject>(std::vector<Value>{Value::string("x"), v});
    return v;
  };
  bool ok = false;
  HostValue fits = toHostValue(nest(512), &ok);
  EXPECT_TRUE(ok);
  const HostValue* inner = &fits;
  int depth = 0;
  // Follows the second item down until something other than a list turns up, so depth ends as the
  // number of lists that survived.
  while (const HostList* l = inner->get<HostList>()) {
    ASSERT_EQ(l->items.size(), 2u) << depth;
    inner = &l->items[1];
    ++depth;
  }
  EXPECT_EQ(depth, 512);
  EXPECT_EQ(render(*inner), "1");

  HostValue deep = toHostValue(nest(513), &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(render(deep), "<nil>");
  auto checked = toHostValueChecked(nest(513));
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message(), "value nested too deeply for a host value (more than 512 levels)");

  // Host commands binding a host value, and script callables returning
  // one, fail instead of seeing the value as absent.
  Inst inst;
  inst.setBuiltin("take", [](const Context&, CallArgs& a) -> Result<HostValue> {
    HostValue h;
    if (auto r = a.bind(&h); !r) return std::unexpected(r.error());
    return h;
  });
  // Storing 600 levels works because the HostValue merely wraps the script value; the depth check
  // comes when take binds its argument to a HostValue.
  inst.setVar("deep", HostValue(nest(600)));
  EXPECT_EQ(run(inst, "take $deep"),
            "error: value nested too deeply for a host value (more than 512 levels)");
  // [1] is one level and the loop adds 300, giving 301. That is below 512, so the list passes
  // through take and still compares equal.
  EXPECT_EQ(run(inst, "l = [1]; for (seq 300) { l = [$l] }; eq (take $l) $l"), "true");
  Invokable f;
  inst.setBuiltin("grab", [&f](const Context&, CallArgs& a) -> Result<HostValue> {
    if (auto b = a.bind(&f); !b) return std::unexpected(b.error());
    return HostValue();
  });
  // Binding the block does not run it, so grab succeeds; the error appears when invoke converts
  // the block's result.
  ASSERT_EQ(run(inst, "grab { $deep }"), "<nil>");
  auto r = f.invoke(Context{}, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "value nested too deeply for a host value (more than 512 levels)");
}

TEST(Host, ProxiesReadHostData) {
  Value sp = *fromHostValue(HostValue(person()));
  Hashable* h = sp.hashable();
  EXPECT_EQ(h->len(), 2);
  EXPECT_EQ(*h->value("Name").asString(), "Ann");
  // Field lookup is case-sensitive, and an unexported field reads as nil, just like an unknown
  // name.
  EXPECT_TRUE(h->value("name").isNil());
  EXPECT_TRUE(h->value("secret").isNil());
  std::string seen;
  (void)h->each([&](const std::string& k, const Value& v) -> Result<void> {
    seen += k + "=" + v.str() + ";";
    return {};
  });
  EXPECT_EQ(seen, "Name=Ann;Age=41;");

  // len() counts all three entries, yet the zero number reads as nil and each() skips both the 0
  // and the empty string. Code that iterates must not expect len() visits.
  HostMap m{{{"zero", HostValue(int64_t{0})}, {"empty", HostValue("")}, {"one", HostValue(int64_t{1})}}};
  Value mp = *fromHostValue(HostValue(m));
  EXPECT_EQ(mp.hashable()->len(), 3);
  EXPECT_TRUE(mp.hashable()->value("zero").isNil());
  EXPECT_EQ(mp.hashable()->value("one").asInt(), 1);
  int visited = 0;
  (void)mp.hashable()->each([&](const std::string&, const Value&) -> Result<void> {
    ++visited;
    return {};
  });
  EXPECT_EQ(visited, 1);

  Value lp = *fromHostValue(HostValue(HostStrings{{"a", "b"}}));
  EXPECT_EQ(lp.listable()->len(), 2);
  EXPECT_EQ(*lp.listable()->index(1).asString(), "b");
  EXPECT_EQ(lp.str(), "listableProxyObject{[]string}");
  EXPECT_FALSE(fromHostValue(HostValue(HostStrings{}))->truthy());
}

TEST(Host, RenderAndTimeForms) {
  HostMap m{{{"b", HostValue(int64_t{2})}, {"a", HostValue(HostList{{HostValue("x"), HostValue()}})}}};
  EXPECT_EQ(render(HostValue(m)), "map[a:[x <nil>] b:2]");
  EXPECT_EQ(render(HostValue()), "<nil>");
  EXPECT_EQ(render(HostValue(HostStrings{})), "[]");
  Time t{0, 0, 0, "UTC", std::nullopt};
  EXPECT_EQ(formatRfc3339(t), "1970-01-01T00:00:00Z");
  EXPECT_EQ(render(HostValue(t)), "1970-01-01 00:00:00 +0000 UTC");
  // 90000 seconds is 01:00 on 2 January in UTC; the offset of -5 hours moves it back to 20:00 on 1
  // January. The half second shows in the long form but not in RFC 3339, and the last member
  // becomes the m=+ suffix.
  Time u{86400 + 3600, 500000000, -5 * 3600, "EST", int64_t{1500000000}};
  EXPECT_EQ(formatRfc3339(u), "1970-01-01T20:00:00-05:00");
  EXPECT_EQ(render(HostValue(u)), "1970-01-01 20:00:00.5 -0500 EST m=+1.500000000");
  // Truthiness follows the zero time, not the Unix epoch: a time at 0 seconds is still true.
  EXPECT_FALSE(make<TimeObject>(Time::zeroTime()).truthy());
  EXPECT_TRUE(make<TimeObject>(t).truthy());
}

// Covers the leap day of 2000, years with more than four digits, and year 0, which is followed
// downwards by -0001. At both ends of int64_t the offset points outwards, so adding it to the
// seconds in 64 bits would overflow: kMax is 15:30:07, and +14:00 must give 05:30:07 on the next
// day.
TEST(Host, CalendarCoversEverySecondCount) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case {
    int64_t secs;
    int32_t offset;
    const char* want;
  } cases[] = {
      {0, 0, "1970-01-01T00:00:00Z"},
      {-1, 0, "1969-12-31T23:59:59Z"},
      {951782400, 0, "2000-02-29T00:00:00Z"},
      {253402300799, 0, "9999-12-31T23:59:59Z"},
      {253402300800, 0, "10000-01-01T00:00:00Z"},
      {999999999999, 0, "33658-09-27T01:46:39Z"},
      {Time::kZeroUnix, 0, "0001-01-01T00:00:00Z"},
      {-62167219200, 0, "0000-01-01T00:00:00Z"},
      {-62167219201, 0, "-0001-12-31T23:59:59Z"},
      {kMax, 0, "292277026596-12-04T15:30:07Z"},
      {kMin, 0, "-292277022657-01-27T08:29:52Z"},
      {kMin, -5 * 3600, "-292277022657-01-27T03:29:52-05:00"},
      {kMax, 14 * 3600, "292277026596-12-05T05:30:07+14:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatRfc3339(Time{c.secs, 0, c.offset, "X", std::nullopt}), c.want) << c.secs;
  }
  EXPECT_EQ(formatLong(Time{kMin, 0, 0, "UTC", std::nullopt}), "-292277022657-01-27 08:29:52 +0000 UTC");
}

TEST(Host, ErrorChainsAreRecognisedByKind) {
  Error e = Error::withPos(Error::breakSignal(true, Value()), Pos{3, 1, 4});
  // A continue is a break signal created with true, so code that matches on Kind::Break has to ask
  // isContinue() to tell them apart. The position wrapper changes the message, while isSignal,
  // find and has still see the error inside it.
  EXPECT_EQ(e.message(), "1:3 - continue");
  EXPECT_TRUE(e.isSignal());
  EXPECT_TRUE(e.find(Error::Kind::Break)->isContinue());
  EXPECT_FALSE(Error::plain("x").isSignal());
  EXPECT_TRUE(Error::withPos(Error::halt(), Pos{}).has(Error::Kind::Halt));
  // A default position is printed too, as 0:0, rather than left out.
  EXPECT_EQ(Error::withPos(Error::badUsage("m"), Pos{}).message(), "0:0 - bad usage: m");
}

}  // namespace
}  // namespace tesk
