// The page's first calls, made before the editor's code has run, so that
// the back end reads the stored buffer while the page is still starting.
// main.js imports this module first for that reason, and takes the answers
// once its editor is there.

import { call } from "./bridge.js";

export const storedBuffer = call("LoadCurrentBuffer");
export const storedZoom = call("GetEditorZoom");
// Taken later: until then a failure is not an unhandled one.
for (const answer of [storedBuffer, storedZoom]) answer.catch(() => {});
