// The help page: the references rendered from their markdown, the links
// between them, the search box, and its safety rules.

import { test } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { DIST, usePageEnvironment } from "./support/harness.mjs";
import { renderReference } from "../src/help/reference_markdown.js";

const env = usePageEnvironment();

const DOCUMENTS = ["tesk", "templates", "commands"];

// Opens the help page at `fragment`. The page must never reach for the
// back end: a message handler is put where the main page's would be, and
// every message posted to it is kept.
async function openHelp(fragment, { colorScheme = "light" } = {}) {
  const page = await env.context.newPage();
  const problems = [];
  page.on("pageerror", (err) => problems.push(`page error: ${err.message}`));
  page.on("console", (msg) => {
    if (msg.type() === "error" && !msg.location().url.endsWith("/favicon.ico")) problems.push(msg.text());
  });
  await page.addInitScript(() => {
    window.__posted = [];
    window.webkit = { messageHandlers: { scrivlet: { postMessage: (m) => window.__posted.push(m) } } };
    window.__cspViolations = [];
    document.addEventListener("securitypolicyviolation", (e) => {
      window.__cspViolations.push(`${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  await page.emulateMedia({ colorScheme });
  await page.goto(`${env.server.url}help.html${fragment}`);
  await page.waitForFunction(() => document.querySelector(".help-document h1") !== null);
  page.problems = problems;
  return page;
}

const shown = (page) =>
  page.evaluate(() => ({
    heading: document.querySelector(".help-document h1")?.textContent,
    title: document.title,
    current: document.querySelector(".help-documents a[aria-current=page]")?.dataset.document,
    hash: location.hash,
  }));

// A section gone to is shown at the top, a little below the bar.
const atTop = (offset) => offset >= 0 && offset < 24;

async function assertClean(page) {
  assert.deepEqual(page.problems, []);
  assert.deepEqual(await page.evaluate(() => window.__cspViolations), []);
  assert.deepEqual(await page.evaluate(() => window.__posted), []);
}

// Where the heading `id` is, from the top of the scrolled document's view.
const headingOffset = (page, id) =>
  page.evaluate((id) => {
    const scroller = document.querySelector(".help-scroll");
    return document.getElementById(id).getBoundingClientRect().top - scroller.getBoundingClientRect().top;
  }, id);

test("each reference is rendered from its markdown, with the main page's policy and no fetching", async () => {
  const cases = [
    {
      fragment: "#tesk",
      document: "tesk",
      heading: "Tesk reference",
      title: "Tesk Reference",
      ids: { "pseudo-variables": "H3", "core-commands": "H2", "strsto-upper": "H3", "nil-nil": "H3" },
    },
    {
      fragment: "#templates",
      document: "templates",
      heading: "Templates",
      title: "Template Reference",
      ids: { "printf-verbs": "H2" },
    },
    {
      fragment: "#commands",
      document: "commands",
      heading: "Commands",
      title: "Commands",
      ids: { "lines-keep-substring-matching": "H3", "your-own-commands": "H2" },
    },
    // An unknown or missing document shows the first.
    { fragment: "", document: "tesk", heading: "Tesk reference", title: "Tesk Reference", ids: {} },
    { fragment: "#nope/x", document: "tesk", heading: "Tesk reference", title: "Tesk Reference", ids: {} },
  ];
  for (const c of cases) {
    const page = await openHelp(c.fragment);
    const s = await shown(page);
    assert.equal(s.heading, c.heading, c.fragment);
    assert.equal(s.title, c.title, c.fragment);
    assert.equal(s.current, c.document, c.fragment);
    const rendered = await page.evaluate(() => ({
      code: document.querySelectorAll(".help-document pre > code").length,
      sections: document.querySelectorAll(".help-document h2").length,
      // Markdown syntax left in the text (outside code, where a Tesk
      // comment starts with "#") would mean it was not rendered.
      leftovers: (() => {
        const copy = document.querySelector(".help-document").cloneNode(true);
        for (const code of copy.querySelectorAll("pre, code")) code.remove();
        const paragraphs = [...copy.querySelectorAll("p, li, td")].map((e) => e.textContent.trim());
        return paragraphs.filter((text) => /^#{1,6} |```|\]\(|\*\*/.test(text));
      })(),
    }));
    assert.ok(rendered.code > 3 && rendered.sections > 3, `${c.fragment}: ${JSON.stringify(rendered)}`);
    assert.deepEqual(rendered.leftovers, [], c.fragment);
    for (const [id, tag] of Object.entries(c.ids)) {
      assert.equal(await page.evaluate((id) => document.getElementById(id)?.tagName, id), tag, id);
    }
    await assertClean(page);
    await page.close();
  }

  const policy = async (file) =>
    /http-equiv="Content-Security-Policy"\s+content="([^"]*)"/.exec(await readFile(join(DIST, file), "utf8"))?.[1];
  const main = await policy("index.html");
  // The main page may reach only its own origin, where the back end answers;
  // the help, which never calls it, may reach nothing.
  assert.match(main, /connect-src 'self'/);
  assert.equal(await policy("help.html"), main.replace("connect-src 'self'", "connect-src 'none'"));
});

