// The one piece of the page that touches the document: it loads the stored
// buffer, saves it back when it changes, sends the selection to the back end
// with a processor name and applies the answer.
//
// Positions are the editor's document offsets (UTF-16 code units, a line
// break counting one), which is also what the back end echoes back in each
// span.
//
// Runs. Every command is a run with a number of its own, which the back end
// puts on the records that end it (its response, its status message) or
// pause it (its prompt). While it goes the user may type on: each run
// collects the document's changes since it was sent, and its response is
// mapped through them, unless they touched a span it worked on; then the
// response is dropped and the status bar says so, since applying it would
// undo what was typed. A run that takes longer than BUSY_DELAY_MS shows
// "Running <label>…" until it ends; Escape cancels the runs under way.
// A command on the whole buffer keeps the cursor on its line and column and
// the view on the line at its top, as far as the new text has them.
//
// Saving is the buffer saver's (buffer_saver.js): this controller hands it
// the editor and the loaded text, and asks it to save after every command.

import { ChangeSet, EditorSelection, StateEffect, Text, Transaction } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { call, deliver, on } from "./bridge.js";
import { BufferSaver } from "./buffer_saver.js";
import { tracePaints } from "./paint_trace.js";

const AUTOSAVE_INTERVAL_MS = 1000;
const BUSY_DELAY_MS = 150;
const PREVIEW_LINES = 3;
// From this length (UTF-16 units) a command on the whole document names the
// back end's saved copy of it, when that is the same text, instead of
// sending it.
const NAME_SAVED_FROM = 1 << 16;

// The first n lines of text (a string or a document), found without
// splitting all of it.
function firstLines(text, n) {
  if (text instanceof Text) return text.sliceString(0, text.line(Math.min(n, text.lines)).to);
  let end = -1;
  for (let i = 0; i < n; i++) {
    end = text.indexOf("\n", end + 1);
    if (end < 0) return text;
  }
  return text.slice(0, end);
}

export class EditorController {
  constructor() {
    this._editor = null;
    // Where an appending processor's output goes when nothing was selected:
    // the cursor at the moment the latest command was sent (for a response
    // that names no run).
    this._appendInsertPos = null;
    // The runs under way by number, and the next number.
    this._runs = new Map();
    this._nextRun = 1;
    // Processor labels by name, for the busy and cancel messages.
    this._labels = new Map();
    this._saver = new BufferSaver();
    // Each run collects the document's changes made while it goes.
    this._followChanges = (update) => {
      if (!update.docChanged) return;
      for (const run of this._runs.values()) run.changes = run.changes.compose(update.changes);
    };
  }

  // The editor extension through which the controller follows the
  // document's changes; give it to the editor when creating it, or
  // setCodeMirrorEditor adds it (rebuilding the editor's configuration).
  extension() {
    return EditorView.updateListener.of(this._followChanges);
  }

  setCodeMirrorEditor(editor) {
    this._editor = editor;
    if (!editor.state.facet(EditorView.updateListener).includes(this._followChanges)) {
      editor.dispatch({ effects: StateEffect.appendConfig.of(this.extension()) });
    }
    this._saver.attach(editor, (extension) =>
      editor.dispatch({ effects: StateEffect.appendConfig.of(extension) }),
    );
    tracePaints(editor);
    on("process-text-response", (response) => this._applyResponse(response));
    on("request-text-process", (request) => {
      this.runTextCommand(String(request?.action ?? ""));
    });
    // A run's status message is its outcome; its prompt pauses it.
    on("set-statusbar-message", (record) => this._endRun(this._runs.get(record?.run)));
    on("prompt-request", (request) => {
      const run = this._runs.get(request?.run);
      if (!run) return;
      run.prompting = true;
      this._stopBusy(run);
    });
  }

  // The palette's list: [{name, label}].
  knowLabels(processors) {
    for (const entry of processors) this._labels.set(String(entry?.name ?? ""), String(entry?.label ?? ""));
  }

