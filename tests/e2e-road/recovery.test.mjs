// Crash recovery in the real program: a document is edited (real key events) and not saved, the
// program is killed (SIGKILL, as a crash or power cut would end it), and the next start with the same
// document offers the recovered copy; taking it shows the edit. Word processor, spreadsheet and
// presentation each keep their own copy.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { withHome } from './lib/road.mjs';
import { START_MS, STEP_MS, dirtyTitle, shows, showsNow, typeInto } from './lib/editors.mjs';
import { presentation, python } from './lib/office-fixtures.mjs';

// Page code: whether the origin's IndexedDB `db` holds `key` in `store`. A database that does not
// exist yet is never opened (that would create it without the editor's store).
const stored = (db, store, key) => `
  const names = (await indexedDB.databases()).map((d) => d.name);
  if (!names.includes(${JSON.stringify(db)})) return false;
  return await new Promise((resolve) => {
    const req = indexedDB.open(${JSON.stringify(db)});
    req.onerror = () => resolve(false);
    req.onsuccess = () => {
      const conn = req.result;
      if (!conn.objectStoreNames.contains(${JSON.stringify(store)})) { conn.close(); resolve(false); return; }
      const get = conn.transaction(${JSON.stringify(store)}).objectStore(${JSON.stringify(store)}).count(${JSON.stringify(key)});
      get.onsuccess = () => { conn.close(); resolve(get.result > 0); };
      get.onerror = () => { conn.close(); resolve(false); };
    };
  });`;

// Starts the program on the document, lets `edit` change it, kills the program once the editor's
// copy is stored, starts it again on the same document and hands the new window to `check`.
async function killAndReopen(t, tag, setup, { edit, copy, check }) {
  await withHome(t, tag, async (home, session) => {
    let road;
    const p = await setup(home);
    const original = fs.readFileSync(p.doc);
    road = await session.start([p.doc]);
    const first = await road.window('main');
    await edit(road, first, p);
    await dirtyTitle(road, first);
    await road.until(first, 'the recovery copy', stored(...copy), STEP_MS);
    road.child.kill('SIGKILL');
    assert.equal((await road.exit).signal, 'SIGKILL');
    await session.stop();
    assert.ok(fs.readFileSync(p.doc).equals(original), 'nothing was saved before the kill');

    road = await session.start([p.doc]);
    await check(road, await road.window('main'), p);
  });
}

test('Writer: after a kill, the next start offers the unsaved text and taking it shows the edit', async (t) => {
  const WRITER = "const w = document.querySelector('.editor-host:not([inert]) [data-kova-writer]') || document.querySelector('[data-kova-writer]');";
  await killAndReopen(t, 'recovery-writer', (home) => {
    const doc = path.join(home.docs, 'report.docx');
    execFileSync('/usr/bin/python3', ['-c', "import sys, docx\nd = docx.Document()\nd.add_paragraph('첫째 문단입니다.')\nd.save(sys.argv[1])", doc]);
    return { doc };
  }, {
    copy: ['kova-writer-recovery', 'documents', 'latest'],
    edit: (road, win) => typeInto(road, win, 'writer', { opened: '첫째 문단입니다.', at: '첫째 문단입니다.', text: ' road', typed: '첫째 문단입니다. road' }),
    async check(road, win) {
      await shows(road, win, 'writer', '첫째 문단입니다.');
      assert.equal(await showsNow(road, win, 'writer', 'road'), false, 'the file itself holds no edit');
      await road.until(win, 'the recovery offer', `${WRITER} const b = w?.querySelector('[data-recovery]'); return !!b && !b.hidden && b.textContent.includes('report.docx')`, STEP_MS);
      await road.eval(win, `${WRITER} w.querySelector('[data-recovery] button').click(); return true`);
      await shows(road, win, 'writer', '첫째 문단입니다. road', STEP_MS);
      await dirtyTitle(road, win);
    },
  });
});

test('Spread: after a kill, the next start offers the unsaved workbook and taking it shows the edit', async (t) => {
  const GRID = `const root = document.querySelector('.editor-host:not([inert]) [data-product="spread"]') || document;`;
  const cellIs = (ref, text) => `${GRID} return root.querySelector('.tv-cell[data-ref="${ref}"]')?.textContent === ${JSON.stringify(text)}`;
  await killAndReopen(t, 'recovery-spread', (home) => {
    const doc = path.join(home.docs, 'book.xlsx');
    python("import sys, openpyxl\nwb = openpyxl.Workbook()\nws = wb.active\nws['A1'] = 10\nws['A2'] = 20\nws['A3'] = '=SUM(A1:A2)'\nwb.save(sys.argv[1])", [doc]);
    return { doc };
  }, {
    copy: ['tolvan-studio-recovery', 'drafts', 'latest'],
    async edit(road, win) {
      await road.until(win, 'the sum', cellIs('A3', '30'), START_MS);
      await road.eval(win, `${GRID} root.querySelector('.tv-grid').focus(); return true`);
      await road.keys(win, [{ key: 'Down' }]);
      await road.until(win, 'A2 active', `${GRID} return root.querySelector('.tv-namebox').value === 'A2'`, STEP_MS);
      await road.keys(win, [], '25');
      await road.keys(win, [{ key: 'Return' }]);
      await road.until(win, 'the new sum', cellIs('A3', '35'), STEP_MS);
    },
    async check(road, win) {
      await road.until(win, 'the file as it was', cellIs('A3', '30'), START_MS);
      await road.until(win, 'the recovery offer', `${GRID}
        const n = root.querySelector('.tv-notice');
        return !!n && !n.hidden && n.textContent.includes('book.xlsx') && !root.querySelector('.tv-notice-action').hidden`, STEP_MS);
      await road.eval(win, `${GRID} root.querySelector('.tv-notice-action').click(); return true`);
      await road.until(win, 'the recovered edit', cellIs('A2', '25'), STEP_MS);
      await road.until(win, 'its sum', cellIs('A3', '35'), STEP_MS);
      await dirtyTitle(road, win);
    },
  });
});

test('Present: after a kill, the next start offers the unsaved deck and taking it shows the edit', async (t) => {
  const EDITOR = `const root = document.querySelector('.editor-host:not([inert]) [data-product="slides"]') || document;`;
  const slides = (n) => `${EDITOR} return root.querySelectorAll('.sl-thumb').length === ${n}`;
  await killAndReopen(t, 'recovery-present', (home) => ({ doc: presentation(home, ['첫 장', '둘째 장'], path.join(home.docs, 'deck.pptx')) }), {
    copy: ['kova-slides-recovery-v1', 'documents', 'latest'],
    async edit(road, win) {
      await road.until(win, 'two slides', slides(2), START_MS);
      await road.eval(win, `${EDITOR} root.querySelector('.sl-thumbs').focus(); return true`);
      await road.keys(win, [{ key: 'Delete' }]);
      await road.until(win, 'one slide left', slides(1), STEP_MS);
    },
    async check(road, win) {
      await road.until(win, 'the file as it was', slides(2), START_MS);
      await road.until(win, 'the recovery offer', `${EDITOR} return !!root.querySelector('[data-action="recovery-open"]')?.offsetParent`, STEP_MS);
      await road.eval(win, `${EDITOR} root.querySelector('[data-action="recovery-open"]').click(); return true`);
      await road.until(win, 'the recovered edit', slides(1), STEP_MS);
      await dirtyTitle(road, win);
    },
  });
});
