// How much text one undo step may hold. The editor's history keeps, for
// every change, the text the change removed: a command run on a whole
// 100 MB buffer left the page some 200 MB larger each time (JavaScript
// strings take two bytes a character), and five of them tripled its size.
// A change that removes more than the limit is made without an undo step,
// and the status bar says so; the steps before it stay as they were,
// following the text through it. Typing and commands on ordinary texts
// are not affected.

import { EditorState, Transaction } from "@codemirror/state";

// Characters of removed text one undo step may keep (32 MB as JavaScript
// holds them).
export const UNDO_STEP_LIMIT = 16 * 1024 * 1024;

// The characters a change set removes.
export function removedLength(changes) {
  let removed = 0;
  changes.iterChangedRanges((fromA, toA) => {
    removed += toA - fromA;
  });
  return removed;
}

function megabytes(chars) {
  const mb = chars / (1024 * 1024);
  return mb >= 10 ? `${Math.round(mb)} MB` : `${mb.toFixed(1)} MB`;
}

// The editor extension. `tell(message)` is called, after the change is
// made, for each change kept out of the undo history.
export function undoBudget({ limit = UNDO_STEP_LIMIT, tell = () => {} } = {}) {
  return EditorState.transactionExtender.of((tr) => {
    if (!tr.docChanged || tr.annotation(Transaction.addToHistory) === false) return null;
    const removed = removedLength(tr.changes);
    if (removed <= limit) return null;
    // After the listeners of whatever made the change (a command's response
    // sets the status bar too).
    queueMicrotask(() =>
      tell(
        `This change cannot be undone: it replaced ${megabytes(removed)} of text, more than an undo step ` +
          `keeps (${megabytes(limit)})`,
      ),
    );
    return { annotations: Transaction.addToHistory.of(false) };
  });
}
