#pragma once

// The generic value tree that JSON and YAML are read into and written
// from: null, booleans, integers, doubles, strings, time values, lists and
// maps.
//
// A map keeps its members in the order they were read; the writers sort
// them. Keys are strings; a YAML map whose key is not a string keeps the
// key's text and is marked, because JSON cannot represent it.
//
// Trees are as deep as their input allows (the readers limit nesting), and
// are destroyed recursively.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace processors::json {

// An instant with the offset it was written with (0 for UTC).
struct Time {
  std::int64_t unixSeconds = 0;  // seconds since 1970-01-01T00:00:00Z
  std::int32_t nanos = 0;        // 0 .. 999,999,999
  std::int32_t offsetSeconds = 0;
  friend bool operator==(const Time&, const Time&) = default;
};

struct Value;
using List = std::vector<Value>;

struct Map {
  std::vector<std::pair<std::string, Value>> members;
  bool nonStringKey = false;  // some key was not a string
};

struct Value {
  using Data =
      std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Time, List, Map>;
  Data data = nullptr;

  Value() = default;
  template <typename T>
  explicit Value(T v) : data(std::move(v)) {}
  // A character pointer would silently become a boolean.
  explicit Value(const char*) = delete;
};

}  // namespace processors::json
