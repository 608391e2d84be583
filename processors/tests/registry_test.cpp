/*
 * Compares the registry of text processors, in order, with a table written out here, then checks
 * rules that hold across entries: each has something to run, a label of its own, a key that finds
 * it, and a place beside the rest of its family. The last part reads the command reference, a
 * Markdown file named by SCRIVLET_COMMANDS_REFERENCE, cuts it into headings with ids from
 * headingId, and looks up each entry's section by id. Adding, renaming or moving a processor
 * therefore means changing the registry, the table and the reference together.
 */
#include "processors/registry.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <variant>
#include <vector>

namespace processors {
namespace {

// The whole registry in its order: a new, removed, re-keyed or relabelled
// processor fails here until the table says so. This is the one list of
// the processors outside the registry; every other test reads the registry.
struct Row {
  // Looked up exactly, case included; the entry's section in the reference must repeat it after
  // "Key: ".
  std::string_view key;
  // Starts with the family, a colon and a space, and is also the heading of the entry's section in
  // the reference.
  std::string_view label;
  std::string_view kind;    // "filter", "analyzer" or "prompted"
  // Empty for filters and analyzers, which ask nothing.
  std::string_view prompt;  // the question of a prompted processor
  std::string_view description;
  // "chunked" when it runs over its text piece by piece, "streamed" when it
  // writes its output in pieces (processor.h), "" for the whole text only.
  std::string_view form = "";
};

// Row i is compared with entry i, so a new row belongs at the same position as its entry. Prompted
// labels end in the single character U+2026, not in three dots. A row that leaves out its last
// member claims that the processor is neither chunked nor streamed.
constexpr Row kRegistry[] = {
    {"upper-case", "String: To Upper Case", "filter", "",
     "Changes every letter to upper case, whatever the system's language.", "chunked"},
    {"lower-case", "String: To Lower Case", "filter", "",
     "Changes every letter to lower case, whatever the system's language.", "chunked"},
    {"quote", "String: Quote", "filter", "",
     "Turns the text into one double-quoted string literal, escaping what needs it.", "chunked"},
    {"unquote", "String: Unquote", "filter", "",
     "Turns one quoted string literal back into the text it stands for."},
    {"case-camel", "Case: camelCase", "filter", "",
     "Joins the words of each line as camelCase: parseHttpResponse.", "chunked"},
    {"case-pascal", "Case: PascalCase", "filter", "",
     "Joins the words of each line as PascalCase: ParseHttpResponse.", "chunked"},
    {"case-snake", "Case: snake_case", "filter", "",
     "Joins the lower-cased words of each line with underscores: parse_http_response.", "chunked"},
    {"case-kebab", "Case: kebab-case", "filter", "",
     "Joins the lower-cased words of each line with hyphens: parse-http-response.", "chunked"},
    {"case-constant", "Case: CONSTANT_CASE", "filter", "",
     "Joins the upper-cased words of each line with underscores: PARSE_HTTP_RESPONSE.", "chunked"},
    {"case-title", "Case: Title Case", "filter", "",
     "Capitalises the first letter of every word, leaving the rest as it is.", "chunked"},
    {"case-slug", "Case: To Slug", "filter", "",
     "Turns each line into a URL slug: lower case, accents dropped, words joined by hyphens.", "chunked"},
    {"lines", "Lines: Count", "analyzer", "", "Shows the number of lines in the status bar.", "chunked"},
    {"join-lines-with-commas", "Lines: Join with Commas", "filter", "",
     "Replaces every line break with a comma.", "chunked"},
    {"join-lines-with-spaces", "Lines: Join with Spaces", "filter", "",
     "Replaces every line break with a space.", "chunked"},
    {"join-lines-with-semicolons", "Lines: Join with Semicolons", "filter", "",
     "Replaces every line break with a semicolon.", "chunked"},
    {"split-lines-on-commas", "Lines: Split on Commas", "filter", "",
     "Replaces every comma with a line break.", "chunked"},
    {"split-lines-on-semicolon", "Lines: Split on Semicolons", "filter", "",
     "Replaces every semicolon with a line break.", "chunked"},
    {"trim-space", "Lines: Trim Spaces", "filter", "", "Removes white space from both ends of every line.",
     "chunked"},
    {"sort-lines-asc", "Lines: Sort A-Z", "filter", "",
     "Sorts the lines by their bytes, capitals before small letters.", "streamed"},
    {"sort-lines-desc", "Lines: Sort Z-A", "filter", "", "Sorts the lines by their bytes in reverse order.",
     "streamed"},
    {"unique-lines", "Lines: Unique", "filter", "", "Keeps each line at its first occurrence only.",
     "streamed"},
    {"remove-blank-lines", "Lines: Remove Blank Lines", "filter", "",
     "Removes the lines that are empty or hold only white space.", "chunked"},
    {"keep-substring-matching", "Lines: Keep Substring Matching\u2026", "prompted", "Regular Expression",
     "Prompts for a regular expression, then replaces each line with the first matching substring, removing "
     "non-matching lines.",
     "chunked"},
    {"reverse-lines", "Lines: Reverse Order", "filter", "", "Puts the lines in the opposite order.",
     "streamed"},
    {"shuffle-lines", "Lines: Shuffle", "filter", "", "Puts the lines in a random order.", "streamed"},
    {"number-lines", "Lines: Number", "filter", "",
     "Puts each line's number before it, right-aligned, followed by a dot and a space.", "streamed"},
    {"sort-lines-natural", "Lines: Sort Naturally", "filter", "",
     "Sorts the lines with numbers by their value (file9 before file10), ignoring case.", "streamed"},
    {"sort-lines-by-length", "Lines: Sort by Length", "filter", "",
     "Sorts the lines from the shortest to the longest, in characters.", "streamed"},
    {"sort-lines-numerically", "Lines: Sort Numerically", "filter", "",
     "Sorts the lines by the number they start with; lines without one come first.", "streamed"},
    {"count-duplicate-lines", "Lines: Count Duplicates", "filter", "",
     "Lists each distinct line once with how often it occurs, the most frequent first.", "streamed"},
    {"keep-lines-matching", "Lines: Keep Matching\u2026", "prompted", "Regular Expression",
     "Prompts for a regular expression, then keeps only the lines that contain a match.", "chunked"},
    {"remove-lines-matching", "Lines: Remove Matching\u2026", "prompted", "Regular Expression",
     "Prompts for a regular expression, then removes the lines that contain a match.", "chunked"},
    {"replace-lines", "Lines: Replace\u2026", "prompted", "Substitution",
     "Prompts for a substitution s/PATTERN/REPLACEMENT/FLAGS and applies it to each line.", "chunked"},
    {"template-each-line", "Lines: Go Template\u2026", "prompted", "Template",
     "Evaluates the input as a Go template and replaces each line with the result."},
    {"tesk-each-line", "Lines: Tesk\u2026", "prompted", "Tesk Expression",
     "Transform each line as the result of a Tesk expression."},
    {"text-count", "Text: Count", "analyzer", "",
     "Counts lines, words, characters (as a reader sees them) and bytes, in the status bar.", "chunked"},
    {"compact-json", "JSON: Compact", "filter", "",
     "Removes the white space between the parts of JSON values, one value per line."},
    {"format-json", "JSON: Format", "filter", "",
     "Reads one JSON value per line and writes each indented by two spaces.", "chunked"},
    {"json-escape-string", "JSON: Escape String", "filter", "",
     "Makes the text one JSON string literal, quotes included."},
    {"json-unescape-string", "JSON: Unescape String", "filter", "",
     "Reads one JSON string literal, with or without its quotes, back to its text."},
    {"json-format-document", "JSON: Format Document", "filter", "",
     "Indents the whole text as JSON: one value laid out in any way, or several in a row."},
    {"json-sort-keys", "JSON: Sort Keys", "filter", "",
     "Indents the whole text as JSON with the keys of every object in alphabetical order."},
    {"json-query", "JSON: Query\u2026", "prompted", "jq Filter",
     "Prompts for a jq filter and replaces the JSON with the filter's results."},
    {"json-to-csv", "JSON: To CSV", "filter", "",
     "Turns a JSON array of objects (or of arrays) into comma-separated values with a header."},
    {"convert-json-to-yaml", "Convert: JSON to YAML", "filter", "",
     "Converts one JSON value to a YAML document."},
    {"convert-yaml-to-json", "Convert: YAML to JSON", "filter", "",
     "Converts a YAML document to indented JSON."},
    {"jwt-decode", "JWT: Decode", "filter", "",
     "Shows the header and the payload of a JSON Web Token; the signature is not checked."},
    {"url-encode", "URL: Encode", "filter", "",
     "Percent-encodes every byte but letters, digits and - . _ ~ (RFC 3986).", "chunked"},
    {"url-decode", "URL: Decode", "filter", "",
     "Decodes %XX escapes back to the text they spell; + stays +."},
    {"url-parse", "URL: Parse", "filter", "",
     "Takes a URL apart into JSON: scheme, user, host, port, path, query pairs, fragment."},
    {"html-escape", "HTML: Escape", "filter", "",
     "Writes & < > \" ' as the character references &amp; &lt; &gt; &quot; &#39;.", "chunked"},
    {"html-unescape", "HTML: Unescape", "filter", "",
     "Replaces every HTML character reference, named or numeric, by its character.", "chunked"},
    {"hex-encode", "Hex: Encode", "filter", "",
     "Writes the text's bytes as lower-case hex digits, two per byte.", "chunked"},
    {"hex-decode", "Hex: Decode", "filter", "",
     "Reads pairs of hex digits back to bytes; spaces and colons between pairs are ignored.", "chunked"},
    {"base64-encode", "Base64: Encode", "filter", "", "Encodes the text's bytes in Base64, with padding.",
     "chunked"},
    {"base64-decode", "Base64: Decode", "filter", "",
     "Decodes Base64 text, line breaks allowed, to the bytes it holds.", "chunked"},
    {"base64url-encode", "Base64: Encode URL-Safe", "filter", "",
     "Encodes the text's bytes in URL-safe Base64 (- and _), without padding.", "chunked"},
    {"base64url-decode", "Base64: Decode URL-Safe", "filter", "",
     "Decodes URL-safe Base64, padded or not, white space allowed, to its bytes.", "chunked"},
    {"hash-md5", "Hash: MD5", "filter", "", "Replaces the text by the MD5 digest of its bytes, in hex.",
     "chunked"},
    {"hash-sha1", "Hash: SHA-1", "filter", "", "Replaces the text by the SHA-1 digest of its bytes, in hex.",
     "chunked"},
    {"hash-sha256", "Hash: SHA-256", "filter", "",
     "Replaces the text by the SHA-256 digest of its bytes, in hex.", "chunked"},
    {"hash-sha512", "Hash: SHA-512", "filter", "",
     "Replaces the text by the SHA-512 digest of its bytes, in hex.", "chunked"},
    {"time-unix-to-date", "Time: Unix to Date", "filter", "",
     "Turns each line's Unix time (seconds, ms, µs or ns by size) into an RFC 3339 UTC date.", "chunked"},
    {"time-date-to-unix", "Time: Date to Unix", "filter", "",
     "Turns each line's date (RFC 3339, ISO 8601, RFC 2822 or HTTP) into seconds since 1970.", "chunked"},
    {"lorem-ipsum", "Generate: Lorem Ipsum", "filter", "",
     "Inserts a paragraph of filler text after the selection."},
    {"uuid", "Generate: UUID v4", "filter", "", "Inserts a new random UUID (version 4) after the selection."},
    {"generate-current-time", "Generate: Current Time", "filter", "",
     "Inserts the local date and time, with its offset from UTC, after the selection."},
    {"csv-to-json", "CSV: To JSON", "filter", "",
     "Turns comma-separated values with a header row into a JSON array of objects."},
    {"xml-format", "XML: Format", "filter", "",
     "Re-indents an XML document by two spaces, keeping comments, CDATA and entity references."},
};

TEST(Registry, HoldsExactlyTheTableInItsOrder) {
  const auto entries = textProcessors().entries();
  // Has to stop the test on a mismatch, since the loop indexes kRegistry by the registry's size
  // and would run past the end of a shorter table.
  ASSERT_EQ(entries.size(), std::size(kRegistry));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TextProcessor& p = entries[i];
    const Row& want = kRegistry[i];
    SCOPED_TRACE(want.key);
    EXPECT_EQ(p.key, want.key);
    EXPECT_EQ(p.label, want.label);
    EXPECT_EQ(kindName(p.kind), want.kind);
    // get_if gives null for the other kinds, which then count as having an empty prompt, as their
    // rows do.
    const auto* prompted = std::get_if<FilterWithArg>(&p.kind);
    EXPECT_EQ(prompted ? prompted->label : "", want.prompt);
    EXPECT_EQ(p.description, want.description);
    // Chunked is asked first, so an entry with both set counts as chunked and its row must say so.
    EXPECT_EQ(p.chunked ? "chunked" : p.streamed ? "streamed" : "", want.form);
  }
}

TEST(Registry, EveryEntryRunsSomethingAndHasAUniqueLabel) {
  std::set<std::string> labels;
  for (const auto& p : textProcessors().entries()) {
    const bool callable = std::visit(
        [](const auto& kind) {
          // Only a FilterWithArg has onConfirm, so the choice must be made at compile time: with a
          // plain if, this branch would not compile for the other kinds.
          if constexpr (std::is_same_v<std::decay_t<decltype(kind)>, FilterWithArg>) {
            return bool(kind.onConfirm);
          } else {
            return bool(kind);
          }
        },
        p.kind);
    EXPECT_TRUE(callable) << p.key;
    // insert reports false in second when the label is already there, so a repeated label fails at
    // its later entry.
    EXPECT_TRUE(labels.insert(p.label).second) << p.label;
    // Compares addresses, not contents, so p must stay a reference. This also catches a repeated
    // key: find can return only one of the two entries, and the other one fails here.
    EXPECT_EQ(textProcessors().find(p.key), &p);
  }
}

// What a built-in tells about itself: a description, and a family that
// opens its label and keeps its entries together in the registry.
TEST(Registry, EveryEntryDescribesItselfAndItsFamiliesStayTogether) {
  // Families the walk has already left; meeting one of them again means that its entries are not
  // together.
  std::set<std::string> closedFamilies;
  std::string family;
  for (const auto& p : textProcessors().entries()) {
    SCOPED_TRACE(p.key);
    EXPECT_FALSE(p.description.empty());
    EXPECT_FALSE(p.family.empty());
    EXPECT_TRUE(p.label.starts_with(p.family + ": ")) << p.label;
    // Runs only where the family changes. With the order Case, Lines, Case, the second step closes
    // Case and the third finds it closed and fails. At the first entry family is still empty, so
    // nothing is closed.
    if (p.family != family) {
      if (!family.empty()) closedFamilies.insert(family);
      EXPECT_FALSE(closedFamilies.contains(p.family)) << "the family " << p.family << " is split";
      family = p.family;
    }
  }
}

TEST(Registry, LookupIsExact) {
  EXPECT_NE(textProcessors().find("upper-case"), nullptr);
  EXPECT_EQ(textProcessors().find("Upper-Case"), nullptr);
  EXPECT_EQ(textProcessors().find("upper"), nullptr);
  EXPECT_EQ(textProcessors().find(""), nullptr);
  // The key has the singular and the label the plural, so neither can be worked out from the
  // other.
  const TextProcessor* p = textProcessors().find("split-lines-on-semicolon");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->label, "Lines: Split on Semicolons");
}

