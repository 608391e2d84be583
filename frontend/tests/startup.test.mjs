// Start-up of the page: what it loads, the stored buffer, the autosaver, the
// key hint and the theme that follows the system's appearance.

import { test } from "node:test";
import assert from "node:assert/strict";
import { docText, openPage, settle, usePageEnvironment } from "./support/harness.mjs";

const env = usePageEnvironment();

test("the page loads only its own files, breaks no policy and logs no error", async () => {
  env.server.requested.length = 0;
  const page = await openPage(env, { buffer: "hello" });
  await page.evaluate(() => document.fonts.ready);
  // The favicon is asked for by the browser itself, not by the page.
  // The dialogs' code comes in chunks of its own, loaded by the page's script.
  await page.waitForFunction(() => window.Stimulus.controllers.length === 4);
  const assets = env.server.requested.filter((p) => p !== "/" && p !== "/favicon.ico");
  assert.equal(assets.length, 6, `requested: ${env.server.requested.join(", ")}`);
  assert.ok(assets.some((p) => /^\/assets\/index-[\w-]+\.js$/.test(p)));
  for (const chunk of ["commands_controller", "prompt_controller", "dialog_outside"]) {
    assert.ok(assets.some((p) => new RegExp(`^/assets/${chunk}-[\\w-]+\\.js$`).test(p)), chunk);
  }
  assert.ok(assets.some((p) => /^\/assets\/[\w-]+\.css$/.test(p)));
  assert.ok(assets.some((p) => /^\/assets\/nunito-latin-400-normal-[\w-]+\.woff2$/.test(p)));
  assert.deepEqual(await page.evaluate(() => window.__cspViolations), []);
  assert.ok(await page.evaluate(() => document.fonts.check("16px Nunito")));
  // The two calls of start-up, in the bridge's wire format, with distinct ids.
  const calls = await page.evaluate(() => window.__fake.calls);
  assert.deepEqual(
    calls.map(({ kind, method, args }) => ({ kind, method, args })).sort((a, b) => a.method.localeCompare(b.method)),
    [
      { kind: "call", method: "GetEditorZoom", args: [] },
      { kind: "call", method: "ListProcessors", args: [] },
      { kind: "call", method: "LoadCurrentBuffer", args: [] },
    ],
  );
  assert.ok(calls.every((c) => Number.isInteger(c.id)) && new Set(calls.map((c) => c.id)).size === calls.length);
  assert.equal(await page.evaluate(() => typeof window.Stimulus?.register), "function");
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("the status bar hint names the palette keys of the platform, dimmed", async () => {
  const cases = [
    { platform: "Linux x86_64", hint: "Ctrl+P: open command palette. Shift+Ctrl+P: rerun last command." },
    { platform: "Win32", hint: "Ctrl+P: open command palette. Shift+Ctrl+P: rerun last command." },
    { platform: "MacIntel", hint: "Cmd+P: open command palette. Shift+Cmd+P: rerun last command." },
  ];
  for (const { platform, hint } of cases) {
    const page = await openPage(env, { platform });
    const bar = page.locator(".status-bar");
    assert.equal(await bar.textContent(), hint, platform);
    assert.equal(await bar.evaluate((el) => getComputedStyle(el).opacity), "0.5");
    await page.close();
  }
});

test("the stored buffer loads with \\n breaks, outside undo history, and is saved back once changed", async () => {
  const page = await openPage(env, { buffer: "one\r\ntwo\rthree\n" });
  assert.equal(await docText(page), "one\ntwo\nthree\n");
  // Undo right after start has nothing to undo: the buffer stays.
  await page.locator(".cm-content").focus();
  await page.keyboard.press("Control+z");
  assert.equal(await docText(page), "one\ntwo\nthree\n");
  // The received text had \r breaks, so the first tick saves the \n form.
  await page.waitForFunction(() => window.__fake.saves.length > 0, null, { timeout: 3000 });
  assert.deepEqual(await page.evaluate(() => window.__fake.saves), ["one\ntwo\nthree\n"]);
  // Unchanged text is not saved again; a change is saved on the next tick.
  await page.waitForTimeout(1300);
  assert.equal(await page.evaluate(() => window.__fake.saves.length), 1);
  await page.keyboard.press("Control+End");
  // One input event, so no tick can save half of it.
  await page.keyboard.insertText("four");
  await page.waitForFunction(() => window.__fake.saves.length === 2, null, { timeout: 3000 });
  assert.equal(await page.evaluate(() => window.__fake.saves[1]), "one\ntwo\nthree\nfour");
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("a buffer that cannot be loaded is reported, and what is typed is saved all the same", async () => {
  const loadError = "open /s/00.buffer: Permission denied";
  const page = await openPage(env, { loadError, expectConsoleErrors: true });
  const bar = page.locator(".status-bar");
  assert.equal(await docText(page), "");
  assert.ok(page.consoleErrors.some((text) => text.includes(loadError)), page.consoleErrors.join("\n"));
  assert.equal(await bar.textContent(), `Cannot load the stored text: ${loadError}. It is left as it is.`);
  // The back end sends these saves to a recovery file beside the unread
  // buffer, and says so with the first.
  const recovered = "/s/00.buffer could not be read, so this session's text is saved to /s/00.buffer.recovered instead";
  await page.evaluate((message) => window.__fake.saveAnswers.push({ superseded: false, message, error: true }), recovered);
  await page.locator(".cm-content").focus();
  await page.keyboard.insertText("typed");
  await page.waitForFunction(() => window.__fake.saves.length === 1, null, { timeout: 3000 });
  await page.waitForFunction((m) => document.querySelector(".status-bar").textContent === m, recovered);
  // A command saves too.
  await page.evaluate(() => window.__scrivletBridge.dispatch("request-text-process", { action: "upper-case" }));
  await page.waitForFunction(() => window.__fake.saves.length === 2, null, { timeout: 3000 });
  assert.deepEqual(await page.evaluate(() => window.__fake.saves), ["typed", "TYPED"]);
  assert.equal(await bar.textContent(), recovered);
  await page.close();
});

test("work done while the buffer loads neither overwrites it nor is lost", async () => {
  const page = await openPage(env, { buffer: "stored\n", holdLoad: true });
  await page.locator(".cm-content").focus();
  await page.keyboard.type("early");
  await page.evaluate(() => window.__scrivletBridge.dispatch("request-text-process", { action: "upper-case" }));
  await page.waitForFunction(() => window.__fake.processed.length === 1);
  await settle(page);
  assert.deepEqual(await page.evaluate(() => window.__fake.saves), []);
  await page.evaluate(() => window.__fake.finishLoad());
  await page.waitForFunction(() => window.__view().state.doc.toString() === "stored\nEARLY");
  await page.waitForFunction(() => window.__fake.saves.length === 1, null, { timeout: 3000 });
  assert.deepEqual(await page.evaluate(() => window.__fake.saves), ["stored\nEARLY"]);
  // Undo takes back the typing, never the stored text.
  await page.keyboard.press("Control+z");
  await page.keyboard.press("Control+z");
  assert.equal(await docText(page), "stored\n");
  await page.close();
});

test("the theme follows the system appearance at once, document untouched", async () => {
  const page = await openPage(env, { buffer: "keep me" });
  const colours = () =>
    page.evaluate(() => ({
      editor: getComputedStyle(document.querySelector(".cm-editor")).backgroundColor,
      bar: getComputedStyle(document.querySelector(".status-bar")).backgroundColor,
    }));
  const light = await colours();
  assert.equal(light.bar, "rgb(245, 245, 245)");
  // The media query's change event comes on a later task.
  const editorBackground = (colour) =>
    page.waitForFunction(
      (c) => getComputedStyle(document.querySelector(".cm-editor")).backgroundColor === c,
      colour,
      { timeout: 2000 },
    );
  await page.emulateMedia({ colorScheme: "dark" });
  await editorBackground("rgb(40, 44, 52)");
  assert.deepEqual(await colours(), { editor: "rgb(40, 44, 52)", bar: "rgb(40, 44, 52)" });
  await page.emulateMedia({ colorScheme: "light" });
  await editorBackground(light.editor);
  assert.deepEqual(await colours(), light);
  assert.equal(await docText(page), "keep me");
  await page.close();

  const dark = await openPage(env, { colorScheme: "dark" });
  assert.equal(
    await dark.evaluate(() => getComputedStyle(document.querySelector(".cm-editor")).backgroundColor),
    "rgb(40, 44, 52)",
  );
  await dark.close();
});

test("the markup carries the controllers, targets and actions the controllers rely on", async () => {
  const page = await openPage(env);
  const found = await page.evaluate(() => {
    const attrs = (selector) => {
      const el = document.querySelector(selector);
      if (!el) return null;
      return Object.fromEntries([...el.attributes].map((a) => [a.name, a.value]));
    };
    return {
      lang: document.documentElement.lang,
      title: document.title,
      viewport: document.querySelector('meta[name="viewport"]').content,
      app: attrs("div#app"),
      mount: attrs("#app > .editor-mountpoint"),
      status: attrs("#app > .status-bar"),
      prompt: attrs("dialog#prompt-dialog"),
      promptLabel: attrs("#prompt-dialog > .dialog-body > label.prompt-label"),
      promptInput: attrs("#prompt-dialog > .dialog-body > .prompt-input > input"),
      commands: attrs("dialog#command-dialog"),
      commandInput: attrs("#command-dialog > .dialog-body > .command-input > input"),
      commandList: attrs("#command-dialog > .dialog-body > ul"),
    };
  });
  assert.deepEqual(found, {
    lang: "en",
    title: "scrivlet",
    viewport: "width=device-width, initial-scale=1.0",
    app: { id: "app", "data-controller": "editor" },
    mount: { class: "editor-mountpoint", "data-editor-target": "mount" },
    status: { class: "status-bar deemphasized", "data-controller": "status" },
    prompt: {
      id: "prompt-dialog",
      "data-controller": "prompt",
      "data-prompt-editor-outlet": "#app",
      "data-action": "mousedown->prompt#notePress click->prompt#dismissOnOutsideClick",
    },
    promptLabel: { class: "prompt-label", "data-prompt-target": "label" },
    promptInput: {
      type: "text",
      "data-prompt-target": "input",
      "data-action":
        "keydown.enter->prompt#submit keydown.esc->prompt#dismiss keydown.up->prompt#walkHistory keydown.down->prompt#walkHistory input->prompt#schedulePreview",
    },
    commands: {
      id: "command-dialog",
      "data-controller": "commands",
      "data-commands-editor-outlet": "#app",
      "data-action":
        "xk-showcommands@window->commands#showCommands xk-rerunlastcommand@window->commands#rerunLastCommand mousedown->commands#notePress click->commands#closeOnOutsideClick",
    },
    commandInput: {
      type: "text",
      placeholder: "Enter command",
      role: "combobox",
      "aria-autocomplete": "list",
      "aria-expanded": "true",
      "aria-controls": "command-options",
      "data-commands-target": "commandInput",
      "data-action": "keydown->commands#handleKey input->commands#filter",
    },
    commandList: {
      id: "command-options",
      class: "command-options",
      role: "listbox",
      "aria-label": "Commands",
      "data-commands-target": "commandList",
      "data-action": "click->commands#runClickedOption",
    },
  });
  await page.close();
});
