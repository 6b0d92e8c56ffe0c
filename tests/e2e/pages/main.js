const host = window.__kovaHost;
const violations = [];
document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));

function report(name, ok, detail = '') {
  return host.invoke('report', { name, ok: !!ok, detail: String(detail) });
}

const frameAnswer = new Promise((resolve) => {
  window.addEventListener('message', (e) => { if (e.data && e.data.frame) resolve(e.data); });
});

async function check(name, fn) {
  try {
    const [ok, detail] = await fn();
    await report(name, ok, detail);
  } catch (e) {
    await report(name, false, 'threw ' + (e && e.message ? e.message : e));
  }
}

window.addEventListener('DOMContentLoaded', async () => {
  await check('inline-blocked', async () => {
    await new Promise((r) => setTimeout(r, 200));
    return [window.inlineRan === undefined && violations.some((d) => d.startsWith('script-src')), violations.join(',')];
  });
  await check('frozen-interface', async () => [Object.isFrozen(host) && typeof host.invoke === 'function', String(Object.isFrozen(host))]);
  await check('json', async () => {
    const r = await host.invoke('echo_json', { value: { n: 3, s: '한글' } });
    return [r.value.n === 3 && r.value.s === '한글' && r.label === 'main', JSON.stringify(r)];
  });
  await check('raw', async () => {
    const r = new Uint8Array(await host.invoke('echo_raw', new Uint8Array([1, 2, 3]), { headers: { 'x-name': 'a%20b' } }));
    // A Blob travels as its bytes; a body larger than one read of the host's shows that none is lost.
    const blob = new Uint8Array(await host.invoke('echo_raw', new Blob([new Uint8Array([4, 5])])));
    const big = new Uint8Array(300 * 1024 + 7).map((_, i) => i % 251);
    const back = new Uint8Array(await host.invoke('echo_raw', big));
    const reversed = back.length === big.length && back.every((v, i) => v === big[big.length - 1 - i]);
    return [r.length === 8 && r[0] === 3 && r[2] === 1 && new TextDecoder().decode(r.slice(3)) === 'a%20b' &&
            blob.join(',') === '5,4' && reversed, Array.from(r).join(',') + ' / ' + blob.join(',') + ' / ' + back.length];
  });
  await check('event', async () => {
    const got = [];
    const unlisten = await host.window.getCurrent().listen('test://ping', (e) => got.push(e.payload.to));
    await host.invoke('emit_me', {});
    await new Promise((r) => setTimeout(r, 300));
    unlisten();
    return [got.length === 1 && got[0] === 'main', got.join(',')];
  });
  await check('bad-key', async () => {
    const answer = fetch('ipc://localhost/echo_json', {
      method: 'POST', body: '{}', headers: { 'content-type': 'application/json', 'x-kova-key': 'wrong' },
    }).then(() => 'answered', () => 'failed');
    const result = await Promise.race([answer, new Promise((r) => setTimeout(() => r('silent'), 1500))]);
    return [result === 'silent', result];
  });
  await check('frame-no-interface', async () => {
    const f = await Promise.race([frameAnswer, new Promise((r) => setTimeout(() => r({ frame: 'timeout' }), 3000))]);
    return [f.frame === 'no-interface', f.frame];
  });
  document.getElementById('status').textContent = 'opening a second window';
  await host.invoke('open_second', {});
});
