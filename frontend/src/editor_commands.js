// The page's own editor commands and the keymaps that bind them.
//
// Every command returns true, which tells the editor the key was handled: it
// stops looking for other bindings and suppresses the key's default action.

import { EditorSelection } from "@codemirror/state";

// Keeps every selection range and adds, for each, a cursor one visual line
// below (forward) or above its head. Moving 1px past the edge of the head's
// line lands on the next visual line, so wrapped lines count, and the head's
// goal column is kept so a growing column of cursors stays straight.
export function addCursorVertically(view, forward) {
  const all = [];
  for (const range of view.state.selection.ranges) {
    all.push(range, view.moveVertically(range, forward, 1));
  }
  // The editor sorts and merges touching ranges; the first kept range is main.
  view.dispatch({
    selection: EditorSelection.create(all, 0),
    scrollIntoView: true,
    userEvent: "select",
  });
  return true;
}

// Deletes the line holding each range's head, each line once, in one
// transaction. The last line has no break after it, so only its text goes and
// the break before it stays.
export function deleteLinesAtCursors(view) {
  const { state } = view;
  const doc = state.doc;
  const seen = new Set();
  const changes = [];
  for (const range of state.selection.ranges) {
    const line = doc.lineAt(range.head);
    if (seen.has(line.number)) continue;
    seen.add(line.number);
    const to = line.number < doc.lines ? line.to + 1 : line.to;
    changes.push({ from: line.from, to });
  }
  view.dispatch({ changes, userEvent: "delete.line", scrollIntoView: true });
  return true;
}

function dispatchOnWindow(name) {
  return () => {
    window.dispatchEvent(new Event(name));
    return true;
  };
}

// Window managers on Linux often take Ctrl+Alt+arrows for switching
// workspaces, so Shift+Alt+arrows add cursors too, as editors there do (the
// library would copy the line with them).
export const cursorKeymap = [
  { key: "Ctrl-Alt-ArrowDown", run: (view) => addCursorVertically(view, true) },
  { key: "Ctrl-Alt-ArrowUp", run: (view) => addCursorVertically(view, false) },
  { key: "Shift-Alt-ArrowDown", run: (view) => addCursorVertically(view, true) },
  { key: "Shift-Alt-ArrowUp", run: (view) => addCursorVertically(view, false) },
];

export const commandKeymap = [
  { key: "Mod-p", run: dispatchOnWindow("xk-showcommands") },
  { key: "Mod-Shift-p", run: dispatchOnWindow("xk-rerunlastcommand") },
  { key: "Mod-k", run: deleteLinesAtCursors },
];
