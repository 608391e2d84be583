// Keeping, removing and replacing by regular expression, line by line
// (line_matching.cpp, sed_replace.h).

#include <gtest/gtest.h>

#include "test_support.h"

namespace processors::test_support {
namespace {

// One run of a prompted processor: key picks it, answer is what would be typed at its prompt, and
// input is the text it then works on. The members are filled by position, so their order must
// match the rows below.
struct Row {
  const char* key;
  const char* answer;
  const char* input;
  // A refused answer is compared as text just like a result, so an error row pins the whole
  // message, column included.
  const char* output;  // or "<prompt error: ...>" / "<error: ...>"
};

const Row kRows[] = {
    // A kept line keeps its break; the result ends in a break only when
    // the text did.
    {"keep-lines-matching", "[0-9]", "a1\nb\nc2\n", "a1\nc2\n"},
    {"keep-lines-matching", "[0-9]", "a1\nb\nc2", "a1\nc2"},
    {"keep-lines-matching", "a", "a\nb", "a"},
    {"keep-lines-matching", "b", "a\nb", "b"},
    {"keep-lines-matching", "b", "a\r\nb\r\nc\n", "b\r\n"},
    {"keep-lines-matching", "", "a\n\nb", "a\n\nb"},  // the empty expression matches every line
    {"keep-lines-matching", "^$", "a\n\nb\n", "\n"},
    {"keep-lines-matching", "x", "a\nb\n", ""},
    {"keep-lines-matching", "(?i)ERROR", "error: x\nok\n", "error: x\n"},
    {"keep-lines-matching", "a$", "ba\r\nab\r\n", "ba\r\n"},  // the line ends before its "\r\n"
    {"keep-lines-matching", "(", "a", "<prompt error: error parsing regexp: missing ): (>"},
    {"keep-lines-matching", "a\\C", "a",
     "<prompt error: error parsing regexp: invalid escape sequence: `\\C`>"},
    {"remove-lines-matching", "^#", "# c\nx = 1\n#d\ny\n", "x = 1\ny\n"},
    {"remove-lines-matching", "c", "a\nb\nc", "a\nb"},
    {"remove-lines-matching", "c", "a\r\nc\r\nb\r\n", "a\r\nb\r\n"},
    {"remove-lines-matching", "", "a\nb\n", ""},
    {"remove-lines-matching", "x", "", ""},
    // Replace: sed's form and matching rules, each line's break kept.
    {"replace-lines", "s/o/0/", "foo\nboo\n", "f0o\nb0o\n"},
    {"replace-lines", "s/o/0/g", "foo\r\nboo", "f00\r\nb00"},
    {"replace-lines", "s/(\\w+)@(\\w+)/\\2 at \\1/", "ada@home x", "home at ada x"},
    {"replace-lines", "s/[0-9]+/<&>/g", "a1b22", "a<1>b<22>"},
    {"replace-lines", "s/[0-9]+/<\\0>\\&\\\\/", "a1", "a<1>&\\"},
    {"replace-lines", "s/x*/-/g", "abxd", "-a-b-d-"},
    {"replace-lines", "s/x*/-/", "abxd", "-abxd"},
    {"replace-lines", "s/é*/-/g", "aé", "-a-"},  // an empty match steps over a whole character
    {"replace-lines", "s|/usr|/opt|", "/usr/bin", "/opt/bin"},
    {"replace-lines", "s/\\/usr/\\/opt/", "/usr/bin", "/opt/bin"},
    {"replace-lines", "s|a\\|b|X|g", "a|b ab", "X ab"},  // an escaped delimiter is literal
    {"replace-lines", "s/A/b/gi", "aAa", "bbb"},
    {"replace-lines", "s/$/;/", "a\nb\n", "a;\nb;\n"},
    {"replace-lines", "s/^/> /", "a\n\nb", "> a\n> \n> b"},
    {"replace-lines", "s/ /\\n/g", "a b", "a\nb"},
    {"replace-lines", "s/b/\\t/", "abc", "a\tc"},
    {"replace-lines", "s/a/b/", "", ""},
    // Malformed answers fail at the prompt, saying where.
    {"replace-lines", "", "a",
     "<prompt error: write the substitution as s/PATTERN/REPLACEMENT/FLAGS (column 1)>"},
    {"replace-lines", "y/a/b/", "a",
     "<prompt error: write the substitution as s/PATTERN/REPLACEMENT/FLAGS (column 1)>"},
    {"replace-lines", "s", "a",
     "<prompt error: the delimiter is missing after s; write the substitution as s/PATTERN/REPLACEMENT/FLAGS "
     "(column 2)>"},
    {"replace-lines", "s\\a\\b\\", "a",
     "<prompt error: the delimiter after s must be one ASCII character other than a backslash (column 2)>"},
    {"replace-lines", "s/a", "a", "<prompt error: the pattern has no closing / (column 4)>"},
    {"replace-lines", "s/a/b", "a", "<prompt error: the replacement has no closing / (column 6)>"},
    {"replace-lines", "s/a/b\\/", "a", "<prompt error: the replacement has no closing / (column 8)>"},
    {"replace-lines", "s//b/", "a", "<prompt error: the pattern is empty (column 3)>"},
    {"replace-lines", "s/a/b/gx", "a",
     "<prompt error: unknown flag 'x'; the flags are g (every match) and i (ignore case) (column 8)>"},
    {"replace-lines", "s/é/b/ü", "a",
     "<prompt error: unknown flag 'ü'; the flags are g (every match) and i (ignore case) (column 7)>"},
    {"replace-lines", "s/(a)/\\2/", "a",
     "<prompt error: \\2 refers to a group the pattern does not have (it has 1) (column 7)>"},
    {"replace-lines", "s/a/\\q/", "a",
     "<prompt error: unknown escape \\q in the replacement; write \\\\ for a backslash (column 5)>"},
    {"replace-lines", "s/(/x/", "a", "<prompt error: error parsing regexp: missing ): (>"},
};

// Rows do not depend on each other, and EXPECT_EQ lets the loop go on after a mismatch, so one run
// reports every wrong row. The failure message carries key, answer and input because rows have no
// names; several share a key and differ only in the answer or the input.
TEST(LineMatching, Table) {
  for (const Row& r : kRows) {
    EXPECT_EQ(answered(r.key, r.answer, r.input), r.output) << r.key << " " << r.answer << " on " << r.input;
  }
}

}  // namespace
}  // namespace processors::test_support
