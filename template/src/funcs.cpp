/*
 * Implements functions on template values: length, indexing, slicing, comparison and escaping.
 * Failures come back as message strings in the result instead of being thrown. The comparison
 * rules live in builtinEq and builtinLt, and the other four comparisons are derived from these
 * two, so a change there reaches them as well. The escapers append to the caller's string, and
 * escaperInput reduces an argument list to the single text that such an escaper takes.
 */
#include "funcs.h"

#include <fmt/format.h>

#include <vector>

#include "printf.h"
#include "text.h"

namespace tmpl::detail {

// Counts bytes, not characters, so a two-byte UTF-8 letter adds 2.
FuncResult builtinLen(const Value& item) {
  if (item.kind == Kind::String) return Value::integer(static_cast<std::int64_t>(item.s.size));
  if (!item.valid() || item.kind == Kind::Nil) {
    return std::unexpected(std::string("reflect: call of reflect.Value.Type on zero Value"));
  }
  return std::unexpected(fmt::format("len of type {}", typeName(item)));
}

namespace {

// Accepts 0 through cap inclusive, because a slice may end at the string's size. A caller that
// reads the element must reject cap itself.
std::expected<std::int64_t, std::string> indexArg(const Value& index, std::int64_t cap) {
  std::int64_t x = 0;
  switch (index.kind) {
    case Kind::Int:
      x = index.i;
      break;
    // Bytes are valid indexes too, so the result of indexing a string can itself serve as an
    // index.
    case Kind::Uint8:
      x = index.u8;
      break;
    case Kind::Invalid:
    case Kind::Nil:
      return std::unexpected(std::string("cannot index slice/array with nil"));
    default:
      return std::unexpected(fmt::format("cannot index slice/array with type {}", typeName(index)));
  }
  if (x < 0 || x > cap) return std::unexpected(fmt::format("index out of range: {}", x));
  return x;
}

}  // namespace

FuncResult builtinIndex(const Value& item, std::span<const Value> indexes) {
  if (!item.valid() || item.kind == Kind::Nil) return std::unexpected(std::string("index of untyped nil"));
  Value cur = item;
  // Each index applies to the result of the one before. Indexing "abc" with 1 gives the byte 98,
  // and a second index then fails because a byte is not a string. With no indexes the item comes
  // back unchanged.
  for (const Value& index : indexes) {
    if (cur.kind != Kind::String)
      return std::unexpected(fmt::format("can't index item of type {}", typeName(cur)));
    auto size = static_cast<std::int64_t>(cur.s.size);
    auto x = indexArg(index, size);
    if (!x) return std::unexpected(x.error());
    // indexArg lets x == size through, which would read one past the last byte.
    if (*x == size) return std::unexpected(std::string("reflect: string index out of range"));
    cur = Value::byte(static_cast<std::uint8_t>(cur.s.data[*x]));
  }
  return cur;
}

FuncResult builtinSlice(const Value& item, std::span<const Value> indexes) {
  if (!item.valid() || item.kind == Kind::Nil) return std::unexpected(std::string("slice of untyped nil"));
  // This check and the one for exactly three indexes leave at most two, which is all idx can hold.
  if (indexes.size() > 3) return std::unexpected(fmt::format("too many slice indexes: {}", indexes.size()));
  if (item.kind != Kind::String)
    return std::unexpected(fmt::format("can't slice item of type {}", typeName(item)));
  if (indexes.size() == 3) return std::unexpected(std::string("cannot 3-index slice a string"));
  auto size = static_cast<std::int64_t>(item.s.size);
  // Omitted bounds keep these defaults. "hello" with 1 alone gives "ello", with 1 and 3 gives
  // "el", and with 5 gives an empty string.
  std::int64_t idx[2] = {0, size};
  for (std::size_t k = 0; k < indexes.size(); ++k) {
    auto x = indexArg(indexes[k], size);
    if (!x) return std::unexpected(x.error());
    idx[k] = *x;
  }
  if (idx[0] > idx[1]) return std::unexpected(fmt::format("invalid slice index: {} > {}", idx[0], idx[1]));
  return Value::string(
      item.str().substr(static_cast<std::size_t>(idx[0]), static_cast<std::size_t>(idx[1] - idx[0])));
}

namespace {

enum class BasicKind { Invalid, Bool, Complex, Int, Float, String, Uint };

// Groups kinds for comparison. Nil, invalid values and any kind not listed fall into Invalid,
// which builtinEq tolerates and builtinLt rejects.
BasicKind basicKind(const Value& v) {
  switch (v.kind) {
    case Kind::Bool:
      return BasicKind::Bool;
    case Kind::Int:
      return BasicKind::Int;
    case Kind::Uint8:
      return BasicKind::Uint;
    case Kind::Float64:
      return BasicKind::Float;
    case Kind::Complex128:
      return BasicKind::Complex;
    case Kind::String:
      return BasicKind::String;
    default:
      return BasicKind::Invalid;
  }
}

const std::string kBadComparisonType = "invalid type for comparison";
const std::string kBadComparison = "incompatible types for comparison";

}  // namespace

// True if a equals at least one of the others. They are tried in order and the first match ends
// the search, so 1 against 1 and "x" is true, while 1 against "x" and 1 is an error.
FuncResult builtinEq(const Value& a, std::span<const Value> others) {
  if (others.empty()) return std::unexpected(std::string("missing argument for comparison"));
  BasicKind k1 = basicKind(a);
  for (const Value& b : others) {
    BasicKind k2 = basicKind(b);
    bool truth = false;
    if (k1 != k2) {
      if (k1 == BasicKind::Int && k2 == BasicKind::Uint) {
        // An int and a byte compare by numeric value, and a negative int equals no byte.
        truth = a.i >= 0 && a.i == b.u8;
      } else if (k1 == BasicKind::Uint && k2 == BasicKind::Int) {
        // The same rule with the operands swapped.
        truth = b.i >= 0 && b.i == a.u8;
      } else if (k1 != BasicKind::Invalid && k2 != BasicKind::Invalid) {
        // Reached only when both kinds are comparable but differ. If just one side is Invalid,
        // truth stays false and no error arises, so a value can be tested against nil.
        return std::unexpected(kBadComparison);
      }
    } else {
      switch (k1) {
        case BasicKind::Bool:
          truth = a.b == b.b;
          break;
        case BasicKind::Complex:
          truth = a.c[0] == b.c[0] && a.c[1] == b.c[1];
          break;
        case BasicKind::Float:
          truth = a.f == b.f;
          break;
        case BasicKind::Int:
          truth = a.i == b.i;
          break;
        case BasicKind::String:
          truth = a.str() == b.str();
          break;
        case BasicKind::Uint:
          truth = a.u8 == b.u8;
          break;
        case BasicKind::Invalid:
          // Two Invalid operands count as equal without looking at their contents.
          truth = true;
          break;
      }
    }
    if (truth) return Value::boolean(true);
  }
  return Value::boolean(false);
}

FuncResult builtinNe(const Value& a, const Value& b) {
  // Passes b as a one-element span; an error from builtinEq is returned as is, since there is no
  // truth value to negate.
  auto eq = builtinEq(a, std::span<const Value>(&b, 1));
  if (!eq) return eq;
  return Value::boolean(!eq->b);
}

// Both operands need an orderable kind. Unlike in builtinEq, a nil on either side is an error.
FuncResult builtinLt(const Value& a, const Value& b) {
  BasicKind k1 = basicKind(a);
  if (k1 == BasicKind::Invalid) return std::unexpected(kBadComparisonType);
  BasicKind k2 = basicKind(b);
  if (k2 == BasicKind::Invalid) return std::unexpected(kBadComparisonType);
  bool truth = false;
  if (k1 != k2) {
    if (k1 == BasicKind::Int && k2 == BasicKind::Uint) {
      // A negative int is below every byte: -1 < 0 holds.
      truth = a.i < 0 || a.i < b.u8;
    } else if (k1 == BasicKind::Uint && k2 == BasicKind::Int) {
      truth = b.i >= 0 && a.u8 < b.i;
    } else {
      return std::unexpected(kBadComparison);
    }
  } else {
    switch (k1) {
      // Bools and complex numbers can be tested for equality but have no order.
      case BasicKind::Bool:
      case BasicKind::Complex:
        return std::unexpected(kBadComparisonType);
      case BasicKind::Float:
        truth = a.f < b.f;
        break;
      case BasicKind::Int:
        truth = a.i < b.i;
        break;
      case BasicKind::String:
        truth = a.str() < b.str();
        break;
      case BasicKind::Uint:
        truth = a.u8 < b.u8;
        break;
      case BasicKind::Invalid:
        break;
    }
  }
  return Value::boolean(truth);
}

FuncResult builtinLe(const Value& a, const Value& b) {
  auto lt = builtinLt(a, b);
  // Returns early on an error or when a < b already settles it. After that builtinEq cannot fail,
  // because builtinLt has accepted the pair of kinds.
  if (!lt || lt->b) return lt;
  return builtinEq(a, std::span<const Value>(&b, 1));
}

// a > b is computed as not (a <= b), so it fails for the same operands as builtinLe.
FuncResult builtinGt(const Value& a, const Value& b) {
  auto le = builtinLe(a, b);
  if (!le) return le;
  return Value::boolean(!le->b);
}

FuncResult builtinGe(const Value& a, const Value& b) {
  auto lt = builtinLt(a, b);
  if (!lt) return lt;
  return Value::boolean(!lt->b);
}

// Works byte by byte in one pass, so inserted entities are not escaped again, but an input of
// "&lt;" becomes "&amp;lt;". UTF-8 sequences pass through, as their bytes match no case.
void appendHtmlEscaped(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\0':
        // NUL is replaced by the Unicode replacement character instead of being dropped.
        out += "\uFFFD";
        break;
      default:
        out.push_back(c);
    }
  }
}

