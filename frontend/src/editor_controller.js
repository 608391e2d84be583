// The editor's controller, on the page's main element: it creates the
// editor, loads the stored buffer into it, saves it back when it changes,
// and sends commands to the back end.
//
// The pieces it wires together each have a home of their own: the runs
// under way (runs/runs.js), what a command sends (runs/run_request.js),
// applying its output (runs/apply_response.js) and saving
// (buffer_saver.js). The palette and the prompt reach this controller, and
// its `runs`, as their Stimulus outlet "editor".

import { Controller } from "@hotwired/stimulus";
import { Prec, StateEffect, Transaction } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";
import { call, deliver, mark, on } from "./bridge.js";
import { BufferSaver } from "./buffer_saver.js";
import { storedBuffer, storedZoom } from "./early_calls.js";
import { createEditorView } from "./editor_view.js";
import { tracePaints } from "./paint_trace.js";
import { applyOutput, outputApplied } from "./runs/apply_response.js";
import { requestOf } from "./runs/run_request.js";
import { Runs } from "./runs/runs.js";

const AUTOSAVE_INTERVAL_MS = 1000;
// From this length (UTF-16 units) a command on the whole document names the
// back end's saved copy of it, when that is the same text, instead of
// sending it.
const NAME_SAVED_FROM = 1 << 16;

export class EditorController extends Controller {
  static targets = ["mount"];

  connect() {
    this.runs = new Runs();
    this._saver = new BufferSaver();
    // Where an appending output goes for a response that names no run: the
    // cursor when the latest command was sent.
    this._appendAt = null;
    const { view, zoom } = createEditorView(this.mountTarget, [
      // Escape stops the commands under way before it does anything else.
      Prec.highest(keymap.of([{ key: "Escape", run: () => this.runs.cancel() }])),
      this.runs.extension(),
      // The user's edits take a command's error away (status_controller.js).
      EditorView.updateListener.of((update) => {
        if (update.transactions.some((tr) => tr.docChanged && !tr.annotation(outputApplied))) {
          deliver("text-edited", null);
        }
      }),
    ]);
    this.view = view;
    this._saver.attach(view, (extension) => view.dispatch({ effects: StateEffect.appendConfig.of(extension) }));
    tracePaints(view);
    this._unsubscribe = [
      on("process-text-response", (response) => this._applyResponse(response)),
      on("request-text-process", (request) => this.runTextCommand(String(request?.action ?? ""))),
      // A run's status message is its outcome; its prompt pauses it.
      on("set-statusbar-message", (record) => this.runs.end(this.runs.get(record?.run))),
      on("prompt-request", (request) => this.runs.paused(request?.run)),
    ];
    // The shell calls this before the window closes, so that what was
    // typed since the last autosave is stored too.
    Object.defineProperty(window, "__scrivletFlush", { value: () => this.flush(), configurable: true });
    zoom.load(storedZoom);
    // A buffer that cannot be loaded is left alone by the back end, which
    // keeps this session's text in a recovery file instead: autosave
    // either way.
    this.loadCurrentBuffer(storedBuffer)
      .catch((err) => console.error("LoadCurrentBuffer failed:", err))
      .then(() => this.startAutoSaver());
    view.focus();
    // The first frame with the editor on screen, which comes before a large
    // stored buffer has arrived.
    requestAnimationFrame(() => setTimeout(() => mark("painted"), 0));
  }

  disconnect() {
    for (const unsubscribe of this._unsubscribe) unsubscribe();
    clearInterval(this._autosave);
    this.view.destroy();
  }

  // `rerun`: the command was run again with the rerun key (its prompt then
  // offers the last answer).
  async runTextCommand(action, { rerun = false } = {}) {
    const state = this.view.state;
    const { input, whole, appendAt, sample } = requestOf(state, { atEveryCursor: this.runs.isGenerator(action) });
    this._appendAt = appendAt;
    const run = this.runs.start({ action, docLength: state.doc.length, whole, sample, appendAt, rerun });
    deliver("run-started", { run: run.number });
    const request = { action, input, run: run.number };
    const saved = whole && state.doc.length >= NAME_SAVED_FROM ? this._saver.savedAs(state.doc) : null;
    try {
      // The back end answers "mismatch" when it holds another text by now
      // (nothing ran), and the text goes after all.
      run.named = saved !== null;
      const named = run.named
        ? await call("ProcessText", { ...request, input: [{ ...input[0], text: "" }], saved })
        : null;
      if (named?.mismatch === true) run.named = false;
      if (!run.named) await call("ProcessText", request);
    } catch (err) {
      // The autosaver will pick the document up later; the failure of the
      // call itself has nothing to show the user.
      console.error("ProcessText failed:", err);
      this.runs.end(run);
      return;
    }
    // The call is answered once the run has ended (its outcome came first)
    // or asked its question; a name the back end does not know ends here.
    if (!run.prompting) this.runs.end(run);
    await this.saveBuffer();
  }

  _applyResponse(response) {
    const run = this.runs.get(response?.run);
    // Ended first, so that applying this response is not a change it sees.
    this.runs.end(run);
    const appendAt = run ? run.appendAt : this._appendAt;
    if (!run) this._appendAt = null;
    const output = Array.isArray(response?.output) ? response.output : [];
    const exact = applyOutput(this.view, output, {
      appendAt,
      typed: run?.changes ?? null,
      whole: run?.whole === true,
      label: run?.label ?? "",
    });
    // The back end kept this output of a text it held: the next save names it.
    if (exact && run.named) this._saver.ranOn(run.number, this.view.state.doc);
  }

  // Puts the stored buffer in the editor: `stored`, the answer already
  // asked for, or the back end's now.
  async loadCurrentBuffer(stored = call("LoadCurrentBuffer")) {
    let text;
    try {
      text = await stored;
    } catch (err) {
      // The back end leaves the stored file as it is and sends what is
      // saved from now on to a recovery file beside it (the first save says
      // where), so this session's typing is kept without touching it.
      deliver("set-statusbar-message", {
        message: `Cannot load the stored text: ${err.message}. It is left as it is.`,
        error: true,
        store: true,
      });
      this._saver.loadFailed();
      throw err;
    }
    const view = this.view;
    const content = typeof text === "string" ? text : "";
    const typed = view.state.doc;
    view.dispatch({
      // The editor starts empty, so inserting at its start is replacing the
      // document, except for what the user typed while the buffer was on its
      // way: that is kept, after the stored text, instead of being dropped.
      changes: { from: 0, insert: content },
      // Undo right after start must not empty the buffer (and let the
      // autosaver store the empty text).
      annotations: Transaction.addToHistory.of(false),
    });
    this._saver.loaded(content, typed);
  }

  startAutoSaver() {
    this._autosave = setInterval(() => this.saveBuffer(), AUTOSAVE_INTERVAL_MS);
  }

  saveBuffer(force = false) {
    return this._saver.save(force);
  }

  // Before the window closes: stores what the editor holds, and tries again
  // when the last save failed, even if nothing changed since.
  flush() {
    return this._saver.flush();
  }
}
