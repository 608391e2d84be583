// Frames, the bridge's carriage of large strings, read and written by the
// page: values come back as they were, in the format the back end reads.

import { test } from "node:test";
import assert from "node:assert/strict";
import { Text } from "@codemirror/state";
import { decodeFrame, encodeFrame } from "../src/raw_frame.js";

const roundTrip = (value, rawFrom) => decodeFrame(encodeFrame(value, rawFrom));
const text = (bytes) => new TextDecoder().decode(bytes);

// Quotes, backslashes and line breaks, which JSON would escape, and
// characters of one to four UTF-8 bytes.
const PIECE = 'line "quoted" \\ back\r\nsol\rtab\tcafé 中文 😀 end\n';

test("values come back exactly, their large strings carried as bytes", async () => {
  const big = PIECE.repeat(20000);
  const values = [
    big,
    { method: "ProcessText", args: [{ action: "upper-case", input: [{ text: big, pos: 0, len: big.length, append: false }], run: 3 }] },
    { method: "SaveCurrentBuffer", args: [big, 7] },
    [big, "small", [big, null, { deep: big }], 1.5, true],
    { output: null, run: 2 },
    null,
    "",
  ];
  for (const value of values) {
    assert.deepEqual(roundTrip(value), value);
    assert.deepEqual(roundTrip(value, 1), value);
  }
  // The body is the text's own bytes and a short header: nothing escaped.
  const bytes = encodeFrame({ method: "SaveCurrentBuffer", args: [big, 7] });
  const utf8 = new TextEncoder().encode(big);
  assert.ok(bytes.length < utf8.length + 200, `${bytes.length} bytes for ${utf8.length}`);
  assert.deepEqual(bytes.subarray(bytes.length - utf8.length), utf8);
});

test("the frame's layout is the one the back end reads", async () => {
  const bytes = encodeFrame({ method: "SaveCurrentBuffer", args: ["café\r", 7, { t: "é" }] }, 2);
  const header = '{"value":{"method":"","args":["",7,{"t":"é"}]},"raw":[[["method"],17],[["args",0],6]]}';
  assert.equal(text(bytes), `${new TextEncoder().encode(header).length}\n${header}SaveCurrentBuffercafé\r`);
});

test("lone surrogates, which UTF-8 cannot carry, arrive as U+FFFD at the same offsets", async () => {
  const cases = [
    ["a\uD800b", "a\uFFFDb"],
    ["\uDC00", "\uFFFD"],
    ["x\uD83D", "x\uFFFD"],
    ["\uD83D\uDE00 stays", "\uD83D\uDE00 stays"],
    ["\uD800\uD83D\uDE00", "\uFFFD\uD83D\uDE00"],
    ["\uDC00\uDC00\uD800", "\uFFFD\uFFFD\uFFFD"],
  ];
  for (const [sent, received] of cases) {
    for (const rawFrom of [1, 1000]) {
      const got = roundTrip({ text: sent }, rawFrom);
      assert.equal(got.text, received, JSON.stringify({ sent, rawFrom }));
      assert.equal(got.text.length, sent.length);
    }
  }
  const long = "y".repeat(5000) + "\uDFFF" + "z";
  assert.equal(roundTrip(long), "y".repeat(5000) + "\uFFFDz");
});

test("a malformed answer fails with what is wrong, never with a wrong value", () => {
  const enc = (s) => new TextEncoder().encode(s);
  const frame = (header, tail = "") => enc(`${enc(header).length}\n${header}${tail}`);
  const cases = [
    [enc(""), /no header length/],
    [enc('{"value":1}'), /no header length/],
    [enc('99\n{"value":1}'), /header length does not fit/],
    [enc('x\n{"value":1}'), /header length does not fit/],
    [frame('{"value":[""],"raw":[[[0],5]]}', "abc"), /runs past the end/],
    [frame('{"value":[""],"raw":[[[0],-1]]}'), /runs past the end/],
    [frame('{"value":[""],"raw":[[[1],1]]}', "a"), /leads to no string/],
    [frame('{"value":{"a":""},"raw":[[["b","c"],1]]}', "a"), /leads nowhere/],
    [frame('{"value":{"a":1},"raw":[[["a"],1]]}', "a"), /leads to no string/],
    [frame('{"value":{},"raw":[[["__proto__"],1]]}', "a"), /leads to no string/],
    [frame('{"value":[""],"raw":[[0,1]]}', "a"), /path is not a list/],
    [frame('{"value":1}', "x"), /bytes follow the last string/],
  ];
  for (const [bytes, message] of cases) {
    assert.throws(() => decodeFrame(bytes), message, text(bytes));
  }
});

test("an editor document travels as the string it holds, large or small", async () => {
  for (const string of [PIECE.repeat(2000), "a\nb", "", "x\uD800\ny"]) {
    const doc = Text.of(string.split("\n"));
    const expected = string.toWellFormed();
    for (const rawFrom of [1, 1000, 1e9]) {
      assert.deepEqual(roundTrip({ args: [doc, 7] }, rawFrom), { args: [expected, 7] }, JSON.stringify({ rawFrom }));
    }
  }
});
