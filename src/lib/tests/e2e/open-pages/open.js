// Tells the test what the host hands this window and what reaches the page itself.
(function () {
  const host = window.__kovaHost;
  const label = host.window.getCurrent().label;
  const product = location.pathname.indexOf('writer') >= 0 ? 'writer' : 'suite';
  const held = [];
  const say = (kind, value) => console.log('[kova-e2e] ' + kind + ' ' + label + ' ' + JSON.stringify(value));
  const report = () => host.invoke('window_state', { busy: held.length > 0, product, paths: held });
  async function take() {
    const paths = await host.invoke('take_opened');
    if (!paths.length) return;
    held.push(...paths);
    say('taken', paths);
    await report();
  }
  window.addEventListener('dragover', (e) => e.preventDefault());
  window.addEventListener('drop', (e) => {
    e.preventDefault();
    say('page-drop', Array.from(e.dataTransfer.files, (f) => f.name));
  });
  host.listen('kova://opened', () => { say('opened-event', true); take(); })
    .then(take)
    .then(report)
    .then(() => say('ready', window.__KOVA_WIN__))
    .catch((e) => say('error', String(e)));
})();
