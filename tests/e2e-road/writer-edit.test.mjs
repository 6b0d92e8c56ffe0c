// An editing command of the word processor reached by its key: with part of a paragraph selected,
// Ctrl+D (the Office profile's font command) opens the font dialog, the size is typed and confirmed
// with Return; Ctrl+S asks before rewriting the file, naming a formatting change as the reason, and
// the file python-docx reads back has the selected words at the new size and the rest untouched.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { marks, nextMark } from './lib/md.mjs';

const PYTHON = '/usr/bin/python3';
const MAKE = "import sys, docx\nd = docx.Document()\nd.add_heading('분기 보고서', 1)\nd.add_paragraph('매출은 지난 분기보다 늘었습니다.')\nd.save(sys.argv[1])";
const READ = "import sys, json, docx\np = docx.Document(sys.argv[1]).paragraphs[1]\nprint(json.dumps([[r.text, r.font.size.pt if r.font.size else None] for r in p.runs], ensure_ascii=False))";
const WRITER = "const w = document.querySelector('.editor-host:not([inert]) [data-kova-writer]') || document.querySelector('[data-kova-writer]');";

test('Ctrl+D sets the size of the selected words; Ctrl+S names the formatting change and python-docx reads the new size', async (t) => {
  await withProgram(t, 'writer-edit', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await road.until(main, 'the paragraph shown', `${WRITER} return !!w && [...w.querySelectorAll('.page-content .kova-para')].some((x) => x.textContent === '매출은 지난 분기보다 늘었습니다.')`, 60000);

    // "매출은" selected, as a drag over it would leave it.
    await road.eval(main, `${WRITER}
      const para = [...w.querySelectorAll('.page-content .kova-para')].find((x) => x.textContent.startsWith('매출은'));
      w.querySelector('.kw-canvas').focus();
      const text = para.querySelector('.kova-run').firstChild;
      const range = document.createRange();
      range.setStart(text, 0);
      range.setEnd(text, 3);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      return true`);
    await road.keys(main, [{ key: 'd', ctrl: true }]);
    await road.until(main, 'the font dialog', `${WRITER} return document.activeElement?.closest('dialog.kw-form')?.querySelector('input[name="font"]') === document.activeElement`);
    await road.keys(main, [{ key: 'Tab' }, { key: 'a', ctrl: true }], '20');
    await road.until(main, 'the size typed', `${WRITER} return w.querySelector('dialog.kw-form input[name="size"]')?.value === '20'`);
    await road.keys(main, [{ key: 'Return' }]);
    await road.until(main, 'the words at 20 pt', `${WRITER}
      const run = [...w.querySelectorAll('.page-content .kova-run')].find((x) => x.textContent === '매출은');
      return !!run && !w.querySelector('dialog.kw-form') && Math.abs(parseFloat(getComputedStyle(run).fontSize) - 20 * 4 / 3) < 0.1`);

    const since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const reason = await road.until(main, 'the save question', `${WRITER}
      const d = w.querySelector('dialog.kw-dialog[open]');
      return d && d.querySelector('[data-dialog-button="save"]') && d.querySelector('details') ? d.textContent : null`);
    assert.match(reason, /글자 서식, 하이퍼링크 또는 추적된 변경 내용을 바꿨습니다\./);
    await road.keys(main, [{ key: 'Return' }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel']);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));

    const runs = JSON.parse(execFileSync(PYTHON, ['-c', READ, p.doc], { encoding: 'utf8' })).filter(([s]) => s);
    assert.deepEqual(runs.map(([s]) => s).join(''), '매출은 지난 분기보다 늘었습니다.');
    assert.deepEqual(runs.find(([s]) => s === '매출은'), ['매출은', 20]);
    assert.ok(runs.filter(([s]) => s !== '매출은').every(([, size]) => size !== 20), JSON.stringify(runs));
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'sales.docx');
      execFileSync(PYTHON, ['-c', MAKE, doc]);
      return { doc };
    },
  });
});
