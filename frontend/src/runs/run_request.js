// What a command sends: the selection as spans of the document, or the
// document itself when nothing is selected.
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
// command's prompt works on, the first lines sent.
export function requestOf(state) {
  const { ranges, main } = state.selection;
  const doc = state.doc;
  const whole = ranges.every((r) => r.empty);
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
