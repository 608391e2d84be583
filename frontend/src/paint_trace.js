// For tests and benchmarks that drive the real window: how long a key takes
// to show. When the back end traces (it sends "trace-paints" once the page
// has the stored buffer), the page reports each change of its document
// once the animation frame that follows it has been rendered: a task queued
// from that frame's callback runs after the frame's style, layout and
// paint, and sends the event "painted" with the wall clock's milliseconds
// then and the number of changes painted so far (a count, not one event
// per change, so that an event lost on the way only makes later changes
// look slower). Without the back end's word, nothing is added to the
// editor.

import { StateEffect } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { emit, on } from "./bridge.js";

export function tracePaints(editor) {
  const stop = on("trace-paints", () => {
    stop();
    // Changes waiting for their frame, and those painted.
    let waiting = 0;
    let painted = 0;
    const afterFrame = new MessageChannel();
    afterFrame.port1.onmessage = () => {
      painted += waiting;
      waiting = 0;
      emit("painted", Date.now(), painted);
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
