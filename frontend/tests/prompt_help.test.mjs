// The prompt's link to the reference of the language its answer is written
// in: it asks the back end to open the help window and leaves the prompt
// as it was.

import { test } from "node:test";
import assert from "node:assert/strict";
import { openPage, requestCommand, setState, settle, usePageEnvironment } from "./support/harness.mjs";
import { PROCESSORS } from "./support/fake_backend.mjs";

const env = usePageEnvironment();

// As the back end lists them: each names its section of the command
// reference, and the language commands the reference of their answer.
const PROMPTED = [
  {
    name: "keep-substring-matching",
    label: "Lines: Keep Substring Matching…",
    reference: "commands#lines-keep-substring-matching",
  },
  {
    name: "template-each-line",
    label: "Lines: Go Template…",
    reference: "commands#lines-go-template",
    answerReference: "templates",
  },
  { name: "tesk-each-line", label: "Lines: Tesk…", reference: "commands#lines-tesk", answerReference: "tesk" },
];

const promptState = (page) =>
  page.evaluate(() => {
    const dialog = document.getElementById("prompt-dialog");
    const input = dialog.querySelector("input");
    const link = dialog.querySelector(".prompt-help");
    return {
      open: dialog.open,
      value: input.value,
      inputFocused: document.activeElement === input,
      link: link.hidden ? null : link.textContent,
      answers: window.__fake.emits.filter((e) => e.name === "prompt-response").length,
      help: [...window.__fake.help],
    };
  });

async function ask(page, action) {
  await requestCommand(page, action);
  await page.waitForFunction(() => document.getElementById("prompt-dialog").open);
}

test("each language command's prompt links to its reference; a click opens it and the prompt goes on", async () => {
  const page = await openPage(env, { processors: [...PROCESSORS, ...PROMPTED] });
  await setState(page, "a\nb");
  const cases = [
    { action: "template-each-line", link: "Template reference", topic: "templates" },
    { action: "keep-substring-matching", link: "Command reference", topic: "commands#lines-keep-substring-matching" },
    { action: "tesk-each-line", link: "Tesk reference", topic: "tesk" },
  ];
  const topics = [];
  for (const { action, link, topic } of cases) {
    await ask(page, action);
    await page.keyboard.type("x = ");
    assert.equal((await promptState(page)).link, link, action);
    await page.locator("#prompt-dialog .prompt-help").click();
    topics.push(topic);
    await page.waitForFunction((n) => window.__fake.help.length === n, topics.length);
    await settle(page);
    // Still open, nothing answered, and typing goes on in the input.
    await page.keyboard.type("y");
    const state = await promptState(page);
    assert.deepEqual(state.help, topics, action);
    assert.equal(state.open, true, action);
    assert.equal(state.inputFocused, true, action);
    assert.equal(state.value, "x = y", action);
    assert.equal(state.answers, 0, action);
    await page.keyboard.press("Escape");
  }

  // With the keyboard: Tab to the link, Enter opens the reference, and that
  // Enter does not also answer the prompt.
  await ask(page, "tesk-each-line");
  await page.keyboard.type("n");
  await page.keyboard.press("Tab");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.__fake.help.length === 4);
  await settle(page);
  let state = await promptState(page);
  assert.equal(state.help[3], "tesk");
  assert.equal(state.open, true);
  assert.equal(state.answers, 0);
  assert.equal(state.value, "n");
  // Back in the input, Enter answers as always.
  await page.locator("#prompt-dialog input").focus();
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => !document.getElementById("prompt-dialog").open);
  // The answer travels to the back end after the prompt has closed.
  await page.waitForFunction(() => window.__fake.emits.some((e) => e.name === "prompt-response"));
  state = await promptState(page);
  assert.equal(state.answers, 1);

  // A prompt of another command has no reference to offer.
  await ask(page, "prefix-lines");
  assert.equal((await promptState(page)).link, null);
  await page.keyboard.press("Escape");
  assert.deepEqual(page.problems, []);
  await page.close();
});
