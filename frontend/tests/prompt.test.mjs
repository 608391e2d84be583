// The prompt's own care for its answer: an empty one is refused, the hint
// and the preview's errors and notices are readable, and a preview that
// runs long says so and never runs on once its answer is gone.

import { test } from "node:test";
import assert from "node:assert/strict";
import { docText, openPage, requestCommand, settle, usePageEnvironment } from "./support/harness.mjs";
import { PROCESSORS } from "./support/fake_backend.mjs";

const env = usePageEnvironment();

const previewLine = (page) =>
  page.evaluate(() => {
    const line = document.querySelector(".prompt-preview");
    if (line.hidden) return null;
    return {
      text: line.textContent,
      error: line.hasAttribute("data-error"),
      notice: line.hasAttribute("data-notice"),
      colour: getComputedStyle(line).color,
    };
  });

async function ask(page, action = "prefix-lines") {
  await requestCommand(page, action);
  await page.waitForFunction(() => document.getElementById("prompt-dialog").open);
}

test("Enter on an empty answer runs nothing and says what to do; typing takes the words away", async () => {
  const page = await openPage(env, { buffer: "a\nb" });
  await page.locator(".cm-content").focus();
  await ask(page);
  await page.keyboard.press("Enter");
  await settle(page);
  assert.equal(await page.evaluate(() => document.getElementById("prompt-dialog").open), true);
  const said = await previewLine(page);
  assert.deepEqual({ ...said, colour: undefined }, {
    text: "Type an answer, or press Escape",
    error: true,
    notice: false,
    colour: undefined,
  });
  assert.deepEqual(await page.evaluate(() => window.__fake.emits), []);
  // Blanks are an answer (a prefix of spaces is one).
  await page.keyboard.type(" ");
  assert.equal((await previewLine(page))?.text === "Type an answer, or press Escape", false);
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.__fake.emits.length === 1);
  await page.waitForFunction(() => window.__fake.saves.length === 1);
  assert.equal(await docText(page), " a\n b");
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("a long hint wraps to two lines, whole on hover, with its `backticks` shown as code", async () => {
  const page = await openPage(env);
  const hint =
    "Write a Tesk expression on `.`, the line: `upper .` makes it upper case, `cat $n \": \" .` numbers it " +
    "once `n = add (int $n) 1` has counted; variables live on from one run to the next until the session is reset";
  await page.evaluate(
    (hint) => window.__scrivletBridge.dispatch("prompt-request", { label: "Tesk expression", id: 1, hint }),
    hint,
  );
  await page.waitForFunction(() => document.getElementById("prompt-dialog").open);
  const shown = await page.evaluate(() => {
    const el = document.querySelector(".prompt-hint");
    const style = getComputedStyle(el);
    const lineHeight = parseFloat(style.lineHeight) || 1.2 * parseFloat(style.fontSize);
    return {
      text: el.textContent,
      code: [...el.querySelectorAll("code")].map((c) => c.textContent),
      title: el.title,
      lines: Math.round(el.getBoundingClientRect().height / lineHeight),
      cut: el.scrollHeight > el.clientHeight,
    };
  });
  assert.deepEqual(shown.code, [".", "upper .", 'cat $n ": " .', "n = add (int $n) 1"]);
  assert.equal(shown.text, hint.replaceAll("`", ""));
  assert.equal(shown.title, hint);
  assert.equal(shown.lines, 2);
  assert.equal(shown.cut, true);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("no preview for the user's own commands is a notice, not in the error colour", async () => {
  const page = await openPage(env, { buffer: "a", processors: [...PROCESSORS, { name: "user:ask", label: "Ask…" }] });
  await page.locator(".cm-content").focus();
  await ask(page);
  await page.keyboard.type("bad");
  await page.waitForFunction(() => document.querySelector(".prompt-preview").textContent === "bad prefix");
  const error = await previewLine(page);
  await page.keyboard.press("Escape");
  await ask(page, "user:ask");
  await page.keyboard.type("x");
  const notice = "No preview for your own commands: Enter runs it";
  await page.waitForFunction((t) => document.querySelector(".prompt-preview").textContent === t, notice);
  const shown = await previewLine(page);
  assert.deepEqual({ ...shown, colour: undefined }, { text: notice, error: false, notice: true, colour: undefined });
  assert.equal(error.error, true);
  assert.notEqual(shown.colour, error.colour);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("a long preview says it is computing, and is cancelled as soon as the answer changes or the prompt closes", async () => {
  const page = await openPage(env, { buffer: "a" });
  await page.locator(".cm-content").focus();
  await ask(page);
  const running = () => page.evaluate(() => [...window.__fake.slowPreviews.keys()]);
  const cancels = () => page.evaluate(() => window.__fake.cancels);
  await page.keyboard.type("slow");
  await page.waitForFunction(() => document.querySelector(".prompt-preview").textContent === "computing\u2026");
  assert.equal((await previewLine(page)).notice, true);
  const [first] = await running();
  assert.ok(Number.isInteger(first));
  // A key that changes the answer stops it at once, before the next preview is asked.
  await page.keyboard.type("!");
  await page.waitForFunction(() => window.__fake.cancels.length === 1);
  assert.deepEqual(await cancels(), [first]);
  assert.deepEqual(await running(), []);
  await page.waitForFunction(() => document.querySelector(".prompt-preview").textContent === "\u2192 slow!a");

  await page.keyboard.press("Control+a");
  await page.keyboard.type("slow");
  await page.waitForFunction(() => window.__fake.slowPreviews.size === 1);
  const [second] = await running();
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => window.__fake.cancels.length === 2);
  assert.deepEqual(await cancels(), [first, second]);
  assert.deepEqual(await running(), []);
  assert.equal(await docText(page), "a");
  assert.deepEqual(page.problems, []);
  await page.close();
});

// The dialogs' backgrounds: those the style sheet gives whatever the web
// view can do, and those it gives only where it can blur.
const backgrounds = (page) =>
  page.evaluate(() => {
    const found = { always: [], withBlur: [] };
    const alpha = (colour) => {
      const parts = colour.match(/[\d.]+/g).map(Number);
      return parts.length > 3 ? parts[3] : 1;
    };
    const probe = document.createElement("div");
    document.body.append(probe);
    const walk = (rules, blur) => {
      for (const rule of rules) {
        if (rule instanceof CSSSupportsRule) walk(rule.cssRules, blur || /backdrop-filter/.test(rule.conditionText));
        else if (rule instanceof CSSMediaRule) walk(rule.cssRules, blur);
        else if (rule.selectorText === "dialog" && rule.style.backgroundColor) {
          probe.style.backgroundColor = rule.style.backgroundColor;
          (blur ? found.withBlur : found.always).push(alpha(getComputedStyle(probe).backgroundColor));
        }
      }
    };
    for (const sheet of document.styleSheets) walk(sheet.cssRules, false);
    probe.remove();
    return found;
  });

test("the palette and the prompt are solid where the web view cannot blur, and nearly so where it can, light and dark", async () => {
  for (const colorScheme of ["light", "dark"]) {
    const page = await openPage(env, { colorScheme });
    const found = await backgrounds(page);
    // The light rule and the dark one, each way.
    assert.equal(found.always.length, 2, colorScheme);
    assert.ok(found.always.every((a) => a === 1), `${colorScheme}: ${found.always}`);
    assert.ok(found.withBlur.every((a) => a >= 0.85), `${colorScheme}: ${found.withBlur}`);
    // What this browser shows, which blurs.
    await page.keyboard.press("Control+p");
    await page.waitForFunction(() => document.getElementById("command-dialog").open);
    const shown = await page.evaluate(() => getComputedStyle(document.getElementById("command-dialog")).backgroundColor);
    const parts = shown.match(/[\d.]+/g).map(Number);
    assert.ok((parts[3] ?? 1) >= 0.85, `${colorScheme}: ${shown}`);
    await page.close();
  }
});
