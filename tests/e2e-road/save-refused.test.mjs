// A document the user may not write to (a read-only DOCX and XLSX): Ctrl+S says why before the save
// dialog comes, and when the user closes the dialog nothing says the document was saved: the file is as
// it was, the title keeps its unsaved mark, the reason stays in view and the editor offers no "saved".
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { waitFor, withProgram } from './lib/road.mjs';
import { listFolder, marks, nextMark, showsText, typeAtEnd, windowTitle } from './lib/md.mjs';
import { STEP_MS, START_MS, typeInto } from './lib/editors.mjs';

const PYTHON = '/usr/bin/python3';
// The window speaks the desktop's language (English here).
const REASON = /원래 파일은 읽기 전용입니다|The original file is read-only/;
const SAVED_WORDS = /저장됨|저장했습니다|Saved|Downloaded|다운로드/;

const GRID = "const root = document.querySelector('.editor-host:not([inert]) [data-product=\"spread\"]') || document;";

const CASES = [
  {
    name: 'report.docx',
    make: "import sys, docx\nd = docx.Document()\nd.add_heading('분기 보고서', 1)\nd.add_paragraph('첫째 문단입니다.')\nd.save(sys.argv[1])",
    edit: (road, win) => typeInto(road, win, 'writer', { opened: '첫째 문단입니다.', at: '첫째 문단입니다.', text: ' road', typed: '첫째 문단입니다. road' }),
    // What the editor itself says about saving: its title bar's save state and its status bar.
    status: "const w = document.querySelector('.editor-host:not([inert]) [data-kova-writer]') || document.querySelector('[data-kova-writer]'); return [w?.querySelector('.kw-titlebar')?.innerText ?? '', w?.querySelector('.kw-status')?.innerText ?? ''].join(' | ')",
    // The recovery copy's state, in the window's language (its word once stayed Korean).
    recovery: "const w = document.querySelector('.editor-host:not([inert]) [data-kova-writer]') || document.querySelector('[data-kova-writer]'); return /^Recovery save: (scheduled|saving|done)$/.test(w?.querySelector('.kw-recovery')?.innerText ?? '')",
  },
  {
    name: 'book.xlsx',
    make: "import sys, openpyxl\nwb = openpyxl.Workbook()\nwb.active['A1'] = 10\nwb.active['A2'] = '분기'\nwb.save(sys.argv[1])",
    async edit(road, win) {
      await road.until(win, 'A2 showing 분기', `${GRID} return root.querySelector('.tv-cell[data-ref="A2"]')?.textContent === '분기'`, START_MS);
      await road.eval(win, `${GRID} root.querySelector('.tv-grid').focus(); return true`);
      await road.keys(win, [], '25');
      await road.keys(win, [{ key: 'Return' }]);
      await road.until(win, 'A1 showing 25', `${GRID} return root.querySelector('.tv-cell[data-ref="A1"]')?.textContent === '25'`, STEP_MS);
    },
    status: `${GRID} return [...root.querySelectorAll('.tv-title, .tv-status, [class*="title"], [class*="status"]')].map((e) => e.innerText).join(' | ')`,
  },
];

for (const c of CASES) {
  test(`read-only ${c.name}: Ctrl+S says why, a closed save dialog saves nothing and says nothing was saved`, async (t) => {
    await withProgram(t, `save-refused-${path.extname(c.name).slice(1)}`, (home, p) => [p.doc], async (road, home, p) => {
      const main = await road.window('main');
      await c.edit(road, main);
      if (c.recovery) await road.until(main, 'the recovery state in English', c.recovery, STEP_MS);
      const since = (await marks(road, main)).length;
      await road.keys(main, [{ key: 's', ctrl: true }]);
      const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], STEP_MS);
      assert.equal(saved.what, 'save:cancel', JSON.stringify(saved));
      const asked = fs.readFileSync(path.join(p.dialogs, 'asked.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
      assert.deepEqual(asked.map((a) => [a.kind, a.fileName]), [['save', c.name]]);

      assert.deepEqual(fs.readFileSync(p.doc), p.bytes, 'the read-only file changed');
      assert.deepEqual(listFolder(home.docs), [c.name]);
      assert.match(await windowTitle(road, main), /●/);
      await road.until(main, 'the reason in view', `return ${REASON}.test(document.body.innerText)`, STEP_MS);
      const said = await road.eval(main, c.status);
      assert.doesNotMatch(said, SAVED_WORDS, `the editor says it saved: ${said}`);
    }, {
      env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
      setup: (home) => {
        const doc = path.join(home.docs, c.name);
        execFileSync(PYTHON, ['-c', c.make, doc]);
        fs.chmodSync(doc, 0o444);
        // No answer file: the test build's dialog answers as a user who closes it.
        const dialogs = path.join(home.root, 'dialogs');
        fs.mkdirSync(dialogs);
        return { doc, dialogs, bytes: fs.readFileSync(doc) };
      },
    });
  });
}

// The host words its refusals in Korean and names their kind; the page says the kind in the window's
// language (English here). The document's folder moved away while it was open: nothing to write into.
test('a Markdown file whose folder was moved away: Ctrl+S says why in the window\'s language', async (t) => {
  await withProgram(t, 'save-refused-folder', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await showsText(road, main, 'body.');
    await typeAtEnd(road, main, ' road');
    await waitFor('the dirty title', async () => (await windowTitle(road, main))?.includes('●'));
    fs.renameSync(path.dirname(p.doc), `${path.dirname(p.doc)}-moved`);

    const since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const failed = await nextMark(road, main, since, ['save:in-place', 'save:in-place-failed'], STEP_MS);
    assert.equal(failed.code, 'no-folder', JSON.stringify(failed));
    assert.equal((await nextMark(road, main, since, ['save:as', 'save:error', 'save:cancel'], STEP_MS)).what, 'save:cancel');
    await road.until(main, 'the reason in view', `return /The folder to save in does not exist/.test(document.body.innerText) && !/저장할 폴더/.test(document.body.innerText)`, STEP_MS);
    assert.match(await windowTitle(road, main), /●/);
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => {
      fs.mkdirSync(path.join(home.docs, 'notes'));
      const doc = path.join(home.docs, 'notes', 'notes.md');
      fs.writeFileSync(doc, '# Notes\n\nbody.\n');
      const dialogs = path.join(home.root, 'dialogs');
      fs.mkdirSync(dialogs);
      return { doc, dialogs };
    },
  });
});
