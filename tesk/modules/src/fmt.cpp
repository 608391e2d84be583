// fmt: formatting texts and numbers. Widths count characters (code
// points), not bytes, so "é" pads like "e".
//
// fmt:sprintf knows %s (printed form), %d (decimal), %x and %X (hex), %o
// (octal), %q (a double-quoted literal with escapes) and %%; between the %
// and the verb come the flags "-" (pad on the right) and "0" (pad numbers
// with zeros after the sign) and a width. A verb without its argument, an
// argument left over, a number verb given something that is not an integer,
// or an unknown verb fails the command, rather than hiding a mistake in
// the output.

#include <fmt/format.h>

#include <charconv>

#include "common.h"
#include "tesk/modules/modules.h"
#include "text/quoting.h"
#include "text/utf8.h"

namespace tesk::modules {
namespace {

// Widths beyond this are a typing mistake, not a layout.
constexpr int64_t kMaxWidth = 1 << 16;

void pad(std::string& out, std::string_view body, size_t width, bool left, std::string_view fill) {
  const size_t chars = text::utf8::count(body);
  const size_t missing = width > chars ? width - chars : 0;
  if (!left) out.append(body);
  for (size_t i = 0; i < missing; ++i) out.append(fill);
  if (left) out.append(body);
}

Result<int64_t> integerArg(const Value& v, char verb) {
  if (v.isInt()) return v.asInt();
  if (const std::string* s = v.asString()) {
    int64_t i = 0;
    auto [p, ec] = std::from_chars(s->data(), s->data() + s->size(), i);
    if (ec == std::errc() && p == s->data() + s->size() && !s->empty()) return i;
  }
  return fail(fmt::format("fmt:sprintf: %{} needs an integer, got {}", verb,
                          text::quoted(v.str(), text::QuoteStyle::Message)));
}

Result<HostValue> sprintfCommand(const Context&, CallArgs& args) {
  std::string format;
  if (auto r = args.bind(&format); !r) return std::unexpected(r.error());
  std::span<Value> rest = args.restAsObjects();
  size_t used = 0;
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    bool left = false, zero = false;
    size_t j = i + 1;
    for (; j < format.size() && (format[j] == '-' || format[j] == '0'); ++j) {
      if (format[j] == '-') left = true;
      if (format[j] == '0') zero = true;
    }
    int64_t width = 0;
    for (; j < format.size() && format[j] >= '0' && format[j] <= '9'; ++j) {
      width = std::min(kMaxWidth + 1, width * 10 + (format[j] - '0'));
    }
    if (width > kMaxWidth) return fail(fmt::format("fmt:sprintf: width above {}", kMaxWidth));
    if (j >= format.size()) return fail("fmt:sprintf: the format ends inside a %");
    const char verb = format[j];
    i = j;
    if (verb == '%') {
      out += '%';
      continue;
    }
    if (used >= rest.size()) return fail(fmt::format("fmt:sprintf: no argument left for %{}", verb));
    const Value& arg = rest[used++];
    std::string body;
    bool number = false;
    switch (verb) {
      case 's':
        arg.appendStr(body);
        break;
      case 'q':
        text::appendQuoted(body, arg.str());
        break;
      case 'd':
      case 'x':
      case 'X':
      case 'o': {
        auto n = integerArg(arg, verb);
        if (!n) return std::unexpected(n.error());
        const char* pattern = verb == 'd' ? "{}" : verb == 'x' ? "{:x}" : verb == 'X' ? "{:X}" : "{:o}";
        body = fmt::format(fmt::runtime(pattern), *n);
        number = true;
        break;
      }
      default:
        return fail(fmt::format("fmt:sprintf: unknown verb %{}", verb));
    }
    const auto w = static_cast<size_t>(width);
    if (number && zero && !left) {
      // Zeros go between the sign and the digits.
      const bool negative = !body.empty() && body[0] == '-';
      std::string digits = negative ? body.substr(1) : body;
      if (negative) out += '-';
      pad(out, digits, w > (negative ? 1 : 0) ? w - (negative ? 1 : 0) : 0, true, "0");
    } else {
      pad(out, body, w, !left, " ");
    }
    if (out.size() > kMaxValueBytes) return fail(textLimitError());
  }
  if (used < rest.size()) {
    return fail(fmt::format("fmt:sprintf: {} argument{} left over", rest.size() - used,
                            rest.size() - used == 1 ? "" : "s"));
  }
  return out;
}

Result<HostValue> padCommand(CallArgs& args, bool left, const char* name) {
  std::string s, fill = " ";
  int64_t width = 0;
  if (auto r = args.bind(&s, &width); !r) return std::unexpected(r.error());
  if (args.nargs() > 0) {
    if (auto r = args.bind(&fill); !r) return std::unexpected(r.error());
  }
  if (text::utf8::count(fill) != 1) return fail(fmt::format("fmt:{}: the fill must be one character", name));
  if (width > kMaxWidth) return fail(fmt::format("fmt:{}: width above {}", name, kMaxWidth));
  std::string out;
  pad(out, s, static_cast<size_t>(std::max<int64_t>(width, 0)), left, fill);
  return out;
}

}  // namespace

Module fmtModule() {
  Module m;
  m["sprintf"] = sprintfCommand;
  m["pad-left"] = [](const Context&, CallArgs& args) { return padCommand(args, true, "pad-left"); };
  m["pad-right"] = [](const Context&, CallArgs& args) { return padCommand(args, false, "pad-right"); };
  return m;
}

}  // namespace tesk::modules
