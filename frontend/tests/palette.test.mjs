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

// The options listed, and the highlighted one (as a list, empty when none
// is), which must be the one the query's input names as active.
const listBox = (page) =>
  page.evaluate(() => {
    const options = [...document.querySelectorAll("#command-dialog [role=option]")];
    const selected = options.filter((o) => o.getAttribute("aria-selected") === "true");
    const active = document.querySelector("#command-dialog input").getAttribute("aria-activedescendant");
    if (active !== (selected[0]?.id ?? null)) throw new Error(`active ${active}, highlighted ${selected[0]?.id}`);
    return { labels: options.map((o) => o.textContent), selected: selected.map((o) => o.textContent) };
  });

// The fake back end's processors, in the list's usual order.
const ALL_LABELS = [
  "Count Lines",
  "Fail Always",
  "Lorem Ipsum",
  "Prefix Lines…",
  "Sort Lines Ascending",
  "Sort Lines Descending",
  "Upper Case",
];

const actions = async (page) => (await processed(page)).map((r) => r.action);

test("typing filters the list by the words of the label, in any order and case, best match first", async () => {
  const page = await openPage(env);
  await page.locator(".cm-content").focus();
  const all = ALL_LABELS;
  const cases = [
    { query: "sort lines", labels: ["Sort Lines Ascending", "Sort Lines Descending"] },
    { query: "LINES  sOrT", labels: ["Sort Lines Ascending", "Sort Lines Descending"] },
    // The earliest match first; equal ones in the listing's order.
    { query: "lines", labels: ["Sort Lines Ascending", "Sort Lines Descending", "Count Lines", "Prefix Lines…"] },
    { query: "desc", labels: ["Sort Lines Descending"] },
    // No words and no command run last: nothing is highlighted, so Enter
    // cannot run what was not picked.
    { query: "   ", labels: all, selected: [] },
    // Only labels are matched, never processor names.
    { query: "sort-lines", labels: [] },
    { query: "zebra", labels: [] },
  ];
  let previous = "";
  for (const { query, labels, selected = labels.slice(0, 1) } of cases) {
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
    assert.deepEqual(box.selected, selected, query);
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

test("with no match the list says so, and Enter runs nothing", async () => {
  const page = await openPage(env, { buffer: "stays" });
  await page.locator(".cm-content").focus();
  await openPalette(page);
  await page.keyboard.type("zebra");
  const list = () => page.locator("#command-dialog .command-options").textContent();
  assert.equal(await list(), "No command matches");
  assert.deepEqual(await listBox(page), { labels: [], selected: [] });
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  await settle(page);
  assert.equal(await isOpen(page, "command-dialog"), true);
  await page.keyboard.press("Escape");
  // Nothing ran, so there is nothing to run again.
  await page.keyboard.press("Control+Shift+P");
  await settle(page);
  assert.deepEqual(await actions(page), []);
  assert.equal(await docText(page), "stays");
  // An empty listing says so too.
  const empty = await openPage(env, { processors: [] });
  await openPalette(empty);
  assert.equal(await empty.locator("#command-dialog .command-options").textContent(), "No command matches");
  await empty.close();
  await page.close();
});

test("the keys stay in the query: Up and Down move the highlight, typing filters after them, Enter runs it", async () => {
  const page = await openPage(env, { buffer: "x\ny" });
  await page.locator(".cm-content").focus();
  await openPalette(page);
  await page.keyboard.type("lines");
  const focusInInput = () =>
    page.evaluate(() => document.activeElement === document.querySelector("#command-dialog input"));
  const steps = [
    ["ArrowDown", "Sort Lines Descending"],
    ["ArrowDown", "Count Lines"],
    ["ArrowUp", "Sort Lines Descending"],
    // Shift+Down moves the one highlight too: there is never more than one.
    ["Shift+ArrowDown", "Count Lines"],
    ["ArrowDown", "Prefix Lines…"],
    ["ArrowDown", "Prefix Lines…"],
  ];
  for (const [key, label] of steps) {
    await page.keyboard.press(key);
    assert.deepEqual((await listBox(page)).selected, [label], key);
    assert.ok(await focusInInput(), key);
  }
  // Typing after Down still filters, and the highlight goes to the top.
  await page.keyboard.type(" sort");
  assert.deepEqual(await listBox(page), {
    labels: ["Sort Lines Ascending", "Sort Lines Descending"],
    selected: ["Sort Lines Ascending"],
  });
  assert.equal(await page.locator("#command-dialog input").inputValue(), "lines sort");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.__fake.processed.length === 1);
  assert.deepEqual(await actions(page), ["sort-lines-desc"]);
  assert.equal(await isOpen(page, "command-dialog"), false);

  // "json", Down, Enter runs the second.
  const labels = ["JSON: Compact", "JSON: Format"];
  const json = await openPage(env, { processors: labels.map((label, i) => ({ name: `j${i}`, label })) });
  await json.locator(".cm-content").focus();
  await openPalette(json);
  await json.keyboard.type("json");
  await json.keyboard.press("ArrowDown");
  await json.keyboard.press("Enter");
  await json.waitForFunction(() => window.__fake.processed.length === 1);
  assert.deepEqual(await actions(json), ["j1"]);
  assert.deepEqual(page.problems, []);
  await json.close();
  await page.close();
});

test("the prompt asks, and Enter answers with the text typed and the prompt's id", async () => {
  const page = await openPage(env, { buffer: "a\nb" });
  await page.locator(".cm-content").focus();
  for (const answer of ["> ", "- "]) {
    await openPalette(page);
    await page.keyboard.type("prefix");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.getElementById("prompt-dialog").open);
    const shown = await page.evaluate(() => ({
      label: document.querySelector(".prompt-label").textContent,
      hint: document.querySelector(".prompt-hint").hidden ? null : document.querySelector(".prompt-hint").textContent,
      value: document.querySelector("#prompt-dialog input").value,
      focused: document.activeElement === document.querySelector("#prompt-dialog input"),
    }));
    assert.deepEqual(shown, {
      label: "Prefix for each line",
      hint: "Put before each line; try: > ",
      value: "",
      focused: true,
    });
    await page.keyboard.type(answer);
    await page.keyboard.press("Enter");
    assert.equal(await isOpen(page, "prompt-dialog"), false);
    await settle(page);
  }
  const emits = await page.evaluate(() => window.__fake.emits);
  assert.deepEqual(emits, [
    { kind: "emit", name: "prompt-response", data: ["> ", 1] },
    { kind: "emit", name: "prompt-response", data: ["- ", 2] },
  ]);
  assert.equal(await docText(page), "- > a\n- > b");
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
  // not take it for the question it replaced. (The answer is on its way
  // once Enter is handled; the fake back end records it when it arrives.)
  await page.waitForFunction(() => window.__fake.emits.length > 0);
  await settle(page);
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

test("only words typed, or a command run last, highlight an option, and Enter waits for a choice; a highlight moved to survives reopening", async () => {
  // A filter first, so that running it by mistake would show in the text.
  const processors = [
    { name: "upper-case", label: "Upper Case" },
    { name: "sort-lines-asc", label: "Sort Lines Ascending" },
    { name: "sort-lines-desc", label: "Sort Lines Descending" },
  ];
  const page = await openPage(env, { buffer: "b\na", processors });
  await page.locator(".cm-content").focus();
  await openPalette(page);
  assert.deepEqual((await listBox(page)).selected, []);
  // Enter does nothing then: the palette stays open for a choice.
  await page.keyboard.press("Enter");
  await settle(page);
  assert.equal(await isOpen(page, "command-dialog"), true);
  assert.equal(await docText(page), "b\na");
  assert.deepEqual(await actions(page), []);

  // Down highlights the first option, and Enter runs it.
  await page.keyboard.press("ArrowDown");
  assert.deepEqual((await listBox(page)).selected, ["Upper Case"]);
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.__fake.saves.length === 1);
  assert.equal(await docText(page), "B\nA");

  // A choice made in the list survives reopening: releasing the shortcut,
  // or any key that leaves the words as they were, never reselects.
  await setState(page, "b\na");
  await openPalette(page);
  await page.keyboard.type("sort");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Escape");
  await page.locator(".cm-content").focus();
  await openPalette(page);
  await page.keyboard.press("End");
  await page.keyboard.type(" ");
  assert.deepEqual((await listBox(page)).selected, ["Sort Lines Descending"]);
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.__fake.saves.length === 2);
  assert.equal(await docText(page), "b\na");
  assert.deepEqual(await actions(page), ["upper-case", "sort-lines-desc"]);

  // Erasing the words takes the highlight back.
  await openPalette(page);
  await page.keyboard.type("sort");
  assert.deepEqual((await listBox(page)).selected, ["Sort Lines Ascending"]);
  await page.keyboard.press("Backspace");
  await page.keyboard.press("Control+a");
  await page.keyboard.press("Backspace");
  assert.deepEqual(await listBox(page), {
    labels: ["Upper Case", "Sort Lines Ascending", "Sort Lines Descending"],
    selected: [],
  });
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("Enter runs the option whose label reads like the query", async () => {
  const labels = ["Convert: JSON to YAML", "Convert: YAML to JSON", "Lines: Sort A-Z", "Lines: Sort Z-A"];
  const processors = labels.map((label, i) => ({ name: `p${i}`, label }));
  const page = await openPage(env, { processors });
  await page.locator(".cm-content").focus();
  const cases = [
    { query: "yaml to json", label: "Convert: YAML to JSON" },
    { query: "sort z", label: "Lines: Sort Z-A" },
    { query: "json yaml", label: "Convert: JSON to YAML" },
  ];
  for (const [n, { query, label }] of cases.entries()) {
    await openPalette(page);
    await page.keyboard.type(query);
    assert.equal((await listBox(page)).labels[0], label, query);
    await page.keyboard.press("Enter");
    await page.waitForFunction((n) => window.__fake.processed.length === n, n + 1);
    assert.equal((await actions(page))[n], `p${labels.indexOf(label)}`, query);
  }
  await page.close();
});

// The middle of the option with this label, in page coordinates.
async function optionPoint(page, label) {
  const box = await page.locator("#command-dialog [role=option]", { hasText: label }).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

test("a click on an option runs it", async () => {
  const page = await openPage(env, { buffer: "a\nc\nb" });
  await page.locator(".cm-content").focus();
  await openPalette(page);
  await page.keyboard.type("sort");
  // Not the preselected one: the one clicked runs.
  const { x, y } = await optionPoint(page, "Sort Lines Descending");
  await page.mouse.click(x, y);
  await page.waitForFunction(() => window.__fake.saves.length === 1);
  assert.equal(await isOpen(page, "command-dialog"), false);
  assert.deepEqual(await actions(page), ["sort-lines-desc"]);
  assert.equal(await docText(page), "c\nb\na");

  // With nothing typed too; the rerun key then runs it again.
  await setState(page, "x");
  await openPalette(page);
  await page.keyboard.press("Control+a");
  await page.keyboard.press("Backspace");
  const upper = await optionPoint(page, "Upper Case");
  await page.mouse.click(upper.x, upper.y);
  // The autosaver may have stored the "x" set above first.
  await page.waitForFunction(() => window.__fake.saves.at(-1) === "X");
  assert.equal(await docText(page), "X");
  await page.keyboard.press("Control+Shift+P");
  await page.waitForFunction(() => window.__fake.processed.length === 3);
  assert.deepEqual(await actions(page), ["sort-lines-desc", "upper-case", "upper-case"]);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("a click outside the palette or the prompt closes it, runs nothing and gives the editor the focus", async () => {
  const page = await openPage(env, { buffer: "a\nb" });
  const editorFocused = () => page.evaluate(() => document.activeElement.classList.contains("cm-content"));
  await page.locator(".cm-content").focus();
  await openPalette(page);
  await page.keyboard.type("upper");
  // Clicks in the palette, and a drag from its input to outside, keep it open.
  const input = await page.locator("#command-dialog input").boundingBox();
  await page.mouse.click(input.x + 5, input.y + 5);
  await page.mouse.move(input.x + 5, input.y + 5);
  await page.mouse.down();
  await page.mouse.move(5, 5);
  await page.mouse.up();
  assert.equal(await isOpen(page, "command-dialog"), true);
  await page.mouse.click(5, 5);
  assert.equal(await isOpen(page, "command-dialog"), false);
  assert.ok(await editorFocused());
  // The editor view itself holds the focus, not only its element.
  assert.ok(await page.evaluate(() => window.__view().hasFocus));

  await openPalette(page);
  await page.keyboard.type("prefix");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.getElementById("prompt-dialog").open);
  await page.keyboard.type("> ");
  await page.mouse.click(5, 590);
  assert.equal(await isOpen(page, "prompt-dialog"), false);
  assert.ok(await editorFocused());
  await settle(page);
  assert.deepEqual(await page.evaluate(() => window.__fake.emits), []);
  assert.equal(await docText(page), "a\nb");
  assert.deepEqual(await actions(page), ["prefix-lines"]);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("with nothing typed the commands run last come first, and each option shows its description on hover", async () => {
  const page = await openPage(env, { recent: ["upper-case", "no-longer-there", "count-lines"] });
  await page.locator(".cm-content").focus();
  await openPalette(page);
  await page.waitForFunction(
    () => document.querySelector("#command-dialog [role=option]").textContent === "Upper Case",
  );
  // The recent ones that still exist first, then the rest as usual.
  const recent = ["Upper Case", "Count Lines"];
  const all = [...recent, ...ALL_LABELS.filter((label) => !recent.includes(label))];
  // The most recent highlighted: Enter would run it again.
  assert.deepEqual(await listBox(page), { labels: all, selected: ["Upper Case"] });
  // Typing orders by the match alone (the recent "Count Lines" is not first);
  // clearing the words brings the recent ones back first.
  await page.keyboard.type("lines");
  assert.deepEqual((await listBox(page)).labels.slice(0, 2), ["Sort Lines Ascending", "Sort Lines Descending"]);
  await page.keyboard.press("Control+a");
  await page.keyboard.press("Backspace");
  assert.deepEqual(await listBox(page), { labels: all, selected: ["Upper Case"] });
  const title = await page.evaluate(
    () => [...document.querySelectorAll("#command-dialog [role=option]")].find((o) => o.dataset.name === "upper-case").title,
  );
  assert.equal(title, "Makes every letter upper case.");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.__fake.processed.length === 1);
  assert.deepEqual(await actions(page), ["upper-case"]);
  await page.close();
});
