// Saving a tab's editor before its window closes or it moves away. With the suite's tabs the save
// goes through the editor's handle, the same path as closing a tab; only a page without tabs falls
// back to the editor's own Save button.
import { suiteTabs } from './origins.js';

const LABELS = ['저장 (Ctrl+S)', 'Save (Ctrl+S)', '保存 (Ctrl+S)']; // i18n-skip: matched, not shown
const DONE = new Set(['save:in-place', 'save:as']);
const ENDED = new Set(['save:in-place', 'save:as', 'save:error', 'save:cancel']);
const POLL_MS = 150;
export const SAVE_WAIT_MS = 60_000;

function readable(frame) {
  try {
    return frame.contentDocument ?? null;
  } catch {
    return null;
  }
}

export function makeSaveVisible({ win, doc, marks, toast, t }) {
  function findButton() {
    const host = Array.from(doc.querySelectorAll('.editor-host')).find((el) => !el.inert);
    const roots = host ? [host] : [doc];
    const inner = host ? Array.from(host.querySelectorAll('iframe')).map(readable).find(Boolean) : null;
    if (inner) roots.push(inner);
    for (const root of roots) {
      for (const b of root.querySelectorAll('button')) {
        if (!b.offsetParent) continue;
        const label = b.getAttribute('title') || b.getAttribute('aria-label') || b.textContent || '';
        if (LABELS.some((l) => label.includes(l))) return b;
      }
    }
    return null;
  }

  /** The tab's save through its handle: true once the host confirmed the write. */
  async function saveTab(tabs, key) {
    try {
      return (await tabs.save(key))?.ok === true;
    } catch (err) {
      win.console.warn('[kova-app] save failed', err);
      return false;
    }
  }

  return function saveVisible(tabKey = null) {
    const tabs = suiteTabs(win);
    if (tabs && typeof tabs.save === 'function') {
      const target = tabKey ?? tabs.snapshot()?.activeKey ?? null;
      if (target) return saveTab(tabs, target);
    }
    const button = findButton();
    if (!button) {
      toast(t('편집기에서 저장 단추를 찾지 못했습니다. 저장한 뒤 닫아 주세요.'), true);
      return Promise.resolve(false);
    }
    // The outcome of this tab's save, not of another one finishing meanwhile.
    const key = button.closest('[data-doc-tab]')?.getAttribute('data-doc-tab') ?? null;
    const ours = (m) => ENDED.has(m.what) && (key === null || m.key == null || m.key === key);
    const from = marks.length;
    button.click();
    const started = Date.now();
    return new Promise((resolve) => {
      const look = () => {
        const ended = marks.slice(from).find(ours);
        if (ended) resolve(DONE.has(ended.what));
        else if (Date.now() - started >= SAVE_WAIT_MS) resolve(false);
        else win.setTimeout(look, POLL_MS);
      };
      win.setTimeout(look, POLL_MS);
    });
  };
}
