// Loaded into the program's page by run_bridge_e2e.py: reports the bridge's marks on the console
// and, once the document named on the command line is in its tab, saves it as the plan says:
// "button" clicks the editor's own Save button, "download" hands the bridge a download of the
// plan's text marked with the tab's key, as the shell does.
(() => {
  const label = window.__kovaHost ? window.__kovaHost.window.getCurrent().label : '-';
  const say = (kind, value) => console.log('[kova-e2e] ' + kind + ' ' + label + ' ' + JSON.stringify(value));
  let seen = 0;
  let plan = null;
  let started = false;
  fetch('/e2e-plan.json')
    .then((res) => res.json())
    .then((p) => {
      plan = p;
    });

  async function save(app) {
    if (plan.save === 'button') {
      say('save-visible', await app.saveVisible());
      return;
    }
    const key = window.KovaSuiteTabs ? window.KovaSuiteTabs.snapshot().activeKey : null;
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([plan.text]));
    a.download = app.current ? app.current.name : 'document';
    if (key) a.setAttribute('data-doc-tab', key);
    a.click();
  }

  setInterval(() => {
    const app = window.KovaApp;
    if (!app) return;
    for (const m of app.marks.slice(seen)) say('mark', m);
    seen = app.marks.length;
    if (!started && plan && app.marks.some((m) => m.what === 'open:fed')) {
      started = true;
      save(app).catch((err) => say('driver-error', String(err)));
    }
  }, 100);
})();
