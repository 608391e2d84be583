// Start-up of the page: the editor, its controller, the three interface
// controllers, the stored buffer and the autosaver, in that order. The
// stored buffer is asked for first of all (early_calls.js), so that the back
// end reads it while the editor's code runs.
//
// The editor's whole configuration is given when it is created: every
// extension added afterwards would have the editor rebuild it. The palette
// and the prompt dialog are not needed to show the text, so their code is
// loaded beside the stored buffer rather than before the first paint; the
// palette keys pressed before it has come are kept for it.

import { storedBuffer, storedZoom } from "./early_calls.js";
import "./style.css";
import { basicSetup } from "codemirror";
import { Compartment, Prec } from "@codemirror/state";
import { EditorView, gutters, keymap } from "@codemirror/view";
import { indentWithTab } from "@codemirror/commands";
import { oneDark } from "@codemirror/theme-one-dark";
import { Application } from "@hotwired/stimulus";
import { mark } from "./bridge.js";
import { EditorController } from "./editor_controller.js";
import { commandKeymap, cursorKeymap } from "./editor_commands.js";
import { StatusController } from "./controllers/status_controller.js";
import { Zoom, zoomKeymap } from "./zoom.js";

const editorController = new EditorController();
let zoom = null;

const darkQuery = window.matchMedia("(prefers-color-scheme: dark)");
const theme = new Compartment();
const themeFor = (dark) => (dark ? oneDark : []);

const editor = new EditorView({
  parent: document.querySelector("#app .editor-mountpoint"),
  extensions: [
    // Escape stops the commands under way before it does anything else.
    Prec.highest(keymap.of([{ key: "Escape", run: () => editorController.cancelRuns() }])),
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
    editorController.extension(),
  ],
});

zoom = new Zoom(editor);

darkQuery.addEventListener("change", (event) => {
  editor.dispatch({ effects: theme.reconfigure(themeFor(event.matches)) });
});

const application = Application.start();
window.Stimulus = application;
application.register("status", StatusController);

const paletteKeys = ["xk-showcommands", "xk-rerunlastcommand"];
const keysBeforeDialogs = [];
const keepKey = (event) => keysBeforeDialogs.push(event.type);
for (const name of paletteKeys) window.addEventListener(name, keepKey);
Promise.all([import("./controllers/commands_controller.js"), import("./controllers/prompt_controller.js")])
  .then(([commands, prompt]) => {
    application.register("commands", commands.commandsControllerFor(editorController));
    application.register("prompt", prompt.promptControllerFor(editorController));
    for (const name of paletteKeys) window.removeEventListener(name, keepKey);
    // The controllers bind their window actions as they connect.
    setTimeout(() => {
      for (const type of keysBeforeDialogs.splice(0)) window.dispatchEvent(new Event(type));
    }, 0);
  })
  .catch((err) => console.error("The palette could not be loaded:", err));

editorController.setCodeMirrorEditor(editor);

// The shell calls this before the window closes, so that what was typed
// since the last autosave is stored too.
Object.defineProperty(window, "__scrivletFlush", { value: () => editorController.flush() });

zoom.load(storedZoom);

// A buffer that cannot be loaded is left alone by the back end, which keeps
// this session's text in a recovery file instead: autosave either way.
editorController
  .loadCurrentBuffer(storedBuffer)
  .catch((err) => console.error("LoadCurrentBuffer failed:", err))
  .then(() => editorController.startAutoSaver());

editor.focus();

// The first frame with the editor on screen, which comes before a large
// stored buffer has arrived.
requestAnimationFrame(() => setTimeout(() => mark("painted"), 0));
