// The palette lists the processors again when the back end says the list
// changed (the user's own commands come and go while the page runs).

import { test } from "node:test";
import assert from "node:assert/strict";
import { docText, openPage, processed, settle, usePageEnvironment } from "./support/harness.mjs";

const env = usePageEnvironment();

const labels = (page) =>
  page.evaluate(() => [...document.querySelectorAll("#command-dialog [role=option]")].map((o) => o.textContent));

test("a command added while the page runs shows in the palette and runs; a removed one goes", async () => {
  const page = await openPage(env, { buffer: "abc" });
  await page.locator(".cm-content").focus();
  await page.waitForFunction(() => document.querySelectorAll("#command-dialog [role=option]").length === 7);

  await page.evaluate(() => {
    window.__fake.processors = [...window.__fake.processors, { name: "user:shout", label: "Shout" }];
    window.__scrivletBridge.dispatch("processors-changed", null);
  });
  await page.waitForFunction(() => document.querySelectorAll("#command-dialog [role=option]").length === 8);
  assert.ok((await labels(page)).includes("Shout"));

  await page.keyboard.press("Control+p");
  await page.waitForFunction(() => document.getElementById("command-dialog").open);
  await page.keyboard.type("shout");
  assert.deepEqual(await labels(page), ["Shout"]);
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.__fake.processed.length === 1);
  assert.deepEqual(
    (await processed(page)).map((r) => r.action),
    ["user:shout"],
  );

  // The list changing while the palette is open keeps the words typed.
  await page.keyboard.press("Control+p");
  await page.waitForFunction(() => document.getElementById("command-dialog").open);
  await page.evaluate(() => {
    window.__fake.processors = window.__fake.processors.filter((p) => p.name !== "user:shout");
    window.__scrivletBridge.dispatch("processors-changed", null);
  });
  await page.waitForFunction(() => document.querySelectorAll("#command-dialog [role=option]").length === 0);
  await page.keyboard.press("Escape");
  await settle(page);
  assert.equal(await docText(page), "abc");
  assert.deepEqual(page.problems, []);
  await page.close();
});
