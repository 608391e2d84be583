// Saving the buffer: the page sends the back end what changed since its
// last save, not the whole text, so that a save costs what was typed and
// not what the buffer holds.
//
// The back end keeps its own copy of the text: the one it loaded (save
// number 0) and, after each save, the one that save gave it. A save of
// changes names the save it builds on (`base`) and carries the changes
// since, as [from, to, inserted] in the coordinates of that older text, and
// the length and hash the document has after them (see documentHash). The
// hash follows the text sent last: a save of changes works out the new one
// from what they removed and inserted. Editing never hashes anything, so a
// command that rewrites a large buffer is applied without reading it all
// twice; after a whole save, the text's hash is worked out in slices while
// the page is idle, and at once only if changes must be sent before then. The
// back end answers "mismatch" when they do not fit its copy, and the page
// then sends its whole text (SaveCurrentBuffer), from which changes take
// over again. The whole text also goes:
// - when the page does not know what the back end holds: the loaded text
//   changed on its way into the editor (\r line breaks become \n), the
//   load failed, a save failed or was answered as superseded;
// - when the changes are larger than half the document (a command that
//   rewrote it all): the text itself is then the smaller message;
// - when the window closes after a failed save.
//
// A command on the whole of a large saved buffer names the save rather than
// sending the text (savedAs), and the back end keeps the command's output.
// Once the page has applied it (ranOn), the next save sends the changes
// since on that output, naming the run instead of a save: the result of a
// command never travels back up.
//
// One save at a time: a save asked for while one is under way runs once it
// is answered, with everything changed meanwhile, so the changes never
// reach the back end out of order.
//
// Saves are numbered. The back end answers a save as superseded when a
// newer one was stored in its place. The answer may also carry a message
// for the status bar (where the text went, what was kept aside). A failed
// save or load is shown in the status bar; a save failure is shown once,
// not at every retry, and taken back when a save succeeds again. These
// messages are marked as the store's (record key `store`), so that the
// status bar tells them from a command's.
//
// A failed save is tried again by the saver itself, the whole text, until
// one succeeds: a full disk or a read-only folder may be set right while
// the user types nothing, and nothing would be new to send then. The retry
// comes RETRY_FIRST_MS after the latest failure (later saves that fail put
// it off: typing sends its own), and each retry that fails doubles the wait
// up to RETRY_MOST_MS.

import { ChangeSet } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { call, deliver } from "./bridge.js";

// The hash is a sum, modulo 2^32, of a mix of every UTF-16 code unit, so
// that it follows a change by taking out what the change removed and adding
// what it inserted. The back end computes the same (app/src/buffer_digest.cpp).
function mix(unit) {
  let h = Math.imul(unit + 1, 0x9e3779b1);
  h ^= h >>> 16;
  h = Math.imul(h, 0x85ebca6b);
  h ^= h >>> 13;
  h = Math.imul(h, 0xc2b2ae35);
  h ^= h >>> 16;
  return h >>> 0;
}

// The mix of every code unit, worked out once: hashing a large buffer is
// then one look-up per unit.
let mixes = null;
function hashString(string) {
  if (mixes === null) {
    mixes = new Uint32Array(0x10000);
    for (let unit = 0; unit < 0x10000; unit++) mixes[unit] = mix(unit);
  }
  let hash = 0;
  for (let i = 0; i < string.length; i++) hash = (hash + mixes[string.charCodeAt(i)]) | 0;
  return hash;
}

// The waits before a failed save is tried again: twice the page's autosave
// interval at first, so that the saves typing sends go first, and never so
// long that a disk set right keeps the text waiting for long.
const RETRY_FIRST_MS = 2000;
const RETRY_MOST_MS = 5000;

// Units hashed per slice while idle: a few milliseconds' work.
const HASH_SLICE = 1 << 20;

// The hash of a piece of a document (a Text), read chunk by chunk.
function hashRange(doc, from, to) {
  let hash = 0;
  for (const iter = doc.iterRange(from, to); !iter.next().done; ) hash = (hash + hashString(iter.value)) | 0;
  return hash;
}

export function documentHash(doc) {
  return hashRange(doc, 0, doc.length) >>> 0;
}

