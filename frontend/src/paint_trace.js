// For tests and benchmarks that drive the real window: how long a key takes
// to show. When the back end traces (it sends "trace-paints" once the page
// has the stored buffer), the page reports each change of its document
// once the animation frame that follows it has been rendered: a task queued
// from that frame's callback runs after the frame's style, layout and
// paint, and sends the event "painted" with the wall clock's milliseconds
// then, one event per change. Without the back end's word, nothing is
// added to the editor.

import { StateEffect } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { emit, on } from "./bridge.js";

export function tracePaints(editor) {
  const stop = on("trace-paints", () => {
    stop();
    // Changes waiting for their frame.
    let waiting = 0;
    const afterFrame = new MessageChannel();
    afterFrame.port1.onmessage = () => {
      const now = Date.now();
      for (; waiting > 0; waiting--) emit("painted", now);
    };
    editor.dispatch({
      effects: StateEffect.appendConfig.of(
        EditorView.updateListener.of((update) => {
          if (!update.docChanged) return;
          waiting += 1;
          if (waiting === 1) requestAnimationFrame(() => afterFrame.port2.postMessage(null));
        }),
      ),
    });
  });
}
