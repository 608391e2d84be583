// The editor controller and the page's own editor keys: which spans a command
// sends, how answers are applied, deleting lines and adding cursors.

import { test } from "node:test";
import assert from "node:assert/strict";
import {
  docText,
  openPage,
  processed,
  requestCommand,
  selection,
  setSelection,
  setState,
  settle,
  usePageEnvironment,
} from "./support/harness.mjs";
import { PROCESSORS } from "./support/fake_backend.mjs";

const env = usePageEnvironment();

// Runs `action` and waits until the back end has been asked and has answered.
async function run(page, action) {
  const before = (await processed(page)).length;
  await requestCommand(page, action);
  await page.waitForFunction((n) => window.__fake.processed.length === n, before + 1);
  await settle(page);
  return (await processed(page))[before];
}

test("a command sends one span per selected range, or the whole document", async () => {
  const page = await openPage(env);
  const doc = "alpha\nbeta\ngamma";
  const cases = [
    { name: "a cursor alone", ranges: [[3, 3]], spans: [{ text: doc, pos: 0, len: 16, append: false }] },
    {
      name: "only empty cursors",
      ranges: [[1, 1], [7, 7]],
      spans: [{ text: doc, pos: 0, len: 16, append: false }],
    },
    {
      name: "two ranges and a cursor",
      ranges: [[0, 5], [8, 8], [16, 11]],
      spans: [
        { text: "alpha", pos: 0, len: 5, append: false },
        { text: "", pos: 8, len: 0, append: false },
        { text: "gamma", pos: 11, len: 5, append: false },
      ],
    },
    {
      name: "a range over a line break",
      ranges: [[9, 4]],
      spans: [{ text: "a\nbet", pos: 4, len: 5, append: false }],
    },
  ];
  const numbers = [];
  for (const { name, ranges, spans } of cases) {
    await setState(page, doc, ranges);
    // No back-end processor has this name: the request is recorded, not answered.
    const { run: number, ...request } = await run(page, "inspect");
    assert.deepEqual(request, { action: "inspect", input: spans }, name);
    numbers.push(number);
  }
  // Every run has a number of its own.
  assert.ok(numbers.every(Number.isInteger) && new Set(numbers).size === numbers.length, String(numbers));
  // Offsets count UTF-16 code units: the emoji is two.
  await setState(page, "é😀x", [[1, 3]]);
  assert.deepEqual((await run(page, "inspect")).input, [{ text: "😀", pos: 1, len: 2, append: false }]);
  assert.equal(await docText(page), "é😀x");
  await page.close();
});

test("a replacing answer is one transaction, one undo away", async () => {
  const page = await openPage(env, { buffer: "pear\napple" });
  await setSelection(page, [[2, 2]]);
  await run(page, "upper-case");
  assert.equal(await docText(page), "PEAR\nAPPLE");
  await page.keyboard.press("Control+z");
  assert.equal(await docText(page), "pear\napple");

  // Each selected range is replaced in place, and covers its replacement.
  await setState(page, "ab cd ef", [[0, 2], [6, 8]]);
  await run(page, "upper-case");
  assert.equal(await docText(page), "AB cd EF");
  assert.deepEqual((await selection(page)).ranges, [[0, 2], [6, 8]]);
  await page.close();
});

test("appended output goes to the remembered cursor or the range end, and the cursor follows it", async () => {
  const page = await openPage(env);
  const cases = [
    // Nothing selected: at the cursor, which ends after the output.
    { name: "cursor", ranges: [[3, 3]], doc: "abcLOREMdef", after: [[8, 8]] },
    // Left to right: the head stood at the insertion point and moves past it.
    { name: "forward range", ranges: [[1, 3]], doc: "abcLOREMdef", after: [[8, 8]] },
    // Right to left: the head is elsewhere, so the editor maps the range.
    { name: "backward range", ranges: [[3, 1]], doc: "abcLOREMdef", after: [[3, 1]] },
    // The main range's head meets the second insertion; the cursor ends past
    // that output, counting the output inserted before it.
    { name: "two ranges", ranges: [[0, 1], [2, 3]], main: 1, doc: "aLOREMbcLOREMdef", after: [[13, 13]] },
  ];
  for (const { name, ranges, main, doc, after } of cases) {
    await setState(page, "abcdef", ranges, main ?? 0);
    await run(page, "lorem-ipsum");
    assert.equal(await docText(page), doc, name);
    assert.deepEqual((await selection(page)).ranges, after, name);
  }
  await page.close();
});

