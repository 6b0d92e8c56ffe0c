// The press a toolkit makes of a tap carries the finger's own time, which double-tap zoom needs. A
// reading lock keeps that press from the editor, so it tells the document of it instead. (The HWP
// studio's frame, a plain script, sends the same event by name.)
export const LOCKED_PRESS = 'kova-locked-press';

export function tellLockedPress(doc, event) {
  if (event.type !== 'pointerdown') return;
  const detail = { x: event.clientX, y: event.clientY, timeStamp: event.timeStamp, target: event.target };
  doc.dispatchEvent(new doc.defaultView.CustomEvent(LOCKED_PRESS, { detail }));
}
