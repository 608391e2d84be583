// The prompt dialog: asks the user for the argument of a prompted processor
// when the back end sends "prompt-request", and answers with "prompt-response".
// Dismissing it (Escape, or a click outside it) sends nothing.
//
// Each request carries an id, and the answer carries it back as the event's
// second value: the back end takes an answer only for the prompt it is
// waiting for, never for one that a newer prompt has replaced.

import { Controller } from "@hotwired/stimulus";
import { emit, on } from "../bridge.js";
import { OutsideClicks } from "../dialog_outside.js";

export class PromptController extends Controller {
  static targets = ["label", "input"];

  connect() {
    this._callback = null;
    this._outsideClicks = new OutsideClicks(this.element);
    this._unsubscribe = on("prompt-request", (request) => {
      const id = request?.id ?? null;
      this.prompt(String(request?.label ?? ""), (text) => emit("prompt-response", text, id));
    });
  }

  disconnect() {
    this._unsubscribe?.();
  }

  // A new question replaces a pending one: its label, text and answer.
  prompt(label, callback) {
    this._callback = callback;
    this.labelTarget.textContent = label;
    this.inputTarget.value = "";
    if (!this.element.open) this.element.showModal();
    this.inputTarget.focus();
  }

  submit(event) {
    event.preventDefault();
    const text = this.inputTarget.value;
    this.element.close();
    const callback = this._callback;
    if (callback) {
      callback(text);
      this._callback = null;
    }
  }

  notePress(event) {
    this._outsideClicks.press(event);
  }

  // A click outside the prompt dismisses it, as Escape does.
  dismissOnOutsideClick(event) {
    if (this._outsideClicks.isOutside(event)) this.dismiss(event);
  }

  dismiss(event) {
    event.preventDefault();
    this._callback = null;
    this.element.close();
  }
}
