// The editor's zoom: Ctrl+plus, Ctrl+minus and Ctrl+0 (Cmd on Apple
// systems) make the text larger, smaller, or its usual size again. The back
// end keeps the zoom across starts; until it has answered, the usual size.

import { call } from "./bridge.js";

const STEP = 0.1;
export const MIN_ZOOM = 0.5;
export const MAX_ZOOM = 3;

export class Zoom {
  constructor(view) {
    this._view = view;
    this._zoom = 1;
    // The size the style sheet gives the editor, which the zoom scales.
    this._base = parseFloat(getComputedStyle(view.dom).fontSize) || 16;
  }

  // Applies the stored zoom: `stored`, an answer already asked for, or the
  // back end's now.
  async load(stored = call("GetEditorZoom")) {
    try {
      const zoom = await stored;
      if (typeof zoom === "number") this._apply(zoom);
    } catch (err) {
      console.error("GetEditorZoom failed:", err);
    }
  }

  get value() {
    return this._zoom;
  }

  change(direction) {
    // Rounded, so that steps land on whole tenths whatever the start.
    const next = direction === 0 ? 1 : Math.round((this._zoom + direction * STEP) * 10) / 10;
    if (!this._apply(next)) return true;
    call("SetEditorZoom", this._zoom).catch((err) => console.error("SetEditorZoom failed:", err));
    return true;
  }

  // Returns whether the zoom changed.
  _apply(zoom) {
    const clamped = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, Number.isFinite(zoom) ? zoom : 1));
    if (clamped === this._zoom) return false;
    this._zoom = clamped;
    this._view.dom.style.fontSize = `${this._base * clamped}px`;
    this._view.requestMeasure();
    return true;
  }
}

// "Mod-+" is what a keyboard that needs Shift for "+" sends; "Mod-=" the
// same key without it.
export function zoomKeymap(zoom) {
  return [
    { key: "Mod-=", run: () => zoom.change(1) },
    { key: "Mod-+", run: () => zoom.change(1) },
    { key: "Mod--", run: () => zoom.change(-1) },
    { key: "Mod-0", run: () => zoom.change(0) },
  ];
}
