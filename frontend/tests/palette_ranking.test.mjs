// The palette's ranking, as a pure function: which labels a query keeps and
// in what order.

import { test } from "node:test";
import assert from "node:assert/strict";
import { entryKey, matchKey, queryWords, rankEntries, rankLabels } from "../src/palette_ranking.js";

// The processors' labels in their listing order.
const LABELS = [
  "Base64: Decode",
  "Base64: Encode",
  "Convert: JSON to YAML",
  "Convert: YAML to JSON",
  "Generate: Lorem Ipsum",
  "Generate: UUID v4",
  "JSON: Compact",
  "JSON: Format",
  "JWT: Decode",
  "Lines: Count",
  "Lines: Go Template…",
  "Lines: Join with Commas",
  "Lines: Join with Semicolons",
  "Lines: Join with Spaces",
  "Lines: Keep Substring Matching…",
  "Lines: Remove Blank Lines",
  "Lines: Sort A-Z",
  "Lines: Sort Z-A",
  "Lines: Split on Commas",
  "Lines: Split on Semicolons",
  "Lines: Tesk…",
  "Lines: Trim Spaces",
  "Lines: Unique",
  "String: Quote",
  "String: To Lower Case",
  "String: To Upper Case",
  "String: Unquote",
];

const ranked = (labels, query) => rankLabels(labels, queryWords(query)).map((i) => labels[i]);

test("the label that reads like the query comes first", () => {
  const cases = [
    { query: "yaml to json", labels: ["Convert: YAML to JSON", "Convert: JSON to YAML"] },
    { query: "json yaml", labels: ["Convert: JSON to YAML", "Convert: YAML to JSON"] },
    { query: "sort z", labels: ["Lines: Sort Z-A", "Lines: Sort A-Z"] },
    { query: "SORT z", labels: ["Lines: Sort Z-A", "Lines: Sort A-Z"] },
    { query: "decode", labels: ["JWT: Decode", "Base64: Decode"] },
    // Words that start no word still keep an option, behind those that do.
    {
      query: "ma",
      labels: [
        "Lines: Keep Substring Matching…",
        "JSON: Format",
        "Lines: Split on Commas",
        "Lines: Join with Commas",
      ],
    },
    { query: "zebra", labels: [] },
  ];
  for (const { query, labels } of cases) assert.deepEqual(ranked(LABELS, query), labels, query);
});

test("each part of the sort key decides only when the ones before it tie", () => {
  const cases = [
    // In order beats starting words and early positions: "a b" starts both
    // words early but has them the other way round.
    { labels: ["a b", "xb xa"], query: "b a", expected: ["xb xa", "a b"] },
    // Words must follow each other without overlapping: one "a" is not "a a".
    { labels: ["a", "a a"], query: "a a", expected: ["a a", "a"] },
    // Starting a word beats an earlier position.
    { labels: ["cart", "the art"], query: "art", expected: ["the art", "cart"] },
    // After punctuation a word starts; any occurrence that starts a word counts.
    { labels: ["Lazy", "A-Z"], query: "z", expected: ["A-Z", "Lazy"] },
    { labels: ["xa", "banana apple"], query: "a", expected: ["banana apple", "xa"] },
    // Earlier positions beat later ones.
    {
      labels: ["Count Lines", "Prefix Lines", "Sort Lines"],
      query: "lines",
      expected: ["Sort Lines", "Count Lines", "Prefix Lines"],
    },
    // Full ties keep the listing's order, whichever it is.
    {
      labels: ["Sort Lines Descending", "Sort Lines Ascending"],
      query: "lines",
      expected: ["Sort Lines Descending", "Sort Lines Ascending"],
    },
    {
      labels: ["Sort Lines Ascending", "Sort Lines Descending"],
      query: "lines sort",
      expected: ["Sort Lines Ascending", "Sort Lines Descending"],
    },
    // No words keep everything, in the listing's order.
    { labels: ["b", "a", "c"], query: "  ", expected: ["b", "a", "c"] },
  ];
  for (const { labels, query, expected } of cases) assert.deepEqual(ranked(labels, query), expected, query);
});

test("the sort key: in order, starting words, sum of first positions, index", () => {
  assert.deepEqual(matchKey("Convert: YAML to JSON", ["yaml", "to", "json"], 3), [0, 0, 9 + 14 + 17, 3]);
  assert.deepEqual(matchKey("Convert: JSON to YAML", ["yaml", "to", "json"], 2), [1, 0, 17 + 14 + 9, 2]);
  assert.deepEqual(matchKey("cart", ["art"], 0), [0, 1, 1, 0]);
  // Case is ignored; a word that is missing drops the label.
  assert.deepEqual(matchKey("JSON: Format", ["form"], 7), [0, 0, 6, 7]);
  assert.equal(matchKey("JSON: Format", ["form", "yaml"], 7), null);
});

test("letters in order inside a word, and aliases, find what people type, after the labels that hold the words", () => {
  const entries = LABELS.map((label) => ({ label }));
  const alias = (label, aliases) => (entries.find((e) => e.label === label).aliases = aliases);
  alias("Base64: Decode", ["b64"]);
  alias("Base64: Encode", ["b64"]);
  alias("Lines: Unique", ["dedup"]);
  alias("JSON: Format", ["fmt", "pretty"]);
  alias("String: To Lower Case", ["lc"]);
  const rank = (query) => rankEntries(entries, queryWords(query)).map((i) => entries[i].label);
  const cases = [
    { query: "jsn fmt", labels: ["JSON: Format"] },
    // Earlier first, as with the label's own words.
    { query: "jsn", labels: ["JSON: Compact", "JSON: Format", "Convert: JSON to YAML", "Convert: YAML to JSON"] },
    { query: "b64", labels: ["Base64: Decode", "Base64: Encode"] },
    { query: "b64 enc", labels: ["Base64: Encode"] },
    { query: "dedup", labels: ["Lines: Unique"] },
    // An alias is matched by its start; the label's own words come first.
    { query: "pre", labels: ["JSON: Format"] },
    { query: "lc", labels: ["String: To Lower Case"] },
    { query: "for", labels: ["JSON: Format"] },
    // A word's letters must start a word of the label and stay inside it.
    { query: "uq", labels: ["Lines: Unique", "String: Unquote"] },
    { query: "jsonformat", labels: [] },
    { query: "zebra", labels: [] },
  ];
  for (const { query, labels } of cases) assert.deepEqual(rank(query), labels, query);
  // The key says how each matched: the label's words, an alias, scattered letters.
  assert.deepEqual(entryKey({ label: "JSON: Format" }, ["format"], 4), [0, 0, 0, 6, 4]);
  assert.deepEqual(entryKey({ label: "JSON: Format", aliases: ["fmt"] }, ["json", "fmt"], 4), [1, 0, 0, 0, 4]);
  assert.deepEqual(entryKey({ label: "JSON: Format" }, ["jsn", "fmt"], 4), [2, 0, 0, 6, 4]);
});
