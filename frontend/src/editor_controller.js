// The one piece of the page that touches the document: it loads the stored
// buffer, saves it back when it changes, sends the selection to the back end
// with a processor name and applies the answer.
//
// Positions are the editor's document offsets (UTF-16 code units, a line
// break counting one), which is also what the back end echoes back in each
// span, so a response can be applied without translating anything.
//
// Saves are numbered. Each call runs on a back-end worker of its own, so a
// timer's save can reach the store after a newer save that a command sent;
// the store then answers it as superseded instead of writing the older
// text. The answer may also carry a message for the status bar (where the
// text went, what was kept aside). A failed save or load is shown in the
// status bar; a save failure is shown once, not at every retry, and taken
// back when a save succeeds again. These messages are marked as the store's
// (record key `store`), so that the status bar tells them from a command's.

import { EditorSelection, Transaction } from "@codemirror/state";
import { call, deliver, on } from "./bridge.js";

const AUTOSAVE_INTERVAL_MS = 1000;

export class EditorController {
  constructor() {
    this._editor = null;
    // Where an appending processor's output goes when nothing was selected:
    // the cursor at the moment the command was sent.
    this._appendInsertPos = null;
    // The text the store holds as far as the page knows; undefined until the
    // stored buffer has been loaded.
    this._lastAutoSave = undefined;
    // The document last found equal to _lastAutoSave. Documents are immutable,
    // so while the editor still holds this one, the autosaver need not turn a
    // large buffer into a string every second just to compare it.
    this._lastAutoSaveDoc = null;
    // The number of the newest save sent, of the newest one answered as
    // stored (written or superseded by a newer one) and of the newest that
    // failed.
    this._saveNumber = 0;
    this._storedNumber = 0;
    this._failedNumber = 0;
    // The save failure the status bar was given, while saves keep failing.
    this._failureShown = null;
  }

  setCodeMirrorEditor(editor) {
    this._editor = editor;
    on("process-text-response", (response) => this._applyResponse(response));
    on("request-text-process", (request) => {
      this.runTextCommand(String(request?.action ?? ""));
    });
  }

  async runTextCommand(action) {
    const editor = this._editor;
    if (!editor) return;
    const input = this._spansOfSelection(editor.state);
    try {
      await call("ProcessText", { action, input });
    } catch (err) {
      // The autosaver will pick the document up later; the failure of the
      // call itself has nothing to show the user.
      console.error("ProcessText failed:", err);
      return;
    }
    await this.saveBuffer();
  }

  _spansOfSelection(state) {
    const { ranges, main } = state.selection;
    const doc = state.doc;
    if (ranges.every((r) => r.empty)) {
      this._appendInsertPos = main.head;
      return [{ text: doc.toString(), pos: 0, len: doc.length, append: false }];
    }
    this._appendInsertPos = null;
    return ranges.map((r) => ({
      text: doc.sliceString(r.from, r.to),
      pos: r.from,
      len: r.to - r.from,
      append: false,
    }));
  }

  _applyResponse(response) {
    const editor = this._editor;
    if (!editor) return;
    const cursor = editor.state.selection.main.head;
    const remembered = this._appendInsertPos;
    this._appendInsertPos = null;

    const edits = [];
    // The insertion point of the last appending span that stood at the cursor.
    let appendedAtCursor = null;
    const output = Array.isArray(response?.output) ? response.output : [];
    for (const span of output) {
      if (!span) continue;
      const text = String(span.text ?? "");
      const pos = Number(span.pos ?? 0);
      const len = Number(span.len ?? 0);
      if (span.append) {
        const at = remembered ?? pos + len;
        edits.push({ from: at, insert: text });
        if (cursor === at) appendedAtCursor = at;
      } else {
        edits.push({ from: pos, to: pos + len, insert: text });
      }
    }
    if (edits.length === 0) return;

    let changes;
    try {
      changes = editor.state.changes(edits);
    } catch (err) {
      // The document changed under the request (it shrank): none of this
      // response can be placed safely, so none of it is applied.
      console.error("Response does not fit the document:", err);
      return;
    }
    const tr = { changes };
    if (appendedAtCursor !== null) {
      // The cursor goes just past the text inserted where it stood. Mapping
      // through the whole change set keeps it there even when other spans
      // inserted or removed text before it.
      tr.selection = EditorSelection.cursor(changes.mapPos(appendedAtCursor, 1));
    }
    editor.dispatch(tr);
  }

  async loadCurrentBuffer() {
    let text;
    try {
      text = await call("LoadCurrentBuffer");
    } catch (err) {
      // The back end leaves the stored file as it is and sends what is
      // saved from now on to a recovery file beside it (the first save says
      // where), so this session's typing is kept without touching it.
      deliver("set-statusbar-message", {
        message: `Cannot load the stored text: ${err.message}. It is left as it is.`,
        error: true,
        store: true,
      });
      this._lastAutoSave = "";
      throw err;
    }
    const editor = this._editor;
    const content = typeof text === "string" ? text : "";
    editor.dispatch({
      // The editor starts empty, so inserting at its start is replacing the
      // document, except for what the user typed while the buffer was on its
      // way: that is kept, after the stored text, instead of being dropped.
      changes: { from: 0, insert: content },
      // Undo right after start must not empty the buffer (and let the
      // autosaver store the empty text).
      annotations: Transaction.addToHistory.of(false),
    });
    this._lastAutoSave = content;
  }

  startAutoSaver() {
    setInterval(() => {
      this.saveBuffer();
    }, AUTOSAVE_INTERVAL_MS);
  }

  async saveBuffer(force = false) {
    const editor = this._editor;
    // Until the stored buffer has been read, saving could overwrite it with a
    // document that never held it: one still loading when a command finishes
    // stays as it is. (One that failed to load is safe: saves then go to a
    // recovery file.)
    if (!editor || this._lastAutoSave === undefined) return;
    const doc = editor.state.doc;
    if (!force && doc === this._lastAutoSaveDoc) return;
    const text = doc.toString();
    this._lastAutoSaveDoc = doc;
    if (!force && text === this._lastAutoSave) return;
    // Recorded before waiting, so a timer tick during the save does not send
    // the same text again.
    this._lastAutoSave = text;
    const number = ++this._saveNumber;
    let answer;
    try {
      answer = await call("SaveCurrentBuffer", text, number);
    } catch (err) {
      console.error("SaveCurrentBuffer failed:", err);
      this._saveFailed(number, err);
      return;
    }
    this._saveStored(number, answer);
  }

  // Before the window closes: stores what the editor holds, and tries again
  // when the last save failed, even if nothing changed since.
  flush() {
    return this.saveBuffer(this._failedNumber > this._storedNumber);
  }

  _saveFailed(number, err) {
    // A newer text is stored already: nothing is missing.
    if (number < this._storedNumber) return;
    this._failedNumber = Math.max(this._failedNumber, number);
    const message = `Cannot save: ${err?.message ?? err}`;
    if (message === this._failureShown) return;
    this._failureShown = message;
    deliver("set-statusbar-message", { message, error: true, store: true });
  }

  _saveStored(number, answer) {
    this._storedNumber = Math.max(this._storedNumber, number);
    if (this._failureShown !== null && number > this._failedNumber) {
      deliver("withdraw-statusbar-message", { message: this._failureShown });
      this._failureShown = null;
    }
    const message = answer?.message;
    if (typeof message === "string" && message !== "") {
      deliver("set-statusbar-message", { message, error: answer.error === true, store: true });
    }
  }
}
