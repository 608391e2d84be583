// Conversions between host values and script values, the read-only proxies
// over host data, and the result rendering hosts show.

#include "tesk/host.h"

#include <fmt/format.h>

#include <algorithm>

namespace tesk {
namespace {

// A list or hash nested deeper than this has no host form, so that
// converting (and later copying or freeing) a host value never recurses
// without bound. Such a value is refused as a whole, never cut short.
constexpr int kMaxConvertDepth = 512;

// Merges several lambdas into one visitor by inheriting from them and bringing their call
// operators into one overload set. std::visit then picks the handler by the type of the
// alternative held, and a visitor with no handler for some alternative does not compile.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// Lists and hashes on the path being converted; one that contains itself
// is left out where it recurs.
using OpenSet = std::vector<const Object*>;
// State shared by the whole of one conversion. open works as a stack of the containers between the
// outermost value and the current one, and tooDeep, once set, makes the enclosing lists and hashes
// stop and discard what they have built.
struct Conversion {
  OpenSet open;
  bool tooDeep = false;
};
HostValue toHost(const Value& v, bool* ok, int depth, Conversion& c);

}  // namespace

// The variant index picks the name, so the table must keep the same order and length as the
// alternatives of v.
std::string HostNumber::typeName() const {
  static constexpr const char* kNames[] = {"int8",   "int16",  "int32",   "uint8",  "uint16",
                                           "uint32", "uint64", "float32", "float64"};
  return kNames[v.index()];
}

std::string HostNumber::str() const {
  return std::visit([](auto x) { return fmt::format("{}", x); }, v);
}

// For floats this holds for negative zero and fails for NaN.
bool HostNumber::isZero() const {
  return std::visit([](auto x) { return x == 0; }, v);
}

// Decides which map entries a script gets to see, as MapProxyObject skips those that are zero.
// Empty strings and false count as zero, but a list, map or string list does not, even when empty.
bool HostValue::isZero() const {
  return std::visit(Overload{
                        [](const std::monostate&) { return true; },
                        [](const int64_t& i) { return i == 0; },
                        [](const HostNumber& n) { return n.isZero(); },
                        [](const bool& b) { return !b; },
                        [](const std::string& s) { return s.empty(); },
                        [](const Time& t) { return t.isZero(); },
                        [](const HostList&) { return false; },
                        [](const HostMap&) { return false; },
                        [](const HostStrings&) { return false; },
                        [](const HostRecord& r) {
                          // A record is zero when its fields all are, so one without fields is
                          // zero too.
                          return std::all_of(r.values.begin(), r.values.end(),
                                             [](const HostValue& h) { return h.isZero(); });
                        },
                        [](const HostRef& r) { return !r.target; },
                        [](const Value& value) { return value.isNil(); },
                        [](const std::shared_ptr<Iterable>& p) { return !p; },
                        [](const HostOpaque& o) { return !o.ptr; },
                    },
                    v);
}

std::string HostValue::typeName() const {
  return std::visit(Overload{
                        [](const std::monostate&) -> std::string { return "nil"; },
                        [](const int64_t&) -> std::string { return "int"; },
                        [](const HostNumber& n) -> std::string { return n.typeName(); },
                        [](const bool&) -> std::string { return "bool"; },
                        [](const std::string&) -> std::string { return "string"; },
                        [](const Time&) -> std::string { return "time.Time"; },
                        [](const HostList&) -> std::string { return "[]tesk.HostValue"; },
                        [](const HostMap&) -> std::string { return "map[string]tesk.HostValue"; },
                        [](const HostStrings&) -> std::string { return "[]string"; },
                        [](const HostRecord& r) -> std::string { return r.typeName; },
                        [](const HostRef& r) -> std::string {
                          // Works down through nested references: a reference to a reference to an
                          // int gives "**int", and an empty reference gives "*nil".
                          std::string out = "*";
                          out += r.target ? r.target->typeName() : std::string("nil");
                          return out;
                        },
                        [](const Value&) -> std::string { return "tesk.Value"; },
                        [](const std::shared_ptr<Iterable>&) -> std::string { return "tesk.Iterable"; },
                        [](const HostOpaque& o) -> std::string { return o.typeName; },
                    },
                    v);
}

namespace {

// Rules 5 to 8 of the conversion: maps, sequences, records, anything else.
Value fromShaped(const HostValue& h) {
  // HostNumber and HostOpaque match none of the tests and end in the plain ProxyObject, as do
  // scalars that arrive here through a reference.
  if (h.get<HostMap>()) return make<MapProxyObject>(h);
  if (h.get<HostList>() || h.get<HostStrings>()) return make<ListableProxyObject>(h);
  if (h.get<HostRecord>()) return make<StructProxyObject>(h);
  return make<ProxyObject>(h);
}

}  // namespace

// Values with a direct script form become that form, and an empty reference or iterable becomes
// nil. The remaining alternatives fall to the generic lambda at the end, which overload resolution
// takes only when no handler names the type exactly, and are wrapped in a proxy.
Result<Value> fromHostValue(const HostValue& h) {
  return std::visit(Overload{
                        [](const std::monostate&) -> Result<Value> { return Value(); },
                        [](const int64_t& i) -> Result<Value> { return Value::integer(i); },
                        [](const bool& b) -> Result<Value> { return Value::boolean(b); },
                        [](const Time& t) -> Result<Value> { return make<TimeObject>(t); },
                        [](const std::string& s) -> Result<Value> { return Value::string(s); },
                        [](const Value& v) -> Result<Value> { return v; },
                        [](const std::shared_ptr<Iterable>& it) -> Result<Value> {
                          if (!it) return Value();
                          return make<IteratorObject>(it);
                        },
                        [&h](const HostRef& r) -> Result<Value> {
                          if (!r.target) return Value();
                          const HostValue& t = *r.target;
                          // For sequences and records the proxy is given the reference h and not
                          // its target, so that the origin it keeps is still the reference. The
                          // proxy's constructor follows it to the data.
                          if (t.get<HostList>() || t.get<HostStrings>()) return make<ListableProxyObject>(h);
                          if (t.get<HostRecord>()) return make<StructProxyObject>(h);
                          // Other targets are wrapped by themselves, without the reference. A
                          // reference to the int 7 therefore becomes a ProxyObject over 7 and not
                          // a script int; fieldValue treats the same reference differently.
                          return fromShaped(t);
                        },
                        [&h](const auto&) -> Result<Value> { return fromShaped(h); },
                    },
                    h.v);
}

namespace {

// Recursive worker behind both public conversions. *ok tells whether v itself has a host form; a
// list or hash still converts when some of its elements do not, and leaves those out. The depth
// grows by one for each list or hash entered.
HostValue toHost(const Value& v, bool* ok, int depth, Conversion& c) {
  OpenSet& open = c.open;
  *ok = true;
  const Object* self = v.object();
  bool container = v.kind() == Kind::List || v.kind() == Kind::Hash;
  // The search covers the current path and not everything visited, so a list that appears twice
  // side by side is converted twice, while a list holding 1 and itself converts to a list holding
  // just 1.
  if (container && std::find(open.begin(), open.end(), self) != open.end()) {
    *ok = false;
    return {};
  }
  // Keeps the container on the path for exactly as long as this call runs, whichever return leaves
  // it. It must come after the search above, or a container would find itself there and be
  // refused.
  struct Mark {
    OpenSet& open;
    bool on;
    Mark(OpenSet& o, const Object* s, bool c) : open(o), on(c) {
      if (on) open.push_back(s);
    }
    ~Mark() {
      if (on) open.pop_back();
    }
  } mark(open, self, container);
  switch (v.kind()) {
    case Kind::Nil:
      return {};
    case Kind::Int:
      return v.asInt();
    case Kind::Bool:
      return v.asBool();
    case Kind::String:
      return *v.asString();
    case Kind::Time:
      return v.as<TimeObject>()->time();
    case Kind::List: {
      // The outermost container has depth 0, so 512 nested levels convert and a 513th sets
      // tooDeep, even if it is empty. The break leads to the failure return at the end of the
      // function.
      if (depth >= kMaxConvertDepth) {
        c.tooDeep = true;
        break;
      }
      HostList out;
      auto* l = v.as<ListObject>();
      out.items.reserve(l->items().size());
      for (const Value& e : l->items()) {
        bool eok;
        HostValue h = toHost(e, &eok, depth + 1, c);
        // Tested before eok, because a value that is too deep also reports eok as false and would
        // otherwise be dropped like an ordinary unconvertible element. This break leaves just the
        // loop; the test after it leaves the switch.
        if (c.tooDeep) break;
        // Dropping an element moves the later ones up: if the second of three has no host form,
        // the third ends at index 1.
        if (eok) out.items.push_back(std::move(h));
      }
      if (c.tooDeep) break;
      return out;
    }
    case Kind::Hash: {
      if (depth >= kMaxConvertDepth) {
        c.tooDeep = true;
        break;
      }
      HostMap out;
      for (const auto& [k, e] : v.as<HashObject>()->entries()) {
        bool eok;
        HostValue h = toHost(e, &eok, depth + 1, c);
        // As for lists, excess depth abandons the whole hash, whereas an unconvertible entry
        // merely loses its key.
        if (c.tooDeep) break;
        if (eok) out.entries.emplace(k, std::move(h));
      }
      if (c.tooDeep) break;
      return out;
    }
    case Kind::StringList:
      return HostStrings{v.as<StringListObject>()->items()};
    case Kind::ListableProxy:
      return v.as<ListableProxyObject>()->origin();
    case Kind::StructProxy:
      return v.as<StructProxyObject>()->origin();
    case Kind::Proxy:
      return v.as<ProxyObject>()->host();
    case Kind::Opaque:
      return v.as<OpaqueObject>()->host();
    case Kind::Iterator:
      return v.as<IteratorObject>()->wrapped();
    case Kind::MapProxy:
    // Named here so that they are refused outright and cannot reach the default case, which passes
    // iterable values through.
    case Kind::Seq:
    case Kind::Block:
    case Kind::Proc:
    case Kind::HostFunction:
    case Kind::Err:
      break;
    default:
      // An iterable of another kind is handed over as the script value itself, without pulling
      // items from it.
      if (v.iterable()) return v;
      break;
  }
  *ok = false;
  return {};
}

}  // namespace

// Here excess depth looks the same as any other unconvertible value: an empty result with
// *convertible set to false. convertible may be null when the caller does not need to know.
HostValue toHostValue(const Value& v, bool* convertible) {
  bool ok;
  Conversion c;
  HostValue h = toHost(v, &ok, 0, c);
  if (convertible) *convertible = ok;
  return h;
}

// Like toHostValue, but excess depth becomes an error, which a caller can tell apart from a value
// without a host form. *convertible is left unwritten in that case, so the result has to be tested
// first.
Result<HostValue> toHostValueChecked(const Value& v, bool* convertible) {
  bool ok;
  Conversion c;
  HostValue h = toHost(v, &ok, 0, c);
  if (c.tooDeep) {
    return fail(
        fmt::format("value nested too deeply for a host value (more than {} levels)", kMaxConvertDepth));
  }
  if (convertible) *convertible = ok;
  return h;
}

// Renders nested values by recursion. Strings appear without quotes, so a list of "a b" and "c"
// gives [a b c]; a map with a = 1 and b = a list of 2 and 3 gives map[a:1 b:[2 3]].
std::string render(const HostValue& h) {
  return std::visit(Overload{
                        [](const std::monostate&) -> std::string { return "<nil>"; },
                        [](const int64_t& i) -> std::string { return fmt::format("{}", i); },
                        [](const HostNumber& n) { return n.str(); },
                        [](const bool& b) -> std::string { return b ? "true" : "false"; },
                        [](const std::string& s) { return s; },
                        [](const Time& t) { return formatLong(t); },
                        [](const HostList& l) {
                          std::string out = "[";
                          for (size_t i = 0; i < l.items.size(); ++i) {
                            if (i) out += ' ';
                            out += render(l.items[i]);
                          }
                          return out + "]";
                        },
                        [](const HostMap& m) {
                          std::string out = "map[";
                          bool first = true;
                          for (const auto& [k, v] : m.entries) {
                            if (!first) out += ' ';
                            first = false;
                            out += k;
                            out += ':';
                            out += render(v);
                          }
                          return out + "]";
                        },
                        [](const HostStrings& l) {
                          std::string out = "[";
                          for (size_t i = 0; i < l.items.size(); ++i) {
                            if (i) out += ' ';
                            out += l.items[i];
                          }
                          return out + "]";
                        },
                        [](const HostRecord& r) {
                          std::string out = "{";
                          for (size_t i = 0; i < r.values.size(); ++i) {
                            if (i) out += ' ';
                            out += render(r.values[i]);
                          }
                          return out + "}";
                        },
                        [](const HostRef& r) -> std::string {
                          // An empty reference is shown like nil, without the ampersand.
                          if (!r.target) return "<nil>";
                          std::string out = "&";
                          out += render(*r.target);
                          return out;
                        },
                        [](const Value& v) -> std::string { return v.isNil() ? "<nil>" : v.str(); },
                        [](const std::shared_ptr<Iterable>&) -> std::string { return "iterator{}"; },
                        [](const HostOpaque& o) -> std::string { return "{" + o.typeName + "}"; },
                    },
                    h.v);
}

// Moves the script values buried in h out into sink. An explicit work list replaces recursion, so
// deep nesting costs no call stack. The list holds pointers into the containers, which stay valid
// because the walk neither adds nor removes elements.
void takeHostValues(HostValue& h, ValueSink& sink) {
  std::vector<HostValue*> work{&h};
  while (!work.empty()) {
    HostValue* cur = work.back();
    work.pop_back();
    std::visit(Overload{
                   [&](Value& v) { sink.put(std::move(v)); },
                   [&](HostList& l) {
                     for (auto& e : l.items) work.push_back(&e);
                   },
                   [&](HostMap& m) {
                     for (auto& kv : m.entries) work.push_back(&kv.second);
                   },
                   [&](HostRecord& r) {
                     for (auto& e : r.values) work.push_back(&e);
                   },
                   [&](HostRef& r) {
                     // A target with other owners is left alone, since emptying it would take the
                     // values away from them. The same holds for the iterable below.
                     if (r.target && r.target.use_count() == 1) work.push_back(r.target.get());
                   },
                   [&](std::shared_ptr<Iterable>& it) {
                     if (it && it.use_count() == 1) it->takeValues(sink);
                   },
                   [](auto&) {},
               },
               cur->v);
  }
}

void ProxyObject::appendStr(std::string& out) const { out += "proxyObject{" + held_.typeName() + "}"; }
void OpaqueObject::appendStr(std::string& out) const { out += "opaqueObject{" + held_.typeName() + "}"; }

// seq_ points either into this object's own origin_ or at the target of the reference held there,
// so origin_ must not be replaced afterwards. A reference passed in must have a target, which
// fromHostValue checks before it builds the proxy. len_ is read once here and bounds every later
// index.
ListableProxyObject::ListableProxyObject(HostValue origin) : origin_(std::move(origin)) {
  seq_ = &origin_;
  if (auto* r = origin_.get<HostRef>()) seq_ = r->target.get();
  if (auto* l = seq_->get<HostList>()) len_ = static_cast<int64_t>(l->items.size());
  if (auto* l = seq_->get<HostStrings>()) len_ = static_cast<int64_t>(l->items.size());
}

void ListableProxyObject::appendStr(std::string& out) const {
  out += "listableProxyObject{" + seq_->typeName() + "}";
}

// Converts the element anew at each access. Negative indexes give nil here; indexLookup has
// already turned those that count from the end into plain ones.
Value ListableProxyObject::index(int64_t i) {
  if (i < 0 || i >= len_) return {};
  if (auto* l = seq_->get<HostList>()) {
    auto v = fromHostValue(l->items[static_cast<size_t>(i)]);
    // An element that fails to convert reads as nil.
    return v ? *v : Value();
  }
  if (auto* l = seq_->get<HostStrings>()) return Value::string(l->items[static_cast<size_t>(i)]);
  return {};
}

// rec_ points into origin_ or into the target of its reference. It is null when neither holds a
// record, and the methods below then act as for a record without fields.
StructProxyObject::StructProxyObject(HostValue origin) : origin_(std::move(origin)) {
  const HostValue* t = &origin_;
  if (auto* r = origin_.get<HostRef>()) t = r->target.get();
  rec_ = t->get<HostRecord>();
}

void StructProxyObject::appendStr(std::string& out) const {
  out += "structProxyObject{" + (rec_ ? rec_->typeName : std::string()) + "}";
}

namespace {
// Follows a reference before converting, so a field referring to the int 7 reads as the script int
// 7, and an empty one as nil. One level is followed here; a reference behind it is left to
// fromHostValue.
Value fieldValue(const HostValue& f) {
  if (auto* r = f.get<HostRef>()) {
    if (!r->target) return {};
    auto v = fromHostValue(*r->target);
    return v ? *v : Value();
  }
  auto v = fromHostValue(f);
  return v ? *v : Value();
}
}  // namespace

// names, exported and values run in parallel, so one index serves all three. Fields that are not
// exported are skipped, and the first error from fn ends the walk and is returned.
Result<void> StructProxyObject::each(const EachFn& fn) {
  if (!rec_) return {};
  for (size_t i = 0; i < rec_->names.size(); ++i) {
    if (!rec_->exported[i]) continue;
    if (auto r = fn(rec_->names[i], fieldValue(rec_->values[i])); !r) return r;
  }
  return {};
}

// Counts exported fields only, to agree with what each visits.
int64_t StructProxyObject::len() {
  if (!rec_) return 0;
  return std::count(rec_->exported.begin(), rec_->exported.end(), true);
}

// A field that is not exported reads as nil, just like a name that does not exist.
Value StructProxyObject::value(const std::string& key) {
  if (!rec_) return {};
  for (size_t i = 0; i < rec_->names.size(); ++i) {
    if (rec_->names[i] == key) return rec_->exported[i] ? fieldValue(rec_->values[i]) : Value();
  }
  return {};
}

// map_ points into origin_, and is null when that holds no map.
MapProxyObject::MapProxyObject(HostValue origin) : origin_(std::move(origin)) {
  map_ = origin_.get<HostMap>();
}

void MapProxyObject::appendStr(std::string& out) const {
  out += "mapProxyObject{" + origin_.typeName() + "}";
}

// Zero entries are passed over, so for a = 0 and b = 1 the script sees b alone. value follows the
// same rule, which keeps look-up and iteration consistent; a change to one needs the other.
Result<void> MapProxyObject::each(const EachFn& fn) {
  if (!map_) return {};
  for (const auto& [k, h] : map_->entries) {
    if (h.isZero()) continue;
    auto v = fromHostValue(h);
    if (auto r = fn(k, v ? *v : Value()); !r) return r;
  }
  return {};
}

Value MapProxyObject::value(const std::string& key) {
  if (!map_) return {};
  auto it = map_->entries.find(key);
  if (it == map_->entries.end() || it->second.isZero()) return {};
  auto v = fromHostValue(it->second);
  return v ? *v : Value();
}

}  // namespace tesk
