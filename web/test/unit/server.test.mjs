import assert from 'node:assert/strict';
import { symlink } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { PAGE_POLICY } from '../support/policy.mjs';
import { contentType, requestKey, startServer } from '../support/server.mjs';
import { makeTree, removeTree } from '../support/tree.mjs';

describe('request path → key', () => {
  const cases = [
    ['', '/index.html', 'index.html'],
    ['/', '/index.html', 'index.html'],
    ['/writer', '/writer', 'writer'],
    ['/v/90211331e7/editors/md/studio/', '/v/90211331e7/editors/md/studio', 'v/90211331e7/editors/md/studio'],
    ['/app//app.js', '/app/app.js', 'app//app.js'],
    ['/app\\app.js', '/app/app.js', 'app\\app.js'],
    ['/%ED%95%9C.txt', '/한.txt', '한.txt'],
    ['/a%2Fb.js', '/a/b.js', 'a/b.js'],
    ['/bad%FF.js', '/bad\uFFFD.js', 'bad\uFFFD.js'],
    ['/100%.txt', '/100%.txt', '100%.txt'],
  ];
  for (const [p, key, typePath] of cases) {
    test(JSON.stringify(p), () => assert.deepEqual(requestKey(p), { key, typePath }));
  }
});

describe('content type', () => {
  const wasm = Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]);
  const png = Buffer.from('\x89PNG\r\n\x1a\n....', 'latin1');
  const text = Buffer.from('hello');
  const cases = [
    [wasm, 'x/engine.bin', 'application/wasm'],
    [png, 'icons/a', 'image/png'],
    [text, 'app/app.js', 'text/javascript'],
    [text, 'app/app.CSS', 'text/css'],
    [text, 'kit/i18n/en.json', 'application/json'],
    [text, 'favicon.svg', 'image/svg+xml'],
    [text, 'favicon.ico', 'image/vnd.microsoft.icon'],
    [text, 'notices/x.txt', 'text/plain'],
    [text, 'writer', 'text/html'],
    [text, 'site.webmanifest', 'text/html'],
  ];
  for (const [body, p, type] of cases) {
    test(`${p} → ${type}`, () => assert.equal(contentType(body, p), type));
  }
});

/** A raw request, so that paths and Host headers reach the server exactly as written. */
function rawGet(port, p, { host = `127.0.0.1:${port}`, method = 'GET' } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, path: p, method, headers: { Host: host } }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks).toString() }));
    });
    req.on('error', reject);
    req.end();
  });
}

describe('test server', () => {
  let base;
  let server;
  before(async () => {
    base = await makeTree({
      'secret.txt': 'outside the tree',
      'tree/index.html': 'ROOT PAGE',
      'tree/writer.html': 'WRITER PAGE',
      'tree/app/app.js': 'APP SCRIPT',
      'tree/studio/index.html': 'STUDIO PAGE',
    });
    await symlink(path.join(base, 'secret.txt'), path.join(base, 'tree/link.txt'));
    server = await startServer({ root: path.join(base, 'tree') });
  });
  after(async () => {
    await server?.close();
    await removeTree(base);
  });

  const cases = [
    // path, body served, content type, carries the page policy
    ['/', 'ROOT PAGE', 'text/html', true],
    ['/writer', 'WRITER PAGE', 'text/html', true],
    ['/writer.html?x=1', 'WRITER PAGE', 'text/html', true],
    ['/studio/', 'STUDIO PAGE', 'text/html', true],
    ['/app/app.js', 'APP SCRIPT', 'text/javascript', false],
    // A missing script is answered with the root page, typed by the requested path.
    ['/app/missing.js', 'ROOT PAGE', 'text/javascript', true],
    ['/../secret.txt', 'ROOT PAGE', 'text/plain', true],
    ['/app/..%2F..%2Fsecret.txt', 'ROOT PAGE', 'text/plain', true],
    ['/link.txt', 'ROOT PAGE', 'text/plain', true],
  ];
  for (const [p, body, type, hasPolicy] of cases) {
    test(`GET ${p}`, async () => {
      const res = await rawGet(server.port, p);
      assert.equal(res.status, 200);
      assert.equal(res.body, body);
      assert.equal(res.headers['content-type'], type);
      assert.equal(res.headers['content-security-policy'], hasPolicy ? PAGE_POLICY : undefined);
    });
  }

  const refused = [
    ['another host name', { host: 'localhost' }, 421],
    ['the same address on another port', { host: '127.0.0.1:1' }, 421],
    ['a name that resolves here', { hostFor: (port) => `localhost:${port}` }, 421],
    ['a POST', { method: 'POST' }, 405],
  ];
  for (const [name, opts, status] of refused) {
    test(`refuses ${name}`, async () => {
      const host = opts.hostFor ? opts.hostFor(server.port) : opts.host;
      const res = await rawGet(server.port, '/', { ...opts, host: host ?? `127.0.0.1:${server.port}` });
      assert.equal(res.status, status);
      assert.doesNotMatch(res.body, /ROOT PAGE/);
    });
  }

  test('HEAD gives the headers without the body', async () => {
    const res = await rawGet(server.port, '/writer', { method: 'HEAD' });
    assert.equal(res.status, 200);
    assert.equal(res.body, '');
    assert.equal(res.headers['content-length'], String('WRITER PAGE'.length));
  });
});
