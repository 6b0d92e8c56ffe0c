// The interaction lock inside the studio frame: the host's lock stops at the frame's edge, so
// the studio holds back human input itself and tells the host what it held back.
const LOCKED = [
  'keydown', 'keyup', 'keypress', 'beforeinput', 'input', 'paste', 'cut', 'drop', 'dragstart', 'dragenter', 'dragover',
  'compositionstart', 'compositionupdate', 'compositionend', 'pointerdown', 'pointerup', 'mousedown', 'mouseup', 'click',
  'dblclick', 'auxclick', 'contextmenu', 'touchstart', 'touchend',
];
const REPORTED = new Set(['pointerdown', 'keydown', 'paste', 'drop']);

export function lockInput(win, report) {
  let locked = false;
  const stop = (event) => {
    if (!locked || !event.isTrusted) return;
    event.stopImmediatePropagation();
    if (event.cancelable) event.preventDefault();
    if (REPORTED.has(event.type)) report(event.type);
  };
  for (const type of LOCKED) win.addEventListener(type, stop, true);
  return {
    set(on) {
      locked = on;
      win.document.documentElement.toggleAttribute('data-locked', on);
      if (on) win.document.activeElement?.blur?.();
      return locked;
    },
    get locked() {
      return locked;
    },
  };
}