// Handles ASCII one byte at a time and decodes everything else as runes, so a multibyte character
// is kept or escaped as a whole.
void appendJsEscaped(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '\\':
          out += "\\\\";
          break;
        case '\'':
          out += "\\'";
          break;
        case '"':
          out += "\\\"";
          break;
        case '<':
          out += "\\u003C";
          break;
        case '>':
          out += "\\u003E";
          break;
        case '&':
          out += "\\u0026";
          break;
        case '=':
          out += "\\u003D";
          break;
        default:
          if (c < ' ') {
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    Decoded d = decodeRune(s.substr(i));
    // Printable runes keep their original bytes; others are written by code point.
    if (isPrint(d.rune)) {
      out.append(s.substr(i, static_cast<std::size_t>(d.width)));
    } else {
      out += fmt::format("\\u{:04X}", static_cast<std::uint32_t>(d.rune));
    }
    // The loop relies on a width of at least 1 to make progress.
    i += static_cast<std::size_t>(d.width);
  }
}

// Works on bytes, so a UTF-8 é (C3 A9) becomes %C3%A9. A space turns into '+', which is why a
// literal '+' must be written as %2B.
void appendQueryEscaped(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : s) {
    // Plain char may be signed, and a negative value would break the index into kHex.
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
}

// A lone string is returned directly and scratch stays untouched. Otherwise the result views
// scratch, so it is valid only until scratch is next changed.
std::string_view escaperInput(std::span<const Value> args, std::string& scratch) {
  if (args.size() == 1 && args[0].kind == Kind::String) return args[0].str();
  static constexpr std::string_view kNoValue = "<no value>";
  // The arguments are const, so nil values are replaced in a copy before printing.
  std::vector<Value> printable(args.begin(), args.end());
  for (Value& v : printable) {
    if (v.kind == Kind::Nil || v.kind == Kind::Invalid) v = Value::string(kNoValue);
  }
  scratch.clear();
  appendPrint(scratch, printable);
  return scratch;
}

}  // namespace tmpl::detail
