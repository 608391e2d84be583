// The help page: the references, bundled with the page, shown one at a
// time in a read-only window of their own. It never talks to the back
// end; what it shows follows its address's fragment:
//   #tesk                  the Tesk reference, from the top
//   #commands/lines-sort-a-z  a section of the commands
// The desktop shell moves it to a topic by changing the fragment, and the
// links between the references do the same.
//
// The search box marks every match in the document shown and goes to the
// first; Enter goes to the next, Shift+Enter to the one before, Escape
// clears it. Ctrl+F (or "/") comes back to the box.

import "./help.css";
import teskSource from "../../docs/tesk.md?raw";
import templatesSource from "../../docs/templates.md?raw";
import commandsSource from "../../docs/commands.md?raw";
import { renderReference } from "./help/reference_markdown.js";
import { FindInPage } from "./help/find_in_page.js";

const DOCUMENTS = {
  tesk: { title: "Tesk Reference", source: teskSource },
  templates: { title: "Template Reference", source: templatesSource },
  commands: { title: "Commands", source: commandsSource },
};
const FIRST = "tesk";

const article = document.querySelector(".help-document");
const scroller = document.querySelector(".help-scroll");
const search = document.querySelector(".help-search input");
const countLabel = document.querySelector(".help-count");
const finder = new FindInPage(article);
const rendered = new Map();
let shown = null;
// The section the route named, until the reader scrolls: the page's layout
// can still change after it was gone to (the font arrives, the window gets
// its size), and it is gone to again each time.
let anchored = null;

// "#commands/lines-sort-a-z" as {document, section}; an unknown document
// is the first one.
function route(hash) {
  let fragment = hash.replace(/^#/, "");
  try {
    fragment = decodeURIComponent(fragment);
  } catch {
    // Not an address this page makes: taken as it is.
  }
  const [name, ...rest] = fragment.split("/");
  const known = Object.hasOwn(DOCUMENTS, name);
  return { document: known ? name : FIRST, section: known ? rest.join("/") : "" };
}

function html(name) {
  if (!rendered.has(name)) rendered.set(name, renderReference(DOCUMENTS[name].source, name, DOCUMENTS));
  return rendered.get(name);
}

function showRoute() {
  const { document: name, section } = route(location.hash);
  if (name !== shown) {
    shown = name;
    article.innerHTML = html(name);
    // An example's output sits under the example, drawn as one piece with it.
    for (const code of article.querySelectorAll("pre > code.language-output")) {
      code.parentElement.classList.add("help-output");
    }
    document.title = DOCUMENTS[name].title;
    for (const link of document.querySelectorAll(".help-documents a")) {
      if (link.dataset.document === name) link.setAttribute("aria-current", "page");
      else link.removeAttribute("aria-current");
    }
    findQuery({ jump: false });
  }
  const target = section === "" ? null : document.getElementById(section);
  anchored = target && article.contains(target) ? target : null;
  if (anchored) anchored.scrollIntoView({ block: "start" });
  else scroller.scrollTop = 0;
}

function keepAnchored() {
  if (anchored?.isConnected) anchored.scrollIntoView({ block: "start" });
}

for (const type of ["wheel", "pointerdown", "keydown"]) {
  window.addEventListener(type, () => (anchored = null), { capture: true, passive: true });
}
new ResizeObserver(keepAnchored).observe(scroller);
new ResizeObserver(keepAnchored).observe(article);
document.fonts.ready.then(keepAnchored);

function showCount() {
  const count = finder.count;
  if (search.value === "") countLabel.textContent = "";
  else if (count === 0) countLabel.textContent = "No matches";
  else if (finder.position === 0) countLabel.textContent = `${count} ${count === 1 ? "match" : "matches"}`;
  else countLabel.textContent = `${finder.position} of ${count}`;
  search.toggleAttribute("data-none", search.value !== "" && count === 0);
}

function findQuery({ jump }) {
  finder.find(search.value);
  if (jump) finder.move(1);
  showCount();
}

search.addEventListener("input", () => findQuery({ jump: true }));
search.addEventListener("keydown", (event) => {
  if (event.key === "Enter") {
    event.preventDefault();
    finder.move(event.shiftKey ? -1 : 1);
    showCount();
  } else if (event.key === "Escape") {
    event.preventDefault();
    search.value = "";
    findQuery({ jump: false });
  } else if (event.key === "PageDown" || event.key === "PageUp") {
    // The box keeps the keys, the document still pages.
    event.preventDefault();
    const page = scroller.clientHeight * 0.9;
    scroller.scrollBy({ top: event.key === "PageDown" ? page : -page });
  }
});

document.addEventListener("keydown", (event) => {
  const findKey = (event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === "f";
  const slash = event.key === "/" && document.activeElement !== search;
  if (!findKey && !slash) return;
  event.preventDefault();
  search.focus();
  search.select();
});

window.addEventListener("hashchange", showRoute);
showRoute();
search.focus();
