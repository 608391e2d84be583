// The undo budget on an editor state of its own: a change removing more than
// the limit leaves no undo step (which would hold the removed text) and says
// so; smaller ones are undone as before.

import { test } from "node:test";
import assert from "node:assert/strict";
import { EditorState } from "@codemirror/state";
import { history, undo, undoDepth } from "@codemirror/commands";
import { removedLength, undoBudget } from "../src/undo_budget.js";

function editor(doc, limit) {
  const told = [];
  let state = EditorState.create({ doc, extensions: [history({ newGroupDelay: 0 }), undoBudget({ limit, tell: (m) => told.push(m) })] });
  const view = {
    get state() {
      return state;
    },
    dispatch(change) {
      state = state.update(change).state;
    },
  };
  return { view, told };
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

test("a change removing more than the limit keeps no undo step and says so", async () => {
  const { view, told } = editor("a".repeat(100), 50);
  view.dispatch({ changes: { from: 0, to: 10, insert: "b" } });
  assert.equal(undoDepth(view.state), 1);
  // The whole text replaced, as a command on the whole buffer does.
  view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: "C".repeat(100) } });
  assert.equal(undoDepth(view.state), 1, "no undo step holds the replaced text");
  await tick();
  assert.equal(told.length, 1);
  assert.match(told[0], /^This change cannot be undone: it replaced 0\.0 MB of text/);
  // Several spans count together.
  view.dispatch({
    changes: [
      { from: 0, to: 30, insert: "x" },
      { from: 40, to: 70, insert: "y" },
    ],
  });
  assert.equal(undoDepth(view.state), 1);
  await tick();
  assert.equal(told.length, 2);
  // What is within the limit is undone as before.
  view.dispatch({ changes: { from: 0, to: 20, insert: "small" } });
  assert.equal(undoDepth(view.state), 2);
  const before = view.state.doc.toString();
  undo(view);
  assert.notEqual(view.state.doc.toString(), before);
  await tick();
  assert.equal(told.length, 2);
});

test("the removed length counts every replaced range and nothing inserted", () => {
  const state = EditorState.create({ doc: "0123456789" });
  const cases = [
    [{ from: 0, to: 10, insert: "" }, 10],
    [{ from: 5, insert: "long insertion" }, 0],
    [[{ from: 0, to: 2 }, { from: 4, to: 9, insert: "z" }], 7],
  ];
  for (const [change, want] of cases) assert.equal(removedLength(state.changes(change)), want, JSON.stringify(change));
});
