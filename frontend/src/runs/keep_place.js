// The user's place in the document, kept across a command that replaces
// the whole text: the selection as lines and columns, and the line at the
// top of the view with how far it is scrolled past, as far as the new text
// has them.

import { EditorSelection } from "@codemirror/state";
import { EditorView } from "@codemirror/view";

// The place of the view's selection and scroll.
export function placeOf(view) {
  const doc = view.state.doc;
  const lineCol = (pos) => {
    const line = doc.lineAt(pos);
    return { line: line.number, col: pos - line.from };
  };
  const { ranges, mainIndex } = view.state.selection;
  const height = Math.max(0, view.scrollDOM.getBoundingClientRect().top - view.documentTop);
  const top = view.lineBlockAtHeight(height);
  return {
    ranges: ranges.map((r) => ({ anchor: lineCol(r.anchor), head: lineCol(r.head) })),
    mainIndex,
    topLine: doc.lineAt(top.from).number,
    past: height - top.top,
  };
}

// The selection and scroll effect of a place in the document doc, clamped
// into it, for a transaction.
export function placeIn(doc, place) {
  const posOf = ({ line, col }) => {
    if (line > doc.lines) return doc.length;
    const at = doc.line(line);
    return Math.min(at.from + col, at.to);
  };
  const ranges = place.ranges.map((r) => EditorSelection.range(posOf(r.anchor), posOf(r.head)));
  const topLine = doc.line(Math.min(place.topLine, doc.lines));
  return {
    selection: EditorSelection.create(ranges, place.mainIndex),
    effects: EditorView.scrollIntoView(topLine.from, { y: "start", yMargin: -place.past }),
  };
}
