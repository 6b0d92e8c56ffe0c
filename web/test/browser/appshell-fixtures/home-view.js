// The suite's two views as the stub shell's tabs switch: the home, or the editors.
(() => {
  const home = document.getElementById('view-home');
  const editors = document.getElementById('view-editors');
  window.KovaSuiteTabs.onChange((snap) => {
    const editing = !!snap.activeKey;
    editors.classList.toggle('is-off', !editing);
    home.hidden = editing;
  });
})();
