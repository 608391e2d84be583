// Start-up of the page: the editor, its controller, the three interface
// controllers, the stored buffer and the autosaver, in that order.

import "./style.css";
import { basicSetup } from "codemirror";
import { Compartment, Prec, StateEffect } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";
import { indentWithTab } from "@codemirror/commands";
import { oneDark } from "@codemirror/theme-one-dark";
import { Application } from "@hotwired/stimulus";
import { EditorController } from "./editor_controller.js";
import { commandKeymap, cursorKeymap } from "./editor_commands.js";
import { commandsControllerFor } from "./controllers/commands_controller.js";
import { promptControllerFor } from "./controllers/prompt_controller.js";
import { StatusController } from "./controllers/status_controller.js";
import { Zoom, zoomKeymap } from "./zoom.js";

const editorController = new EditorController();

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
    // The library's default keymap binds Ctrl-Alt-Arrow to its own cursor
    // adding on non-Apple systems; ours moves by visual line and must win.
    Prec.high(keymap.of(cursorKeymap)),
    keymap.of(commandKeymap),
    theme.of(themeFor(darkQuery.matches)),
  ],
});

const zoom = new Zoom(editor);
editor.dispatch({ effects: StateEffect.appendConfig.of(keymap.of(zoomKeymap(zoom))) });

darkQuery.addEventListener("change", (event) => {
  editor.dispatch({ effects: theme.reconfigure(themeFor(event.matches)) });
});

const application = Application.start();
window.Stimulus = application;
application.register("commands", commandsControllerFor(editorController));
application.register("prompt", promptControllerFor(editorController));
application.register("status", StatusController);

editorController.setCodeMirrorEditor(editor);

// The shell calls this before the window closes, so that what was typed
// since the last autosave is stored too.
Object.defineProperty(window, "__scrivletFlush", { value: () => editorController.flush() });

zoom.load();

// A buffer that cannot be loaded is left alone by the back end, which keeps
// this session's text in a recovery file instead: autosave either way.
editorController
  .loadCurrentBuffer()
  .catch((err) => console.error("LoadCurrentBuffer failed:", err))
  .then(() => editorController.startAutoSaver());

editor.focus();
