// The line is decoded once into classified characters; word starts are
// marked in a second pass that looks one significant character back and
// one ahead (marks are skipped: they belong to the letter before them).
// Each style then walks the characters and writes the words its way.

#include "transforms/case_style.h"

#include <utf8proc.h>

#include <algorithm>

#include "multi_char_case.h"
#include "text/utf8.h"

namespace transforms {
namespace {

enum CharKind : unsigned char {
  kSeparator,
  kUpper,    // Lu and Lt
  kLower,    // Ll
  kUncased,  // other letters (Lm, Lo)
  kDigit,    // N
  kMark,     // M
};

CharKind kindOf(char32_t c) {
  if (c < 0x80) {
    if (c >= 'a' && c <= 'z') return kLower;
    if (c >= 'A' && c <= 'Z') return kUpper;
    if (c >= '0' && c <= '9') return kDigit;
    return kSeparator;
  }
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LT:
      return kUpper;
    case UTF8PROC_CATEGORY_LL:
      return kLower;
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
      return kUncased;
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
      return kDigit;
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
      return kMark;
    default:
      return kSeparator;
  }
}

const detail::SpecialCase* findSpecial(std::span<const detail::SpecialCase> table, char32_t c) {
  auto it = std::lower_bound(table.begin(), table.end(), c,
                             [](const detail::SpecialCase& s, char32_t v) { return s.codePoint < v; });
  return it != table.end() && it->codePoint == c ? &*it : nullptr;
}

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kFinalSigma = 0x03C2;

void appendUpper(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c));
  } else if (const auto* s = findSpecial(detail::upperSpecial(), c)) {
    out.append(s->mapped);
  } else {
    text::utf8::append(out, static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c))));
  }
}

void appendLower(std::string& out, char32_t c, bool finalSigma) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c));
  } else if (c == kCapitalSigma && finalSigma) {
    text::utf8::append(out, kFinalSigma);
  } else if (const auto* s = findSpecial(detail::lowerSpecial(), c)) {
    out.append(s->mapped);
  } else {
    text::utf8::append(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
  }
}

void appendTitle(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c));
  } else if (const auto* s = findSpecial(detail::titleSpecial(), c)) {
    out.append(s->mapped);
  } else {
    text::utf8::append(out, static_cast<char32_t>(utf8proc_totitle(static_cast<utf8proc_int32_t>(c))));
  }
}

bool isCased(unsigned char kind) { return kind == kUpper || kind == kLower; }

// Whether chars[i], a capital sigma, ends a word of letters: a cased letter
// comes before it in the word and none after it (marks skipped both ways).
bool endsWordAsSigma(const std::vector<CaseStyler::Char>& chars, std::size_t i, std::size_t end) {
  if (chars[i].startsWord) return false;
  bool before = false;
  for (std::size_t j = i; j-- > 0 && chars[j].kind != kSeparator;) {
    if (chars[j].kind == kMark) continue;
    before = isCased(chars[j].kind);
    break;
  }
  if (!before) return false;
  for (std::size_t j = i + 1; j < end && chars[j].kind != kSeparator && !chars[j].startsWord; ++j) {
    if (chars[j].kind == kMark) continue;
    return !isCased(chars[j].kind);
  }
  return true;
}

// The slug form of one character: lower-cased, decomposed with
// compatibility mappings, marks dropped.
void appendSlugChar(std::string& out, char32_t c, bool finalSigma) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c));
    return;
  }
  std::string lowered;
  appendLower(lowered, c, finalSigma);
  for (std::size_t at = 0; at < lowered.size();) {
    const auto d = text::utf8::decode(lowered, at);
    at += d.length;
    utf8proc_int32_t parts[32];
    int last = 0;
    const auto n =
        utf8proc_decompose_char(static_cast<utf8proc_int32_t>(d.codePoint), parts, 32,
                                static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT), &last);
    if (n < 0 || n > 32) {
      text::utf8::append(out, d.codePoint);
      continue;
    }
    for (utf8proc_ssize_t k = 0; k < n; ++k) {
      const auto part = static_cast<char32_t>(parts[k]);
      const auto kind = kindOf(part);
      if (kind == kMark) continue;
      // A compatibility form may decompose to a capital (ℌ -> H).
      text::utf8::append(out, static_cast<char32_t>(utf8proc_tolower(parts[k])));
    }
  }
}

}  // namespace

