// The page's end of the link to the back end.
//
// Calls and emitted events leave as JSON strings through the message handler
// that the desktop shell installs (window.webkit.messageHandlers.scrivlet):
//   {"kind":"call","id":7,"method":"ProcessText","args":[...]}
//   {"kind":"emit","name":"prompt-response","data":["answer",3]}
// The back end answers by evaluating script on the page:
//   window.__scrivletBridge.settle(id, ok, value)  finishes call `id`
//   window.__scrivletBridge.dispatch(name, value)  delivers event `name`
// A failed call rejects with an Error whose message is the back end's text.
//
// The page's own pieces also talk through events that never leave the page
// (deliver): the editor controller reports its save and load failures with
// "set-statusbar-message", as the back end reports its own (with the record
// key `store` set, as they are not a command's outcome), and takes a failure
// back with "withdraw-statusbar-message" (record key `message`) once saving
// works again.

const pending = new Map();
const listeners = new Map();
let nextId = 1;

function handler() {
  const h = window.webkit?.messageHandlers?.scrivlet;
  if (!h) throw new Error("The back end is not connected to this page.");
  return h;
}

function post(message) {
  handler().postMessage(JSON.stringify(message));
}

// Calls the back end's bound operation `name`; the promise yields its result.
export function call(name, ...args) {
  return new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    try {
      post({ kind: "call", id, method: name, args });
    } catch (err) {
      pending.delete(id);
      reject(err);
    }
  });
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
  post({ kind: "emit", name: event, data: values });
}

// Delivers an event to the page's own listeners, as if the back end had sent it.
export function deliver(event, value) {
  dispatch(event, value);
}

function settle(id, ok, value) {
  const call = pending.get(id);
  if (!call) return false;
  pending.delete(id);
  if (ok) call.resolve(value);
  else call.reject(new Error(typeof value === "string" ? value : String(value)));
  return true;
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

Object.defineProperty(window, "__scrivletBridge", {
  value: Object.freeze({ settle, dispatch }),
  writable: false,
  configurable: false,
  enumerable: false,
});
