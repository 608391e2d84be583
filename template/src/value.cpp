/*
 * Switches on a value's kind to name its type and to decide its truth, reading only the union
 * member which that kind selects.
 */
#include "value.h"

namespace tmpl::detail {

std::string_view typeName(const Value& v) {
  switch (v.kind) {
    case Kind::Invalid:
      return "<nil>";
    case Kind::Nil:
      return "<nil>";
    case Kind::Bool:
      return "bool";
    case Kind::Int:
      return "int";
    case Kind::Uint8:
      return "uint8";
    case Kind::Float64:
      return "float64";
    case Kind::Complex128:
      return "complex128";
    case Kind::String:
      return "string";
  }
  return "<nil>";
}

bool isTrue(const Value& v) {
  switch (v.kind) {
    case Kind::Invalid:
    case Kind::Nil:
      return false;
    case Kind::Bool:
      return v.b;
    case Kind::Int:
      return v.i != 0;
    case Kind::Uint8:
      return v.u8 != 0;
    case Kind::Float64:
      // NaN compares unequal to zero and so counts as true, while negative zero counts as false.
      return v.f != 0;
    case Kind::Complex128:
      return v.c[0] != 0 || v.c[1] != 0;
    case Kind::String:
      return v.s.size != 0;
  }
  return false;
}

}  // namespace tmpl::detail
