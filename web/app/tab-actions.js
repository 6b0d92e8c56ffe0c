// What the shell does to one tab's editor: saving by download, printing, reading mode.
import { download } from './ui.js';

const WORD_PACKAGES = new Set(['dotx', 'docm', 'dotm']);

/**
 * The export format. JTD documents are saved as "jtd", an .hwpx or .hml name in the HWP editor as
 * "hwpx" or "hml" (an HWPML file must not be written over with HWP bytes).
 * Spread refuses any package but its source's (a .cell may hold an xlsm package), so it gets the
 * package type the editor read; Word templates and macro files keep their own package type.
 * Otherwise undefined: the editor's own.
 */
export function exportFormat(engine, name, handle) {
  const ext = /\.([a-z0-9]+)$/i.exec(String(name ?? ''))?.[1]?.toLowerCase();
  if (engine === 'jtd') return 'jtd';
  if (engine === 'hwp' && (ext === 'hwpx' || ext === 'hml')) return ext;
  if (engine === 'spread') {
    let format;
    try {
      format = handle?.native?.getFileFormat?.()?.format;
    } catch {
      // no document read yet: the editor's own
    }
    return typeof format === 'string' && format ? format : undefined;
  }
  if (engine === 'writer' && WORD_PACKAGES.has(ext)) return ext;
  return undefined;
}

/** The downloaded name: JTD documents are always saved as .jtd. */
export function savedName(engine, name) {
  const text = String(name ?? '');
  if (engine !== 'jtd') return text;
  return `${text.replace(/\.(jtd|jtdc|jtt|jttc)$/i, '')}.jtd`;
}

/** Exports and downloads a tab's document; `beforeExport` runs first (the host-save bookkeeping). */
export async function downloadWith(engine, handle, name, key, beforeExport) {
  await beforeExport?.();
  const blob = await handle.export(exportFormat(engine, name, handle));
  download(blob, savedName(engine, name), key);
}

/** Prints through the editor's own print path; false without a handle. */
export async function printWith(engine, handle, host, { shortcut = false } = {}) {
  if (!handle) return false;
  switch (engine) {
    case 'writer':
      await handle.execute(shortcut ? 'print' : 'print-document');
      break;
    case 'slides':
    case 'pdf':
      await handle.execute('print');
      break;
    case 'spread': {
      const button = host?.querySelector('.kova-embed button[data-action="print"]');
      if (button) button.click();
      else await handle.print();
      break;
    }
    case 'hwp':
      await handle.execute('file:print');
      break;
    default:
      await handle.print();
  }
  return true;
}

const PDF_NAVIGATION = [
  '#zoom',
  '#page-number',
  '[data-action="prev"]',
  '[data-action="next"]',
  '[data-action="nav"]',
  '[data-action="search"]',
  '#search-panel',
  '#nav-panel',
];

function blurInside(host) {
  const focused = document.activeElement;
  if (focused && host.contains(focused)) focused.blur?.();
  for (const frame of host.querySelectorAll('iframe')) {
    try {
      frame.contentDocument?.activeElement?.blur?.();
    } catch {
      // another origin: nothing of ours is focused there
    }
  }
}

/** Switches reading mode on a ready tab; nothing when it already has that state. */
export async function applyReading(tab, on) {
  const handle = tab.handle;
  if (!handle || tab.reading === on) return;
  tab.reading = on;
  tab.el.toggleAttribute('data-suite-reading', on);
  if (on) blurInside(tab.el);
  try {
    if (tab.id === 'hwp' || tab.id === 'pdf') {
      handle.setInteractionLock(on, {
        chrome: 'viewer',
        touchNavigation: true,
        navigation: tab.id === 'pdf' ? PDF_NAVIGATION : [],
      });
    } else {
      await handle.setReadOnly(on);
      if (tab.id === 'md' && !on) await handle.execute('mode-live');
    }
  } catch (err) {
    handle.setInteractionLock(on, { chrome: 'viewer', touchNavigation: true });
    console.warn(`[${tab.id}] reading mode fell back to the interaction lock`, err);
  }
  document.dispatchEvent(new CustomEvent('kova-reading-change', { detail: { id: tab.id, reading: on } }));
}
