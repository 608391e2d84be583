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
  const assets = env.server.requested.filter((p) => p !== "/" && p !== "/favicon.ico");
  assert.equal(assets.length, 3, `requested: ${env.server.requested.join(", ")}`);
  assert.ok(assets.some((p) => /^\/assets\/index-[\w-]+\.js$/.test(p)));
  assert.ok(assets.some((p) => /^\/assets\/[\w-]+\.css$/.test(p)));
  assert.ok(assets.some((p) => /^\/assets\/nunito-latin-400-normal-[\w-]+\.woff2$/.test(p)));
  assert.deepEqual(await page.evaluate(() => window.__cspViolations), []);
  assert.ok(await page.evaluate(() => document.fonts.check("16px Nunito")));
  assert.deepEqual(page.problems, []);
  await page.close();
});
