// The commands under way. Every command is a run with a number of its own,
// which the back end puts on the records that end it (its response, its
// status message) or pause it (its prompt). Previews of a prompt's answer
// take their numbers from the same series, so that cancelling one never
// reaches a run.
//
// While a run goes the user may type on: each run collects the document's
// changes since it was sent (through the editor extension below), which
// applying its response maps it through. A run that takes longer than
// BUSY_DELAY_MS shows "Running <label>…" until it ends or its prompt asks;
// Escape cancels the runs under way, except one waiting for its prompt's
// answer, which is the prompt's to dismiss.

import { ChangeSet } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { call, deliver } from "../bridge.js";

const BUSY_DELAY_MS = 150;

export class Runs {
  constructor() {
    this._runs = new Map();
    this._next = 1;
    // Processor labels by name, for the busy and cancel messages.
    this._labels = new Map();
    // By command: the help topics of its section of the command reference
    // and of the language its answer is written in, as the listing names them.
    this._references = new Map();
    // The names of the processors that insert something new (generators).
    this._generators = new Set();
    this._follow = (update) => {
      if (!update.docChanged) return;
      for (const run of this._runs.values()) run.changes = run.changes.compose(update.changes);
    };
  }

  // The editor extension through which every run follows the document's
  // changes; the editor must be created with it.
  extension() {
    return EditorView.updateListener.of(this._follow);
  }

  // The palette's list: [{name, label, family, reference, answerReference}].
  // A generator is of the family "Generate", which its label names first
  // when the listing does not name it.
  knowLabels(processors) {
    this._generators.clear();
    for (const entry of processors) {
      const name = String(entry?.name ?? "");
      const label = String(entry?.label ?? "");
      this._labels.set(name, label);
      this._references.set(name, {
        reference: typeof entry?.reference === "string" ? entry.reference : null,
        answerReference: typeof entry?.answerReference === "string" ? entry.answerReference : null,
      });
      const family = typeof entry?.family === "string" ? entry.family : label.split(":")[0];
      if (family.trim().toLowerCase() === "generate") this._generators.add(name);
    }
  }

  // {reference, answerReference} of a listed command (either may be null),
  // or null for one the listing did not name.
  referencesOf(action) {
    return this._references.get(action) ?? null;
  }

  isGenerator(action) {
    return this._generators.has(action);
  }

  // Registers a run of `action` on a document of docLength and starts its
  // busy timer. `whole`: the run works on the whole document; `sample`: what
  // a preview of its prompt works on; `appendAt`: where an appending
  // output goes; `rerun`: run again with the rerun key (its prompt then
  // offers the last answer).
  start({ action, docLength, whole, sample, appendAt, rerun }) {
    const run = {
      number: this._next++,
      action,
      label: this._labels.get(action) || action,
      sample,
      rerun,
      whole,
      appendAt,
      // Sent as the name of the text the back end holds (see BufferSaver).
      named: false,
      changes: ChangeSet.empty(docLength),
      prompting: false,
      timer: null,
      busy: null,
    };
    this._runs.set(run.number, run);
    this._startBusy(run);
    return run;
  }

  get(number) {
    return this._runs.get(number);
  }

  // Ends a run (given or undefined) if it is still under way.
  end(run) {
    if (!run || this._runs.get(run.number) !== run) return;
    this._runs.delete(run.number);
    this._stopBusy(run);
  }

  // The run's prompt asks: the run waits, without the busy message.
  paused(number) {
    const run = this._runs.get(number);
    if (!run) return;
    run.prompting = true;
    this._stopBusy(run);
  }

  // The prompt of the run was answered (it goes on) or dismissed (it ends).
  answered(number) {
    const run = this._runs.get(number);
    if (!run) return;
    run.prompting = false;
    this._startBusy(run);
  }

  dismissed(number) {
    this.end(this._runs.get(number));
  }

  isRerun(number) {
    return this._runs.get(number)?.rerun === true;
  }

  // What the prompt of a run previews its answer on: {action, text}.
  previewSample(number) {
    const run = this._runs.get(number);
    return run ? { action: run.action, text: run.sample } : null;
  }

  // A number for a call that is not a run of its own (a preview).
  nextNumber() {
    return this._next++;
  }

  // Escape: cancels what runs, if anything does; whether it did.
  // Each run is named by its number: a cancel that reaches the back end
  // before the run itself does is kept for it there, where a cancel of
  // "everything" would find nothing yet.
  cancel() {
    const running = [...this._runs.values()].filter((run) => !run.prompting);
    if (running.length === 0) return false;
    for (const run of running) {
      call("CancelProcessText", run.number).catch((err) => console.error("CancelProcessText failed:", err));
    }
    return true;
  }

  _startBusy(run) {
    clearTimeout(run.timer);
    run.timer = setTimeout(() => {
      // "Lines: Tesk…" ends with its own ellipsis already.
      run.busy = `Running ${run.label.replace(/\u2026$/, "")}\u2026`;
      deliver("set-statusbar-message", { message: run.busy, busy: true });
    }, BUSY_DELAY_MS);
  }

  _stopBusy(run) {
    clearTimeout(run.timer);
    // Gone already if the run's outcome replaced it.
    if (run.busy !== null) deliver("withdraw-statusbar-message", { message: run.busy });
    run.busy = null;
  }
}
