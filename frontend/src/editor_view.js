// The editor itself: its whole configuration, given when it is created
// (every extension added afterwards would have the editor rebuild it), the
// theme that follows the system's light or dark appearance, and the zoom.

import { basicSetup } from "codemirror";
import { Compartment, Prec } from "@codemirror/state";
import { EditorView, gutters, keymap } from "@codemirror/view";
import { indentWithTab } from "@codemirror/commands";
import { oneDark } from "@codemirror/theme-one-dark";
import { deliver } from "./bridge.js";
import { commandKeymap, cursorKeymap } from "./editor_commands.js";
import { undoBudget } from "./undo_budget.js";
import { Zoom, zoomKeymap } from "./zoom.js";

const themeFor = (dark) => (dark ? oneDark : []);

// An editor in parent with the page's configuration and `extensions`
// first, which so win over its keys. Yields {view, zoom}.
export function createEditorView(parent, extensions) {
  const darkQuery = window.matchMedia("(prefers-color-scheme: dark)");
  const theme = new Compartment();
  let zoom = null;
  const view = new EditorView({
    parent,
    extensions: [
      ...extensions,
      basicSetup,
      keymap.of([indentWithTab]),
      EditorView.lineWrapping,
      // The gutters stay in the normal flow. Fixed to the left edge, or
      // stacked above the blinking cursor's layer, they become a layer of
      // their own that the web view composites anew at every key, about 5 ms
      // a frame under a software renderer; lines wrap, so they never scroll
      // sideways and need neither.
      gutters({ fixed: false }),
      EditorView.theme({ ".cm-gutters": { zIndex: "auto" } }),
      // The library's default keymap binds Ctrl-Alt-Arrow to its own cursor
      // adding on non-Apple systems; ours moves by visual line and must win.
      Prec.high(keymap.of(cursorKeymap)),
      keymap.of(commandKeymap),
      theme.of(themeFor(darkQuery.matches)),
      // The zoom measures the editor, so it comes once the editor is there.
      keymap.of(zoomKeymap({ change: (direction) => zoom?.change(direction) ?? true })),
      // A command on a huge buffer leaves no undo step holding the whole text.
      undoBudget({ tell: (message) => deliver("set-statusbar-message", { message }) }),
    ],
  });
  zoom = new Zoom(view);
  darkQuery.addEventListener("change", (event) => {
    view.dispatch({ effects: theme.reconfigure(themeFor(event.matches)) });
  });
  return { view, zoom };
}
