// Finding a text in the document shown: every match, ignoring case, is
// marked in place (a <mark> around it), and one of them at a time is the
// current one, scrolled to the middle of the view. A match lies within one
// run of text: a word split by formatting ("`strs:`split") is not found
// across the split.

const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

export class FindInPage {
  constructor(root) {
    this._root = root;
    this._marks = [];
    this._current = -1;
  }

  get count() {
    return this._marks.length;
  }

  // The current match's place, from 1, or 0 before the first move.
  get position() {
    return this._current + 1;
  }

  // Marks every match of `query`; none is current yet. Returns the count.
  find(query) {
    this.clear();
    if (query === "") return 0;
    const pattern = new RegExp(escapeRegExp(query), "giu");
    const walker = document.createTreeWalker(this._root, NodeFilter.SHOW_TEXT);
    const texts = [];
    for (let node = walker.nextNode(); node; node = walker.nextNode()) texts.push(node);
    for (const node of texts) this._markIn(node, pattern);
    return this._marks.length;
  }

  _markIn(node, pattern) {
    const text = node.data;
    pattern.lastIndex = 0;
    let match = pattern.exec(text);
    if (!match) return;
    const pieces = document.createDocumentFragment();
    let from = 0;
    while (match) {
      if (match.index > from) pieces.append(text.slice(from, match.index));
      const mark = document.createElement("mark");
      mark.className = "help-match";
      mark.textContent = match[0];
      pieces.append(mark);
      this._marks.push(mark);
      from = match.index + match[0].length;
      match = pattern.exec(text);
    }
    if (from < text.length) pieces.append(text.slice(from));
    node.replaceWith(pieces);
  }

  // Makes the next match current (`step` -1: the one before), going round
  // at either end, and scrolls to it.
  move(step = 1) {
    const count = this._marks.length;
    if (count === 0) return;
    this._marks[this._current]?.classList.remove("help-current");
    const from = this._current === -1 && step < 0 ? 0 : this._current;
    this._current = (((from + step) % count) + count) % count;
    const mark = this._marks[this._current];
    mark.classList.add("help-current");
    mark.scrollIntoView({ block: "center", inline: "nearest" });
  }

  // Takes every mark away again, leaving the text as it was.
  clear() {
    const parents = new Set();
    for (const mark of this._marks) {
      if (!mark.parentNode) continue;
      parents.add(mark.parentNode);
      mark.replaceWith(mark.textContent);
    }
    for (const parent of parents) parent.normalize();
    this._marks = [];
    this._current = -1;
  }
}
