// The window-wide drop target: a veil that shows while files are dragged over the window and
// opens what is dropped on it. It is shown and hidden through its `hidden` attribute alone, so a
// host that takes a drop itself can hide it the same way.

const WATCH_MS = 200;
const QUIET_MS = 600;

/** Whether a drag carries files. */
export const carriesFiles = (dt) => !!dt && [...(dt.types ?? [])].includes('Files');

/** Whether every dragged item is an image file (an open editor takes pictures itself). */
export function onlyImages(dt) {
  const items = [...(dt?.items ?? [])];
  return items.length > 0 && items.every((item) => item.kind === 'file' && /^image\//i.test(item.type ?? ''));
}

/**
 * Wires the veil. `inEditor()` says whether an editor view shows, `open(files)` opens dropped
 * files; on the home view drops anywhere else are refused so the browser never navigates away.
 */
export function startVeil({ inEditor, open }) {
  const veil = document.getElementById('veil');
  let lastOver = 0;
  let watch = 0;

  const isShown = () => !!veil && !veil.hidden;
  function hide() {
    if (veil) veil.hidden = true;
    clearInterval(watch);
    watch = 0;
  }
  function show() {
    veil.hidden = false;
    lastOver = Date.now();
    clearInterval(watch);
    watch = setInterval(() => {
      if (veil.hidden || Date.now() - lastOver > QUIET_MS) hide();
    }, WATCH_MS);
  }

  window.addEventListener(
    'dragenter',
    (e) => {
      if (!veil || isShown() || !carriesFiles(e.dataTransfer)) return;
      if (inEditor() && onlyImages(e.dataTransfer)) return;
      show();
    },
    true,
  );
  if (veil) {
    veil.addEventListener('dragover', (e) => {
      e.preventDefault();
      if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy';
      lastOver = Date.now();
    });
    veil.addEventListener('dragleave', (e) => {
      if (!e.relatedTarget || !veil.contains(e.relatedTarget)) hide();
    });
    veil.addEventListener('drop', (e) => {
      e.preventDefault();
      hide();
      const files = [...(e.dataTransfer?.files ?? [])];
      if (files.length > 0) open(files);
    });
  }
  window.addEventListener('blur', hide);
  for (const type of ['dragover', 'drop']) {
    window.addEventListener(type, (e) => {
      if (inEditor() || !carriesFiles(e.dataTransfer) || veil?.contains(e.target)) return;
      e.preventDefault();
    });
  }
  return { hide, isShown };
}
