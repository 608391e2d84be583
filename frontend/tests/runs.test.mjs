// Commands under way: the busy message, cancelling with Escape, typing while
// a command runs, keeping the user's place, the prompt's earlier answers and
// the editor's zoom.

import { test } from "node:test";
import assert from "node:assert/strict";
import {
  docText,
  openPage,
  requestCommand,
  selection,
  setState,
  settle,
  usePageEnvironment,
} from "./support/harness.mjs";

const env = usePageEnvironment();

const status = (page) => page.locator(".status-bar").textContent();
const hold = (page) => page.evaluate(() => (window.__fake.holding = true));
const release = (page) => page.evaluate(() => window.__fake.release());
const waitForStatus = (page, text) =>
  page.waitForFunction((t) => document.querySelector(".status-bar").textContent === t, text);
const HINT = "Ctrl+P: open command palette. Shift+Ctrl+P: rerun last command.";

// Starts a command whose outcome the fake back end holds back.
async function startHeld(page, action) {
  await hold(page);
  await requestCommand(page, action);
  await page.waitForFunction(() => window.__fake.held.length > 0);
}

test("a command that takes a while says so until it ends; a quick one never does", async () => {
  const page = await openPage(env, { buffer: "abc", platform: "Linux x86_64" });
  await page.locator(".cm-content").focus();
  // Watch every text the bar shows.
  await page.evaluate(() => {
    window.__shown = [];
    new MutationObserver(() => window.__shown.push(document.querySelector(".status-bar").textContent)).observe(
      document.querySelector(".status-bar"),
      { childList: true, characterData: true, subtree: true },
    );
  });
  await requestCommand(page, "upper-case");
  await page.waitForFunction(() => window.__fake.saves.length === 1);
  await page.waitForTimeout(300);
  assert.deepEqual(await page.evaluate(() => window.__shown), []);

  await startHeld(page, "sort-lines-desc");
  await waitForStatus(page, "Running Sort Lines Descending\u2026");
  assert.equal(await page.locator(".status-bar").getAttribute("data-error"), null);
  await release(page);
  await waitForStatus(page, HINT);

  // A failure to save shown before the run comes back when it ends with
  // nothing to say; a command's error is gone as the next command starts.
  for (const [record, after] of [
    [{ message: "Cannot save: disk full", error: true, store: true }, "Cannot save: disk full"],
    [{ message: "Earlier failure", error: true }, HINT],
  ]) {
    await page.evaluate((record) => window.__scrivletBridge.dispatch("set-statusbar-message", record), record);
    await startHeld(page, "inspect");
    await waitForStatus(page, "Running inspect\u2026");
    await release(page);
    await waitForStatus(page, after);
  }
  await page.close();
});

test("Escape cancels the command under way and only then", async () => {
  const page = await openPage(env, { buffer: "one\ntwo" });
  await page.locator(".cm-content").focus();
  // Without a command, Escape keeps its editor meaning: one cursor again.
  await setState(page, "one\ntwo", [[1, 1], [5, 5]]);
  await page.keyboard.press("Escape");
  assert.deepEqual((await selection(page)).ranges, [[1, 1]]);
  await settle(page);
  assert.deepEqual(await page.evaluate(() => window.__fake.cancels), []);

  await startHeld(page, "upper-case");
  await waitForStatus(page, "Running Upper Case\u2026");
  await page.keyboard.press("Escape");
  await waitForStatus(page, "Cancelled: Upper Case");
  // Named by its number, so that a cancel overtaking its run is not lost.
  const run = await page.evaluate(() => window.__fake.processed.at(-1).run);
  assert.deepEqual(await page.evaluate(() => window.__fake.cancels), [run]);
  assert.equal(await docText(page), "one\ntwo");
  await page.close();
});

