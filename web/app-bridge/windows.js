// A suite tab moves into a window of its own; a document window keeps to one document.
import { errorText } from './host.js';
import { localPath } from './names.js';
import { suiteTabs } from './origins.js';
import { nextFrame } from './close.js';

export function makeWindows(ctx) {
  const { win, host, mark, toast, t, origins, windowState, askSave, saveVisible } = ctx;

  const tabOf = (key) => suiteTabs(win)?.snapshot()?.tabs?.find((tab) => tab.key === key) ?? null;

  async function popOut(key) {
    const tabs = suiteTabs(win);
    let tab = tabOf(key);
    if (!tabs || !tab || tab.loading) return;
    try {
      const dirty = tab.dirty || origins.unsaved.has(key);
      mark('popout:start', { key, dirty });
      if (dirty) {
        // The editing state cannot move between windows: the document is saved first.
        tabs.activate(key);
        await nextFrame(win);
        if ((await askSave(origins.docs.get(key)?.name || tab.name, { detach: true })) !== 'save') return;
        if (!(await saveVisible(key))) return;
        tab = tabOf(key);
        if (!tab || origins.unsaved.has(key)) return;
      }
      const origin = origins.docs.get(key) ?? null;
      if (origin && localPath(origin.uri)) {
        await tabs.close(key, { force: true });
        origins.set(key, null);
        // The host must no longer count this window as the file's holder.
        await windowState.report({ force: true });
        await host.invoke('open_paths', { paths: [origin.uri], detach: true });
        mark('popout:file', { key });
      } else if (!origin && !tab.dirty) {
        await tabs.close(key, { force: true });
        await host.invoke('new_window', { rail: tab.rail, engine: tab.id });
        mark('popout:new', { key, engine: tab.id });
      } else {
        toast(t('이 문서는 새 창으로 옮길 수 없습니다. 저장한 뒤 다시 해 보세요.'), true);
      }
    } catch (err) {
      mark('popout:error', { message: errorText(err) });
      toast(errorText(err, t), true);
    }
  }

  /** In a document window a new document opens a new window once this one holds a tab. */
  function gate(request) {
    const tabs = suiteTabs(win);
    if ((tabs?.snapshot()?.tabs ?? []).length === 0) return false;
    mark('gate:new-window', { engine: request?.target });
    host.invoke('new_window', { rail: request?.rail, engine: request?.target }).catch((err) => win.console.warn('[kova-app] new_window failed', err));
    return true;
  }

  let pruning = false;
  /** A document window that received a document drops its untouched blank tab. */
  function dropBlankTabs(snap) {
    const tabs = suiteTabs(win);
    const list = snap?.tabs ?? [];
    if (pruning || !tabs || list.length < 2 || !snap.activeKey) return;
    pruning = true;
    try {
      for (const tab of list) {
        if (tab.key !== snap.activeKey && tab.pristine && !tab.dirty && !tab.loading && !origins.docs.has(tab.key)) {
          Promise.resolve(tabs.close(tab.key, { force: true })).catch((err) => win.console.warn('[kova-app] close failed', err));
        }
      }
    } finally {
      pruning = false;
    }
  }

  function start(solo) {
    const tabs = suiteTabs(win);
    if (!tabs) return;
    if (solo) {
      tabs.setGate(gate);
      tabs.onChange(dropBlankTabs);
    } else {
      tabs.setPopOut(popOut);
    }
  }

  return { popOut, gate, start };
}
