/*
 * Walks one value on a token tape and sends it to a sink as begin, end, comma, colon and scalar
 * calls. Scalars and empty containers are written at once; any other container is pushed, and the
 * main loop takes the next member of the innermost one until it is used up. Nesting therefore
 * costs heap memory and not call depth. Sorting reorders only the list of starts, so the tape
 * itself stays as it was.
 */
#pragma once

// The template behind json::replay (tape.h): an explicit stack of open
// containers, each with the list of its members' starts in the order they
// are written.

#include <algorithm>
#include <utility>

#include "json/tape.h"

namespace processors::json {

template <typename Sink>
void replay(const std::vector<Token>& tape, std::size_t i, Sink& sink, bool sortKeys) {
  struct Open {
    bool object;
    std::vector<std::size_t> starts;  // members' keys, or elements
    std::size_t next = 0;
  };
  std::vector<Open> stack;
  // Writes a scalar, or opens a container and pushes it.
  auto begin = [&](std::size_t at) {
    const Token& t = tape[at];
    switch (t.kind) {
      case Token::Kind::String:
        sink.string(t.text, t.escaped, false);
        return;
      case Token::Kind::Number:
        sink.number(t.text);
        return;
      case Token::Kind::Literal:
        sink.literal(t.text);
        return;
      default:
        break;
    }
    const bool object = t.kind == Token::Kind::BeginObject;
    if (t.partner == at + 1) {
      if (object) {
        sink.beginObject(nullptr);
        sink.endObject(nullptr, true);
      } else {
        sink.beginArray(nullptr);
        sink.endArray(nullptr, true);
      }
      return;
    }
    Open open{object, {}};
    // Steps over nested values whole. In an object j is at a key, so its value begins at j + 1:
    // for {"a":1,"b":2} opened at 0, starts becomes 1, 3.
    for (std::size_t j = at + 1; j < t.partner;) {
      open.starts.push_back(j);
      j = object ? pastValue(tape, j + 1) : pastValue(tape, j);
    }
    if (object && sortKeys) {
      std::vector<std::pair<std::string, std::size_t>> named;
      named.reserve(open.starts.size());
      for (std::size_t k : open.starts) named.emplace_back(decodedString(tape[k]), k);
      // Compares decoded keys, so a key spelled with escapes sorts as the text it means. Stable,
      // so duplicate keys are all kept in tape order.
      std::stable_sort(named.begin(), named.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (std::size_t k = 0; k < named.size(); ++k) open.starts[k] = named[k].second;
    }
    if (object) {
      sink.beginObject(nullptr);
    } else {
      sink.beginArray(nullptr);
    }
    stack.push_back(std::move(open));
  };
  begin(i);
  while (!stack.empty()) {
    Open& top = stack.back();
    if (top.next == top.starts.size()) {
      if (top.object) {
        sink.endObject(nullptr, false);
      } else {
        sink.endArray(nullptr, false);
      }
      stack.pop_back();
      continue;
    }
    if (top.next > 0) sink.comma();
    // Advances next before begin runs, because top may dangle after a push.
    const std::size_t at = top.starts[top.next++];
    if (top.object) {
      sink.string(tape[at].text, tape[at].escaped, true);
      sink.colon();
      begin(at + 1);  // may push, which moves top
    } else {
      begin(at);
    }
  }
}

}  // namespace processors::json
