// Which palette options a query keeps, and in what order.
//
// An option is kept when its label, lower-cased, contains every word of the
// query (in any order and position). The kept options are then ordered by a
// sort key, compared element by element, smaller first:
//   [0 when the words occur in the label in the order typed, else 1,
//    0 when each word starts a word of the label, else 1,
//    the sum of the words' first positions in the label,
//    the option's index in the full list]
// so the label that reads like the query comes first, and equal matches keep
// the listing's order.
//
// An option that the words do not keep that way may still match as people
// type: a word may start one of the option's aliases ("b64" for the Base64
// commands), or have its letters in order inside one word of the label,
// starting with that word's first letter ("jsn fmt" finds "JSON: Format").
// Such matches come after every option whose label holds all the words,
// those through an alias before those through scattered letters
// (rankEntries).

// Lower-cased words of a query; blanks alone give no words.
export function queryWords(text) {
  return text
    .toLowerCase()
    .split(/\s+/)
    .filter((w) => w.length > 0);
}

const wordChar = /[\p{L}\p{N}]/u;

function startsWord(label, at) {
  return at === 0 || !wordChar.test(label[at - 1]);
}

// Whether some occurrence of the word starts a word of the label.
function startsAWord(label, word) {
  for (let at = label.indexOf(word); at >= 0; at = label.indexOf(word, at + 1)) {
    if (startsWord(label, at)) return true;
  }
  return false;
}

// Whether the words occur one after the other, without overlapping. Taking
// each word's earliest occurrence after the previous one finds such a
// sequence whenever one exists.
function inOrder(label, words) {
  let from = 0;
  for (const word of words) {
    const at = label.indexOf(word, from);
    if (at < 0) return false;
    from = at + word.length;
  }
  return true;
}

// The sort key of a label for the words, or null when the label is not kept.
export function matchKey(label, words, index) {
  const text = label.toLowerCase();
  let positions = 0;
  for (const word of words) {
    const at = text.indexOf(word);
    if (at < 0) return null;
    positions += at;
  }
  return [
    inOrder(text, words) ? 0 : 1,
    words.every((w) => startsAWord(text, w)) ? 0 : 1,
    positions,
    index,
  ];
}

function compareKeys(a, b) {
  for (let i = 0; i < a.length; i++) {
    if (a[i] !== b[i]) return a[i] - b[i];
  }
  return 0;
}

// Where the word's letters occur in order inside one word of the label,
// starting at that word's first letter: the word's start, or -1.
function lettersAt(label, word) {
  for (let at = 0; at < label.length; at++) {
    if (label[at] !== word[0] || !startsWord(label, at)) continue;
    let k = 1;
    for (let i = at + 1; k < word.length && i < label.length && wordChar.test(label[i]); i++) {
      if (label[i] === word[k]) k++;
    }
    if (k === word.length) return at;
  }
  return -1;
}

// The sort key of an entry {label, aliases} for the words, or null when it
// is not kept: [0, ...matchKey] when its label holds every word; else
// [1 when some word matched only through an alias, 2 when some only through
// scattered letters, then the sum of the positions found, the index].
export function entryKey(entry, words, index) {
  const exact = matchKey(entry.label, words, index);
  if (exact !== null) return [0, ...exact];
  const text = entry.label.toLowerCase();
  const aliases = (entry.aliases ?? []).map((alias) => alias.toLowerCase());
  let tier = 0;
  let positions = 0;
  for (const word of words) {
    const at = text.indexOf(word);
    if (at >= 0) {
      positions += at;
    } else if (aliases.some((alias) => alias.startsWith(word))) {
      tier = Math.max(tier, 1);
    } else {
      const scattered = lettersAt(text, word);
      if (scattered < 0) return null;
      tier = 2;
      positions += scattered;
    }
  }
  return [tier, 0, 0, positions, index];
}

// The indices of the entries {label, aliases} the words keep, best first.
export function rankEntries(entries, words) {
  const keyed = [];
  entries.forEach((entry, index) => {
    const key = entryKey(entry, words, index);
    if (key !== null) keyed.push(key);
  });
  return keyed.sort(compareKeys).map((key) => key[key.length - 1]);
}

// The indices of the labels the words keep, best match first.
export function rankLabels(labels, words) {
  return rankEntries(
    labels.map((label) => ({ label })),
    words,
  );
}
