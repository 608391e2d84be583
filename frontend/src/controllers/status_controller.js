// The status bar: shows the key hint, dimmed, until the back end's first
// message, then always its latest message at full emphasis.

import { Controller } from "@hotwired/stimulus";
import { on } from "../bridge.js";

// The editor binds Mod- keys to Command on Apple systems and Control
// elsewhere; the hint names the key that actually works.
export function keyHint(platform) {
  return /Mac/.test(platform)
    ? "Cmd+P: open command palette. Shift+Cmd+P: rerun last command."
    : "Ctrl+P: open command palette. Shift+Ctrl+P: rerun last command.";
}

export class StatusController extends Controller {
  connect() {
    if (this.element.classList.contains("deemphasized")) {
      this.element.textContent = keyHint(navigator.platform);
    }
    this._unsubscribe = on("set-statusbar-message", (record) => this._setStatusbarMessage(record));
  }

  disconnect() {
    this._unsubscribe?.();
  }

  _setStatusbarMessage(record) {
    this.element.textContent = String(record?.message ?? "");
    this.element.classList.remove("deemphasized");
  }
}