  // `rerun`: the command was run again with the rerun key (its prompt then
  // offers the last answer).
  async runTextCommand(action, { rerun = false } = {}) {
    const editor = this._editor;
    if (!editor) return;
    const state = editor.state;
    const input = this._spansOfSelection(state);
    const run = {
      number: this._nextRun++,
      action,
      // What a preview of the run's prompt works on: the first lines sent.
      sample: firstLines(input[0]?.text ?? "", PREVIEW_LINES),
      label: this._labels.get(action) || action,
      rerun,
      whole: state.selection.ranges.every((r) => r.empty),
      // Sent as the name of the text the back end holds (see BufferSaver).
      named: false,
      appendAt: this._appendInsertPos,
      changes: ChangeSet.empty(state.doc.length),
      prompting: false,
      timer: null,
      busy: null,
    };
    this._runs.set(run.number, run);
    this._startBusy(run);
    const request = { action, input, run: run.number };
    const saved = run.whole && state.doc.length >= NAME_SAVED_FROM ? this._saver.savedAs(state.doc) : null;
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
      this._endRun(run);
      return;
    }
    // The call is answered once the run has ended (its outcome came first)
    // or asked its question; a name the back end does not know ends here.
    if (!run.prompting) this._endRun(run);
    await this.saveBuffer();
  }

  // What the prompt of a run previews its answer on: {action, text}.
  previewSample(number) {
    const run = this._runs.get(number);
    return run ? { action: run.action, text: run.sample } : null;
  }

  // A number for a call that is not a run of its own (a preview), from the
  // same series, so that cancelling it never reaches a run.
  nextNumber() {
    return this._nextRun++;
  }

  isRerun(number) {
    return this._runs.get(number)?.rerun === true;
  }

  // The prompt of the run was answered (it goes on) or dismissed (it ends).
  promptAnswered(number) {
    const run = this._runs.get(number);
    if (!run) return;
    run.prompting = false;
    this._startBusy(run);
  }

  promptDismissed(number) {
    this._endRun(this._runs.get(number));
  }

  // Escape: cancels what runs, if anything does (a run waiting for its
  // prompt's answer is the prompt's to dismiss).
  cancelRuns() {
    const running = [...this._runs.values()].some((run) => !run.prompting);
    if (!running) return false;
    call("CancelProcessText").catch((err) => console.error("CancelProcessText failed:", err));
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

  _endRun(run) {
    if (!run || !this._runs.has(run.number)) return;
    this._runs.delete(run.number);
    this._stopBusy(run);
  }

  _spansOfSelection(state) {
    const { ranges, main } = state.selection;
    const doc = state.doc;
    if (ranges.every((r) => r.empty)) {
      this._appendInsertPos = main.head;
      // The document itself: the bridge encodes it line by line, without
      // joining it into one string first.
      return [{ text: doc, pos: 0, len: doc.length, append: false }];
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
    const run = this._runs.get(response?.run);
    // Ended first, so that applying this response is not a change it sees.
    this._endRun(run);
    const remembered = run ? run.appendAt : this._appendInsertPos;
    if (!run) this._appendInsertPos = null;
    const typed = run?.changes;

    const edits = [];
    // The insertion point of the last appending span that stood at the cursor.
    let appendedAtCursor = null;
    const cursor = editor.state.selection.main.head;
    const output = Array.isArray(response?.output) ? response.output : [];
    for (const span of output) {
      if (!span) continue;
      const text = String(span.text ?? "");
      // Split into lines here, at plain line feeds, when it has no other
      // line breaks: much quicker on a large text than the editor's own
      // split, which looks for every kind.
      const insert = text.indexOf("\r") < 0 ? Text.of(text.split("\n")) : text;
      const pos = Number(span.pos ?? 0);
      const len = Number(span.len ?? 0);
      const from = span.append ? (remembered ?? pos + len) : pos;
      const to = span.append ? from : pos + len;
      if (typed && !typed.empty) {
        if (typed.touchesRange(from, to) !== false) {
          // After every listener of this response, the status bar's (which
          // takes a response for a success) included.
          queueMicrotask(() =>
            deliver("set-statusbar-message", {
              message: `Not applied: the text changed while ${run.label} ran`,
              error: true,
            }),
          );
          return;
        }
        edits.push({ from: typed.mapPos(from, 1), to: typed.mapPos(to, -1), insert, append: span.append });
      } else {
        edits.push({ from, to, insert, append: span.append });
      }
    }
    for (const edit of edits) {
      if (edit.append && cursor === edit.from) appendedAtCursor = edit.from;
      delete edit.append;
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
    const wholeReplaced = run?.whole && output.length === 1 && !output[0]?.append;
    if (wholeReplaced) {
      // A whole buffer replaced keeps the user's place in it, in the same
      // transaction: the editor lays out and measures the new text once.
      Object.assign(tr, this._placeIn(changes.apply(editor.state.doc), this._placeOf(editor)));
    } else if (appendedAtCursor !== null) {
      // The cursor goes just past the text inserted where it stood. Mapping
      // through the whole change set keeps it there even when other spans
      // inserted or removed text before it.
      tr.selection = EditorSelection.cursor(changes.mapPos(appendedAtCursor, 1));
    }
    editor.dispatch(tr);
    // The back end kept this output of a text it held: unless the page's
    // document differs from it (typed on meanwhile, or line breaks the
    // editor read as its own), the next save names it.
    if (wholeReplaced && run.named && (!typed || typed.empty) && typeof edits[0].insert !== "string") {
      this._saver.ranOn(run.number, editor.state.doc);
    }
  }

  // The selection as lines and columns, and the line at the top of the view
  // with how far it is scrolled past.
  _placeOf(editor) {
    const doc = editor.state.doc;
    const lineCol = (pos) => {
      const line = doc.lineAt(pos);
      return { line: line.number, col: pos - line.from };
    };
    const { ranges, mainIndex } = editor.state.selection;
    const height = Math.max(0, editor.scrollDOM.getBoundingClientRect().top - editor.documentTop);
    const top = editor.lineBlockAtHeight(height);
    return {
      ranges: ranges.map((r) => ({ anchor: lineCol(r.anchor), head: lineCol(r.head) })),
      mainIndex,
      topLine: doc.lineAt(top.from).number,
      past: height - top.top,
    };
  }

  // The selection and scroll of a place, in the document doc.
  _placeIn(doc, place) {
    const posOf = ({ line, col }) => {
      if (line > doc.lines) return doc.length;
      const at = doc.line(line);
      return Math.min(at.from + col, at.to);
    };
    const ranges = place.ranges.map((r) => EditorSelection.range(posOf(r.anchor), posOf(r.head)));
    const topLine = doc.line(Math.min(place.topLine, doc.lines));
    return {
      selection: EditorSelection.create(ranges, place.mainIndex),
      effects: EditorView.scrollIntoView(topLine.from, { y: "start", yMargin: -place.past }),
    };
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
    const editor = this._editor;
    const content = typeof text === "string" ? text : "";
    const typed = editor.state.doc;
    editor.dispatch({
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
    setInterval(() => {
      this.saveBuffer();
    }, AUTOSAVE_INTERVAL_MS);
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