// The command reference as the help page reads it: its chapters (##) and
// sections (###), each with the id the page gives its heading.
struct Heading {
  // 2 for a chapter, 3 for a section; other heading depths are not split off and stay in the body.
  int level;
  // Without the number signs and backquotes, so that it can be compared directly with a label or a
  // family.
  std::string text;
  std::string id;
  std::string body;  // up to the next heading
};

// The id the help page gives a heading (frontend/src/help/reference_markdown.js):
// lower case, letters, digits, "_" and "-" kept, white space as "-", the
// rest dropped.
std::string headingId(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // Each white space character gives its own hyphen and runs are not merged. "Lines: Sort A-Z"
  // loses the colon, turns both spaces into hyphens and keeps the one it has: lines-sort-a-z.
  std::string id;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  // The position is signed like utf8proc's own sizes, because utf8proc_iterate reports errors as
  // negative numbers.
  for (utf8proc_ssize_t at = 0; at < static_cast<utf8proc_ssize_t>(text.size());) {
    utf8proc_int32_t c = 0;
    const utf8proc_ssize_t n =
        utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(text.size()) - at, &c);
    // Bytes that are not UTF-8 give a negative count. Stopping here keeps the id built so far;
    // adding the count would move the position backwards.
    if (n <= 0) break;
    at += n;
    // Lowered before it is classified, so the category below and the bytes appended belong to the
    // same character.
    c = utf8proc_tolower(c);
    const auto category = utf8proc_category(c);
    // utf8proc numbers the categories with letters first, then combining marks, then numbers, so
    // this range takes in the marks too and an accent written as a separate character stays in the
    // id.
    const bool letterOrDigit = category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_NO;
    // Tab and line feed are control characters by category, not space separators, so they have to
    // be named.
    const bool space = category == UTF8PROC_CATEGORY_ZS || c == '\t' || c == '\n';
    if (space) {
      id += '-';
    } else if (letterOrDigit || c == '_' || c == '-') {
      // Four bytes hold the longest UTF-8 form of a character.
      utf8proc_uint8_t encoded[4];
      // utf8proc_encode_char fills the buffer and returns the length. Both arguments are evaluated
      // before append reads the buffer, so the bytes are in place whichever comes first.
      id.append(reinterpret_cast<const char*>(encoded), utf8proc_encode_char(c, encoded));
    }
  }
  return id;
}

