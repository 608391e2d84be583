// url: percent-encoding, taking URLs apart and building query strings, on
// the processors' engine (transforms/url.h).

#include "transforms/url.h"

#include <fmt/format.h>

#include <algorithm>

#include "common.h"
#include "tesk/modules/modules.h"

namespace tesk::modules {
namespace {

// Repeated names survive here because every pair becomes its own two-item list: a=1 and a=2 give
// [[a 1] [a 2]], in the order of the input. queryCommand accepts the same shape, so a parsed query
// can be handed back to it.
Value pairsList(Heap& heap, const transforms::QueryPairs& pairs) {
  std::vector<Value> items;
  items.reserve(pairs.size());
  for (const auto& [k, v] : pairs) {
    items.push_back(heap.make<ListObject>(std::vector<Value>{Value::string(k), Value::string(v)}));
  }
  return heap.make<ListObject>(std::move(items));
}

// The result is a hash in which path and query are set for every URL that parses, while the other
// keys depend on what the URL has.
Result<HostValue> parseCommand(const Context&, CallArgs& args) {
  std::string s;
  if (auto r = args.bind(&s); !r) return std::unexpected(r.error());
  auto parts = transforms::parseUrl(s);
  if (!parts) return fail("url:parse: " + parts.error().message);
  Heap& heap = args.inst().heap();
  auto out = heap.make<HashObject>();
  // A borrowed pointer: out keeps the hash alive, so h is used only until out is moved into the
  // result.
  auto* h = out.as<HashObject>();
  // A part that parseUrl leaves unset gets no key at all, so a script can tell it from one that is
  // present but empty.
  auto put = [&](const char* key, const std::optional<std::string>& v) {
    if (v) (void)h->setValue(key, Value::string(*v));
  };
  put("scheme", parts->scheme);
  put("user", parts->user);
  put("password", parts->password);
  put("host", parts->host);
  // The port is stored as an integer, unlike the other parts, which are strings.
  if (parts->port) (void)h->setValue("port", Value::integer(*parts->port));
  (void)h->setValue("path", Value::string(parts->path));
  (void)h->setValue("query", pairsList(heap, parts->query));
  put("fragment", parts->fragment);
  return hostOf(std::move(out));
}

// url:query PAIRS: a hash (keys in byte order) or a list of [name value]
// pairs, as an encoded query string.
Result<HostValue> queryCommand(const Context&, CallArgs& args) {
  Value src;
  if (auto r = args.bind(&src); !r) return std::unexpected(r.error());
  transforms::QueryPairs pairs;
  // The list form is tried first, so a value that offers both views is read as a list.
  if (Listable* l = src.listable()) {
    for (int64_t i = 0; i < l->len(); ++i) {
      const Value pair = l->index(i);
      Listable* p = pair.listable();
      // The size is checked before the items are read below; the index in the message counts from
      // 0.
      if (p == nullptr || p->len() != 2) {
        return fail(fmt::format("url:query: item {} is not a [name value] pair", i));
      }
      pairs.emplace_back(p->index(0).str(), p->index(1).str());
    }
  } else if (Hashable* h = src.hashable()) {
    auto r = h->each([&](const std::string& k, const Value& v) -> Result<void> {
      pairs.emplace_back(k, v.str());
      return {};
    });
    if (!r) return std::unexpected(r.error());
    // Hash keys are distinct, so the names alone decide this order. The list branch skips the sort
    // and keeps the caller's order.
    std::sort(pairs.begin(), pairs.end());
  } else {
    return fail("url:query: expected a hash or a list of [name value] pairs");
  }
  return transforms::encodeQuery(pairs);
}

}  // namespace

Module urlModule() {
  Module m;
  m["encode"] = [](const Context&, CallArgs& args) -> Result<HostValue> {
    std::string s;
    if (auto r = args.bind(&s); !r) return std::unexpected(r.error());
    return transforms::urlEncode(s);
  };
  m["decode"] = [](const Context&, CallArgs& args) -> Result<HostValue> {
    std::string s;
    if (auto r = args.bind(&s); !r) return std::unexpected(r.error());
    // Decoding can reject its input, unlike encoding above, so the reason is passed on under the
    // command's name.
    auto decoded = transforms::urlDecode(s);
    if (!decoded) return fail("url:decode: " + decoded.error().message);
    return std::move(*decoded);
  };
  m["parse"] = parseCommand;
  m["query"] = queryCommand;
  return m;
}

}  // namespace tesk::modules
