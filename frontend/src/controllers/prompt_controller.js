// The prompt dialog: asks the user for the argument of a prompted processor
// when the back end sends "prompt-request", and answers with "prompt-response".
// Dismissing it (Escape, or a click outside it) sends nothing.
//
// Each request carries an id, and the answer carries it back as the event's
// second value: the back end takes an answer only for the prompt it is
// waiting for, never for one that a newer prompt has replaced.
//
// A request may carry a hint on how to answer, shown under the input (up to
// two lines, the whole of it on hover; `backticks` mark code), and the command's earlier answers, the newest first
// (`history`). Up and Down walk through them, Down past the newest giving
// back what was being typed. A command run again with the rerun key opens
// its prompt with the last answer, selected, so that Enter repeats it and
// typing replaces it. The runs under way (the editor's controller, its
// outlet "editor") hear whether the run that asked goes on or ends here
// (`run`).
//
// An empty answer is refused: Enter on it runs nothing and says what to do
// instead (every line rewritten with nothing is never what was meant).
//
// The answer is previewed on the first lines as it is typed. A preview that
// takes a while says "computing…"; it is cancelled as soon as the answer
// changes or the prompt closes, so that none runs on in the background.
//
// Beside the hint, a prompt offers the reference of its command, as the
// listing names it: the reference of the language the answer is written in
// (templates, Tesk), else the command's own section of the command
// reference. A click opens it in the help window (the back end's OpenHelp)
// and leaves the prompt as it is.

import { Controller } from "@hotwired/stimulus";
import { call, emit, on } from "../bridge.js";
import { OutsideClicks } from "../dialog_outside.js";

const PREVIEW_DELAY_MS = 150;
// How long a preview runs before the prompt says it is computing.
const COMPUTING_AFTER_MS = 300;
const EMPTY_ANSWER = "Type an answer, or press Escape";

// Fills el with text whose `backticked` parts are code.
function showWithCode(el, text) {
  const parts = text.split("`");
  // An odd backtick out stays as it is.
  if (parts.length % 2 === 0) {
    el.textContent = text;
    return;
  }
  el.replaceChildren(
    ...parts.map((part, i) => {
      if (i % 2 === 0) return document.createTextNode(part);
      const code = document.createElement("code");
      code.textContent = part;
      return code;
    }),
  );
}

// The link's text for each help document a topic may name ("commands#…").
const REFERENCE_LABELS = {
  templates: "Template reference",
  tesk: "Tesk reference",
  commands: "Command reference",
};

// The help topic a prompt of the command links to and the link's text, or
// null when the listing names none the help window has.
function referenceOf(references) {
  const topic = references?.answerReference || references?.reference || null;
  const document = topic?.split("#")[0];
  if (!topic || !Object.hasOwn(REFERENCE_LABELS, document)) return null;
  return { topic, label: REFERENCE_LABELS[document] };
}

export class PromptController extends Controller {
  static targets = ["label", "input", "hint", "preview", "help"];
  static outlets = ["editor"];

  connect() {
    this._callback = null;
    this._run = null;
    this._helpTopic = null;
    this._history = [];
    // Which earlier answer is shown: -1 for what the user typed.
    this._shownAnswer = -1;
    this._draft = "";
    this._previewTimer = null;
    this._previewNumber = null;
    this._computingTimer = null;
    this._outsideClicks = new OutsideClicks(this.element);
    this._unsubscribe = on("prompt-request", (request) => {
      const id = request?.id ?? null;
      const history = Array.isArray(request?.history) ? request.history.map(String) : [];
      this.prompt(String(request?.label ?? ""), (text) => emit("prompt-response", text, id), {
        run: request?.run ?? null,
        history,
        hint: String(request?.hint ?? ""),
      });
    });
  }

  disconnect() {
    this._unsubscribe?.();
  }

  // The runs under way, of the editor's controller.
  get _runs() {
    return this.editorOutlet.runs;
  }

  // A new question replaces a pending one: its label, text and answer.
  prompt(label, callback, { run = null, history = [], hint = "" } = {}) {
    if (this._run !== null) this._runs.dismissed(this._run);
    this._callback = callback;
    this._run = run;
    this._history = history;
    this._shownAnswer = -1;
    this._draft = "";
    this.labelTarget.textContent = label;
    showWithCode(this.hintTarget, hint);
    this.hintTarget.title = hint;
    this.hintTarget.hidden = hint === "";
    this._showReference(run);
    const input = this.inputTarget;
    input.value = "";
    if (run !== null && this._runs.isRerun(run) && history.length > 0) {
      input.value = history[0];
      this._shownAnswer = 0;
    }
    this._stopPreview();
    if (!this.element.open) this.element.showModal();
    input.focus();
    input.setSelectionRange(0, input.value.length, "forward");
    if (input.value !== "") this.schedulePreview();
  }

