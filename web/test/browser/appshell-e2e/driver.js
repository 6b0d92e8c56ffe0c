// Loaded into the program's page by run_appshell_e2e.py: reports the bridge's marks, the names
// the home lists, and, when the plan asks, presses the window buttons one after another and
// reports whether the window says it is maximised.
(() => {
  const host = window.__kovaHost;
  if (!host) return;
  const current = host.window.getCurrent();
  const say = (kind, value) => console.log('[kova-e2e] ' + kind + ' ' + current.label + ' ' + JSON.stringify(value));
  let seen = 0;
  let listed = '';
  let plan = null;
  let pressed = false;
  fetch('/e2e-plan.json')
    .then((res) => res.json())
    .then((p) => {
      plan = p;
    });

  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  async function press() {
    const click = (name) => document.querySelector(`#kova-wc [data-wc=${name}]`).click();
    for (const step of plan.buttons) {
      // The runner looks at the minimised window before the close.
      if (step === 'close') await pause(4000);
      say('pressing', step);
      click(step);
      await pause(1500);
      say('button', { step, maximized: await current.isMaximized(), label: document.querySelector('#kova-wc [data-wc=max]').getAttribute('aria-label') });
    }
  }

  setInterval(() => {
    const app = window.KovaApp;
    if (!app) return;
    for (const m of app.marks.slice(seen)) say('mark', m);
    seen = app.marks.length;
    const names = [...document.querySelectorAll('#ah-list .ah-name')].map((el) => el.textContent);
    if (document.getElementById('kova-wc') && names.join('\n') !== listed) {
      listed = names.join('\n');
      say('recent', names);
    }
    if (!pressed && plan && plan.buttons && document.getElementById('kova-wc')) {
      pressed = true;
      say('ready', true);
      press().catch((err) => say('driver-error', String(err)));
    }
  }, 200);
})();