test("a generator puts a value of its own at every bare cursor; other commands still get the whole text", async () => {
  const processors = [...PROCESSORS, { name: "uuid", label: "Generate: UUID v4" }, { name: "mine", label: "Mine", family: "Generate" }];
  const page = await openPage(env, { processors });
  await setState(page, "ab\ncd\nef", [[1, 1], [4, 4], [8, 8]]);
  const request = await run(page, "uuid");
  assert.deepEqual(request.input, [
    { text: "", pos: 1, len: 0, append: false },
    { text: "", pos: 4, len: 0, append: false },
    { text: "", pos: 8, len: 0, append: false },
  ]);
  assert.equal(await docText(page), "au1b\ncu2d\nefu3");
  // Each cursor stands past its own value.
  assert.deepEqual((await selection(page)).ranges, [[3, 3], [8, 8], [14, 14]]);
  // The listing may name the family itself.
  await setState(page, "xy", [[0, 0], [2, 2]]);
  assert.equal((await run(page, "mine")).input.length, 2);
  // One cursor: the whole text, the value at the cursor, as before.
  await setState(page, "xy", [[1, 1]]);
  assert.deepEqual((await run(page, "uuid")).input, [{ text: "xy", pos: 0, len: 2, append: false }]);
  assert.equal(await docText(page), "xu4y");
  // Selections: a value after each.
  await setState(page, "ab cd", [[0, 2], [3, 5]]);
  await run(page, "uuid");
  assert.equal(await docText(page), "abu5 cdu6");
  // Not a generator: several bare cursors still send the whole text.
  await setState(page, "abc\ndef", [[1, 1], [5, 5]]);
  assert.deepEqual((await run(page, "upper-case")).input, [{ text: "abc\ndef", pos: 0, len: 7, append: false }]);
  assert.equal(await docText(page), "ABC\nDEF");
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("a cursor moved while the request was under way is only mapped", async () => {
  const page = await openPage(env);
  await setState(page, "abcdef", [[3, 3]]);
  await page.evaluate(() => (window.__fake.holding = true));
  await run(page, "lorem-ipsum");
  await setSelection(page, [[5, 5]]);
  await page.evaluate(() => window.__fake.release());
  assert.equal(await docText(page), "abcLOREMdef");
  assert.deepEqual((await selection(page)).ranges, [[10, 10]]);
  await page.close();
});

test("every answer uses up the remembered cursor", async () => {
  const page = await openPage(env);
  await setState(page, "abcdef", [[2, 2]]);
  await run(page, "inspect"); // remembers 2, gets no answer
  const answer = () =>
    page.evaluate(() =>
      window.__scrivletBridge.dispatch("process-text-response", {
        output: [{ text: "X", pos: 0, len: 6, append: true }],
      }),
    );
  await answer();
  assert.equal(await docText(page), "abXcdef");
  // Nothing remembered now: the span's end is the insertion point.
  await answer();
  assert.equal(await docText(page), "abXcdeXf");
  await page.close();
});

test("an answer that no longer fits the document is refused whole", async () => {
  const page = await openPage(env, { expectConsoleErrors: true });
  await setState(page, "abcdef", [[0, 2], [3, 6]]);
  await page.evaluate(() => (window.__fake.holding = true));
  await run(page, "upper-case");
  await setState(page, "abc", [[1, 1]]);
  await page.evaluate(() => window.__fake.release());
  assert.equal(await docText(page), "abc");
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("Mod-k deletes the line of every cursor once", async () => {
  const page = await openPage(env);
  const cases = [
    { name: "two cursors on one line", doc: "l1\nl2\nl3", ranges: [[3, 3], [5, 5]], after: "l1\nl3", cursor: 3 },
    { name: "lines 2 and 4 of five", doc: "1\n2\n3\n4\n5", ranges: [[2, 2], [6, 6]], after: "1\n3\n5" },
    { name: "the only line", doc: "only", ranges: [[2, 2]], after: "", cursor: 0 },
    { name: "the last line keeps the break before it", doc: "a\nb", ranges: [[3, 3]], after: "a\n", cursor: 2 },
    { name: "a range's head line only", doc: "1\n2\n3\n4\n5", ranges: [[2, 7]], after: "1\n2\n3\n5" },
    { name: "a backward range's head line", doc: "1\n2\n3\n4\n5", ranges: [[7, 2]], after: "1\n3\n4\n5" },
  ];
  for (const { name, doc, ranges, after, cursor } of cases) {
    await setState(page, doc, ranges);
    await page.keyboard.press("Control+k");
    assert.equal(await docText(page), after, name);
    if (cursor !== undefined) assert.deepEqual((await selection(page)).ranges, [[cursor, cursor]], name);
  }
  // While a dialog has the focus the editor's keys do not fire.
  await setState(page, "1\n2", [[0, 0]]);
  await page.keyboard.press("Control+p");
  await page.waitForFunction(() => document.getElementById("command-dialog").open);
  await page.keyboard.press("Control+k");
  await page.keyboard.press("Escape");
  assert.equal(await docText(page), "1\n2");
  await page.close();
});

test("Ctrl-Alt- and Shift-Alt-ArrowDown and -ArrowUp add cursors a visual line away", async () => {
  const page = await openPage(env);
  const doc = "line one\nline two\nline three\nx";
  for (const mod of ["Control+Alt", "Shift+Alt"]) {
    await setState(page, doc, [[3, 3]]);
    await page.keyboard.press(`${mod}+ArrowDown`);
    await page.keyboard.press(`${mod}+ArrowDown`);
    assert.deepEqual(await selection(page), { ranges: [[3, 3], [12, 12], [21, 21]], main: 0 });
    // The shorter last line takes its cursor at its end.
    await page.keyboard.press(`${mod}+ArrowDown`);
    await page.keyboard.type("|");
    assert.equal(await docText(page), "lin|e one\nlin|e two\nlin|e three\nx|", mod);

    // Up from the first line adds a cursor at the document's start.
    await setState(page, doc, [[3, 3]]);
    await page.keyboard.press(`${mod}+ArrowUp`);
    assert.deepEqual((await selection(page)).ranges, [[0, 0], [3, 3]]);
    // Down from the last line adds one at its end.
    await setState(page, doc, [[29, 29]]);
    await page.keyboard.press(`${mod}+ArrowDown`);
    assert.deepEqual((await selection(page)).ranges, [[29, 29], [30, 30]]);

    // A wrapped line counts as several: the new cursor stays on the same line.
    const long = "word ".repeat(200);
    await setState(page, `${long}\nnext`, [[3, 3]]);
    await page.keyboard.press(`${mod}+ArrowDown`);
    const { ranges } = await selection(page);
    assert.equal(ranges.length, 2);
    assert.ok(ranges[1][1] > 3 && ranges[1][1] < long.length, `second cursor at ${ranges[1][1]}`);
  }
  await page.close();
});
