// The command palette, the prompt dialog and the status bar, driven by the
// keyboard as a user would, against the fake back end.

import { test } from "node:test";
import assert from "node:assert/strict";
import { docText, openPage, processed, settle, setState, usePageEnvironment } from "./support/harness.mjs";

const env = usePageEnvironment();

const isOpen = (page, id) => page.evaluate((id) => document.getElementById(id).open, id);

async function openPalette(page) {
  await page.keyboard.press("Control+p");
  await page.waitForFunction(() => document.getElementById("command-dialog").open);
}

const listBox = (page) =>
  page.evaluate(() => {
    const select = document.querySelector("#command-dialog select");
    return {
      labels: [...select.options].map((o) => o.text),
      selected: [...select.options].filter((o) => o.selected).map((o) => o.text),
    };
  });

const actions = async (page) => (await processed(page)).map((r) => r.action);

test("typing filters the list by the words of the label, in any order and case", async () => {
  const page = await openPage(env);
  await page.locator(".cm-content").focus();
  const all = [
    "Count Lines",
    "Fail Always",
    "Lorem Ipsum",
    "Prefix Lines…",
    "Sort Lines Ascending",
    "Sort Lines Descending",
    "Upper Case",
  ];
  const cases = [
    { query: "sort lines", labels: ["Sort Lines Ascending", "Sort Lines Descending"] },
    { query: "LINES  sOrT", labels: ["Sort Lines Ascending", "Sort Lines Descending"] },
    { query: "lines", labels: ["Count Lines", "Prefix Lines…", "Sort Lines Ascending", "Sort Lines Descending"] },
    { query: "desc", labels: ["Sort Lines Descending"] },
    { query: "   ", labels: all },
    // Only labels are matched, never processor names.
    { query: "sort-lines", labels: [] },
    { query: "zebra", labels: [] },
  ];
  let previous = "";
  for (const { query, labels } of cases) {
    await openPalette(page);
    // The last query is kept and selected, so typing replaces it.
    const input = await page.evaluate(() => {
      const el = document.querySelector("#command-dialog input");
      return { value: el.value, start: el.selectionStart, end: el.selectionEnd, focused: el === document.activeElement };
    });
    assert.deepEqual(input, { value: previous, start: 0, end: previous.length, focused: true });
    await page.keyboard.type(query);
    const box = await listBox(page);
    assert.deepEqual(box.labels, labels, query);
    assert.deepEqual(box.selected, labels.slice(0, 1), query);
    await page.keyboard.press("Escape");
    assert.equal(await isOpen(page, "command-dialog"), false);
    previous = query;
  }
  assert.deepEqual(await actions(page), [], "dismissing runs nothing");
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("Enter runs the selected processor, saves, and the rerun key runs it again", async () => {
  const page = await openPage(env, { buffer: "pear\napple" });
  await page.locator(".cm-content").focus();
  // Nothing has run from the palette yet: the rerun key does nothing.
  await page.keyboard.press("Control+Shift+P");
  await openPalette(page);
  await page.keyboard.type("upper");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.__fake.saves.length === 1);
  assert.deepEqual(await actions(page), ["upper-case"]);
  assert.equal(await docText(page), "PEAR\nAPPLE");
  assert.deepEqual(await page.evaluate(() => window.__fake.saves), ["PEAR\nAPPLE"]);
  assert.equal(await isOpen(page, "command-dialog"), false);
  // Focus is back in the editor, so the editor's keys work again.
  assert.ok(await page.evaluate(() => document.activeElement.classList.contains("cm-content")));

  await setState(page, "b\nc\na");
  await openPalette(page);
  await page.keyboard.type("sort asc");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.__fake.processed.length === 2);
  await settle(page);
  assert.equal(await docText(page), "a\nb\nc");

  // The rerun key runs the last palette command without opening the palette.
  await setState(page, "z\ny");
  await page.keyboard.press("Control+Shift+P");
  await page.waitForFunction(() => window.__fake.processed.length === 3);
  await settle(page);
  assert.equal(await isOpen(page, "command-dialog"), false);
  assert.deepEqual(await actions(page), ["upper-case", "sort-lines-asc", "sort-lines-asc"]);
  assert.equal(await docText(page), "y\nz");

  // A dismissed palette leaves the last command as it was.
  await openPalette(page);
  await page.keyboard.type("upper");
  await page.keyboard.press("Escape");
  await page.keyboard.press("Control+Shift+P");
  await page.waitForFunction(() => window.__fake.processed.length === 4);
  assert.equal((await actions(page))[3], "sort-lines-asc");
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("commands asked for by the back end run but are not rerun", async () => {
  const page = await openPage(env, { buffer: "abc" });
  await page.locator(".cm-content").focus();
  await page.evaluate(() => window.__scrivletBridge.dispatch("request-text-process", { action: "upper-case" }));
  await page.waitForFunction(() => window.__fake.saves.length === 1);
  assert.equal(await docText(page), "ABC");
  await page.keyboard.press("Control+Shift+P");
  // Opening the palette afterwards proves the rerun key was handled first.
  await openPalette(page);
  assert.deepEqual(await actions(page), ["upper-case"]);
  await page.close();
});

test("with no match, Enter sends the empty name, and so does a rerun", async () => {
  const page = await openPage(env, { buffer: "stays" });
  await page.locator(".cm-content").focus();
  await openPalette(page);
  await page.keyboard.type("zebra");
  await page.keyboard.press("Enter");
  await page.keyboard.press("Control+Shift+P");
  await page.waitForFunction(() => window.__fake.processed.length === 2);
  await settle(page);
  assert.deepEqual(await actions(page), ["", ""]);
  assert.equal(await docText(page), "stays");
  await page.close();
});

test("with several options selected in the list, Enter runs the topmost", async () => {
  const page = await openPage(env, { buffer: "x\ny" });
  await page.locator(".cm-content").focus();
  await openPalette(page);
  await page.keyboard.type("lines");
  // Down moves into the list with the first option selected; Shift+Down
  // extends the selection to the second, which then has the focus.
  await page.keyboard.press("ArrowDown");
  assert.ok(await page.evaluate(() => document.activeElement.tagName === "SELECT"));
  await page.keyboard.press("Shift+ArrowDown");
  assert.deepEqual((await listBox(page)).selected, ["Count Lines", "Prefix Lines…"]);
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.__fake.processed.length === 1);
  assert.deepEqual(await actions(page), ["count-lines"]);
  assert.equal(await isOpen(page, "command-dialog"), false);
  await page.close();
});

test("the prompt asks, and Enter answers with the text typed, empty included, and the prompt's id", async () => {
  const page = await openPage(env, { buffer: "a\nb" });
  await page.locator(".cm-content").focus();
  for (const answer of ["> ", ""]) {
    await openPalette(page);
    await page.keyboard.type("prefix");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.getElementById("prompt-dialog").open);
    const shown = await page.evaluate(() => ({
      label: document.querySelector(".prompt-label").textContent,
      value: document.querySelector("#prompt-dialog input").value,
      focused: document.activeElement === document.querySelector("#prompt-dialog input"),
    }));
    assert.deepEqual(shown, { label: "Prefix for each line", value: "", focused: true });
    await page.keyboard.type(answer);
    await page.keyboard.press("Enter");
    assert.equal(await isOpen(page, "prompt-dialog"), false);
    await settle(page);
  }
  const emits = await page.evaluate(() => window.__fake.emits);
  assert.deepEqual(emits, [
    { kind: "emit", name: "prompt-response", data: ["> ", 1] },
    { kind: "emit", name: "prompt-response", data: ["", 2] },
  ]);
  assert.equal(await docText(page), "> a\n> b");
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("Escape dismisses the prompt without answering; a new question replaces a pending one", async () => {
  const page = await openPage(env, { buffer: "a\nb" });
  await page.locator(".cm-content").focus();
  await openPalette(page);
  await page.keyboard.type("prefix");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.getElementById("prompt-dialog").open);
  await page.keyboard.type("abandoned");
  await page.keyboard.press("Escape");
  assert.equal(await isOpen(page, "prompt-dialog"), false);
  await settle(page);
  assert.deepEqual(await page.evaluate(() => window.__fake.emits), []);
  assert.equal(await docText(page), "a\nb");

  await page.evaluate(() => window.__scrivletBridge.dispatch("prompt-request", { label: "First?", id: 41 }));
  await page.waitForFunction(() => document.getElementById("prompt-dialog").open);
  await page.keyboard.type("half");
  await page.evaluate(() => window.__scrivletBridge.dispatch("prompt-request", { label: "Second?", id: 42 }));
  await page.waitForFunction(() => document.querySelector(".prompt-label").textContent === "Second?");
  assert.equal(await page.evaluate(() => document.querySelector("#prompt-dialog input").value), "");
  await page.keyboard.type("done");
  await page.keyboard.press("Enter");
  // One answer for the one pending question, naming it: the back end must
  // not take it for the question it replaced.
  assert.deepEqual(await page.evaluate(() => window.__fake.emits.map((e) => e.data)), [["done", 42]]);
  await page.close();
});

test("status messages replace the hint and stay undimmed", async () => {
  const page = await openPage(env, { buffer: "one\ntwo\nthree" });
  const bar = page.locator(".status-bar");
  await page.locator(".cm-content").focus();
  await openPalette(page);
  await page.keyboard.type("count");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.querySelector(".status-bar").textContent === "Lines = 3");
  assert.equal(await bar.getAttribute("class"), "status-bar");
  assert.equal(await bar.evaluate((el) => getComputedStyle(el).opacity), "1");

  await openPalette(page);
  await page.keyboard.type("fail");
  await page.keyboard.press("Enter");
  await page.waitForFunction(
    () => document.querySelector(".status-bar").textContent === "Error running filter: it always fails",
  );
  assert.equal(await bar.getAttribute("class"), "status-bar");
  assert.equal(await docText(page), "one\ntwo\nthree");
  await page.close();
});
