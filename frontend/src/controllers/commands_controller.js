// The command palette: a modal list of the back end's processors, filtered by
// the words typed above it and ordered by how well each label matches them
// (palette_ranking.js). Enter or a click runs the chosen processor through
// the editor's controller (the outlet "editor"); the rerun key runs the last
// one again without opening it.
//
// An option is preselected only when the words change and keep something:
// the key release of the shortcut that opened the palette, or of Enter, must
// not choose a command the user never picked.
//
// With no words typed, the commands run last (the back end keeps up to five)
// come first, the most recent at the top, then the others in the usual
// order. Each option shows its command's description on hover.

import { Controller } from "@hotwired/stimulus";
import { call, deliver, on } from "../bridge.js";
import { OutsideClicks } from "../dialog_outside.js";
import { queryWords, rankLabels } from "../palette_ranking.js";

export class CommandsController extends Controller {
  static targets = ["commandInput", "commandSelect"];
  static outlets = ["editor"];

  async connect() {
    this._lastCommand = null;
    this._options = [];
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
      // An empty palette still opens; running from it sends an empty name.
      console.error("ListProcessors failed:", err);
    }
    if (load !== this._loads) return;
    this.editorOutlet.runs.knowLabels(processors);
    this._options = processors.map((entry) => {
      const option = document.createElement("option");
      option.value = String(entry?.name ?? "");
      option.textContent = String(entry?.label ?? "");
      if (entry?.description) option.title = String(entry.description);
      return option;
    });
    this.commandSelectTarget.replaceChildren(...this._options);
    // Words typed before the list arrived have not filtered it yet.
    this._filteredBy = null;
    if (this.element.open) this.handleKeyup();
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

  handleKeyup() {
    const words = queryWords(this.commandInputTarget.value);
    const filter = words.join(" ");
    if (filter === this._filteredBy) return;
    this._filteredBy = filter;
    this._list(words);
  }

  _list(words) {
    const labels = this._options.map((option) => option.text);
    let kept = rankLabels(labels, words).map((index) => this._options[index]);
    if (words.length === 0) {
      const recent = this._recent.map((name) => kept.find((o) => o.value === name)).filter(Boolean);
      kept = [...recent, ...kept.filter((option) => !recent.includes(option))];
    }
    const select = this.commandSelectTarget;
    select.replaceChildren(...kept);
    // On a multiple list this also clears every other selected option.
    select.selectedIndex = kept.length > 0 && words.length > 0 ? 0 : -1;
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

  focusSelect() {
    const select = this.commandSelectTarget;
    if (select.selectedIndex < 0 && select.options.length > 0) select.selectedIndex = 0;
    select.focus();
  }

  runCommand(event) {
    event.preventDefault();
    // Options listed but none chosen (no words typed yet): Enter waits for
    // a choice rather than sending nothing to run.
    if (this.commandSelectTarget.options.length > 0 && this.commandSelectTarget.selectedIndex < 0) return;
    if (this.commandSelectTarget.options.length === 0) {
      deliver("set-statusbar-message", { message: "No command matches", error: false });
    }
    // The first selected option in list order, or "" when none is.
    const name = this.commandSelectTarget.value;
    this.editorOutlet.runTextCommand(name);
    this._lastCommand = name;
    this.element.close();
  }

  // A plain click runs the option clicked; with a modifier it only changes
  // the selection, as the list box does by itself.
  runClickedOption(event) {
    const option = event.target.closest?.("option");
    if (!option || event.shiftKey || event.ctrlKey || event.metaKey || event.altKey) return;
    const select = this.commandSelectTarget;
    for (const other of select.options) other.selected = other === option;
    this.runCommand(event);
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
