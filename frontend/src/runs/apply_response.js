// Applying a command's output to the document.
//
// The output is a list of spans {text, pos, len, append}: a span replaces
// the text it names, or with `append` is inserted after it, or at the
// cursor the command was sent from when nothing was selected. Text typed
// while the command ran (the run's `typed` changes) is kept: the spans are
// mapped through it, unless it touched one of them; then nothing is
// applied and the status bar says so, since applying it would undo what
// was typed. A whole document replaced keeps the user's place in it
// (keep_place.js); output appended where cursors stand puts them past it.

import { Annotation, EditorSelection, Text } from "@codemirror/state";
import { deliver } from "../bridge.js";
import { placeIn, placeOf } from "./keep_place.js";

// Marks the transactions that apply output: no edit of the user's.
export const outputApplied = Annotation.define();

// Whether the selection is several bare cursors, each with output appended
// where it stands.
function atEveryCursor(selection, edits) {
  if (selection.ranges.length < 2 || !selection.ranges.every((r) => r.empty)) return false;
  const points = new Set(edits.filter((e) => e.append).map((e) => e.from));
  return selection.ranges.every((r) => points.has(r.head));
}

// Applies `output` to the view. `appendAt`: where appending spans go (null:
// after the span); `typed`: the document's changes since the command was
// sent; `whole`: it was sent the whole document; `label`: the command's,
// for the message. Whether the document now is the output itself, as the
// back end sent it: replaced whole, with nothing typed meanwhile and no
// line breaks the editor reads as its own.
export function applyOutput(view, output, { appendAt = null, typed = null, whole = false, label = "" } = {}) {
  const edits = [];
  const cursor = view.state.selection.main.head;
  for (const span of output) {
    if (!span) continue;
    const text = String(span.text ?? "");
    // Split into lines here, at plain line feeds, when it has no other
    // line breaks: much quicker on a large text than the editor's own
    // split, which looks for every kind.
    const insert = text.indexOf("\r") < 0 ? Text.of(text.split("\n")) : text;
    const pos = Number(span.pos ?? 0);
    const len = Number(span.len ?? 0);
    const from = span.append ? (appendAt ?? pos + len) : pos;
    const to = span.append ? from : pos + len;
    if (typed && !typed.empty) {
      if (typed.touchesRange(from, to) !== false) {
        // After every listener of this response, the status bar's (which
        // takes a response for a success) included.
        queueMicrotask(() =>
          deliver("set-statusbar-message", {
            message: `Not applied: the text changed while ${label} ran`,
            error: true,
          }),
        );
        return false;
      }
      edits.push({ from: typed.mapPos(from, 1), to: typed.mapPos(to, -1), insert, append: span.append });
    } else {
      edits.push({ from, to, insert, append: span.append });
    }
  }
  // The insertion point of the last appending span that stood at the cursor.
  let appendedAtCursor = null;
  for (const edit of edits) {
    if (edit.append && cursor === edit.from) appendedAtCursor = edit.from;
  }
  if (edits.length === 0) return false;

  let changes;
  try {
    changes = view.state.changes(edits.map(({ from, to, insert }) => ({ from, to, insert })));
  } catch (err) {
    // The document changed under the request (it shrank): none of this
    // output can be placed safely, so none of it is applied.
    console.error("Response does not fit the document:", err);
    return false;
  }
  const tr = { changes, annotations: outputApplied.of(true) };
  const wholeReplaced = whole && output.length === 1 && !output[0]?.append;
  if (wholeReplaced) {
    // A whole buffer replaced keeps the user's place in it, in the same
    // transaction: the editor lays out and measures the new text once.
    Object.assign(tr, placeIn(changes.apply(view.state.doc), placeOf(view)));
  } else if (atEveryCursor(view.state.selection, edits)) {
    // A generator's values at several cursors: each goes past its own.
    const { ranges, mainIndex } = view.state.selection;
    const cursors = ranges.map((r) => EditorSelection.cursor(changes.mapPos(r.head, 1)));
    tr.selection = EditorSelection.create(cursors, mainIndex);
  } else if (appendedAtCursor !== null) {
    // The cursor goes just past the text inserted where it stood. Mapping
    // through the whole change set keeps it there even when other spans
    // inserted or removed text before it.
    tr.selection = EditorSelection.cursor(changes.mapPos(appendedAtCursor, 1));
  }
  view.dispatch(tr);
  return wholeReplaced && (!typed || typed.empty) && typeof edits[0].insert !== "string";
}
