// Frames: how a value with large strings travels between the page and the
// back end, as a request's body or an answer's. The value goes as JSON with
// its large strings lifted out and sent after it as their UTF-8 bytes, so
// that a whole buffer is neither escaped on one side nor parsed on the other:
//
//   <header length>\n{"value":V,"raw":[[PATH,BYTES],...]}<bytes><bytes>...
//
// V is the value with each lifted string left empty; PATH is the list of
// keys and indexes that lead to it, BYTES its length in UTF-8. The strings
// follow the header in the order of the list and fill the frame exactly.
//
// Text the page holds may contain lone surrogates, which have no UTF-8
// form: each one travels as U+FFFD, which keeps every offset into the text.
//
// An editor document (a CodeMirror Text) may stand in the value for the
// string it holds: its lines are encoded one by one, so that a large
// document is never joined into one string first.

import { Text } from "@codemirror/state";

// Strings at least this long (in UTF-16 units) travel as raw bytes.
const RAW_FROM = 2048;
// Strings nested deeper than this stay in the JSON; no record goes near it.
const MAX_DEPTH = 32;
const LINE_FEED = 10;

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// Writes string's UTF-8 form into out from byte at on, where there is room
// for it; returns where it ends. A lone surrogate becomes U+FFFD, as the
// TextEncoder makes it. Written out here because the engine's own encoder
// is several times slower on text that is not all ASCII.
function encodeUtf8(string, out, at) {
  const n = string.length;
  for (let i = 0; i < n; i++) {
    let c = string.charCodeAt(i);
    if (c < 0x80) {
      out[at++] = c;
      continue;
    }
    if (c < 0x800) {
      out[at++] = 0xc0 | (c >> 6);
      out[at++] = 0x80 | (c & 63);
      continue;
    }
    if (c >= 0xd800 && c < 0xe000) {
      const d = c < 0xdc00 && i + 1 < n ? string.charCodeAt(i + 1) : 0;
      if (d >= 0xdc00 && d < 0xe000) {
        const cp = 0x10000 + ((c - 0xd800) << 10) + (d - 0xdc00);
        i++;
        out[at++] = 0xf0 | (cp >> 18);
        out[at++] = 0x80 | ((cp >> 12) & 63);
        out[at++] = 0x80 | ((cp >> 6) & 63);
        out[at++] = 0x80 | (cp & 63);
        continue;
      }
      c = 0xfffd;
    }
    out[at++] = 0xe0 | (c >> 12);
    out[at++] = 0x80 | ((c >> 6) & 63);
    out[at++] = 0x80 | (c & 63);
  }
  return at;
}

// The UTF-8 bytes of a string or a Text.
function utf8Of(value) {
  // Room for the longest form: three bytes per UTF-16 unit at most.
  const room = new Uint8Array(value.length * 3);
  let end = 0;
  if (typeof value === "string") {
    end = encodeUtf8(value, room, 0);
  } else {
    for (const iter = value.iter(); !iter.next().done; ) end = encodeUtf8(iter.value, room, end);
  }
  return room.subarray(0, end);
}

// Replaces value's long strings by "" and collects their bytes.
function lift(value, path, lifted, depth) {
  if (typeof value === "string" || value instanceof Text) {
    // encodeUtf8 turns lone surrogates into U+FFFD itself; JSON would
    // write them as escapes that are no UTF-8 text.
    if (value.length < lifted.from) {
      const string = value.toString();
      return string.isWellFormed() ? string : string.toWellFormed();
    }
    const bytes = utf8Of(value);
    lifted.raw.push([path, bytes.length]);
    lifted.parts.push(bytes);
    return "";
  }
  if (value === null || typeof value !== "object" || depth >= MAX_DEPTH) return value;
  if (Array.isArray(value)) return value.map((item, i) => lift(item, [...path, i], lifted, depth + 1));
  const out = {};
  for (const [key, item] of Object.entries(value)) out[key] = lift(item, [...path, key], lifted, depth + 1);
  return out;
}

// The frame's bytes; strings of at least rawFrom UTF-16 units are lifted.
// (One array rather than a Blob of the pieces: WebKit does not hand a Blob
// body of a request to its own scheme over to the application.)
export function encodeFrame(value, rawFrom = RAW_FROM) {
  const lifted = { raw: [], parts: [], from: rawFrom };
  const header = encoder.encode(JSON.stringify({ value: lift(value, [], lifted, 0), raw: lifted.raw }));
  const pieces = [encoder.encode(`${header.length}\n`), header, ...lifted.parts];
  const frame = new Uint8Array(pieces.reduce((total, piece) => total + piece.length, 0));
  let offset = 0;
  for (const piece of pieces) {
    frame.set(piece, offset);
    offset += piece.length;
  }
  return frame;
}

function malformed(what) {
  return new Error(`The back end's answer is malformed: ${what}`);
}

// Puts text where path leads in value; returns the value.
function place(value, path, text) {
  if (!Array.isArray(path)) throw malformed("a string's path is not a list");
  if (path.length === 0) return text;
  let at = value;
  for (const step of path.slice(0, -1)) {
    if (at === null || typeof at !== "object" || !Object.hasOwn(at, step)) throw malformed("a string's path leads nowhere");
    at = at[step];
  }
  const last = path[path.length - 1];
  if (at === null || typeof at !== "object" || !Object.hasOwn(at, last) || typeof at[last] !== "string") {
    throw malformed("a string's path leads to no string");
  }
  at[last] = text;
  return value;
}

// The value of a frame whose strings were already made from their bytes
// (by the page's extension, see bridge.js): the header's object, and the
// lifted strings in order.
export function valueOfParts(header, strings) {
  if (header === null || typeof header !== "object") throw malformed("the header is not an object");
  const raw = Array.isArray(header.raw) ? header.raw : [];
  if (raw.length !== strings.length) throw malformed("the strings do not match the header");
  let value = header.value ?? null;
  raw.forEach((entry, i) => {
    value = place(value, entry?.[0], strings[i]);
  });
  return value;
}

export function decodeFrame(buffer) {
  const bytes = new Uint8Array(buffer);
  const lineEnd = bytes.subarray(0, 16).indexOf(LINE_FEED);
  if (lineEnd <= 0) throw malformed("no header length");
  const headerLength = Number(decoder.decode(bytes.subarray(0, lineEnd)));
  let offset = lineEnd + 1;
  if (!Number.isSafeInteger(headerLength) || headerLength < 0 || headerLength > bytes.length - offset) {
    throw malformed("the header length does not fit");
  }
  const header = JSON.parse(decoder.decode(bytes.subarray(offset, offset + headerLength)));
  offset += headerLength;
  let value = header?.value ?? null;
  for (const entry of Array.isArray(header?.raw) ? header.raw : []) {
    const length = entry?.[1];
    if (!Number.isSafeInteger(length) || length < 0 || length > bytes.length - offset) {
      throw malformed("a string runs past the end");
    }
    value = place(value, entry[0], decoder.decode(bytes.subarray(offset, offset + length)));
    offset += length;
  }
  if (offset !== bytes.length) throw malformed("bytes follow the last string");
  return value;
}