test("every link between the references leads to a heading that is there", async () => {
  const page = await openHelp("#tesk");
  let checked = 0;
  for (const document of DOCUMENTS) {
    await page.evaluate((d) => (location.hash = d), document);
    await page.waitForFunction((d) => document.title !== "" && location.hash === `#${d}`, document);
    const links = await page.evaluate(() =>
      [...document.querySelectorAll(".help-document a[href]")].map((a) => a.getAttribute("href")),
    );
    for (const href of links) {
      assert.match(href, /^#(tesk|templates|commands)(\/[^/]+)?$/, `${document}: ${href}`);
      await page.evaluate((h) => (location.hash = h), href);
      const [name, section] = href.slice(1).split("/");
      await page.waitForFunction((n) => document.querySelector(".help-documents a[aria-current=page]").dataset.document === n, name);
      if (section) {
        assert.ok(await page.evaluate((id) => document.getElementById(id) !== null, section), `${document}: ${href}`);
        assert.ok(atTop(await headingOffset(page, section)), `${document}: ${href} is not scrolled to`);
      }
      checked += 1;
    }
  }
  assert.ok(checked >= 6, `only ${checked} links`);
  await assertClean(page);
  await page.close();
});

test("clicking a link switches the document, or goes to the section, in the same view", async () => {
  const page = await openHelp("#commands");
  await page.getByRole("link", { name: "templates.md" }).first().click();
  await page.waitForFunction(() => document.title === "Template Reference");
  let s = await shown(page);
  assert.deepEqual([s.heading, s.current, s.hash], ["Templates", "templates", "#templates"]);
  assert.equal(page.url().split("#")[0], `${env.server.url}help.html`);

  await page.locator(".help-documents a", { hasText: "Tesk Reference" }).click();
  await page.waitForFunction(() => document.title === "Tesk Reference");
  await page.getByRole("link", { name: "Pseudo-variables" }).first().click();
  await page.waitForFunction(() => location.hash === "#tesk/pseudo-variables");
  assert.ok(atTop(await headingOffset(page, "pseudo-variables")));
  s = await shown(page);
  assert.equal(s.current, "tesk");

  // Back goes where the view was before, as in any document viewer.
  await page.goBack();
  await page.waitForFunction(() => location.hash === "#tesk");
  await assertClean(page);
  await page.close();
});

// The desktop's view can get its size, and the font arrive, after the page
// went to the section: it stays there until the reader moves.
test("a section gone to stays at the top while the layout changes, until the reader scrolls", async () => {
  const page = await openHelp("#commands/lines-keep-substring-matching");
  const id = "lines-keep-substring-matching";
  assert.ok(atTop(await headingOffset(page, id)));
  for (const size of [{ width: 420, height: 300 }, { width: 1000, height: 700 }]) {
    await page.setViewportSize(size);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.ok(atTop(await headingOffset(page, id)), JSON.stringify(size));
  }
  await page.mouse.move(400, 400);
  await page.mouse.wheel(0, 600);
  // The wheel may scroll smoothly: wait until the heading is well out of sight.
  await page.waitForFunction(
    (id) =>
      document.getElementById(id).getBoundingClientRect().top <
      document.querySelector(".help-scroll").getBoundingClientRect().top - 100,
    id,
  );
  await page.setViewportSize({ width: 800, height: 600 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  assert.ok(!atTop(await headingOffset(page, id)));
  await assertClean(page);
  await page.close();
});

test("the search marks and counts the matches in the document shown, and Enter walks through them", async () => {
  const page = await openHelp("#tesk");
  const search = page.locator(".help-search input");
  assert.equal(await page.evaluate(() => document.activeElement?.type), "search");
  const before = await page.evaluate(() => document.querySelector(".help-document").innerHTML);
  const state = () =>
    page.evaluate(() => {
      const marks = [...document.querySelectorAll(".help-document mark.help-match")];
      const current = marks.findIndex((m) => m.classList.contains("help-current"));
      const scroller = document.querySelector(".help-scroll").getBoundingClientRect();
      const box = current === -1 ? null : marks[current].getBoundingClientRect();
      return {
        count: document.querySelector(".help-count").textContent,
        marks: marks.length,
        texts: [...new Set(marks.map((m) => m.textContent.toLowerCase()))],
        current,
        visible: box !== null && box.top >= scroller.top && box.bottom <= scroller.bottom,
        none: document.querySelector(".help-search input").hasAttribute("data-none"),
      };
    });
  // How often the word is in the document's text, counted apart from the page.
  const occurrences = (word) =>
    page.evaluate(
      (w) => document.querySelector(".help-document").textContent.toLowerCase().split(w).length - 1,
      word,
    );

  const expected = await occurrences("iterator");
  assert.ok(expected > 2);
  await search.pressSequentially("ITERATOR");
  let s = await state();
  assert.deepEqual(
    { count: s.count, marks: s.marks, texts: s.texts, current: s.current, visible: s.visible },
    { count: `1 of ${expected}`, marks: expected, texts: ["iterator"], current: 0, visible: true },
  );
  await search.press("Enter");
  s = await state();
  assert.equal(s.count, `2 of ${expected}`);
  assert.deepEqual([s.current, s.visible], [1, true]);
  await search.press("Shift+Enter");
  await search.press("Shift+Enter");
  s = await state();
  assert.equal(s.count, `${expected} of ${expected}`);
  assert.deepEqual([s.current, s.visible], [expected - 1, true]);
  await search.press("Enter");
  assert.equal((await state()).count, `1 of ${expected}`);

  // Characters that mean something in a pattern are plain text here.
  await search.fill("strs:to-upper (");
  s = await state();
  assert.equal(s.count, "No matches");
  assert.equal(s.none, true);
  await search.fill("[a b]");
  s = await state();
  assert.equal(s.count, `1 of ${await page.evaluate(() => document.querySelectorAll("mark.help-match").length)}`);
  assert.ok(s.marks >= 1);
  assert.deepEqual(s.texts, ["[a b]"]);

  // Another document is searched for the same text.
  await search.fill("template");
  await page.locator(".help-documents a", { hasText: "Commands" }).click();
  await page.waitForFunction(() => document.title === "Commands");
  s = await state();
  assert.equal(s.marks, await occurrences("template"));
  assert.equal(s.count, `${s.marks} matches`);
  await search.press("Enter");
  assert.equal((await state()).count, `1 of ${s.marks}`);

  // Escape clears the search and leaves the document as it was rendered.
  await page.locator(".help-documents a", { hasText: "Tesk Reference" }).click();
  await page.waitForFunction(() => document.title === "Tesk Reference");
  await search.fill("e");
  assert.ok((await state()).marks > 1000);
  await search.press("Escape");
  s = await state();
  assert.deepEqual([s.count, s.marks, await search.inputValue()], ["", 0, ""]);
  assert.equal(await page.evaluate(() => document.querySelector(".help-document").innerHTML), before);

  // Ctrl+F comes back to the box from the document.
  await page.locator(".help-scroll").focus();
  await page.keyboard.press("Control+f");
  assert.equal(await page.evaluate(() => document.activeElement?.type), "search");
  await assertClean(page);
  await page.close();
});

test("raw HTML and script links in a reference's markdown stay text", async () => {
  const documents = { tesk: {}, templates: {} };
  const html = renderReference(
    [
      "# Evil <img src=x onerror=\"window.__ran = 'img'\">",
      "",
      "<script>window.__ran = 'script'</script>",
      "",
      "<iframe src=\"https://example.com\"></iframe>",
      "",
      "[click](javascript:window.__ran='link') [data](data:text/html,hi) [web](https://example.com/x)",
      "[file](file:///etc/passwd)",
      "[local](tesk.md#scopes) [other](templates.md) [here](#evil) [unknown](secret.md) [up](../README.md)",
      "",
      "![pic](https://example.com/p.png)",
    ].join("\n"),
    "tesk",
    documents,
  );
  const page = await openHelp("#tesk");
  const result = await page.evaluate(async (html) => {
    const box = document.createElement("div");
    box.innerHTML = html;
    document.body.append(box);
    await new Promise((r) => setTimeout(r, 100));
    return {
      ran: window.__ran ?? null,
      elements: [...box.querySelectorAll("*")].map((e) => e.tagName.toLowerCase()),
      text: box.textContent,
      links: [...box.querySelectorAll("a")].map((a) => [a.textContent, a.getAttribute("href"), a.className]),
      heading: box.querySelector("h1").id,
    };
  }, html);
  assert.equal(result.ran, null);
  for (const tag of ["script", "iframe", "img"]) assert.ok(!result.elements.includes(tag), `${tag} in ${html}`);
  assert.match(result.text, /<script>window.__ran = 'script'<\/script>/);
  assert.match(result.text, /<img src=x onerror=/);
  assert.deepEqual(result.links, [
    // The parser makes no link of a script, data or file address at all.
    ["web", null, "help-external"],
    ["local", "#tesk/scopes", ""],
    ["other", "#templates", ""],
    ["here", "#tesk/evil", ""],
    ["unknown", null, "help-external"],
    ["up", null, "help-external"],
    // Images are not shown: a picture from elsewhere would be loaded from there.
    ["pic", null, "help-external"],
  ]);
  assert.equal(result.heading, "evil-img-srcx-onerrorwindow__ran--img");
  assert.equal(await page.evaluate(() => window.__ran ?? null), null);
  await page.close();
});

test("the help follows the desktop's light or dark look", async () => {
  const colours = {};
  for (const colorScheme of ["light", "dark"]) {
    const page = await openHelp("#tesk", { colorScheme });
    colours[colorScheme] = await page.evaluate(() => {
      const style = (selector) => getComputedStyle(document.querySelector(selector));
      return { page: style("body").backgroundColor, text: style("body").color, bar: style(".help-bar").backgroundColor };
    });
    await page.close();
  }
  assert.equal(colours.light.page, "rgb(255, 255, 255)");
  assert.equal(colours.dark.page, "rgb(40, 44, 52)");
  assert.notEqual(colours.light.text, colours.dark.text);
  assert.notEqual(colours.light.bar, colours.dark.bar);
});