// Reads the reference line by line: a heading opens a new entry and the lines after it collect in
// that entry's body.
std::vector<Heading> referenceHeadings() {
  std::ifstream file(SCRIVLET_COMMANDS_REFERENCE);
  // ASSERT_TRUE cannot be used in a function that returns a value. If the file does not open, the
  // list comes back empty and the section test stops at its first lookup.
  EXPECT_TRUE(file) << SCRIVLET_COMMANDS_REFERENCE;
  std::vector<Heading> headings;
  // Inside a fenced block a line that starts with number signs is sample text, not a heading.
  bool inCode = false;
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with("```")) inCode = !inCode;
    // The space in each prefix tells the levels apart: "### x" does not start with "## ". A fence
    // line matches neither and goes to the body like other text.
    const int level = inCode ? 0 : line.starts_with("### ") ? 3 : line.starts_with("## ") ? 2 : 0;
    if (level == 0) {
      // Lines before the first heading belong to no section and are dropped.
      if (!headings.empty()) headings.back().body += line + "\n";
      continue;
    }
    // Skips the number signs and the one space after them, so 4 characters for a section.
    std::string text = line.substr(static_cast<std::size_t>(level) + 1);
    std::erase(text, '`');
    headings.push_back({level, text, headingId(text), ""});
  }
  return headings;
}

