// The updater's page script: it extends the host's global interface when there is one it may extend,
// and does nothing anywhere else.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const source = readFileSync(new URL('../js/updater.js', import.meta.url), 'utf8');

function runOn(window) {
  vm.runInNewContext(source, { window });
  return window;
}

test('a page without the global interface is left alone', () => {
  const window = runOn({});
  assert.deepEqual(Object.keys(window), []);
});

test('the interface gains an updater whose calls go to the updater plugin', async () => {
  const calls = [];
  const host = { invoke: (cmd, args) => { calls.push([cmd, args]); return Promise.resolve(null); } };
  runOn({ __kovaHost: host });
  assert.ok(Object.isFrozen(host.updater));
  await host.updater.check();
  await host.updater.downloadAndInstall(7, { headers: { a: '1' } });
  await host.updater.install(7);
  // The script runs in its own realm; compare plain copies.
  assert.deepEqual(JSON.parse(JSON.stringify(calls)), [
    ['plugin:updater|check', {}],
    ['plugin:updater|download_and_install', { rid: 7, headers: { a: '1' } }],
    ['plugin:updater|install', { rid: 7 }],
  ]);
});

test('a frozen interface stays as it is and nothing throws', () => {
  const host = Object.freeze({ invoke: () => Promise.resolve(null) });
  runOn({ __kovaHost: host });
  assert.equal(host.updater, undefined);
});
