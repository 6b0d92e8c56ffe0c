// Reports what the host placed in this top frame before the page's own scripts ran.
console.log('[kova-e2e] top ' + JSON.stringify({
  record: window.__KOVA_WIN__ === undefined ? null : window.__KOVA_WIN__,
  label: window.__kovaHost ? window.__kovaHost.window.getCurrent().label : null,
}));
