// Permission filter: keys, clipboard and drag events that would let the user do what the host
// switched off are stopped before any listener of the product sees them.

const BY_CODE = { KeyP: 'print', KeyS: 'download', KeyO: 'open', KeyC: 'copy', KeyX: 'copy', Insert: 'copy' };
const BY_NAME = { p: 'print', s: 'download', o: 'open', c: 'copy', x: 'copy', insert: 'copy' };
export const PERMISSION_EVENTS = ['keydown', 'copy', 'cut', 'dragstart', 'dragover', 'drop'];
const ACTIVE_TESTED = new Set(['keydown', 'copy', 'cut']);

function carriesFiles(event) {
  const types = event.dataTransfer?.types;
  if (!types) return false;
  return typeof types.includes === 'function' ? types.includes('Files') : [...types].includes('Files');
}

/**
 * The action an event would perform, or null. Ctrl+S counts as a download: blocking only the
 * download path would let the product announce a save that never happened.
 */
export function permissionAction(event, viewer = false) {
  switch (event.type) {
    case 'keydown': {
      if (!(event.ctrlKey || event.metaKey) || event.altKey) return null;
      if (Object.hasOwn(BY_CODE, event.code)) return BY_CODE[event.code];
      const name = String(event.key ?? '').toLowerCase();
      return Object.hasOwn(BY_NAME, name) ? BY_NAME[name] : null;
    }
    case 'copy':
    case 'cut':
      return 'copy';
    case 'dragstart':
      // In the editor a drag out cannot be told from moving an object.
      return viewer ? 'copy' : null;
    default:
      return carriesFiles(event) ? 'open' : null;
  }
}

/**
 * ctx: { win, denied(action), emit, activity, frames, onDispose, viewer }. Listens in the capture
 * phase on the real window (first, since the scope exists before the product runs) and on the
 * documents of same-origin frames inside the instance.
 */
export function installPermissionFilter({ win, denied, emit, activity, frames, onDispose, viewer }) {
  const filter = (inFrame) => (event) => {
    if (!event.isTrusted) return;
    const action = permissionAction(event, viewer);
    if (!action || !denied(action)) return;
    if (!inFrame) {
      const addressed = ACTIVE_TESTED.has(event.type) ? activity.isActive(event) : activity.isInside(event);
      if (!addressed) return;
    }
    event.stopImmediatePropagation();
    event.preventDefault();
    if (event.type === 'dragover') {
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'none';
      return;
    }
    if (event.type === 'keydown' && event.repeat) return;
    emit('permissiondenied', { action, via: event.type });
  };
  const onWindow = filter(false);
  for (const type of PERMISSION_EVENTS) win.addEventListener(type, onWindow, true);
  const hooked = [];
  frames.addHook((d) => {
    const onFrame = filter(true);
    for (const type of PERMISSION_EVENTS) d.addEventListener(type, onFrame, true);
    hooked.push([d, onFrame]);
  });
  onDispose(() => {
    for (const type of PERMISSION_EVENTS) win.removeEventListener(type, onWindow, true);
    for (const [d, fn] of hooked.splice(0)) for (const type of PERMISSION_EVENTS) d.removeEventListener(type, fn, true);
  });
}
