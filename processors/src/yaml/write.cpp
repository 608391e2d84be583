/*
 * Writes a json::Value tree as YAML by walking it recursively and calling Emitter, which handles
 * the layout. node() deals with maps, lists and strings itself and sends the remaining scalars
 * through scalarText(). write() gives the Emitter the string it returns and calls endDocument()
 * once the root is written.
 */
#include "yaml/write.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "json/number_format.h"
#include "json/write.h"
#include "yaml/emitter.h"
#include "yaml/natural_order.h"

namespace processors::yaml {

namespace {

using json::List;
using json::Map;
using json::Value;

// A string, map or list matches no branch and would give empty text; node() takes those out first.
std::string scalarText(const Value& v) {
  std::string text;
  if (std::holds_alternative<std::nullptr_t>(v.data)) {
    text = "null";
  } else if (const auto* b = std::get_if<bool>(&v.data)) {
    text = *b ? "true" : "false";
  } else if (const auto* i = std::get_if<std::int64_t>(&v.data)) {
    text = fmt::format("{}", *i);
  } else if (const auto* u = std::get_if<std::uint64_t>(&v.data)) {
    text = fmt::format("{}", *u);
  } else if (const auto* d = std::get_if<double>(&v.data)) {
    appendYamlDouble(text, *d);
  } else if (const auto* t = std::get_if<json::Time>(&v.data)) {
    json::appendRfc3339(text, *t);
  }
  return text;
}

void node(Emitter& emitter, const Value& v, Parent parent) {
  if (const auto* map = std::get_if<Map>(&v.data)) {
    // An empty map is handled before beginMapping(), as block style cannot show a map without
    // entries.
    if (map->members.empty()) {
      emitter.emptyMapping();
      return;
    }
    // Sorting pointers leaves the const tree untouched; equal keys keep their order.
    std::vector<const std::pair<std::string, Value>*> order;
    order.reserve(map->members.size());
    for (const auto& member : map->members) order.push_back(&member);
    // A stable merge sort stays well-behaved even if the natural order is
    // not perfectly transitive for some odd keys.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto* a, const auto* b) { return naturalLess(a->first, b->first); });
    emitter.beginMapping(parent);
    for (const auto* member : order) {
      emitter.key(member->first);
      // Parent tells the emitter what encloses the value, since collections start differently
      // under a key and a dash. Recursion goes one call deeper per level.
      node(emitter, member->second, Parent::Other);
    }
    emitter.endMapping();
  } else if (const auto* list = std::get_if<List>(&v.data)) {
    if (list->empty()) {
      emitter.emptySequence();
      return;
    }
    emitter.beginSequence(parent);
    for (const Value& item : *list) {
      emitter.item();
      node(emitter, item, Parent::SequenceItem);
    }
    emitter.endSequence();
  } else if (const auto* s = std::get_if<std::string>(&v.data)) {
    emitter.string(*s, parent);
  } else {
    emitter.plain(scalarText(v));
  }
}

}  // namespace

void appendYamlDouble(std::string& out, double d) {
  // These spellings are among those resolvePlain() reads back as NaN and the infinities.
  if (std::isnan(d)) {
    out += ".nan";
  } else if (std::isinf(d)) {
    out += d > 0 ? ".inf" : "-.inf";
  } else {
    json::appendShortestG(out, d);
  }
}

std::string write(const json::Value& value) {
  std::string out;
  Emitter emitter(out);
  node(emitter, value, Parent::Other);
  emitter.endDocument();
  return out;
}

}  // namespace processors::yaml
