// Start-up of the page: the stored buffer and zoom are asked for first of
// all (early_calls.js), so that the back end reads them while the editor's
// code runs; then the controllers: the editor's (which creates the editor,
// loads the buffer and starts the autosaver), the status bar's, and the
// palette's and the prompt's.
//
// The palette and the prompt dialog are not needed to show the text, so
// their code is loaded beside the stored buffer rather than before the
// first paint; the palette keys pressed before it has come are kept for it.
// They reach the editor's controller as their Stimulus outlet.

import "./early_calls.js";
import "./style.css";
import { Application } from "@hotwired/stimulus";
import { EditorController } from "./editor_controller.js";
import { StatusController } from "./controllers/status_controller.js";

const application = Application.start();
window.Stimulus = application;
application.register("editor", EditorController);
application.register("status", StatusController);

const paletteKeys = ["xk-showcommands", "xk-rerunlastcommand"];
const keysBeforeDialogs = [];
const keepKey = (event) => keysBeforeDialogs.push(event.type);
for (const name of paletteKeys) window.addEventListener(name, keepKey);
Promise.all([import("./controllers/commands_controller.js"), import("./controllers/prompt_controller.js")])
  .then(([commands, prompt]) => {
    application.register("commands", commands.CommandsController);
    application.register("prompt", prompt.PromptController);
    for (const name of paletteKeys) window.removeEventListener(name, keepKey);
    // The controllers bind their window actions as they connect.
    setTimeout(() => {
      for (const type of keysBeforeDialogs.splice(0)) window.dispatchEvent(new Event(type));
    }, 0);
  })
  .catch((err) => console.error("The palette could not be loaded:", err));
