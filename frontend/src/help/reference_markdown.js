// Turns a reference's markdown into HTML for the help page.
//
// Raw HTML in the markdown is shown as text, never inserted as markup, and
// the parser refuses script-like link targets (javascript:, data: and the
// like), so a document can only ever add text, links and formatting.
//
// Every heading gets an id made from its text as the usual markdown hosts
// make it ("Lines: Keep Substring Matching…" becomes
// "lines-keep-substring-matching"; a repeated one gets "-1", "-2"), so the
// links the references make to each other keep working here:
//   "#scopes"                  a section of the same document
//   "templates.md"             another reference
//   "tesk.md#core-commands"    a section of another reference
// Those become addresses of the help page itself ("#tesk/core-commands"),
// which it follows without leaving. A link to anything else (a web
// address, another file) opens nothing: it stays as text, its target in
// its title.

import MarkdownIt from "markdown-it";

// The id a heading of this text gets.
export function headingId(text) {
  return text
    .toLowerCase()
    .trim()
    .replace(/[^\p{L}\p{N}\s_-]/gu, "")
    .replace(/\s/g, "-");
}

// No images either: the references have none, and one from elsewhere would
// be fetched from there (an image's markdown becomes "!" and a link).
const markdown = new MarkdownIt({ html: false, linkify: false, typographer: false }).disable("image");

// The text of a heading, its code spans included.
function inlineText(token) {
  return (token.children ?? [])
    .filter((child) => child.type === "text" || child.type === "code_inline")
    .map((child) => child.content)
    .join("");
}

markdown.core.ruler.push("heading_ids", (state) => {
  const seen = new Map();
  state.tokens.forEach((token, i) => {
    if (token.type !== "heading_open") return;
    const base = headingId(inlineText(state.tokens[i + 1]));
    const count = seen.get(base) ?? 0;
    seen.set(base, count + 1);
    token.attrSet("id", count === 0 ? base : `${base}-${count}`);
  });
});

const REFERENCE_LINK = /^([a-z]+)\.md(?:#(.*))?$/;

// Where a link of the document `current` leads: an address of the help
// page, or null for one that must open nothing.
export function helpAddress(href, current, documents) {
  if (href.startsWith("#")) return `#${current}/${href.slice(1)}`;
  const reference = REFERENCE_LINK.exec(href);
  if (!reference || !Object.hasOwn(documents, reference[1])) return null;
  return reference[2] ? `#${reference[1]}/${reference[2]}` : `#${reference[1]}`;
}

const defaultLinkOpen =
  markdown.renderer.rules.link_open ?? ((tokens, i, options, env, self) => self.renderToken(tokens, i, options));

markdown.renderer.rules.link_open = (tokens, i, options, env, self) => {
  const token = tokens[i];
  const href = token.attrGet("href") ?? "";
  const address = helpAddress(href, env.document, env.documents);
  if (address !== null) {
    token.attrSet("href", address);
  } else {
    token.attrs = token.attrs.filter(([name]) => name !== "href");
    token.attrSet("class", "help-external");
    token.attrSet("title", `${href} (not opened from the help)`);
  }
  return defaultLinkOpen(tokens, i, options, env, self);
};

// The HTML of the reference `document`, one of the keys of `documents`.
export function renderReference(source, document, documents) {
  return markdown.render(source, { document, documents });
}
