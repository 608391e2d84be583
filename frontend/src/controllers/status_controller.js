// The status bar: shows the key hint, dimmed, until the first message, then
// the latest message at full emphasis; an error in the theme's error colour.
//
// The back end's messages are the outcomes of commands: a result replaces
// whatever the bar shows, and lasts until the next command starts
// ("run-started"); an error goes then too, or at the user's next edit
// ("text-edited"), since it speaks of a text that is no longer there, or
// when a command succeeds (a filter's answer, "process-text-response",
// takes the bar back to the hint; an analyser shows its own result). The page's own messages
// about storing the buffer (record key `store`) are not a command's: a
// notice among them never pushes an error aside but waits under it, shown
// when the error goes, and an error among them (saving fails) stays while
// commands succeed, until a newer message replaces it or it is withdrawn
// ("withdraw-statusbar-message"), which gives the bar back what it showed
// before.
//
// The editor's "Running <label>…" (record key `busy`) lasts while a command
// runs: the command's outcome replaces it, and a command that ends without
// one withdraws it.
//
// A message longer than the bar is cut (the style sheet adds the ellipsis);
// the bar's title holds the whole text, shown on hover.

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
    const dimmed = this.element.classList.contains("deemphasized");
    this._hint = { text: dimmed ? keyHint(navigator.platform) : this.element.textContent, dimmed };
    this._show(this._hint);
    // What the bar showed before its current message, for a withdrawal.
    this._before = null;
    // A notice of the store that came while an error was shown: what the
    // bar shows once the error goes.
    this._under = null;
    this._unsubscribe = [
      on("set-statusbar-message", (record) => this._setStatusbarMessage(record)),
      on("withdraw-statusbar-message", (record) => this._withdraw(record)),
      on("process-text-response", () => this._commandSucceeded()),
      on("run-started", () => this._commandMessageGone(false)),
      on("text-edited", () => this._commandMessageGone(true)),
    ];
  }

  disconnect() {
    for (const unsubscribe of this._unsubscribe ?? []) unsubscribe();
  }

  _setStatusbarMessage(record) {
    const text = String(record?.message ?? "");
    const error = record?.error === true;
    const store = record?.store === true;
    const busy = record?.busy === true;
    if (!error && store && this._shown.error) {
      this._under = { text };
      this._before = this._under;
      return;
    }
    // A message that replaces the busy one keeps what the bar showed before it.
    if (!this._shown.busy) this._before = this._shown;
    // Newer news replaces a waiting notice; a newer error leaves it waiting.
    if (!error) this._under = null;
    this._show({ text, error, store, busy });
  }

  _commandSucceeded() {
    if (this._shown.busy) {
      this._show(this._before ?? this._hint);
      this._before = null;
    }
    if (!this._shown.error || this._shown.store) return;
    this._show(this._under ?? this._hint);
    this._before = null;
    this._under = null;
  }

  // The command's message shown is stale: any (errorsOnly false) or an
  // error. What waited under it is shown, or else the hint.
  _commandMessageGone(errorsOnly) {
    const shown = this._shown;
    if (shown === this._hint || shown.store || shown.busy) return;
    if (errorsOnly && !shown.error) return;
    this._show(this._under ?? this._hint);
    this._before = null;
    this._under = null;
  }

  _withdraw(record) {
    // A message that a later one has replaced is gone already.
    if (this._before === null || this._shown.text !== String(record?.message ?? "")) return;
    this._show(this._before);
    if (!this._before.error) this._under = null;
    this._before = null;
  }

  _show(shown) {
    this._shown = shown;
    this.element.textContent = shown.text;
    // The hint is the bar's own text, not news to read in full.
    if (shown === this._hint) this.element.removeAttribute("title");
    else this.element.title = shown.text;
    this.element.classList.toggle("deemphasized", shown.dimmed === true);
    this.element.toggleAttribute("data-error", shown.error === true);
  }
}