export class BufferSaver {
  constructor() {
    this._editor = null;
    // Until the stored buffer has been read, saving could overwrite it with
    // a document that never held it. (One that failed to load is safe:
    // saves then go to a recovery file.)
    this._ready = false;
    // The hash of the document last sent (_sentDoc), once known, and how
    // many documents were sent (an idle hashing keeps its result only if
    // none was sent since it began).
    this._sentHash = null;
    this._sentCount = 0;
    // The number of the save whose text the back end holds, as far as the
    // page knows; null when it does not know. While `_onRun` is set the
    // changes are on the output of that run instead, which the back end
    // keeps until the next save.
    this._base = null;
    this._onRun = null;
    // The changes from the text last sent (the back end's, once answered)
    // to the editor's document.
    this._pending = ChangeSet.empty(0);
    // The document last sent whole or as changes.
    this._sentDoc = null;
    // The save under way (a promise), and whether another is wanted after it.
    this._running = null;
    this._again = false;
    this._forceNext = false;
    // The number of the newest save sent, of the newest one answered as
    // stored (written or superseded by a newer one) and of the newest that
    // failed.
    this._saveNumber = 0;
    this._storedNumber = 0;
    this._failedNumber = 0;
    // The save failure the status bar was given, while saves keep failing.
    this._failureShown = null;
    // The retry of a failed save, when one is due, and the wait before the
    // next.
    this._retryTimer = null;
    this._retryDelay = RETRY_FIRST_MS;
  }

  // Follows every change of the editor's document from now on.
  attach(editor, extend) {
    this._editor = editor;
    this._pending = ChangeSet.empty(editor.state.doc.length);
    extend(
      EditorView.updateListener.of((update) => {
        if (update.docChanged) this._pending = this._pending.compose(update.changes);
      }),
    );
  }

  // The stored text came and was put before `typed`, what the user typed
  // while it was on its way (a Text): the back end holds the text alone, as
  // its save number 0, unless the editor changed its line breaks.
  loaded(content, typed) {
    const doc = this._editor.state.doc;
    if (content.indexOf("\r") < 0 && doc.length === content.length + typed.length) {
      this._base = 0;
      this._sentDoc = typed.length === 0 ? doc : doc.slice(0, content.length);
      this._hashWhileIdle(this._sentDoc);
      this._pending = typed.length === 0
        ? ChangeSet.empty(doc.length)
        : ChangeSet.of({ from: content.length, insert: typed }, content.length);
    }
    this._ready = true;
  }

  // The load failed: the back end holds nothing of this page, and saves
  // what is typed from now on to a recovery file.
  loadFailed() {
    this._sentDoc = this._editor.state.doc;
    this._ready = true;
  }

  // The number of the save whose text the back end holds, when that text
  // is `doc`, the editor's document: a command on all of it can name the
  // save instead of sending the text again. Null while a save is under way,
  // when the document changed since the last one, and when it is a
  // command's output the back end has not saved yet.
  savedAs(doc) {
    if (this._running !== null || this._onRun !== null || this._base === null || this._sentDoc !== doc) return null;
    return this._base;
  }

  // The output of run `run`, which named the text the back end holds, is
  // the editor's document `doc` now: the next save sends the changes on it.
  ranOn(run, doc) {
    if (this._running !== null) return;
    this._takeAsSent(doc, null);
    this._onRun = run;
    this._hashWhileIdle(doc);
  }

  // Saves what changed, if anything did; `force` sends the whole text even
  // if nothing did. Resolves once the save (and any asked for while it was
  // under way) is answered.
  save(force = false) {
    if (!this._editor || !this._ready) return Promise.resolve();
    if (force) this._forceNext = true;
    if (this._running) {
      this._again = true;
      return this._running;
    }
    this._running = this._saveWhileWanted();
    return this._running;
  }

  // Before the window closes: stores what the editor holds, and tries again
  // when the last save failed, even if nothing changed since.
  flush() {
    return this.save(this._failedNumber > this._storedNumber);
  }

  async _saveWhileWanted() {
    try {
      do {
        this._again = false;
        const force = this._forceNext;
        this._forceNext = false;
        await this._saveOnce(force);
      } while (this._again);
    } finally {
      // In the same turn as the last check, so that no save asked for in
      // between is lost.
      this._running = null;
    }
  }

