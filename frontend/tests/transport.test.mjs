// The bridge's carriage through the real page: large texts travel as raw
// bytes both ways and arrive exactly, events keep their order, and the page
// may reach nothing but its own origin.

import { test } from "node:test";
import assert from "node:assert/strict";
import { docText, openPage, requestCommand, setState, usePageEnvironment } from "./support/harness.mjs";

const env = usePageEnvironment();

// About 2 MB of lines with quotes, backslashes, tabs and characters of one
// to four UTF-8 bytes: JSON would escape much of it.
const LINE = 'say "hi" \\ there\tcafé 中文 😀 ';
const BIG = Array.from({ length: 40000 }, (_, i) => `${i} ${LINE}`).join("\n");

test("a large buffer loads, runs through a command and is saved, exactly and as raw bytes", async () => {
  // The stored text has \r\n breaks, which the editor reads as \n.
  const page = await openPage(env, { buffer: BIG.replaceAll("\n", "\r\n") });
  assert.equal(await docText(page), BIG);
  // The first save stores the text with the editor's line breaks, sent
  // whole as its own bytes and a short header, not as JSON.
  await page.waitForFunction((n) => window.__fake.saves.at(-1)?.length === n, BIG.length);
  const utf8 = Buffer.byteLength(BIG);
  const first = await page.evaluate(() => ({ requests: window.__fake.requests, rawStrings: window.__fake.rawStrings }));
  const save = first.requests.filter((r) => r.path === "call").at(-1);
  assert.ok(save.bytes > utf8 && save.bytes < utf8 + 300, `${save.bytes} bytes for ${utf8}`);
  assert.equal(first.rawStrings, 1);
  await page.evaluate(() => {
    window.__fake.requests.length = 0;
    window.__fake.rawStrings = 0;
  });
  await requestCommand(page, "upper-case");
  await page.waitForFunction(() => window.__fake.saves.at(-1)?.startsWith("0 SAY"));
  const upper = BIG.toUpperCase();
  assert.equal(await docText(page), upper);
  const fake = await page.evaluate(() => ({
    saved: window.__fake.saves.at(-1),
    requests: window.__fake.requests,
    rawStrings: window.__fake.rawStrings,
  }));
  assert.equal(fake.saved, upper);
  // The command named the saved text instead of sending it again, and the
  // save after it named the command's output: neither carried the text.
  const sent = fake.requests.filter((r) => r.path === "call");
  assert.equal(sent.length, 2, JSON.stringify(fake.requests));
  for (const request of sent) assert.ok(request.bytes < 300, JSON.stringify(sent));
  assert.equal(fake.rawStrings, 0);
  // The command's output came back by a ticket, which was taken.
  assert.ok(fake.requests.some((r) => r.path === "take"));
  assert.equal(await page.evaluate(() => window.__fake.tickets.size), 0);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("a large stored buffer answered under a ticket is taken from the page's extension, or else fetched", async () => {
  for (const [handOverLoad, path] of [
    ["extension", "drop"],
    ["fetch", "take"],
  ]) {
    const page = await openPage(env, { buffer: BIG, handOverLoad });
    assert.equal(await docText(page), BIG, handOverLoad);
    // Taken one way, and the back end no longer holds it.
    await page.waitForFunction(() => window.__fake.tickets.size === 0);
    const paths = await page.evaluate(() => window.__fake.requests.map((r) => r.path));
    assert.deepEqual(
      paths.filter((p) => p === "take" || p === "drop"),
      [path],
      handOverLoad,
    );
    assert.deepEqual(page.problems, []);
    await page.close();
  }
});

test("a command on a large buffer sends its text only when the back end holds another", async () => {
  const page = await openPage(env, { buffer: BIG });
  const commandRequests = () =>
    page.evaluate(() => ({
      sent: window.__fake.requests.filter((r) => r.path === "call").map((r) => r.bytes),
      processed: window.__fake.processed.map((r) => r.saved ?? null),
    }));
  const runAndWait = async (action, expected) => {
    await page.evaluate(() => {
      window.__fake.requests.length = 0;
      window.__fake.processed.length = 0;
    });
    await requestCommand(page, action);
    await page.waitForFunction((text) => window.__fake.saves.at(-1) === text, expected);
    assert.equal(await docText(page), expected);
    return commandRequests();
  };
  const utf8 = Buffer.byteLength(BIG);

  // The loaded text, unchanged: the command names it (save 0), and the save
  // after it names the command's output, which the back end kept.
  let upper = BIG.toUpperCase();
  let seen = await runAndWait("upper-case", upper);
  assert.deepEqual(seen.processed, [0]);
  assert.ok(seen.sent.every((bytes) => bytes < 300), JSON.stringify(seen.sent));
  const lastSave = await page.evaluate(() => window.__fake.calls.at(-1));
  assert.equal(lastSave.method, "SaveBufferChanges");
  assert.deepEqual(lastSave.args[0].changes, []);
  assert.equal(typeof lastSave.args[0].run, "number");

  // The back end holds another text by now: it answers "mismatch" and the
  // text follows.
  await page.evaluate(() => {
    window.__fake.version = -1;
  });
  const sorted = upper.split("\n").sort().join("\n");
  seen = await runAndWait("sort-lines-asc", sorted);
  assert.deepEqual(seen.processed, [null]);
  assert.ok(seen.sent[1] > utf8, JSON.stringify(seen.sent));

  // Typed since the last save: the text goes with what was typed.
  await page.evaluate(() => {
    const view = window.__view();
    view.dispatch({ changes: { from: 0, insert: "typed " } });
  });
  upper = `TYPED ${sorted}`;
  seen = await runAndWait("upper-case", upper);
  assert.deepEqual(seen.processed, [null]);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("lone surrogates in the editor travel as U+FFFD, keeping the offsets of what follows", async () => {
  const page = await openPage(env, { buffer: "" });
  for (const filler of ["", "f".repeat(5000)]) {
    const doc = `a\uD800b ${filler}\uDC00c`;
    const expected = `a\uFFFDb ${filler}\uFFFDc`;
    await setState(page, doc, [[0, 0]]);
    await page.waitForFunction((text) => window.__fake.saves.at(-1) === text, expected);
    // A command on the second one and the letter after it: its output
    // replaces them where they were, after the first one.
    const from = doc.length - 2;
    await setState(page, doc, [[from, from + 2]]);
    await requestCommand(page, "upper-case");
    await page.waitForFunction((text) => window.__fake.saves.at(-1) === text, `a\uFFFDb ${filler}\uFFFDC`);
    assert.equal(await docText(page), `a\uD800b ${filler}\uFFFDC`);
  }
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("an event whose value is fetched is dispatched before the events and answers that came after it", async () => {
  const page = await openPage(env, { buffer: "text" });
  const bar = page.locator(".status-bar");
  await page.evaluate((big) => {
    const fake = window.__fake;
    // A command's large output, then an error about it: in that order the
    // error stays on the bar; the other way round the output would clear it.
    fake.tickets.set(900, { output: [{ text: big, pos: 0, len: 0, append: true }] });
    window.__scrivletBridge.take("process-text-response", 900);
    window.__scrivletBridge.dispatch("set-statusbar-message", { message: "after the output", error: true });
  }, "x".repeat(5000));
  await page.waitForFunction(() => window.__view().state.doc.length > 5000);
  assert.equal(await bar.textContent(), "after the output");
  await page.close();
});

test("an event value the page's extension holds is taken from it; one it lacks or holds malformed is fetched", async () => {
  const page = await openPage(env, { buffer: "", expectConsoleErrors: true });
  const outputOf = (text) => ({ output: [{ text, pos: 0, len: 0, append: true }] });
  const [a, b, c] = ["a", "b", "c"].map((letter) => letter.repeat(5000));
  await page.evaluate(
    ({ a, b, c, outputs }) => {
      const fake = window.__fake;
      fake.requests.length = 0;
      // The extension's side of a frame: its header, then its lifted strings.
      const held = new Map([
        [901, [{ value: { output: [{ text: "", pos: 0, len: 0, append: true }] }, raw: [[["output", 0, "text"], 5000]] }, a]],
        [902, [{ value: { output: [] }, raw: [[["output", 0, "text"], 5000]] }, "lost"]],
      ]);
      window.__scrivletNative = {
        take(ticket) {
          const parts = held.get(ticket) ?? null;
          held.delete(ticket);
          return parts;
        },
      };
      // The back end holds every value until it is taken, whichever way.
      fake.tickets.set(902, outputs.b);
      fake.tickets.set(903, outputs.c);
      for (const ticket of [901, 902, 903]) window.__scrivletBridge.take("process-text-response", ticket);
    },
    { a, b, c, outputs: { b: outputOf(b), c: outputOf(c) } },
  );
  await page.waitForFunction(() => window.__view().state.doc.length === 15000);
  // Each output went in whole (where, the cursor decides).
  const text = await docText(page);
  assert.deepEqual([a, b, c].map((output) => text.includes(output)), [true, true, true]);
  const takes = await page.evaluate(() => window.__fake.requests.filter((r) => r.path === "take").length);
  assert.equal(takes, 2);
  await page.close();
});

test("the page may fetch nothing outside its own origin", async () => {
  const page = await openPage(env, { buffer: "", expectConsoleErrors: true });
  const outcome = await page.evaluate(async () => {
    try {
      await fetch("http://127.0.0.2:9/elsewhere", { method: "POST", body: "x" });
      return "fetched";
    } catch {
      return "refused";
    }
  });
  assert.equal(outcome, "refused");
  assert.ok(
    (await page.evaluate(() => window.__cspViolations)).some((v) => v.startsWith("connect-src")),
    "the policy refused it",
  );
  await page.close();
});
