// Shared set-up of the page tests: the built page served from loopback,
// Debian's Chromium driven by playwright-core (never a downloaded browser),
// and a page with the fake back end installed.

import { after, before } from "node:test";
import { mkdtemp, rm } from "node:fs/promises";
import { existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { serveDirectory } from "./server.mjs";
import { installFakeBackend, PROCESSORS } from "./fake_backend.mjs";

// The built page, in the build directory (ctest sets it to build/frontend/dist).
export const DIST = process.env.SCRIVLET_PAGE_DIST;
const CHROMIUM = process.env.SCRIVLET_CHROMIUM ?? "/usr/bin/chromium";

const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// Starts the server and the browser for the calling test file; both end with it.
export function usePageEnvironment() {
  const env = {};
  before(async () => {
    if (!DIST) {
      throw new Error("SCRIVLET_PAGE_DIST is not set: name the built page's directory (build/frontend/dist).");
    }
    if (!existsSync(join(DIST, "index.html"))) {
      throw new Error(`No built page in ${DIST}: build the page first (cmake --build build --target frontend).`);
    }
    if (!existsSync(CHROMIUM)) {
      throw new Error(`No browser at ${CHROMIUM}: install Debian's chromium package (apt-get install chromium).`);
    }
    env.server = await serveDirectory(DIST);
    env.profile = await mkdtemp(join(tmpdir(), "scrivlet-chromium-"));
    env.context = await chromium.launchPersistentContext(env.profile, {
      executablePath: CHROMIUM,
      headless: true,
      args: CHROMIUM_ARGS,
      viewport: { width: 800, height: 600 },
    });
  });
  after(async () => {
    await env.context?.close();
    await env.server?.close();
    if (env.profile) await rm(env.profile, { recursive: true, force: true });
  });
  return env;
}

// Opens the page with a fresh fake back end. Options: buffer (the stored
// text), loadError (LoadCurrentBuffer fails with it), saveError
// (saves fail with it), holdLoad (it answers
// only on window.__fake.finishLoad()), processors, platform
// (what navigator.platform reports), colorScheme ("light" or "dark"),
// zoom (the stored zoom), answers (the prompted command's earlier answers),
// recent (the keys of the commands run last).
export async function openPage(env, options = {}) {
  const page = await env.context.newPage();
  const problems = [];
  const consoleErrors = [];
  page.on("pageerror", (err) => problems.push(`page error: ${err.message}`));
  page.on("console", (msg) => {
    // The browser's own favicon request fails; that is no fault of the page.
    if (msg.type() !== "error" || msg.location().url.endsWith("/favicon.ico")) return;
    consoleErrors.push(msg.text());
    if (!options.expectConsoleErrors) problems.push(`console: ${msg.text()}`);
  });
  if (options.platform) {
    await page.addInitScript((platform) => {
      Object.defineProperty(Navigator.prototype, "platform", { get: () => platform });
    }, options.platform);
  }
  await page.addInitScript(() => {
    window.__cspViolations = [];
    document.addEventListener("securitypolicyviolation", (e) => {
      window.__cspViolations.push(`${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  await page.addInitScript(installFakeBackend, {
    buffer: options.buffer ?? "",
    loadError: options.loadError ?? null,
    saveError: options.saveError ?? null,
    holdLoad: options.holdLoad ?? false,
    handOverLoad: options.handOverLoad ?? null,
    processors: options.processors ?? PROCESSORS,
    zoom: options.zoom,
    answers: options.answers,
    recent: options.recent,
  });
  await page.emulateMedia({ colorScheme: options.colorScheme ?? "light" });
  await page.goto(env.server.url);
  const count = (options.processors ?? PROCESSORS).length;
  await page.waitForFunction(
    (n) =>
      document.querySelectorAll("#command-dialog [role=option]").length === n &&
      window.__fake.calls.some((c) => c.method === "LoadCurrentBuffer"),
    count,
  );
  await settle(page);
  page.problems = problems;
  page.consoleErrors = consoleErrors;
  return page;
}

// Lets the fake back end's pending answers (each on a later task) arrive.
export async function settle(page) {
  await page.evaluate(() => new Promise((r) => setTimeout(r, 30)));
}

export const docText = (page) => page.evaluate(() => window.__view().state.doc.toString());

// The selection as [anchor, head] pairs, with the index of the main range.
export const selection = (page) =>
  page.evaluate(() => {
    const sel = window.__view().state.selection;
    return { ranges: sel.ranges.map((r) => [r.anchor, r.head]), main: sel.mainIndex };
  });

// Replaces the document and sets the selection, given as [anchor, head] pairs.
export async function setState(page, doc, ranges = [[0, 0]], main = 0) {
  await page.evaluate(
    ({ doc, ranges, main }) => {
      const view = window.__view();
      const Sel = view.state.selection.constructor;
      view.dispatch({
        changes: { from: 0, to: view.state.doc.length, insert: doc },
        selection: Sel.create(
          ranges.map(([a, h]) => Sel.range(a, h)),
          main,
        ),
      });
      view.focus();
    },
    { doc, ranges, main },
  );
}

export const processed = (page) => page.evaluate(() => window.__fake.processed);

// Sets the selection alone, given as [anchor, head] pairs.
export async function setSelection(page, ranges, main = 0) {
  await page.evaluate(
    ({ ranges, main }) => {
      const view = window.__view();
      const Sel = view.state.selection.constructor;
      view.dispatch({ selection: Sel.create(ranges.map(([a, h]) => Sel.range(a, h)), main) });
      view.focus();
    },
    { ranges, main },
  );
}

// Starts a command as the back end's "request-text-process" does.
export async function requestCommand(page, action) {
  await page.evaluate((action) => window.__scrivletBridge.dispatch("request-text-process", { action }), action);
}
