// The window title follows the page title; the unsaved mark stands once, at the front.

/** The window title for a page title. */
export function windowTitle(pageTitle) {
  let title = String(pageTitle ?? '').trim() || 'KOVA Suite';
  if (title.startsWith('●') && title.length > 1) title = title.replace(/ ●$/, '');
  return title;
}

export function followTitle({ win, doc }, current) {
  let sent = null;
  function sync() {
    const title = windowTitle(doc.title);
    if (title === sent) return;
    sent = title;
    Promise.resolve()
      .then(() => current.setTitle(title))
      .catch(() => {});
  }
  new win.MutationObserver(sync).observe(doc.head ?? doc.documentElement, { childList: true, subtree: true, characterData: true });
  win.setInterval(sync, 2000);
  sync();
  return sync;
}
