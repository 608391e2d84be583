// The status bar: shows the key hint, dimmed, until the first message, then
// always the latest message at full emphasis. A message that is withdrawn
// while it is still shown (a save failure, once saving works again) gives
// the bar back what it showed before.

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
    // What the bar showed before its current message.
    this._before = null;
    this._unsubscribe = [
      on("set-statusbar-message", (record) => this._setStatusbarMessage(record)),
      on("withdraw-statusbar-message", (record) => this._withdraw(record)),
    ];
  }

  disconnect() {
    for (const unsubscribe of this._unsubscribe ?? []) unsubscribe();
  }

  _setStatusbarMessage(record) {
    this._before = {
      text: this.element.textContent,
      dimmed: this.element.classList.contains("deemphasized"),
    };
    this.element.textContent = String(record?.message ?? "");
    this.element.classList.remove("deemphasized");
  }

  _withdraw(record) {
    // A message that a later one has replaced is gone already.
    if (this._before === null || this.element.textContent !== String(record?.message ?? "")) return;
    this.element.textContent = this._before.text;
    this.element.classList.toggle("deemphasized", this._before.dimmed);
    this._before = null;
  }
}
