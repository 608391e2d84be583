#pragma once

// Case styles of identifiers and phrases: camelCase, PascalCase,
// snake_case, kebab-case, CONSTANT_CASE, Title Case and slugs.
//
// A line is read as words. A word is a run of letters, digits and combining
// marks (Unicode categories L, N and M); every other character separates.
// Inside a run a new word starts
//   - at an upper-case letter that follows a lower-case letter or a digit
//     (fooBar -> foo|Bar, v2Api -> v2|Api), and
//   - at the last capital of a run of capitals followed by a lower-case
//     letter (HTTPServer -> HTTP|Server).
// Digits stay with the letters before them (md5Sum -> md5|Sum), and
// letters without case (CJK) never start a word of their own inside a run.
//
// Letters are mapped by the full Unicode case mapping (ß -> SS, ﬁ -> FI,
// İ -> i̇, a final Σ -> ς), not the one-to-one mapping of "String: To Upper
// Case": a capitalised word takes the title-case form of its first letter
// and the lower-case form of the others.
//
//   transforms::toCaseStyle("parseHTTPResponse v2", CaseStyle::snake)
//       == "parse_http_response_v2"
//
// Title keeps the line as it is but for the first letter of each word,
// which is title-cased (acronyms survive: "the NASA way" -> "The NASA
// Way"). Slug lower-cases, decomposes (NFKD) and drops the marks, and
// turns every run of other characters into one "-", none at either end:
// "Crème Brûlée!" -> "creme-brulee". Neither slug nor title splits words
// at case changes.
//
// A styler works on one line (a line break is a separator like any other
// character); bytes that are not UTF-8 separate words too, and Title keeps
// them. The work is linear in the line.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace transforms {

enum class CaseStyle { camel, pascal, snake, kebab, constant, title, slug };

// Reuses its scratch room from line to line: one styler per run.
class CaseStyler {
 public:
  explicit CaseStyler(CaseStyle style) : style_(style) {}

  // Appends the line in the styler's style to out.
  void append(std::string& out, std::string_view line);

  // The words of the line by the rule above, as views into it.
  std::vector<std::string_view> words(std::string_view line);

  // One character of the line, classified once.
  struct Char {
    char32_t codePoint;
    std::size_t offset;  // in bytes, in the line
    unsigned char length;
    unsigned char kind;  // a CharKind (case_style.cpp)
    bool startsWord;     // the first character of a word
  };

 private:
  void classify(std::string_view line);

  CaseStyle style_;
  std::vector<Char> chars_;
};

std::string toCaseStyle(std::string_view line, CaseStyle style);

// The full Unicode case mappings of a text, character by character, with
// no locale; bytes that are not UTF-8 are kept. A Σ at the end of a word
// of letters becomes ς in lower case.
void appendFullUpper(std::string& out, std::string_view text);
void appendFullLower(std::string& out, std::string_view text);

}  // namespace transforms