test("typing during a command is kept: the result is mapped through it, or dropped if it touched the text sent", async () => {
  const page = await openPage(env);
  await page.locator(".cm-content").focus();
  const type = (from, insert) =>
    page.evaluate(
      ({ from, insert }) => window.__view().dispatch({ changes: { from, insert }, userEvent: "input.type" }),
      { from, insert },
    );
  const cases = [
    // The first line selected; typing on the second moves nothing it covers.
    { name: "typing after the span", ranges: [[0, 5]], at: 10, after: "ALPHA\nbetaX", applied: true },
    { name: "typing before the span", ranges: [[6, 10]], at: 0, after: "Xalpha\nBETA", applied: true },
    { name: "typing inside the span", ranges: [[0, 5]], at: 2, after: "alXpha\nbeta", applied: false },
    { name: "typing at the span's edge", ranges: [[0, 5]], at: 5, after: "alphaX\nbeta", applied: false },
    { name: "typing with the whole text sent", ranges: [[3, 3]], at: 10, after: "alpha\nbetaX", applied: false },
  ];
  for (const { name, ranges, at, after, applied } of cases) {
    await page.evaluate(() => window.__scrivletBridge.dispatch("process-text-response", { output: [] }));
    await setState(page, "alpha\nbeta", ranges);
    await startHeld(page, "upper-case");
    await type(at, "X");
    await release(page);
    await settle(page);
    assert.equal(await docText(page), after, name);
    const shown = await status(page);
    if (applied) assert.ok(!shown.startsWith("Not applied"), `${name}: ${shown}`);
    else assert.equal(shown, "Not applied: the text changed while Upper Case ran", name);
  }
  await page.close();
});

test("a command on the whole text keeps the cursor's line and column and the view's top line", async () => {
  const lines = Array.from({ length: 400 }, (_, i) => `line ${i + 1} of the text`);
  const page = await openPage(env, { buffer: lines.join("\n") });
  await page.locator(".cm-content").focus();
  const place = () =>
    page.evaluate(() => {
      const view = window.__view();
      const head = view.state.selection.main.head;
      const line = view.state.doc.lineAt(head);
      const height = view.scrollDOM.getBoundingClientRect().top - view.documentTop;
      return {
        line: line.number,
        col: head - line.from,
        top: view.state.doc.lineAt(view.lineBlockAtHeight(height).from).number,
      };
    });
  // The cursor on line 300, column 4, the view scrolled so that line 280 is at its top.
  await page.evaluate(() => {
    const view = window.__view();
    const line = view.state.doc.line(300);
    view.dispatch({ selection: { anchor: line.from + 4 } });
    view.scrollDOM.scrollTop = view.lineBlockAt(view.state.doc.line(280).from).top + 2;
  });
  await page.waitForTimeout(100);
  const before = await place();
  assert.equal(before.top, 280);
  await requestCommand(page, "upper-case");
  await page.waitForFunction(() => window.__fake.saves.at(-1)?.startsWith("LINE 1 OF"));
  await page.waitForTimeout(100);
  assert.deepEqual(await place(), before);
  assert.ok((await docText(page)).startsWith("LINE 1 OF THE TEXT"));

  // Where the new text is shorter, the place is clamped into it.
  await setState(page, "zzzzzzzzzz\na", [[8, 8]]);
  await requestCommand(page, "sort-lines-asc");
  // The autosaver may have stored the text set above first.
  await page.waitForFunction(() => window.__fake.saves.at(-1) === "a\nzzzzzzzzzz");
  assert.equal(await docText(page), "a\nzzzzzzzzzz");
  assert.deepEqual((await selection(page)).ranges, [[1, 1]]);
  await page.close();
});

test("the prompt offers the command's earlier answers: Up and Down walk them, and a rerun starts from the last", async () => {
  const page = await openPage(env, { buffer: "a", answers: ["b-", "a-"] });
  await page.locator(".cm-content").focus();
  const input = () =>
    page.evaluate(() => {
      const field = document.querySelector("#prompt-dialog input");
      return { value: field.value, selected: field.value.slice(field.selectionStart, field.selectionEnd) };
    });
  await page.keyboard.press("Control+p");
  await page.keyboard.type("prefix");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.getElementById("prompt-dialog").open);
  // Opened from the palette: empty, as always.
  assert.deepEqual(await input(), { value: "", selected: "" });
  await page.keyboard.type("dra");
  const walk = [
    ["ArrowUp", "b-"],
    ["ArrowUp", "a-"],
    ["ArrowUp", "a-"],
    ["ArrowDown", "b-"],
    ["ArrowDown", "dra"],
    ["ArrowDown", "dra"],
  ];
  for (const [key, value] of walk) {
    await page.keyboard.press(key);
    assert.equal((await input()).value, value, `${key} to ${value}`);
  }
  await page.keyboard.type("ft ");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.__fake.saves.length === 1);
  assert.equal(await docText(page), "draft a");

  // The rerun key: the last answer, selected; Enter repeats it.
  await page.keyboard.press("Control+Shift+P");
  await page.waitForFunction(() => document.getElementById("prompt-dialog").open);
  assert.deepEqual(await input(), { value: "draft ", selected: "draft " });
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.__fake.saves.length === 2);
  assert.equal(await docText(page), "draft draft a");
  // Typing replaces it.
  await page.keyboard.press("Control+Shift+P");
  await page.waitForFunction(() => document.getElementById("prompt-dialog").open);
  await page.keyboard.type("> ");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.__fake.saves.length === 3);
  assert.equal(await docText(page), "> draft draft a");
  await page.close();
});

