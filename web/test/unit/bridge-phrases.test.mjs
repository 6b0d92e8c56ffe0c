// The bridge's own phrase tables cover every text it shows.
import assert from 'node:assert/strict';
import { readFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { extractScript } from '../../build/lib/i18n-extract.mjs';
import { PHRASES } from '../../app-bridge/phrases.js';

const SRC = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../app-bridge');

test('en and ja translate the same phrases, keeping a trailing ": "', () => {
  const en = Object.keys(PHRASES.en);
  assert.deepEqual(Object.keys(PHRASES.ja), en);
  for (const lang of ['en', 'ja']) {
    for (const [ko, text] of Object.entries(PHRASES[lang])) {
      assert.ok(text.trim() !== '' && !/[\uAC00-\uD7A3]/.test(text), `${lang} ${ko}: ${text}`);
      assert.equal(text.endsWith(': '), ko.endsWith(': '), `${lang} ${ko}`);
    }
  }
  assert.equal(PHRASES.en['저장 안 함'], "Don't save");
  assert.equal(PHRASES.ja['원래 파일에 저장했습니다'], '元のファイルに保存しました');
});

test('every Korean text of the bridge has its phrase', async () => {
  const missing = [];
  for (const file of (await readdir(SRC)).filter((f) => f.endsWith('.js'))) {
    for (const { key, line } of extractScript(await readFile(path.join(SRC, file), 'utf8'))) {
      const phrase = Object.keys(PHRASES.en).find((k) => k.trim() === key);
      if (!phrase) missing.push(`${file}:${line} ${key}`);
    }
  }
  assert.deepEqual(missing, []);
});
