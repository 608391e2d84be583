// The status bar: how an error looks and how long it stays, and how a
// message longer than the bar is shown, down to a narrow window.

import { test } from "node:test";
import assert from "node:assert/strict";
import { openPage, requestCommand, setSelection, settle, usePageEnvironment } from "./support/harness.mjs";

const env = usePageEnvironment();

const bar = (page) =>
  page.evaluate(() => {
    const el = document.querySelector(".status-bar");
    return { text: el.textContent, error: el.hasAttribute("data-error"), dimmed: el.classList.contains("deemphasized") };
  });
const message = (page, record) =>
  page.evaluate((record) => window.__scrivletBridge.dispatch("set-statusbar-message", record), record);
const waitForSaves = (page, n) =>
  page.waitForFunction((n) => window.__fake.saveNumbers.length === n, n, { timeout: 3000 });

// The colour of the bar's text and the contrast with its background (WCAG).
const barColours = (page) =>
  page.evaluate(() => {
    const style = getComputedStyle(document.querySelector(".status-bar"));
    const rgb = (c) => c.match(/[\d.]+/g).slice(0, 3).map(Number);
    const luminance = (c) => {
      const [r, g, b] = rgb(c).map((v) => {
        const s = v / 255;
        return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const [hi, lo] = [luminance(style.color), luminance(style.backgroundColor)].sort((a, b) => b - a);
    return { color: style.color, contrast: (hi + 0.05) / (lo + 0.05) };
  });

test("an error is shown in the error colour, readable in the light and the dark theme", async () => {
  for (const colorScheme of ["light", "dark"]) {
    const page = await openPage(env, { colorScheme });
    await message(page, { message: "Lines = 3", error: false });
    const normal = await barColours(page);
    await message(page, { message: "Error running filter: invalid syntax", error: true });
    const error = await barColours(page);
    assert.notEqual(error.color, normal.color, colorScheme);
    assert.ok(error.contrast >= 4.5, `${colorScheme}: contrast ${error.contrast} of ${error.color}`);
    // A result after it is in the normal colour again.
    await message(page, { message: "Lines = 4", error: false });
    assert.deepEqual(await barColours(page), normal, colorScheme);
    assert.deepEqual(page.problems, []);
    await page.close();
  }
});

test("a command's message lasts until the next command starts, and its error only until the next edit", async () => {
  const page = await openPage(env, { buffer: "b\na" });
  const hint = await bar(page);
  const failed = { text: "Error running filter: it always fails", error: true, dimmed: false };
  const result = { text: "Lines = 2", error: false, dimmed: false };

  // Cursor moves and the store's news do not push the error aside; the news waits under it.
  await requestCommand(page, "fail-always");
  await settle(page);
  assert.deepEqual(await bar(page), failed);
  await setSelection(page, [[1, 1]]);
  await settle(page);
  assert.deepEqual(await bar(page), failed);
  const notice = "The stored text is kept as /s/00.buffer.original";
  await message(page, { message: notice, error: false, store: true });
  assert.deepEqual(await bar(page), failed);
  // An edit takes the error away, and the news that waited is shown.
  await page.keyboard.insertText("!");
  assert.deepEqual(await bar(page), { text: notice, error: false, dimmed: false });
  await waitForSaves(page, 1);

  // A result stays through edits, until the next command starts, even one
  // that ends with nothing to say.
  await requestCommand(page, "count-lines");
  await settle(page);
  assert.deepEqual(await bar(page), result);
  await page.keyboard.insertText("?");
  await settle(page);
  assert.deepEqual(await bar(page), result);
  await requestCommand(page, "upper-case");
  await settle(page);
  assert.equal(await page.evaluate(() => window.__view().state.doc.toString()), "B!?\nA");
  assert.deepEqual(await bar(page), hint);
  // It is gone as the next command starts, before that one has ended.
  await requestCommand(page, "count-lines");
  await settle(page);
  await page.evaluate(() => (window.__fake.holding = true));
  await requestCommand(page, "sort-lines-asc");
  assert.deepEqual(await bar(page), hint);
  await page.evaluate(() => window.__fake.release());
  await settle(page);

  // A command that succeeds takes an error away; an analyser shows its own
  // result; a failed command is no success.
  await requestCommand(page, "fail-always");
  await settle(page);
  await requestCommand(page, "upper-case");
  await settle(page);
  assert.deepEqual(await bar(page), hint);
  await requestCommand(page, "fail-always");
  await settle(page);
  await requestCommand(page, "fail-always");
  await settle(page);
  assert.deepEqual(await bar(page), failed);
  await requestCommand(page, "count-lines");
  await settle(page);
  assert.deepEqual(await bar(page), result);
  // Applying a command's output is no edit of the user's.
  await requestCommand(page, "fail-always");
  await settle(page);
  await page.evaluate(() =>
    window.__scrivletBridge.dispatch("process-text-response", { output: [{ text: "x", pos: 0, len: 0, append: true }] }),
  );
  await settle(page);
  assert.deepEqual(await bar(page), hint);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("a save failure stays while commands succeed, until saving works again", async () => {
  const page = await openPage(env, { buffer: "x", saveError: "disk full", expectConsoleErrors: true });
  const hint = await bar(page);
  await page.locator(".cm-content").focus();
  await page.keyboard.insertText("y");
  await waitForSaves(page, 1);
  await settle(page);
  const failing = { text: "Cannot save: disk full", error: true, dimmed: false };
  assert.deepEqual(await bar(page), failing);
  // The command's own save fails as well: the failure must still be shown.
  await requestCommand(page, "upper-case");
  await waitForSaves(page, 2);
  await settle(page);
  assert.deepEqual(await bar(page), failing);
  await page.evaluate(() => (window.__fake.saveError = null));
  await page.keyboard.insertText("z");
  await waitForSaves(page, 3);
  await settle(page);
  assert.deepEqual(await bar(page), hint);
  await page.close();
});

// A path with no blank to break at, as a store's message may carry.
const LONG =
  "Error running filter: cannot read /home/someone/.config/dev.scrivlet.scrivlet/" +
  "templates/a-rather-long-folder-name/and-another-one-below-it/and-a-file-name-at-the-end.tmpl";

// What sticks out: the document's scrolling, the bar's box and text, and
// every open dialog's box and its list of options.
const overflow = (page) =>
  page.evaluate(() => {
    const el = document.querySelector(".status-bar");
    const box = el.getBoundingClientRect();
    const style = getComputedStyle(el);
    const root = document.scrollingElement;
    const dialogs = [...document.querySelectorAll("dialog[open]")].map((d) => {
      const r = d.getBoundingClientRect();
      const list = d.querySelector(".command-options");
      return {
        id: d.id,
        inside: r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight,
        listScrolls: list ? list.scrollWidth > list.clientWidth : false,
      };
    });
    return {
      documentScrolls: root.scrollWidth > root.clientWidth || root.scrollHeight > root.clientHeight,
      bar: {
        inside: box.left >= 0 && box.right <= innerWidth && box.bottom <= innerHeight,
        cut: el.scrollWidth > el.clientWidth,
        ellipsis: style.textOverflow === "ellipsis" && style.overflowX === "hidden",
        oneLine: box.height <= 2.5 * parseFloat(style.fontSize),
        title: el.title,
      },
      dialogs,
    };
  });

test("a long message is cut with an ellipsis, whole on hover, and nothing scrolls, down to 400 px", async () => {
  for (const width of [800, 400]) {
    const page = await openPage(env);
    await page.setViewportSize({ width, height: 600 });
    await message(page, { message: LONG, error: true });
    const barOnly = await overflow(page);
    assert.deepEqual(
      barOnly,
      { documentScrolls: false, bar: { inside: true, cut: true, ellipsis: true, oneLine: true, title: LONG }, dialogs: [] },
      `${width} px`,
    );
    // The palette open over it: no label makes its list or the page scroll.
    await page.keyboard.press("Control+p");
    await page.waitForFunction(() => document.querySelector("#command-dialog").open);
    assert.deepEqual(
      await overflow(page),
      { ...barOnly, dialogs: [{ id: "command-dialog", inside: true, listScrolls: false }] },
      `${width} px, palette`,
    );
    await page.keyboard.press("Escape");
    // The prompt, with a long label.
    await page.evaluate((label) => window.__scrivletBridge.dispatch("prompt-request", { label, id: 1 }), LONG);
    await page.waitForFunction(() => document.querySelector("#prompt-dialog").open);
    assert.deepEqual(
      await overflow(page),
      { ...barOnly, dialogs: [{ id: "prompt-dialog", inside: true, listScrolls: false }] },
      `${width} px, prompt`,
    );
    assert.deepEqual(page.problems, []);
    await page.close();
  }
});
