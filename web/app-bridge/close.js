// The host's close request: ask about each unsaved tab, then let the window close.
import { suiteTabs } from './origins.js';

export const nextFrame = (win) => new Promise((resolve) => win.requestAnimationFrame(() => resolve()));

export function makeClosing({ win, host, origins, windowState, askSave, saveVisible }) {
  let busy = false;

  async function run() {
    const tabs = suiteTabs(win);
    const items = tabs
      ? windowState.dirtyTabs(tabs.snapshot()).map((tab) => ({ key: tab.key, name: origins.docs.get(tab.key)?.name || tab.name }))
      : windowState.compute().dirty
        ? [{ key: null, name: '' }]
        : [];
    for (const item of items) {
      if (tabs && item.key) {
        tabs.activate(item.key);
        await nextFrame(win);
      }
      const answer = await askSave(item.name);
      if (answer === 'cancel') return;
      if (answer === 'save' && !(await saveVisible(item.key))) return;
    }
    await host.invoke('close_window');
  }

  return async function onCloseRequest() {
    if (busy) return;
    busy = true;
    try {
      await run();
    } catch (err) {
      win.console.warn('[kova-app] close request failed', err);
    } finally {
      busy = false;
    }
  };
}