void CaseStyler::classify(std::string_view line) {
  chars_.clear();
  for (std::size_t i = 0; i < line.size();) {
    const auto lead = static_cast<unsigned char>(line[i]);
    if (lead < 0x80) {
      chars_.push_back({lead, i, 1, kindOf(lead), false});
      ++i;
      continue;
    }
    const auto d = text::utf8::decode(line, i);
    chars_.push_back({d.codePoint, i, static_cast<unsigned char>(d.length),
                      static_cast<unsigned char>(d.valid ? kindOf(d.codePoint) : kSeparator), false});
    i += d.length;
  }
  // prev: the kind of the last significant (not a mark) character of the
  // current run, kSeparator at a run's start.
  unsigned char prev = kSeparator;
  for (std::size_t i = 0; i < chars_.size(); ++i) {
    Char& c = chars_[i];
    if (c.kind == kSeparator) {
      prev = kSeparator;
      continue;
    }
    if (prev == kSeparator) {
      c.startsWord = true;
    } else if (c.kind == kUpper) {
      if (prev == kLower || prev == kDigit) {
        c.startsWord = true;
      } else if (prev == kUpper) {
        std::size_t j = i + 1;
        while (j < chars_.size() && chars_[j].kind == kMark) ++j;
        c.startsWord = j < chars_.size() && chars_[j].kind == kLower;
      }
    }
    if (c.kind != kMark) prev = c.kind;
    // A run that opens with marks: the first letter after them starts it.
    if (prev == kSeparator) prev = kMark;
  }
}

std::vector<std::string_view> CaseStyler::words(std::string_view line) {
  classify(line);
  std::vector<std::string_view> found;
  std::size_t start = 0;
  bool open = false;
  for (const Char& c : chars_) {
    if (c.kind == kSeparator || c.startsWord) {
      if (open) found.push_back(line.substr(start, c.offset - start));
      open = c.kind != kSeparator;
      start = c.offset;
    }
  }
  if (open) found.push_back(line.substr(start));
  return found;
}

void CaseStyler::append(std::string& out, std::string_view line) {
  classify(line);
  const std::size_t n = chars_.size();
  if (style_ == CaseStyle::title) {
    for (std::size_t i = 0; i < n; ++i) {
      const Char& c = chars_[i];
      // Title splits at separators only: the first letter of each run.
      const bool first = c.startsWord && (i == 0 || chars_[i - 1].kind == kSeparator);
      if (first && c.kind != kMark)
        appendTitle(out, c.codePoint);
      else
        out.append(line.substr(c.offset, c.length));
    }
    return;
  }
  if (style_ == CaseStyle::slug) {
    bool pendingDash = false;
    bool wrote = false;
    for (std::size_t i = 0; i < n; ++i) {
      const Char& c = chars_[i];
      if (c.kind == kSeparator) {
        pendingDash = wrote;
        continue;
      }
      if (pendingDash) out.push_back('-');
      pendingDash = false;
      wrote = true;
      appendSlugChar(out, c.codePoint, c.codePoint == kCapitalSigma && endsWordAsSigma(chars_, i, n));
    }
    return;
  }
  std::string_view joint;
  switch (style_) {
    case CaseStyle::snake:
    case CaseStyle::constant:
      joint = "_";
      break;
    case CaseStyle::kebab:
      joint = "-";
      break;
    default:
      break;
  }
  std::size_t word = 0;      // words begun so far
  bool firstOfWord = false;  // the next letter is the first of its word
  for (std::size_t i = 0; i < n; ++i) {
    const Char& c = chars_[i];
    if (c.kind == kSeparator) continue;
    if (c.startsWord) {
      if (word > 0) out.append(joint);
      ++word;
      firstOfWord = true;
    }
    const bool capitalise = style_ == CaseStyle::pascal || (style_ == CaseStyle::camel && word > 1);
    if (style_ == CaseStyle::constant) {
      appendUpper(out, c.codePoint);
    } else if (firstOfWord && capitalise && c.kind != kMark) {
      appendTitle(out, c.codePoint);
    } else {
      appendLower(out, c.codePoint, c.codePoint == kCapitalSigma && endsWordAsSigma(chars_, i, n));
    }
    if (c.kind != kMark) firstOfWord = false;
  }
}

std::string toCaseStyle(std::string_view line, CaseStyle style) {
  std::string out;
  out.reserve(line.size() + 8);
  CaseStyler(style).append(out, line);
  return out;
}

void appendFullUpper(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto d = text::utf8::decode(text, i);
    if (d.valid)
      appendUpper(out, d.codePoint);
    else
      out.push_back(text[i]);
    i += d.length;
  }
}

void appendFullLower(std::string& out, std::string_view text) {
  std::vector<CaseStyler::Char> chars;
  chars.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto d = text::utf8::decode(text, i);
    chars.push_back({d.codePoint, i, static_cast<unsigned char>(d.length),
                     static_cast<unsigned char>(d.valid ? kindOf(d.codePoint) : kSeparator), !d.valid});
    i += d.length;
  }
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const auto& c = chars[i];
    // startsWord marks the bytes that are not UTF-8 here: they are kept.
    if (c.startsWord)
      out.push_back(text[c.offset]);
    else
      appendLower(out, c.codePoint, c.codePoint == kCapitalSigma && endsWordAsSigma(chars, i, chars.size()));
  }
}

}  // namespace transforms