// Each entry has its section in the command reference, under its family's
// chapter, headed by its label and naming its key; the registry's order is
// the reference's.
TEST(Registry, EveryEntryHasItsSectionInTheReferenceInTheRegistryOrder) {
  const auto headings = referenceHeadings();
  // From a heading's id to its index in headings; the index serves both to fetch the section and
  // to compare positions.
  std::map<std::string, std::size_t> byId;
  std::string chapter;
  std::map<std::string, std::string> chapterOf;
  for (std::size_t i = 0; i < headings.size(); ++i) {
    // emplace leaves the first heading in place when an id repeats, so the later one is reported
    // and lookups still lead to the first.
    EXPECT_TRUE(byId.emplace(headings[i].id, i).second) << "two headings are #" << headings[i].id;
    // A chapter applies to every heading up to the next one of level 2; a section before any
    // chapter gets an empty name, which no entry's family matches.
    if (headings[i].level == 2) chapter = headings[i].text;
    chapterOf[headings[i].id] = chapter;
  }
  // Index 0 can serve as the start because a valid section comes after its chapter's heading, so
  // its own index is at least 1.
  std::size_t previous = 0;
  for (const auto& p : textProcessors().entries()) {
    SCOPED_TRACE(p.key);
    const auto found = byId.find(p.section);
    // Must be fatal, since found is dereferenced next; the first entry without a section therefore
    // ends the test.
    ASSERT_NE(found, byId.end()) << "no section #" << p.section << " in the command reference";
    const Heading& section = headings[found->second];
    EXPECT_EQ(section.level, 3);
    EXPECT_EQ(section.text, p.label);
    EXPECT_EQ(chapterOf[p.section], p.family);
    // Body lines keep their backquotes, unlike heading text. The closing one matters: without it a
    // key would also match a longer key that begins with it.
    EXPECT_NE(section.body.find("Key: `" + p.key + "`"), std::string::npos) << "#" << p.section;
    // Strictly greater, so two entries cannot share one section either.
    EXPECT_GT(found->second, previous) << "#" << p.section << " comes earlier in the reference";
    previous = found->second;
  }
  // The help page's ids, as its own tests pin them.
  EXPECT_EQ(headingId("Lines: Keep Substring Matching\u2026"), "lines-keep-substring-matching");
  // Spaces at the ends are trimmed first; otherwise they would become hyphens at both ends of the
  // id.
  EXPECT_EQ(headingId(" Lines: Sort A-Z "), "lines-sort-a-z");
}

}  // namespace
}  // namespace processors
