// Each check invokes through the real channel and reports its verdict to the harness.
'use strict';
window.gateChecks = (function () {
  const host = window.__kovaHost;
  async function outcome(cmd, args) {
    try {
      return { ok: true, value: await host.invoke(cmd, args || {}) };
    } catch (e) {
      return { ok: false, value: String(e) };
    }
  }
  async function expect(name, cmd, wantOk, wantValue, args) {
    const got = await outcome(cmd, args);
    const pass = got.ok === wantOk && JSON.stringify(got.value) === JSON.stringify(wantValue);
    const detail = pass ? '' : 'got ' + JSON.stringify(got) + ' for ' + cmd;
    await host.invoke('report', { name, ok: pass, detail });
  }
  return { expect, report: (name, ok, detail) => host.invoke('report', { name, ok, detail: detail || '' }) };
})();
