// Saving: what the page sends (its changes, or its whole text when the
// back end's copy is not known to match), the numbers it gives its saves,
// and what the status bar says when saving fails, works again, or the
// store has news.

import { test } from "node:test";
import assert from "node:assert/strict";
import { openPage, requestCommand, settle, usePageEnvironment } from "./support/harness.mjs";

const env = usePageEnvironment();

const barText = (page) => page.locator(".status-bar").textContent();
const barClass = (page) => page.locator(".status-bar").getAttribute("class");
const waitForSaveCalls = (page, n, timeout = 3000) =>
  page.waitForFunction((n) => window.__fake.saveNumbers.length === n, n, { timeout });
// Every save sent, in order: [method, first argument, number].
const saveCalls = (page) =>
  page.evaluate(() =>
    window.__fake.calls
      .filter((c) => c.method === "SaveCurrentBuffer" || c.method === "SaveBufferChanges")
      .map((c) => [c.method, ...c.args]),
  );

test("every save carries a number above the one before", async () => {
  const page = await openPage(env, { buffer: "b\na" });
  await page.locator(".cm-content").focus();
  await page.keyboard.press("Control+End");
  // A timer save, a command's save, and a timer save again.
  await page.keyboard.insertText("\nc");
  await waitForSaveCalls(page, 1);
  await requestCommand(page, "sort-lines-asc");
  await waitForSaveCalls(page, 2);
  await page.keyboard.insertText("!");
  await waitForSaveCalls(page, 3);
  assert.deepEqual(await page.evaluate(() => window.__fake.saves), ["b\na\nc", "a\nb\nc", "a\nb\nc!"]);
  const numbers = (await saveCalls(page)).map(([, , number]) => number);
  assert.ok(numbers.every(Number.isInteger), `numbers: ${numbers}`);
  assert.ok(numbers[0] >= 1 && numbers[0] < numbers[1] && numbers[1] < numbers[2], `numbers: ${numbers}`);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("a failing save is shown once and taken back when saving works again", async () => {
  const failure =
    "the folder /home/someone/.config/dev.scrivlet.scrivlet is read-only (saving replaces 00.buffer by a new file made there)";
  const page = await openPage(env, { buffer: "one", saveError: failure, expectConsoleErrors: true });
  const hint = await barText(page);
  await page.locator(".cm-content").focus();
  await page.keyboard.press("Control+End");
  await page.keyboard.insertText(" two");
  await waitForSaveCalls(page, 1);
  await settle(page);
  assert.equal(await barText(page), `Cannot save: ${failure}`);
  assert.equal(await barClass(page), "status-bar");
  // A message longer than the window is wide stays on one line inside the
  // window, cut, and whole in the bar's title.
  const shown = await page.evaluate(() => {
    const bar = document.querySelector(".status-bar");
    const range = document.createRange();
    range.selectNodeContents(bar);
    const text = range.getBoundingClientRect();
    const box = bar.getBoundingClientRect();
    return {
      lines: new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size,
      cut: bar.scrollWidth > bar.clientWidth,
      fits: text.bottom <= box.bottom && box.bottom <= innerHeight && box.right <= innerWidth,
      title: bar.title,
    };
  });
  assert.deepEqual(shown, { lines: 1, cut: true, fits: true, title: `Cannot save: ${failure}` });

  // The same failure again leaves a newer message where it is.
  await page.evaluate(() =>
    window.__scrivletBridge.dispatch("set-statusbar-message", { message: "Lines = 1", error: false }),
  );
  await page.keyboard.insertText(" three");
  await waitForSaveCalls(page, 2);
  await settle(page);
  assert.equal(await barText(page), "Lines = 1");

  // A different failure is news.
  await page.evaluate(() => (window.__fake.saveError = "write /s/00.buffer.saving-7: No space left on device"));
  await page.keyboard.insertText(" four");
  await waitForSaveCalls(page, 3);
  await settle(page);
  assert.equal(await barText(page), "Cannot save: write /s/00.buffer.saving-7: No space left on device");

  // Saving works again: the bar shows what it showed before the failure.
  await page.evaluate(() => (window.__fake.saveError = null));
  await page.keyboard.insertText(" five");
  await waitForSaveCalls(page, 4);
  await settle(page);
  assert.equal(await barText(page), "Lines = 1");
  assert.deepEqual(await page.evaluate(() => window.__fake.saves), ["one two three four five"]);
  await page.close();

  // With nothing shown in between, the dimmed hint comes back.
  const again = await openPage(env, { buffer: "x", saveError: failure, expectConsoleErrors: true });
  await again.locator(".cm-content").focus();
  await again.keyboard.insertText("y");
  await waitForSaveCalls(again, 1);
  await settle(again);
  assert.equal(await barText(again), `Cannot save: ${failure}`);
  await again.evaluate(() => (window.__fake.saveError = null));
  await again.keyboard.insertText("z");
  await waitForSaveCalls(again, 2);
  await settle(again);
  assert.equal(await barText(again), hint);
  assert.equal(await barClass(again), "status-bar deemphasized");
  await again.close();
});

test("what the store tells with a save is shown; a superseded save says nothing", async () => {
  const page = await openPage(env, { buffer: "caf\ufffd" });
  const notice = "The stored text had bytes that are not UTF-8, shown as \ufffd; the file as it was is kept as /s/00.buffer.original";
  await page.evaluate((message) => {
    window.__fake.saveAnswers.push({ superseded: false, message, error: false });
    window.__fake.saveAnswers.push({ superseded: true, message: "", error: false });
  }, notice);
  await page.locator(".cm-content").focus();
  await page.keyboard.press("Control+End");
  await page.keyboard.insertText("!");
  await waitForSaveCalls(page, 1);
  await settle(page);
  assert.equal(await barText(page), notice);
  assert.equal(await barClass(page), "status-bar");
  await page.keyboard.insertText("?");
  await waitForSaveCalls(page, 2);
  await settle(page);
  assert.equal(await barText(page), notice);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("closing the window after a failed save tries that save again", async () => {
  const page = await openPage(env, { buffer: "kept", saveError: "disk full", expectConsoleErrors: true });
  await page.locator(".cm-content").focus();
  await page.keyboard.insertText("typed ");
  await waitForSaveCalls(page, 1);
  await settle(page);
  await page.evaluate(() => (window.__fake.saveError = null));
  // Nothing changed since, but the text is not stored yet.
  await page.evaluate(() => window.__scrivletFlush());
  assert.deepEqual(await page.evaluate(() => window.__fake.saves), ["typed kept"]);
  // Once stored, closing sends nothing more.
  await page.evaluate(() => window.__scrivletFlush());
  assert.equal(await page.evaluate(() => window.__fake.saveNumbers.length), 2);
  await page.close();
});

test("a failed save is tried again with nothing typed, until one succeeds", async () => {
  const failure = "write /s/00.buffer.saving-7: No space left on device";
  const page = await openPage(env, { buffer: "one", saveError: failure, expectConsoleErrors: true });
  const hint = await barText(page);
  await page.locator(".cm-content").focus();
  await page.keyboard.press("Control+End");
  await page.keyboard.insertText(" two");
  await waitForSaveCalls(page, 1);
  // Nothing is typed from here on. The disk is still full at the first retry.
  await waitForSaveCalls(page, 2, 10000);
  assert.equal(await barText(page), `Cannot save: ${failure}`);
  // Space was freed: a later retry stores the text, and the failure is taken back.
  await page.evaluate(() => (window.__fake.saveError = null));
  await waitForSaveCalls(page, 3, 10000);
  await settle(page);
  assert.deepEqual(await page.evaluate(() => window.__fake.saves), ["one two"]);
  assert.equal(await barText(page), hint);
  const calls = await saveCalls(page);
  assert.deepEqual(calls.slice(1).map(([method, text]) => [method, text]), [
    ["SaveCurrentBuffer", "one two"],
    ["SaveCurrentBuffer", "one two"],
  ]);
  // Stored: the retries stop (the first one would come by now).
  await page.waitForTimeout(2500);
  assert.equal(await page.evaluate(() => window.__fake.saveNumbers.length), 3);
  await page.close();
});

test("typing sends the changes, on the save before; a command that rewrites the text sends it whole", async () => {
  const page = await openPage(env, { buffer: "h\u00e9llo\nw\u00f6rld" });
  await page.locator(".cm-content").focus();
  await page.keyboard.press("Control+End");
  await page.keyboard.insertText(" \u{1F600}!");
  await waitForSaveCalls(page, 1);
  // In the middle, and a deletion.
  await page.keyboard.press("Control+Home");
  await page.keyboard.press("End");
  await page.keyboard.press("Backspace");
  await page.keyboard.insertText("O, \u4e16\u754c");
  await waitForSaveCalls(page, 2);
  await requestCommand(page, "upper-case");
  await waitForSaveCalls(page, 3);
  await page.keyboard.press("Control+Home");
  await page.keyboard.insertText(">");
  await waitForSaveCalls(page, 4);
  await settle(page);
  const calls = await saveCalls(page);
  const [n1, n2, n3, n4] = calls.map(([, , number]) => number);
  assert.deepEqual(calls, [
    ["SaveBufferChanges", { base: 0, changes: [[11, 11, " \u{1F600}!"]], length: 15, hash: calls[0][1].hash }, n1],
    ["SaveBufferChanges", { base: n1, changes: [[4, 5, "O, \u4e16\u754c"]], length: 19, hash: calls[1][1].hash }, n2],
    ["SaveCurrentBuffer", "H\u00c9LLO, \u4e16\u754c\nW\u00d6RLD \u{1F600}!", n3],
    ["SaveBufferChanges", { base: n3, changes: [[0, 0, ">"]], length: 20, hash: calls[3][1].hash }, n4],
  ]);
  // The fake checks each length and hash against its own copy.
  assert.deepEqual(await page.evaluate(() => window.__fake.unfit), []);
  assert.deepEqual(await page.evaluate(() => window.__fake.saves), [
    "h\u00e9llo\nw\u00f6rld \u{1F600}!",
    "h\u00e9llO, \u4e16\u754c\nw\u00f6rld \u{1F600}!",
    "H\u00c9LLO, \u4e16\u754c\nW\u00d6RLD \u{1F600}!",
    ">H\u00c9LLO, \u4e16\u754c\nW\u00d6RLD \u{1F600}!",
  ]);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("changes the back end cannot place are sent again as the whole text, and changes resume after it", async () => {
  const page = await openPage(env, { buffer: "the stored line" });
  await page.evaluate(() => (window.__fake.mismatches = 1));
  await page.locator(".cm-content").focus();
  await page.keyboard.press("Control+End");
  await page.keyboard.insertText(" two");
  await waitForSaveCalls(page, 2);
  await page.keyboard.insertText(" three");
  await waitForSaveCalls(page, 3);
  await settle(page);
  const calls = await saveCalls(page);
  assert.deepEqual(
    calls.map(([method, arg]) => [method, method === "SaveBufferChanges" ? arg.base : arg]),
    [
      ["SaveBufferChanges", 0],
      ["SaveCurrentBuffer", "the stored line two"],
      ["SaveBufferChanges", calls[1][2]],
    ],
  );
  assert.deepEqual(await page.evaluate(() => window.__fake.saves), ["the stored line two", "the stored line two three"]);
  // A mismatch is no failure: nothing in the status bar.
  assert.equal(await barClass(page), "status-bar deemphasized");
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("after a failed save the next one sends the whole text, then changes again", async () => {
  const page = await openPage(env, { buffer: "the stored line", saveError: "disk full", expectConsoleErrors: true });
  await page.locator(".cm-content").focus();
  await page.keyboard.press("Control+End");
  await page.keyboard.insertText(" one");
  await waitForSaveCalls(page, 1);
  await settle(page);
  await page.evaluate(() => (window.__fake.saveError = null));
  await page.keyboard.insertText(" two");
  await waitForSaveCalls(page, 2);
  await page.keyboard.insertText(" three");
  await waitForSaveCalls(page, 3);
  await settle(page);
  const calls = await saveCalls(page);
  assert.deepEqual(
    calls.map(([method]) => method),
    ["SaveBufferChanges", "SaveCurrentBuffer", "SaveBufferChanges"],
  );
  assert.equal(calls[1][1], "the stored line one two");
  assert.equal(calls[2][1].base, calls[1][2]);
  assert.deepEqual(await page.evaluate(() => window.__fake.saves), ["the stored line one two", "the stored line one two three"]);
  assert.deepEqual(await page.evaluate(() => window.__fake.unfit), []);
  await page.close();
});

test("one save at a time: what changes meanwhile, and the flush at closing, wait for its answer", async () => {
  const page = await openPage(env, { buffer: "abcdefgh" });
  await page.evaluate(() => (window.__fake.holdSaves = true));
  await page.locator(".cm-content").focus();
  await page.keyboard.press("Control+End");
  await page.keyboard.insertText("b");
  await waitForSaveCalls(page, 1);
  await page.keyboard.insertText("c");
  // Ticks pass and the window is asked to close: nothing more goes out yet.
  const flushed = page.evaluate(() => window.__scrivletFlush().then(() => "flushed"));
  await page.waitForTimeout(1300);
  assert.equal(await page.evaluate(() => window.__fake.saveNumbers.length), 1);
  await page.keyboard.insertText("d");
  await page.evaluate(() => window.__fake.releaseSaves());
  await waitForSaveCalls(page, 2);
  await page.evaluate(() => window.__fake.releaseSaves());
  assert.equal(await flushed, "flushed");
  const calls = await saveCalls(page);
  assert.deepEqual(
    calls.map(([method, record]) => [method, record.base, record.changes]),
    [
      ["SaveBufferChanges", 0, [[8, 8, "b"]]],
      ["SaveBufferChanges", calls[0][2], [[9, 9, "cd"]]],
    ],
  );
  assert.deepEqual(await page.evaluate(() => window.__fake.saves), ["abcdefghb", "abcdefghbcd"]);
  await page.close();
});
