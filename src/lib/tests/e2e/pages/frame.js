// A frame gets neither the start-up record nor the host interface.
console.log('[kova-e2e] frame ' + JSON.stringify({
  record: window.__KOVA_WIN__ === undefined ? null : window.__KOVA_WIN__,
  host: typeof window.__kovaHost,
}));
