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

// The indices of the labels the words keep, best match first.
export function rankLabels(labels, words) {
  const keyed = [];
  labels.forEach((label, index) => {
    const key = matchKey(label, words, index);
    if (key !== null) keyed.push(key);
  });
  return keyed.sort(compareKeys).map((key) => key[3]);
}