test("Ctrl+plus, Ctrl+minus and Ctrl+0 zoom the editor's text, starting from the stored zoom", async () => {
  const page = await openPage(env, { zoom: 1.5 });
  await page.locator(".cm-content").focus();
  const fontSize = () => page.evaluate(() => parseFloat(getComputedStyle(window.__view().dom).fontSize));
  await page.waitForFunction(() => window.__view().dom.style.fontSize !== "");
  const zoomed = await fontSize();
  const steps = [
    ["Control+0", 1],
    ["Control+=", 1.1],
    ["Control+Shift+Equal", 1.2],
    ["Control+-", 1.1],
    ["Control+-", 1],
  ];
  const base = zoomed / 1.5;
  for (const [key, zoom] of steps) {
    await page.keyboard.press(key);
    const size = await fontSize();
    assert.ok(Math.abs(size - base * zoom) < 0.01, `${key}: ${size} vs ${base * zoom}`);
    // The zoom is stored by a call that reaches the fake back end a moment later.
    await page.waitForFunction((z) => window.__fake.zoom === z, zoom, { timeout: 5000 }).catch(() => {});
    assert.equal(await page.evaluate(() => window.__fake.zoom), zoom, key);
  }
  // Never below the smallest zoom.
  for (let i = 0; i < 12; i += 1) await page.keyboard.press("Control+-");
  await page.waitForFunction(() => window.__fake.zoom === 0.5, null, { timeout: 5000 }).catch(() => {});
  assert.equal(await page.evaluate(() => window.__fake.zoom), 0.5);
  await page.close();
});

test("the prompt previews the answer on the first lines as it is typed, and applies nothing until Enter", async () => {
  const page = await openPage(env, { buffer: "a\nb\nc\nd" });
  await page.locator(".cm-content").focus();
  const preview = () =>
    page.evaluate(() => {
      const line = document.querySelector(".prompt-preview");
      return line.hidden ? null : { text: line.textContent, error: line.hasAttribute("data-error") };
    });
  await page.keyboard.press("Control+p");
  await page.keyboard.type("prefix");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.getElementById("prompt-dialog").open);
  assert.equal(await preview(), null);
  await page.keyboard.type("> ", { delay: 20 });
  await page.waitForFunction(() => !document.querySelector(".prompt-preview").hidden);
  assert.deepEqual(await preview(), { text: "\u2192 > a \u21b5 > b \u21b5 > c", error: false });
  // Keys closer together than the delay ask once, for the text as it stands.
  const requests = await page.evaluate(() => window.__fake.previews);
  assert.deepEqual(
    requests.map((r) => [r.action, r.answer, r.text]),
    [["prefix-lines", "> ", "a\nb\nc"]],
  );
  assert.equal(await docText(page), "a\nb\nc\nd");

  await page.keyboard.press("Control+a");
  await page.keyboard.type("bad");
  await page.waitForFunction(() => document.querySelector(".prompt-preview").textContent === "bad prefix");
  assert.deepEqual(await preview(), { text: "bad prefix", error: true });
  await page.keyboard.press("Escape");
  await settle(page);
  assert.equal(await docText(page), "a\nb\nc\nd");
  assert.deepEqual(await page.evaluate(() => window.__fake.emits), []);
  await page.close();
});
