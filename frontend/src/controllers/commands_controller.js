// The command palette: a modal list of the back end's processors, filtered by
// the words typed above it and ordered by how well each matches them
// (palette_ranking.js, with the aliases of processor_aliases.js). Enter or a
// click runs the highlighted processor through the editor's controller (the
// outlet "editor"); the rerun key runs the last one again without opening
// it.
//
// The keys stay in the query's input: Up and Down move the highlight (the
// input's aria-activedescendant names it), Enter runs it, Escape closes the
// palette, and everything else edits the query, which filters the list at
// once. The highlight goes back to the top only when the words change, so a
// key that leaves them as they were keeps the one moved to.
//
// With no words typed, the commands run last (the back end keeps up to five)
// come first, the most recent at the top and highlighted, then the others in
// the usual order. Without any command run last nothing is highlighted until
// Down is pressed: Enter on a palette just opened must not run a command
// the user never chose. Each option shows its command's description on
// hover.

import { Controller } from "@hotwired/stimulus";
import { call, on } from "../bridge.js";
import { OutsideClicks } from "../dialog_outside.js";
import { queryWords, rankEntries } from "../palette_ranking.js";
import { aliasesOf } from "../processor_aliases.js";

export class CommandsController extends Controller {
  static targets = ["commandInput", "commandList"];
  static outlets = ["editor"];

  async connect() {
    this._lastCommand = null;
    // The listing's entries, each with its option element: {name, label, aliases, option}.
    this._entries = [];
    // The entries listed, in order, and which of them is highlighted (-1: none).
    this._listed = [];
    this._highlighted = -1;
    this._recent = [];
    // The words the list was last filtered by; null before any filtering.
    this._filteredBy = null;
    this._outsideClicks = new OutsideClicks(this.element);
    // The user's own commands come and go while the page runs.
    this._stopListening = on("processors-changed", () => this._loadProcessors());
    await this._loadProcessors();
  }

  disconnect() {
    this._stopListening?.();
  }

  async _loadProcessors() {
    // Each load is numbered, so an older answer that arrives last is dropped.
    const load = (this._loads = (this._loads ?? 0) + 1);
    let processors = [];
    try {
      const list = await call("ListProcessors");
      if (Array.isArray(list)) processors = list;
    } catch (err) {
      // An empty palette still opens, saying that nothing matches.
      console.error("ListProcessors failed:", err);
    }
    if (load !== this._loads) return;
    this.editorOutlet.runs.knowLabels(processors);
    this._entries = processors.map((entry, i) => {
      const name = String(entry?.name ?? "");
      const label = String(entry?.label ?? "");
      const option = document.createElement("li");
      option.id = `command-option-${i}`;
      option.setAttribute("role", "option");
      option.dataset.name = name;
      option.textContent = label;
      if (entry?.description) option.title = String(entry.description);
      return { name, label, aliases: aliasesOf(entry), option };
    });
    // Words typed before the list arrived have not filtered it yet.
    this._filteredBy = null;
    this.filter();
  }

  showCommands(event) {
    event.preventDefault();
    if (!this.element.open) {
      this.element.showModal();
      this._loadRecent();
    }
    const input = this.commandInputTarget;
    // The last query stays, selected, so typing replaces it.
    input.setSelectionRange(0, input.value.length, "forward");
    input.focus();
  }

  // The query changed (or the list did): filters when the words differ.
  filter() {
    const words = queryWords(this.commandInputTarget.value);
    const filter = words.join(" ");
    if (filter === this._filteredBy) return;
    this._filteredBy = filter;
    this._list(words);
  }

  _list(words) {
    let kept = rankEntries(this._entries, words).map((index) => this._entries[index]);
    let chosen = words.length > 0;
    if (words.length === 0) {
      const recent = this._recent.map((name) => kept.find((e) => e.name === name)).filter(Boolean);
      kept = [...recent, ...kept.filter((entry) => !recent.includes(entry))];
      chosen = recent.length > 0;
    }
    this._listed = kept;
    const list = this.commandListTarget;
    if (kept.length === 0) {
      const empty = document.createElement("li");
      empty.className = "command-empty";
      empty.setAttribute("role", "presentation");
      empty.textContent = "No command matches";
      list.replaceChildren(empty);
    } else {
      list.replaceChildren(...kept.map((entry) => entry.option));
    }
    this._highlight(kept.length > 0 && chosen ? 0 : -1);
  }

  _highlight(index) {
    for (const highlighted of this.commandListTarget.querySelectorAll('[aria-selected="true"]')) {
      highlighted.setAttribute("aria-selected", "false");
    }
    this._highlighted = index;
    const input = this.commandInputTarget;
    const option = this._listed[index]?.option;
    if (!option) {
      input.removeAttribute("aria-activedescendant");
      return;
    }
    option.setAttribute("aria-selected", "true");
    input.setAttribute("aria-activedescendant", option.id);
    if (this.element.open) option.scrollIntoView({ block: "nearest" });
  }

  // The back end's list of the commands run last, for an unfiltered list:
  // asked at every opening, as commands also run without the palette.
  async _loadRecent() {
    try {
      const recent = await call("ListRecentCommands");
      this._recent = Array.isArray(recent) ? recent.map(String) : [];
    } catch (err) {
      console.error("ListRecentCommands failed:", err);
      return;
    }
    // Typing since the palette opened has ordered the list already.
    if (queryWords(this.commandInputTarget.value).length === 0) this._list([]);
  }

  // The input's keys: the list's own, the rest edit the query.
  handleKey(event) {
    if (event.isComposing) return;
    const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: 8, PageUp: -8 };
    if (Object.hasOwn(moves, event.key) && !event.altKey && !event.ctrlKey && !event.metaKey) {
      event.preventDefault();
      if (this._listed.length === 0) return;
      const to = Math.max(0, Math.min(this._listed.length - 1, this._highlighted + moves[event.key]));
      this._highlight(to);
    } else if (event.key === "Enter") {
      event.preventDefault();
      this._run(this._listed[this._highlighted]);
    } else if (event.key === "Escape") {
      this.dismissDialog(event);
    }
  }

  // Nothing listed, nothing runs: the list says that nothing matches.
  _run(entry) {
    if (!entry) return;
    this._lastCommand = entry.name;
    this.element.close();
    this.editorOutlet.runTextCommand(entry.name);
  }

  runClickedOption(event) {
    const option = event.target.closest?.("[role=option]");
    if (!option) return;
    event.preventDefault();
    this._run(this._listed.find((entry) => entry.option === option));
  }

  notePress(event) {
    this._outsideClicks.press(event);
  }

  // A click outside the palette closes it, as Escape does.
  closeOnOutsideClick(event) {
    if (this._outsideClicks.isOutside(event)) this.dismissDialog(event);
  }

  dismissDialog(event) {
    event.preventDefault();
    this.element.close();
  }

  rerunLastCommand(event) {
    event.preventDefault();
    if (this._lastCommand !== null) this.editorOutlet.runTextCommand(this._lastCommand, { rerun: true });
  }
}