  _showReference(run) {
    const action = run === null ? null : this._runs.previewSample(run)?.action;
    const reference = action == null ? null : referenceOf(this._runs.referencesOf(action));
    this._helpTopic = reference?.topic ?? null;
    this.helpTarget.textContent = reference?.label ?? "";
    this.helpTarget.title = reference ? `Open the ${reference.label.toLowerCase()} in the help window` : "";
    this.helpTarget.hidden = reference === null;
  }

  // The prompt stays open, and with a click the keys stay in its input.
  // (A key that pressed the link keeps its focus: the Enter that did
  // would otherwise reach the input and answer the prompt.)
  openHelp(event) {
    event.preventDefault();
    if (this._helpTopic === null) return;
    call("OpenHelp", this._helpTopic).catch((err) => console.error("OpenHelp failed:", err));
    if (event.detail > 0) this.inputTarget.focus();
  }

  // The answer changed: the preview of the one before is stopped at once.
  schedulePreview() {
    this._stopPreview();
    if (this.inputTarget.value === "") return;
    this._previewTimer = setTimeout(() => this._preview(), PREVIEW_DELAY_MS);
  }

  async _preview() {
    const sample = this._run === null ? null : this._runs.previewSample(this._run);
    if (!sample) return;
    this._cancelPreview();
    const number = this._runs.nextNumber();
    this._previewNumber = number;
    this._computingTimer = setTimeout(() => this._showPreview("computing\u2026", "notice"), COMPUTING_AFTER_MS);
    let result;
    try {
      result = await call("PreviewText", { ...sample, answer: this.inputTarget.value, run: number });
    } catch (err) {
      console.error("PreviewText failed:", err);
      return;
    }
    // A newer preview is under way, or the prompt is gone.
    if (this._previewNumber !== number) return;
    this._previewNumber = null;
    clearTimeout(this._computingTimer);
    if (result?.cancelled) return this._hidePreview();
    if (typeof result?.error === "string") return this._showPreview(result.error, "error");
    if (typeof result?.notice === "string") return this._showPreview(result.notice, "notice");
    this._showPreview(`\u2192 ${String(result?.output ?? "").split("\n").join(" \u21b5 ")}`);
  }

  // The line under the input: a preview, an error or a notice.
  _showPreview(text, kind = null) {
    const line = this.previewTarget;
    line.textContent = text;
    line.title = text;
    line.toggleAttribute("data-error", kind === "error");
    line.toggleAttribute("data-notice", kind === "notice");
    line.hidden = false;
  }

  _hidePreview() {
    this.previewTarget.textContent = "";
    this.previewTarget.hidden = true;
  }

  _cancelPreview() {
    if (this._previewNumber === null) return;
    call("CancelProcessText", this._previewNumber).catch((err) => console.error("CancelProcessText failed:", err));
    this._previewNumber = null;
  }

  _stopPreview() {
    clearTimeout(this._previewTimer);
    clearTimeout(this._computingTimer);
    this._cancelPreview();
    this._hidePreview();
  }

  submit(event) {
    if (event.isComposing) return;
    event.preventDefault();
    const text = this.inputTarget.value;
    this._stopPreview();
    if (text === "") {
      this._showPreview(EMPTY_ANSWER, "error");
      return;
    }
    this.element.close();
    const callback = this._callback;
    this._callback = null;
    if (this._run !== null) this._runs.answered(this._run);
    this._run = null;
    if (callback) callback(text);
  }

  // Up: an older answer; Down: a newer one, then the draft.
  walkHistory(event) {
    const step = event.key === "ArrowUp" ? 1 : -1;
    const next = this._shownAnswer + step;
    if (next < -1 || next >= this._history.length) return;
    event.preventDefault();
    if (this._shownAnswer === -1) this._draft = this.inputTarget.value;
    this._shownAnswer = next;
    const input = this.inputTarget;
    input.value = next === -1 ? this._draft : this._history[next];
    input.setSelectionRange(input.value.length, input.value.length);
    this.schedulePreview();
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
    this._stopPreview();
    this._callback = null;
    if (this._run !== null) this._runs.dismissed(this._run);
    this._run = null;
    this.element.close();
  }
}
