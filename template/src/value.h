#pragma once

// The values a template computes with.
//
// The data of a template is a string, and the built-in functions can only
// make strings, integers, bytes, floats, complex numbers and booleans from it,
// so a value is one small tagged record of those kinds instead of a general
// object model. Strings are views: into the data, the template text, or the
// runner's string arena, all of which outlive one execution. A value is
// trivially copyable and never allocates.

#include <complex>
#include <cstdint>
#include <string_view>

namespace tmpl::detail {

enum class Kind : std::uint8_t {
  Invalid,  // no value at all (printed as "<no value>")
  Nil,      // an untyped nil passed where any value is accepted
  Bool,
  Int,    // a template's integer: 64 bits
  Uint8,  // a byte taken out of a string by index
  Float64,
  Complex128,
  String,
};

struct Value {
  Kind kind = Kind::Invalid;
  union {
    bool b;
    std::int64_t i;
    std::uint8_t u8;
    double f;
    double c[2];
    struct {
      const char* data;
      std::size_t size;
    } s;
  };

  Value() : c{0, 0} {}
  static Value nil() {
    Value v;
    v.kind = Kind::Nil;
    return v;
  }
  static Value boolean(bool x) {
    Value v;
    v.kind = Kind::Bool;
    v.b = x;
    return v;
  }
  static Value integer(std::int64_t x) {
    Value v;
    v.kind = Kind::Int;
    v.i = x;
    return v;
  }
  static Value byte(std::uint8_t x) {
    Value v;
    v.kind = Kind::Uint8;
    v.u8 = x;
    return v;
  }
  static Value real(double x) {
    Value v;
    v.kind = Kind::Float64;
    v.f = x;
    return v;
  }
  static Value complex(double re, double im) {
    Value v;
    v.kind = Kind::Complex128;
    v.c[0] = re;
    v.c[1] = im;
    return v;
  }
  static Value string(std::string_view x) {
    Value v;
    v.kind = Kind::String;
    v.s.data = x.data();
    v.s.size = x.size();
    return v;
  }

  [[nodiscard]] bool valid() const { return kind != Kind::Invalid; }
  [[nodiscard]] std::string_view str() const { return {s.data, s.size}; }
  [[nodiscard]] bool isInteger() const { return kind == Kind::Int || kind == Kind::Uint8; }
  [[nodiscard]] std::int64_t intValue() const { return kind == Kind::Int ? i : u8; }
};

// The type name templates print for a value (%T, messages): "string",
// "int", ...
std::string_view typeName(const Value& v);

// Truth as if, with, and, or and not see it: non-zero, non-empty, true.
bool isTrue(const Value& v);

}  // namespace tmpl::detail
