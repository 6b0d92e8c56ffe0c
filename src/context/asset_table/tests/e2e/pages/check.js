// Ports are high ones that no browser blocks by number, so that only the policy can refuse them.
// Runs under the policy the page server sent with this page and reports each result to the harness.
const host = window.__kovaHost;
const violations = [];
document.addEventListener('securitypolicyviolation', (e) => violations.push({ directive: e.violatedDirective, uri: e.blockedURI }));

const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const report = (name, ok, detail = '') => host.invoke('report', { name, ok: !!ok, detail: String(detail) });
const connectViolation = (since, prefix) =>
  violations.slice(since).some((v) => v.directive.startsWith('connect-src') && v.uri.startsWith(prefix));

async function check(name, fn) {
  try {
    const [ok, detail] = await fn();
    await report(name, ok, detail);
  } catch (e) {
    await report(name, false, 'threw ' + (e && e.message ? e.message : e));
  }
}

window.addEventListener('DOMContentLoaded', async () => {
  await check('hashed-inline-runs', async () => [window.hashedRan === true, String(window.hashedRan)]);

  await check('unhashed-inline-blocked', async () => {
    const since = violations.length;
    const s = document.createElement('script');
    s.textContent = 'window.unhashedRan = true;';
    document.head.appendChild(s);
    await pause(200);
    const blocked = violations.slice(since).some((v) => v.directive.startsWith('script-src'));
    return [window.unhashedRan === undefined && blocked, JSON.stringify(violations)];
  });

  await check('fetch-other-origin-refused', async () => {
    const since = violations.length;
    const outcome = await fetch('http://127.0.0.2:37519/probe').then(() => 'answered', () => 'refused');
    await pause(200);
    return [outcome === 'refused' && connectViolation(since, 'http://127.0.0.2'), outcome + ' ' + JSON.stringify(violations.slice(since))];
  });

  await check('websocket-loopback-refused', async () => {
    const since = violations.length;
    let outcome;
    try {
      const ws = new WebSocket('ws://127.0.0.1:37519/');
      outcome = await new Promise((r) => {
        ws.onopen = () => r('open');
        ws.onerror = () => r('error');
        setTimeout(() => r('pending'), 1500);
      });
    } catch (e) {
      outcome = 'threw ' + e.name;
    }
    await pause(200);
    return [outcome !== 'open' && connectViolation(since, 'ws://127.0.0.1'), outcome + ' ' + JSON.stringify(violations.slice(since))];
  });

  await check('blob-worker-runs', async () => {
    const url = URL.createObjectURL(new Blob(['onmessage = (e) => postMessage(e.data * 2);'], { type: 'text/javascript' }));
    const worker = new Worker(url);
    const got = await new Promise((r) => {
      worker.onmessage = (e) => r(e.data);
      worker.onerror = (e) => r('error ' + e.message);
      worker.postMessage(21);
      setTimeout(() => r('timeout'), 3000);
    });
    worker.terminate();
    return [got === 42, got];
  });

  await check('policy-on-pages-only', async () => {
    const page = await fetch('/second');
    const script = await fetch('/check.js');
    const pagePolicy = page.headers.get('content-security-policy') || '';
    const ok = page.ok && pagePolicy.includes("'sha256-") && script.ok && script.headers.get('content-security-policy') === null &&
      (script.headers.get('content-type') || '').startsWith('text/javascript');
    return [ok, pagePolicy.length + ' ' + script.headers.get('content-type')];
  });

  document.getElementById('status').textContent = 'done';
});
