// A stand-in for the desktop back end, installed in the page before its
// script runs. It speaks the bridge's wire format with a reading and writing
// of frames of its own (requests to bridge/... taken from fetch, answered on
// a later task as the real one answers; events by dispatch, or by take and a
// ticket when their value holds a long string) and runs a few processors by
// the protocol's rules, so the page is exercised through its real bridge
// module.

export const PROCESSORS = [
  { name: "count-lines", label: "Count Lines" },
  { name: "fail-always", label: "Fail Always" },
  { name: "lorem-ipsum", label: "Lorem Ipsum" },
  { name: "prefix-lines", label: "Prefix Lines…" },
  { name: "sort-lines-asc", label: "Sort Lines Ascending" },
  { name: "sort-lines-desc", label: "Sort Lines Descending" },
  { name: "upper-case", label: "Upper Case", description: "Makes every letter upper case." },
];

// Runs in the page: no references to anything outside the function.
export function installFakeBackend(config) {
  const fake = {
    buffer: config.buffer ?? "",
    loadError: config.loadError ?? null,
    processors: config.processors,
    calls: [], // every call message, in order: {kind, id, method, args}
    done: [], // the page's notes of answers taken: {name, ok}
    requests: [], // the raw requests: {path, bytes} (bytes: the body's length)
    rawStrings: 0, // how many strings of requests came as raw bytes
    tickets: new Map(), // event values (and held answers) waiting to be taken
    extensionHolds: new Map(), // what the stand-in for the page's extension holds, by ticket
    emits: [], // every event the page emitted
    saves: [], // the texts stored, sent whole or as changes
    saveNumbers: [], // the numbers the page gave its saves, in the order sent
    // The save whose text the fake holds as `buffer` (0: the one loaded),
    // null when it holds none of this page's (before the load).
    version: null,
    // The output of the newest run that named the text held: {run, text}.
    runOutput: null,
    // The number of saves of changes to answer as a mismatch from now on.
    mismatches: 0,
    // The records of changes that did not fit the text held.
    unfit: [],
    // While set, the answers to saves wait in `heldSaves` until
    // releaseSaves() sends them.
    holdSaves: false,
    heldSaves: [],
    releaseSaves() {
      fake.holdSaves = false;
      for (const answer of fake.heldSaves.splice(0)) answer();
    },
    // While set, both kinds of save fail with this message (and store nothing).
    saveError: config.saveError ?? null,
    // Answers for the next saves, in order; a plain stored answer after them.
    saveAnswers: [],
    processed: [], // ProcessTextRequest records
    // While holding, events (and the answer to ProcessText, which the real
    // back end gives once the run has ended) wait in `held` until release()
    // sends them, so a test can change the document while a request is
    // under way, or cancel it.
    holding: false,
    held: [],
    release() {
      fake.holding = false;
      for (const [name, value] of fake.held.splice(0)) {
        if (name === null) value();
        else dispatchNow(name, value);
      }
    },
    cancels: [], // the arguments of every CancelProcessText
    previews: [], // every PreviewText request
    actions: new Map(), // the action of each run number
    zoom: config.zoom ?? 1,
    recent: config.recent ?? [], // the back end's recent commands, the most recent first
    // Earlier answers of the prompted command, the newest first.
    answers: config.answers ?? [],
    help: [], // the topics of every OpenHelp
    // The previews of the answer "slow" under way, by number: each runs
    // until it is cancelled.
    slowPreviews: new Map(),
  };
  window.__fake = fake;
  if (config.handOverLoad === "extension") {
    window.__scrivletNative = {
      take(ticket) {
        const parts = fake.extensionHolds.get(ticket) ?? null;
        fake.extensionHolds.delete(ticket);
        return parts;
      },
    };
  }

  // The length and hash the page sends with its changes, worked out here
  // over the whole text on every save, as the back end's own copy has them.
  function digest(text) {
    let hash = 0;
    for (let i = 0; i < text.length; i++) {
      let h = Math.imul(text.charCodeAt(i) + 1, 0x9e3779b1);
      h ^= h >>> 16;
      h = Math.imul(h, 0x85ebca6b);
      h ^= h >>> 13;
      h = Math.imul(h, 0xc2b2ae35);
      h ^= h >>> 16;
      hash = (hash + (h >>> 0)) >>> 0;
    }
    return { length: text.length, hash };
  }

  // The text the changes make, or null when they do not fit.
  function applyChanges(record) {
    const base = record.run != null
      ? (fake.runOutput?.run === record.run ? fake.runOutput.text : null)
      : (record.base === fake.version ? fake.buffer : null);
    if (base === null || !Array.isArray(record.changes)) return null;
    let text = "";
    let kept = 0;
    for (const [from, to, inserted] of record.changes) {
      if (!(kept <= from && from <= to && to <= base.length)) return null;
      text += base.slice(kept, from) + inserted;
      kept = to;
    }
    text += base.slice(kept);
    const { length, hash } = digest(text);
    return length === record.length && hash === record.hash ? text : null;
  }

  function stored(text, number) {
    fake.saves.push(text);
    fake.buffer = text;
    fake.version = number;
    return fake.saveAnswers.shift() ?? { superseded: false, message: "", error: false };
  }

  const later = (fn) => setTimeout(fn, 0);
  const bridge = () => window.__scrivletBridge;

  // Frames: "<header length>\n{"value":V,"raw":[[path, bytes]...]}" and the
  // raw strings' bytes.
  const encoder = new TextEncoder();
  const decoder = new TextDecoder("utf-8", { fatal: true });
  const RAW_FROM = 1000;
  function readFrame(bytes) {
    const lineEnd = bytes.indexOf(10);
    const headerLength = Number(decoder.decode(bytes.subarray(0, lineEnd)));
    let offset = lineEnd + 1;
    const header = JSON.parse(decoder.decode(bytes.subarray(offset, offset + headerLength)));
    offset += headerLength;
    let value = header.value;
    for (const [path, length] of header.raw) {
      const text = decoder.decode(bytes.subarray(offset, offset + length));
      offset += length;
      fake.rawStrings += 1;
      if (path.length === 0) value = text;
      else path.slice(0, -1).reduce((at, step) => at[step], value)[path[path.length - 1]] = text;
    }
    if (offset !== bytes.length) throw new Error(`${bytes.length - offset} bytes after the last string`);
    return value;
  }
  function writeFrame(value) {
    const raw = [];
    const parts = [];
    const walk = (v, path) => {
      if (typeof v === "string" && v.length >= RAW_FROM) {
        const bytes = encoder.encode(v);
        raw.push([path, bytes.length]);
        parts.push(bytes);
        return "";
      }
      if (v === null || typeof v !== "object") return v;
      if (Array.isArray(v)) return v.map((item, i) => walk(item, [...path, i]));
      return Object.fromEntries(Object.entries(v).map(([k, item]) => [k, walk(item, [...path, k])]));
    };
    const header = encoder.encode(JSON.stringify({ value: walk(value, []), raw }));
    return new Blob([`${header.length}\n`, header, ...parts]);
  }
  const hasLongString = (v) =>
    typeof v === "string" ? v.length >= RAW_FROM : v !== null && typeof v === "object" && Object.values(v).some(hasLongString);
  let nextTicket = 1;
  function dispatchNow(name, value) {
    if (!hasLongString(value)) return bridge().dispatch(name, value);
    const ticket = nextTicket++;
    fake.tickets.set(ticket, value);
    bridge().take(name, ticket);
  }
  const send = (name, value) => {
    if (fake.holding) fake.held.push([name, value]);
    else later(() => dispatchNow(name, value));
  };
  // The run's number on a record, when the request had one.
  const tagged = (record, run) => (run === undefined ? record : { ...record, run });

  const filters = {
    "upper-case": (t) => ({ output: t.toUpperCase(), append: false }),
    "sort-lines-asc": (t) => ({ output: t.split("\n").sort().join("\n"), append: false }),
    "sort-lines-desc": (t) => ({ output: t.split("\n").sort().reverse().join("\n"), append: false }),
    "lorem-ipsum": () => ({ output: "LOREM", append: true }),
    // A new value every time, as a generator's.
    uuid: () => ({ output: `u${(fake.generated = (fake.generated ?? 0) + 1)}`, append: true }),
    "fail-always": () => ({ error: "it always fails" }),
  };

  function filterSpans(filter, input, run) {
    if (input == null) return send("process-text-response", tagged({ output: null }, run));
    const output = [];
    for (const span of input) {
      const r = filter(span.text);
      if (r.error) {
        return send(
          "set-statusbar-message",
          tagged({ message: `Error running filter: ${r.error}`, error: true }, run),
        );
      }
      output.push({ text: r.output, pos: span.pos, len: span.len, append: r.append });
    }
    send("process-text-response", tagged({ output }, run));
  }

  // Cancelling takes a held run's outcome back and ends the run as cancelled.
  function cancel(run) {
    fake.cancels.push(run ?? null);
    const slow = fake.slowPreviews.get(run);
    if (slow) {
      fake.slowPreviews.delete(run);
      slow();
    }
    for (const entry of fake.held) {
      const record = entry[1];
      if (entry[0] === null || (run != null && record?.run !== run)) continue;
      if (entry[0] !== "process-text-response" && entry[0] !== "set-statusbar-message") continue;
      const label = config.processors.find((p) => p.name === fake.actions.get(record.run))?.label;
      entry[0] = "set-statusbar-message";
      entry[1] = { message: `Cancelled: ${label}`, error: false, run: record.run };
    }
    fake.release();
  }

  // The pending prompt's spans and id; an answer must carry that id.
  let pendingPrompt = null;
  let promptId = 0;
  function processText(request) {
    fake.processed.push(request);
    const { action, input, run } = request;
    fake.actions.set(run, action);
    if (action === "count-lines") {
      const text = (input ?? []).reduce((acc, s) => (acc === "" ? s.text : `${acc}\n${s.text}`), "");
      return send(
        "set-statusbar-message",
        tagged({ message: `Lines = ${text.split("\n").length}`, error: false }, run),
      );
    }
    // The back end's own prompted commands ask too (and then prefix, as this one does).
    const asking = ["prefix-lines", "keep-substring-matching", "template-each-line", "tesk-each-line", "user:ask"];
    if (asking.includes(action)) {
      pendingPrompt = { input, run };
      promptId += 1;
      const ask = tagged({ label: "Prefix for each line", id: promptId, hint: "Put before each line; try: > " }, run);
      if (fake.answers.length > 0) ask.history = [...fake.answers];
      return send("prompt-request", ask);
    }
    if (filters[action]) filterSpans(filters[action], input, run);
  }

  function answerPrompt(data) {
    if (data[1] !== promptId) return;
    const pending = pendingPrompt;
    pendingPrompt = null;
    if (pending === null || typeof data[0] !== "string") return;
    const prefix = data[0];
    fake.answers = [prefix, ...fake.answers.filter((a) => a !== prefix)];
    filterSpans(
      (t) => ({ output: t.split("\n").map((l) => prefix + l).join("\n"), append: false }),
      pending.input,
      pending.run,
    );
  }

  let nextId = 1;
  // One request to bridge/...; resolves with the Response the page gets.
  function handle(what, msg, respond) {
    let settle = (ok, value) =>
      later(() => respond(ok ? new Response(writeFrame(value)) : new Response(String(value), { status: 422 })));
    if (what === "done") {
      fake.done.push(msg);
      return settle(true, null);
    }
    if (what === "drop") {
      fake.tickets.delete(msg.ticket);
      return settle(true, null);
    }
    if (what === "take") {
      const value = fake.tickets.get(msg.ticket);
      if (!fake.tickets.delete(msg.ticket)) return later(() => respond(new Response("no such ticket", { status: 404 })));
      return settle(true, value);
    }
    if (what === "emit") {
      fake.emits.push({ kind: "emit", ...msg });
      if (msg.name === "prompt-response") answerPrompt(msg.data);
      return settle(true, null);
    }
    msg = { kind: "call", id: nextId++, ...msg };
    fake.calls.push(msg);
    const saving = msg.method === "SaveCurrentBuffer" || msg.method === "SaveBufferChanges";
    if (saving && fake.holdSaves) {
      const answerNow = settle;
      settle = (ok, value) => fake.heldSaves.push(() => answerNow(ok, value));
    }
    switch (msg.method) {
      case "ListProcessors":
        return settle(true, fake.processors);
      case "LoadCurrentBuffer": {
        const answer = () => {
          if (fake.loadError) return settle(false, fake.loadError);
          fake.version = 0;
          if (!config.handOverLoad) return settle(true, fake.buffer);
          // Held under a ticket, as the real back end holds a large answer
          // for the page's extension: given to the stand-in extension too,
          // or only waiting to be fetched.
          const ticket = nextTicket++;
          fake.tickets.set(ticket, fake.buffer);
          if (config.handOverLoad === "extension") {
            const header = { value: "", raw: [[[], new TextEncoder().encode(fake.buffer).length]] };
            fake.extensionHolds.set(ticket, [header, fake.buffer]);
          }
          later(() => respond(new Response(writeFrame({ ticket }), { status: 202 })));
        };
        if (config.holdLoad) fake.finishLoad = answer;
        else answer();
        return;
      }
      case "SaveCurrentBuffer":
        fake.saveNumbers.push(msg.args[1]);
        if (fake.saveError) return settle(false, fake.saveError);
        return settle(true, stored(msg.args[0], msg.args[1]));
      case "SaveBufferChanges": {
        fake.saveNumbers.push(msg.args[1]);
        if (fake.saveError) return settle(false, fake.saveError);
        const text = applyChanges(msg.args[0]);
        if (text === null) fake.unfit.push(msg.args[0]);
        if (text === null || fake.mismatches > 0) {
          fake.mismatches = Math.max(0, fake.mismatches - 1);
          return settle(true, { superseded: false, mismatch: true, message: "", error: false });
        }
        if (msg.args[0].run != null) fake.runOutput = null;
        return settle(true, { mismatch: false, ...stored(text, msg.args[1]) });
      }
      case "ProcessText": {
        const request = msg.args[0];
        // A request naming a save runs on the text of that save, if it is
        // the one held.
        if (request.saved != null) {
          if (request.saved !== fake.version) return settle(true, { mismatch: true });
          request.input[0].text = fake.buffer;
          // Its output is kept for the page's next save to name.
          const result = filters[request.action]?.(fake.buffer);
          if (result && !result.error && !result.append) fake.runOutput = { run: request.run, text: result.output };
        }
        processText(request);
        if (fake.holding) return fake.held.push([null, () => settle(true, null)]);
        return settle(true, null);
      }
      case "CancelProcessText":
        cancel(msg.args[0]);
        return settle(true, null);
      case "PreviewText": {
        const { action, answer, text } = msg.args[0];
        fake.previews.push(msg.args[0]);
        if (action.startsWith("user:")) return settle(true, { notice: "No preview for your own commands: Enter runs it" });
        if (answer === "slow") return fake.slowPreviews.set(msg.args[0].run, () => settle(true, { cancelled: true }));
        if (action !== "prefix-lines") return settle(true, { error: `No preview: ${action} asks no question` });
        if (answer === "bad") return settle(true, { error: "bad prefix" });
        return settle(true, { output: text.split("\n").map((l) => answer + l).join("\n") });
      }
      case "ListRecentCommands":
        return settle(true, fake.recent);
      case "GetEditorZoom":
        return settle(true, fake.zoom);
      case "SetEditorZoom":
        fake.zoom = msg.args[0];
        return settle(true, null);
      case "OpenHelp":
        fake.help.push(msg.args[0]);
        return settle(true, null);
      default:
        return settle(false, `no operation ${msg.method}`);
    }
  }

  const pageFetch = window.fetch.bind(window);
  window.fetch = async (input, init = {}) => {
    const url = new URL(input, document.baseURI);
    if (url.origin !== location.origin || !url.pathname.startsWith("/bridge/")) return pageFetch(input, init);
    if (init.method !== "POST") return new Response("not a POST", { status: 405 });
    const bytes = new Uint8Array(await new Response(init.body).arrayBuffer());
    const what = url.pathname.slice("/bridge/".length);
    fake.requests.push({ path: what, bytes: bytes.length });
    const msg = readFrame(bytes);
    return new Promise((respond) => handle(what, msg, respond));
  };

  // The editor view behind the page's one editor, for reading and setting
  // document and selection directly.
  window.__view = () => document.querySelector(".cm-editor .cm-content").cmTile.root.view;
}
