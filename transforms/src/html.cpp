// The unescaper mirrors the standard's character-reference state: after an
// "&" it reads either "#" and digits, or a run of up to 32 characters that
// may belong to a name (anything but white space, "<", "&", "#" and ";"),
// with an optional ";". Named references are looked up in the generated
// table by binary search, first whole and then by ever shorter prefixes,
// which only the legacy names without ";" can match.

#include "transforms/html.h"

#include <algorithm>
#include <cstring>

#include "html_entities.h"
#include "text/utf8.h"

namespace transforms {
namespace {

const std::string_view* findNamed(std::string_view name) {
  const auto table = detail::namedReferences();
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const detail::NamedReference& r, std::string_view n) { return r.name < n; });
  return it != table.end() && it->name == name ? &it->value : nullptr;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
unsigned hexValue(char c) { return c <= '9' ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10); }

void appendCodePoint(std::string& out, std::uint64_t number) {
  const auto replaced = detail::replacedReferences();
  if (number <= 0xFFFF) {
    auto it = std::lower_bound(replaced.begin(), replaced.end(), static_cast<char32_t>(number),
                               [](const detail::ReplacedReference& r, char32_t n) { return r.number < n; });
    if (it != replaced.end() && it->number == number) {
      out.append(it->value);
      return;
    }
  }
  if ((number >= 0xD800 && number <= 0xDFFF) || number > 0x10FFFF) {
    out.append(text::utf8::kReplacementBytes);
    return;
  }
  const auto dropped = detail::droppedCodePoints();
  if (std::binary_search(dropped.begin(), dropped.end(), static_cast<char32_t>(number))) return;
  text::utf8::append(out, static_cast<char32_t>(number));
}

// A numeric reference at text[at] ("&#"); returns the bytes it took, or 0
// when no digit follows (the "&" then stays as it is).
std::size_t numericReference(std::string& out, std::string_view text, std::size_t at) {
  std::size_t i = at + 2;
  const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
  if (hex) ++i;
  const std::size_t digits = i;
  std::uint64_t number = 0;
  constexpr std::uint64_t kPastEveryCodePoint = 0x110000;
  while (i < text.size() && (hex ? isHexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9'))) {
    // Past the last code point the value no longer matters: it saturates.
    number = std::min(number * (hex ? 16 : 10) + (hex ? hexValue(text[i]) : unsigned(text[i] - '0')),
                      kPastEveryCodePoint);
    ++i;
  }
  if (i == digits) return 0;
  if (i < text.size() && text[i] == ';') ++i;
  appendCodePoint(out, number);
  return i - at;
}

bool endsNameRun(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == ' ' || c == '<' || c == '&' || c == '#' || c == ';';
}

// A named reference at text[at] ("&" and no "#"); returns the bytes it
// took, or 0 when it names nothing.
std::size_t namedReference(std::string& out, std::string_view text, std::size_t at) {
  std::size_t i = at + 1;
  std::size_t characters = 0;
  while (i < text.size() && characters < 32 && !endsNameRun(text[i])) {
    i += std::max<std::size_t>(1, text::utf8::decode(text, i).length);
    ++characters;
  }
  if (characters == 0) return 0;
  std::size_t end = i;
  if (end < text.size() && text[end] == ';') ++end;
  const std::string_view run = text.substr(at + 1, end - at - 1);
  if (const auto* value = findNamed(run)) {
    out.append(*value);
    return end - at;
  }
  // The longest legacy name at the start of the run (at least two letters).
  for (std::size_t length = std::min<std::size_t>(run.size() - 1, 32); length >= 2; --length) {
    if (const auto* value = findNamed(run.substr(0, length))) {
      out.append(*value);
      return length + 1;
    }
  }
  return 0;
}

}  // namespace

void appendHtmlEscaped(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + text.size() / 8);
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view entity;
    switch (text[i]) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&quot;";
        break;
      case '\'':
        entity = "&#39;";
        break;
      default:
        continue;
    }
    out.append(text.substr(plain, i - plain));
    out.append(entity);
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

std::string htmlEscape(std::string_view text) {
  std::string out;
  appendHtmlEscaped(out, text);
  return out;
}

void appendHtmlUnescaped(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size());
  std::size_t plain = 0;
  std::size_t at = text.find('&');
  while (at != std::string_view::npos) {
    out.append(text.substr(plain, at - plain));
    const bool numeric = at + 1 < text.size() && text[at + 1] == '#';
    const std::size_t took = numeric ? numericReference(out, text, at) : namedReference(out, text, at);
    if (took == 0) {
      out.push_back('&');
      plain = at + 1;
    } else {
      plain = at + took;
    }
    at = text.find('&', plain);
  }
  out.append(text.substr(plain));
}

std::string htmlUnescape(std::string_view text) {
  std::string out;
  appendHtmlUnescaped(out, text);
  return out;
}

}  // namespace transforms
