// The command palette: a modal list of the back end's processors, filtered by
// the words typed above it. Enter runs the selected processor through the
// editor controller; the rerun key runs the last one again without opening it.

import { Controller } from "@hotwired/stimulus";
import { call } from "../bridge.js";

// Lower-cased words of a query; blanks alone give no words.
export function queryWords(text) {
  return text
    .toLowerCase()
    .split(/\s+/)
    .filter((w) => w.length > 0);
}

export function commandsControllerFor(editorController) {
  return class CommandsController extends Controller {
    static targets = ["commandInput", "commandSelect"];

    async connect() {
      this._lastCommand = null;
      this._options = [];
      let processors = [];
      try {
        const list = await call("ListProcessors");
        if (Array.isArray(list)) processors = list;
      } catch (err) {
        // An empty palette still opens; running from it sends an empty name.
        console.error("ListProcessors failed:", err);
      }
      const select = this.commandSelectTarget;
      for (const entry of processors) {
        const option = document.createElement("option");
        option.value = String(entry?.name ?? "");
        option.textContent = String(entry?.label ?? "");
        select.append(option);
      }
      this._options = [...select.options];
    }

    showCommands(event) {
      event.preventDefault();
      if (!this.element.open) this.element.showModal();
      const input = this.commandInputTarget;
      // The last query stays, selected, so typing replaces it.
      input.setSelectionRange(0, input.value.length, "forward");
      input.focus();
    }

    handleKeyup() {
      const words = queryWords(this.commandInputTarget.value);
      const kept = this._options.filter((option) => {
        const label = option.text.toLowerCase();
        return words.every((w) => label.includes(w));
      });
      const select = this.commandSelectTarget;
      select.replaceChildren(...kept);
      // On a multiple list this also clears every other selected option.
      if (kept.length > 0) select.selectedIndex = 0;
    }

    focusSelect() {
      this.commandSelectTarget.focus();
    }

    runCommand(event) {
      event.preventDefault();
      // The first selected option in list order, or "" when none is.
      const name = this.commandSelectTarget.value;
      editorController.runTextCommand(name);
      this._lastCommand = name;
      this.element.close();
    }

    dismissDialog(event) {
      event.preventDefault();
      this.element.close();
    }

    rerunLastCommand(event) {
      event.preventDefault();
      if (this._lastCommand !== null) editorController.runTextCommand(this._lastCommand);
    }
  };
}
