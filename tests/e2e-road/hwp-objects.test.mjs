// An HWP 5 document opened from the command line: the 쪽 tab's 바탕쪽 button (a real click) gives the
// section a master page typed into its dialog (drawn in the top margin, clear of the body), the 입력 tab's 양식 개체 넣기 button a check box at the
// caret; a drag from one table cell into another copies that block of cells (Ctrl+C), which the 표
// tab's 셀 붙이기 puts into the empty table; Ctrl+S writes the file in place without a question, and
// the saved file holds all of it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { createBlankDocument, openHwpDocument } from '../../web/editors/hwp/engine/index.js';
import { OUT, waitFor, withProgram } from './lib/road.mjs';
import { listFolder, marks, nextMark, windowTitle } from './lib/md.mjs';
import { clickInStudio } from './lib/editors.mjs';

const STUDIO = "const f = document.querySelector('iframe[data-kova-hwp-studio]'); const d = f && f.contentDocument;";
const pageText = `${STUDIO} return (d?.querySelector('#scroll-content')?.textContent ?? '')`;

test('kova-suite notice.hwp: a master page and a check box from the ribbon, saved in place and read back', async (t) => {
  await withProgram(t, 'hwp-objects', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 90000);
    await road.until(main, 'the studio showing the text', `${pageText}.includes('참가 신청')`, 90000);

    await clickInStudio(road, main, 'the 쪽 tab', '#menu-bar .menu-item[data-menu="page"] .sro-tab');
    await clickInStudio(road, main, 'the 바탕쪽 button', '[data-cmd="page:master-page"]');
    await road.until(main, 'the master page dialog', `${STUDIO} return d.getElementById('hs-dialog').open && d.activeElement?.classList.contains('hs-field')`, 30000);
    await road.keys(main, [], '대외비');
    await road.keys(main, [{ key: 'Return' }]);
    await road.until(main, 'the master page drawn', `${STUDIO} return !d.getElementById('hs-dialog').open && d.querySelector('#scroll-content').textContent.includes('대외비')`, 30000);
    // As drawn on screen: the master text in the top margin, wholly above the body's first line.
    const boxes = await road.eval(main, `${STUDIO} const box = (t) => { const e = [...d.querySelectorAll('.hs-page[data-page="0"] svg text')].find((x) => x.textContent === t);
      if (!e) return null; const b = e.getBoundingClientRect(); return { top: b.top, bottom: b.bottom }; }; return { master: box('대외비'), body: box('참가 신청') };`);
    assert.ok(boxes.master && boxes.body && boxes.master.bottom <= boxes.body.top, `the master text covers the body: ${JSON.stringify(boxes)}`);

    await road.eval(main, `${STUDIO} d.querySelector('textarea').focus(); return true`);
    await road.keys(main, [{ key: 'End', ctrl: true }]);
    await clickInStudio(road, main, 'the 입력 tab', '#menu-bar .menu-item[data-menu="insert"] .sro-tab');
    await clickInStudio(road, main, 'the 양식 개체 넣기 button', '[data-cmd="insert:form"]');
    await road.until(main, 'the form dialog', `${STUDIO} return d.getElementById('hs-dialog').open && d.activeElement?.classList.contains('hs-field')`, 30000);
    await road.keys(main, [], '동의함');
    await road.keys(main, [{ key: 'Return' }]);
    await road.until(main, 'the check box drawn', `${pageText}.includes('☐ 동의함')`, 30000);

    // Cell rules are drawn row by row: the first table's (0,0) and (1,1), then the empty table's (0,0).
    const cell = (i) => `${STUDIO} const e = d.querySelectorAll('.hs-page svg rect[fill="none"]')[${i}]; if (!e) return null; e.scrollIntoView({ block: 'center' });
      const r = f.getBoundingClientRect(), b = e.getBoundingClientRect(); return { x: Math.round(r.left + b.left + b.width / 2), y: Math.round(r.top + b.top + b.height / 2) };`;
    const a = await waitFor('the first cell', () => road.eval(main, cell(0)));
    const b = await road.eval(main, cell(3));
    await road.drag(main, a.x, a.y, b.x, b.y);
    await road.until(main, 'the block marked', `${STUDIO} return d.querySelectorAll('.selection-layer .hs-mark').length >= 4`, 30000);
    await road.keys(main, [{ key: 'c', ctrl: true }]);
    const empty = await road.eval(main, cell(4));
    await road.click(main, empty.x, empty.y);
    await clickInStudio(road, main, 'the 표 tab', '#menu-bar .menu-item[data-menu="table"] .sro-tab');
    await clickInStudio(road, main, 'the 셀 붙이기 button', '[data-cmd="table:paste-cells"]');
    await road.until(main, 'the block pasted', `${pageText}.replace(/\\s/g, '').split('품목수량사과12').length === 3`, 30000);

    await waitFor('the dirty title', async () => (await windowTitle(road, main))?.includes('●'), { timeout: 60000 });
    await road.shot(main, path.join(OUT, 'hwp-objects.png'));

    const since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], 120000);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
    assert.equal(await road.eval(main, `${STUDIO} return d.getElementById('hs-dialog').open`), false, 'saving asked a question');
    await waitFor('the clean title', async () => !(await windowTitle(road, main))?.includes('●'), { timeout: 60000 });

    const back = await openHwpDocument(new Uint8Array(fs.readFileSync(p.doc)), 'notice.hwp');
    assert.equal(back.format, 'hwp');
    assert.deepEqual(JSON.parse(back.kovaGetMasterPage(0, 'both')), { text: '대외비', exists: true });
    const forms = [...Array(back.paragraphCount(0)).keys()].flatMap((i) => JSON.parse(back.kovaListForms(0, i, null)));
    assert.deepEqual(forms.map((f) => [f.type, f.caption, f.checked]), [['checkbox', '동의함', false]]);
    assert.ok(back.pageSvg(0).includes('대외비') && back.pageSvg(0).includes('☐ 동의함'));
    const tables = [...Array(back.paragraphCount(0)).keys()].flatMap((i) => Array.from({ length: back.tableCount(0, i) }, (_, k) => back.table(0, i, k)));
    assert.deepEqual(tables.map((x) => x.cells.map((c) => c.paragraphs.join(''))), [['품목', '수량', '사과', '12'], ['품목', '수량', '사과', '12']]);
    assert.deepEqual(listFolder(home.docs), ['notice.hwp'], 'a temporary file was left beside the document');
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'notice.hwp');
      const made = createBlankDocument();
      made.insertText({ section: 0, paragraph: 0, offset: 0 }, '참가 신청');
      made.insertTable(0, 0, 2, 2, { texts: [['품목', '수량'], ['사과', '12']] });
      made.insertTable(0, 1, 2, 2);
      fs.writeFileSync(doc, made.exportHwp());
      return { doc };
    },
  });
});