  async _saveOnce(force) {
    const doc = this._editor.state.doc;
    if (!force && this._onRun === null && this._sentDoc !== null && doc.eq(this._sentDoc)) {
      // Nothing new, or changes that undid each other (a command that
      // gave back the same text): nothing to send. Comparing documents
      // that share most of their tree costs little.
      this._sentDoc = doc;
      this._pending = ChangeSet.empty(doc.length);
      return;
    }
    const onRun = this._onRun;
    this._onRun = null;
    if ((this._base === null && onRun === null) || force) {
      await this._saveWhole();
      return;
    }
    const changes = [];
    let inserted = 0;
    this._pending.iterChanges((fromA, toA, fromB, toB, text) => {
      changes.push([fromA, toA, text.toString()]);
      inserted += text.length;
    });
    if (inserted > doc.length / 2) {
      await this._saveWhole();
      return;
    }
    const hash = this._hashAfterPending();
    const record = onRun === null ? { base: this._base } : { run: onRun };
    Object.assign(record, { changes, length: doc.length, hash });
    const sent = await this._send("SaveBufferChanges", record, doc, hash);
    if (sent === null) return;
    if (sent.answer?.mismatch === true) {
      this._base = null;
      await this._saveWhole();
      return;
    }
    this._saveStored(sent.number, sent.answer);
  }

  async _saveWhole() {
    const doc = this._editor.state.doc;
    // The document goes as it is: the bridge encodes it line by line.
    const sending = this._send("SaveCurrentBuffer", doc, doc);
    this._hashWhileIdle(doc);
    const sent = await sending;
    if (sent !== null) this._saveStored(sent.number, sent.answer);
  }

  // The hash of the editor's document: the sent text's, with what the
  // pending changes removed taken out and what they inserted added.
  _hashAfterPending() {
    if (this._sentHash === null) this._sentHash = documentHash(this._sentDoc);
    let hash = this._sentHash;
    this._pending.iterChanges((fromA, toA, fromB, toB, inserted) => {
      hash = (hash - hashRange(this._sentDoc, fromA, toA) + hashRange(inserted, 0, inserted.length)) | 0;
    });
    return hash >>> 0;
  }

  // Works out the hash of doc, the text last sent, a slice at a time
  // between the page's other work; it is kept if no other text was sent
  // meanwhile.
  _hashWhileIdle(doc) {
    const count = this._sentCount;
    let hash = 0;
    let at = 0;
    const slice = () => {
      if (this._sentCount !== count || this._sentHash !== null) return;
      const to = Math.min(doc.length, at + HASH_SLICE);
      hash = (hash + hashRange(doc, at, to)) | 0;
      at = to;
      if (at < doc.length) setTimeout(slice, 0);
      else this._sentHash = hash >>> 0;
    };
    setTimeout(slice, 0);
  }

  // Sends a save of `doc` with the next number: {number, answer}, or null
  // when the call failed (which the status bar is then told). `hash` is
  // doc's, if known.
  async _send(method, argument, doc, hash = null) {
    const number = this._sent(doc, hash);
    try {
      return { number, answer: await call(method, argument, number) };
    } catch (err) {
      console.error(`${method} failed:`, err);
      this._base = null;
      this._saveFailed(number, err);
      return null;
    }
  }

  // Records that this document is being sent; returns the save's number.
  _sent(doc, hash) {
    this._takeAsSent(doc, hash);
    return ++this._saveNumber;
  }

  // From now on changes are counted from doc, whose hash may be known.
  _takeAsSent(doc, hash) {
    this._sentDoc = doc;
    this._sentHash = hash;
    this._sentCount += 1;
    this._pending = ChangeSet.empty(doc.length);
  }

  _saveFailed(number, err) {
    // A newer text is stored already: nothing is missing.
    if (number < this._storedNumber) return;
    this._failedNumber = Math.max(this._failedNumber, number);
    this._retryLater();
    const message = `Cannot save: ${err?.message ?? err}`;
    if (message === this._failureShown) return;
    this._failureShown = message;
    deliver("set-statusbar-message", { message, error: true, store: true });
  }

  // (Re)starts the wait before the failed save is tried again.
  _retryLater() {
    clearTimeout(this._retryTimer);
    this._retryTimer = setTimeout(() => {
      this._retryTimer = null;
      if (this._failedNumber <= this._storedNumber) return;
      this._retryDelay = Math.min(this._retryDelay * 2, RETRY_MOST_MS);
      this.save(true);
    }, this._retryDelay);
  }

  _saveStored(number, answer) {
    // A text stored in place of this one is not one the page knows.
    this._base = answer?.superseded === true ? null : number;
    this._storedNumber = Math.max(this._storedNumber, number);
    if (this._storedNumber > this._failedNumber) {
      clearTimeout(this._retryTimer);
      this._retryTimer = null;
      this._retryDelay = RETRY_FIRST_MS;
    }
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
