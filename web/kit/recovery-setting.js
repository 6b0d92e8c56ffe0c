// Whether editors keep recovery copies of unsaved work: on unless the user turned it off. The
// choice is kept in the page origin's storage, so it holds for every window and after a restart.

export const RECOVERY_KEY = 'kova-recovery';

function store(win) {
  try {
    return win.localStorage ?? null;
  } catch {
    return null;
  }
}

export function recoveryOn(win = globalThis) {
  try {
    return store(win)?.getItem(RECOVERY_KEY) !== 'off';
  } catch {
    return true;
  }
}

export function setRecovery(on, win = globalThis) {
  try {
    store(win)?.setItem(RECOVERY_KEY, on ? 'on' : 'off');
  } catch {
    // storage refused: the choice lasts as long as the page
  }
}
