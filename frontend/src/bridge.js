// The page's end of the link to the back end.
//
// Calls and emitted events leave as POST requests to the page's own origin
// (bridge/call, bridge/emit), each body a frame (raw_frame.js), whose large
// strings travel as their bytes: {"method":"ProcessText","args":[...]} and
// {"name":"prompt-response","data":["answer",3]}. A call's answer is a
// frame of its result (or, status 202, of the ticket under which a large
// result waits, as a large event value does), or a failure whose body is
// the back end's message; the call then rejects with an Error of that
// message. Once the caller has taken an answer, the page says so
// (bridge/done), which is what the back end's trace of delivered answers
// records.
//
// The back end sends events by calling window.__scrivletBridge.dispatch(
// name, value), or, for a value with large strings, take(name, ticket),
// which takes the value from the page's extension or else fetches it as a
// frame (bridge/take) before dispatching it.
// Events are dispatched in the order they came, one whose value is still on
// its way holding back those after it; and a call's answer is handed over
// only after the events that came before it, as the back end sends a
// command's outcome before it answers the command's call.
//
// The page's own pieces also talk through events that never leave the page
// (deliver): the editor controller reports its save and load failures with
// "set-statusbar-message", as the back end reports its own (with the record
// key `store` set, as they are not a command's outcome), and takes a failure
// back with "withdraw-statusbar-message" (record key `message`) once saving
// works again.

import { decodeFrame, encodeFrame, valueOfParts } from "./raw_frame.js";

const listeners = new Map();
// Settles once every event received so far has been dispatched; how many
// are waiting for their turn.
let eventsDone = Promise.resolve();
let eventsWaiting = 0;

// Sends a message; yields the answer's value. With afterEvents, not before
// the events received until the answer came have been dispatched.
async function post(what, message, afterEvents = false) {
  let response;
  try {
    response = await fetch(new URL(`bridge/${what}`, document.baseURI), {
      method: "POST",
      body: encodeFrame(message),
      cache: "no-store",
    });
  } catch (err) {
    throw new Error(`The back end is not connected to this page (${err.message}).`);
  }
  const before = afterEvents ? eventsDone : null;
  if (!response.ok) {
    const message = await response.text();
    await before;
    throw new Error(message);
  }
  let value = decodeFrame(await response.arrayBuffer());
  if (response.status === 202) value = await heldAnswer(value?.ticket);
  await before;
  return value;
}

// A large answer that waits under a ticket: handed over by the page's
// extension (the back end then drops its copy), or else fetched.
async function heldAnswer(ticket) {
  const value = handedOver(ticket);
  if (value === null) return post("take", { ticket });
  post("drop", { ticket }).catch(() => {});
  return value;
}

// Tells the back end that the answer to `name` was taken, once the caller's
// own continuation has run.
function done(name, ok) {
  setTimeout(() => post("done", { name, ok }).catch(() => {}), 0);
}

// Notes a moment of the page's start-up (such as "painted") in the back
// end's trace of delivered answers.
export function mark(name) {
  post("done", { name, ok: true }).catch(() => {});
}

// Calls the back end's bound operation `name`; the promise yields its result.
export async function call(name, ...args) {
  let result;
  try {
    result = await post("call", { method: name, args }, true);
  } catch (err) {
    done(name, false);
    throw err;
  }
  done(name, true);
  return result;
}

// Subscribes to an event of the back end. The callback gets the event's data
// value. Returns a function that removes the subscription.
export function on(event, callback) {
  let set = listeners.get(event);
  if (!set) listeners.set(event, (set = new Set()));
  // Wrapping keeps two subscriptions of the same function independent.
  const entry = (value) => callback(value);
  set.add(entry);
  return () => set.delete(entry);
}

// Sends an event to the back end with its data values, usually one.
export function emit(event, ...values) {
  post("emit", { name: event, data: values }).catch((err) => console.error(`Sending "${event}" failed:`, err));
}

// Delivers an event to the page's own listeners, as if the back end had sent it.
export function deliver(event, value) {
  dispatch(event, value);
}

function dispatch(name, value) {
  const set = listeners.get(name);
  if (!set) return;
  // A snapshot, so that a listener that subscribes or unsubscribes does not
  // change who hears this event; one failing listener must not silence the rest.
  for (const listener of [...set]) {
    try {
      listener(value);
    } catch (err) {
      console.error(`Listener of "${name}" failed:`, err);
    }
  }
}

// An event from the back end; value may be a promise. The result settles
// once the event has been dispatched.
function receive(name, value) {
  if (eventsWaiting === 0 && !(value instanceof Promise)) {
    dispatch(name, value);
    return eventsDone;
  }
  eventsWaiting += 1;
  const turn = eventsDone.then(() => value);
  eventsDone = turn.then(
    (taken) => dispatch(name, taken),
    (err) => console.error(`Event "${name}" was lost:`, err),
  ).finally(() => {
    eventsWaiting -= 1;
  });
  return eventsDone;
}

// An event whose value waits in the back end under a ticket; dispatched in
// its turn. The page's extension, when the web process has it, holds the
// value already and hands it over at once; otherwise it is fetched.
function take(name, ticket) {
  return receive(name, handedOver(ticket) ?? post("take", { ticket }));
}

// The value the page's extension holds under ticket, or null. Whatever goes
// wrong here, the back end still has the value to be fetched.
function handedOver(ticket) {
  const extension = window.__scrivletNative;
  if (!extension) return null;
  try {
    const parts = extension.take(ticket);
    return Array.isArray(parts) && parts.length > 0 ? valueOfParts(parts[0], parts.slice(1)) : null;
  } catch (err) {
    console.error("The page's extension could not hand over an event:", err);
    return null;
  }
}

Object.defineProperty(window, "__scrivletBridge", {
  value: Object.freeze({ dispatch: receive, take }),
  writable: false,
  configurable: false,
  enumerable: false,
});
