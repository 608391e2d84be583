// Clicks outside a modal dialog. The browser reports a press on the backdrop
// as an event on the dialog element itself, so an event whose target is the
// dialog and whose point lies outside the dialog's box is outside it. A click
// counts only when the press was outside too: a drag that selects text in the
// dialog's input and ends on the backdrop is no click outside.

function outside(dialog, event) {
  if (event.target !== dialog) return false;
  const box = dialog.getBoundingClientRect();
  const { clientX: x, clientY: y } = event;
  return x < box.left || x >= box.right || y < box.top || y >= box.bottom;
}

export class OutsideClicks {
  constructor(dialog) {
    this._dialog = dialog;
    this._pressedOutside = false;
  }

  // For every mousedown on the dialog.
  press(event) {
    this._pressedOutside = outside(this._dialog, event);
  }

  // For every click on the dialog: whether it closes the dialog.
  isOutside(event) {
    const pressed = this._pressedOutside;
    this._pressedOutside = false;
    return pressed && outside(this._dialog, event);
  }
}
