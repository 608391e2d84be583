// What a command sends: the selection as spans of the document, or the
// document itself when nothing is selected. A generator, which makes its
// text out of nothing, is sent an empty span at each of several bare
// cursors instead, so that each gets a value of its own.
//
// Positions are the editor's document offsets (UTF-16 code units, a line
// break counting one), which is also what the back end echoes back in each
// span.

import { Text } from "@codemirror/state";

const PREVIEW_LINES = 3;

// The first n lines of text (a string or a document), found without
// splitting all of it.
function firstLines(text, n) {
  if (text instanceof Text) return text.sliceString(0, text.line(Math.min(n, text.lines)).to);
  let end = -1;
  for (let i = 0; i < n; i++) {
    end = text.indexOf("\n", end + 1);
    if (end < 0) return text;
  }
  return text.slice(0, end);
}

// The request of a command on the editor state: {input, whole, appendAt,
// sample}. `appendAt` is where an appending output goes when nothing was
// selected (the cursor), null otherwise; `sample` is what a preview of the
// command's prompt works on, the first lines sent. `atEveryCursor`: the
// command is a generator.
export function requestOf(state, { atEveryCursor = false } = {}) {
  const { ranges, main } = state.selection;
  const doc = state.doc;
  const bare = ranges.every((r) => r.empty);
  if (bare && atEveryCursor && ranges.length > 1) {
    const input = ranges.map((r) => ({ text: "", pos: r.head, len: 0, append: false }));
    return { input, whole: false, appendAt: null, sample: "" };
  }
  const whole = bare;
  const input = whole
    ? // The document itself: the bridge encodes it line by line, without
      // joining it into one string first.
      [{ text: doc, pos: 0, len: doc.length, append: false }]
    : ranges.map((r) => ({ text: doc.sliceString(r.from, r.to), pos: r.from, len: r.to - r.from, append: false }));
  return {
    input,
    whole,
    appendAt: whole ? main.head : null,
    sample: firstLines(input[0].text, PREVIEW_LINES),
  };
}
