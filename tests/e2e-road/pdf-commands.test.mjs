// The PDF editor's screen commands that work through a dialog, in the real program, on a one-page PDF of
// two lines written by LibreOffice: the information panel (a real click on ⓘ) and its 문서 정보 편집 give the file a
// Korean title typed with real keys, the panel's fixed words and the title row's state in the interface's language; a new note asked for
// then asks about the unsaved title first, and 취소 keeps the file and makes no note; 쪽 자르기 crops the page in view by the margin typed; page view
// and scroll view switch; Ctrl+S writes the file in place (pdfinfo reads the title and the crop box);
// 암호 설정 with two passwords typed encrypts it, saved in place (poppler needs the password, qpdf finds
// it sound with it); a line selected with a real drag is blacked out by 가리기, which opens the
// redacted copy with no text left in it; a new note asked for over that unsaved copy, answered 저장 안 함,
// opens, and is renamed and deleted in the library with real clicks and keys. Screenshots of each step for review.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, waitFor, withProgram } from './lib/road.mjs';
import { handle, HANDLE, PDF_VIEW, pdf, savePdfInPlace } from './lib/office-fixtures.mjs';
import { marks, nextMark, windowTitle } from './lib/md.mjs';
import { clickOn, revision, typeInDialog } from './lib/pdf.mjs';

const LINES = ['Keep this line for the report.', 'Secret 4711 stays hidden.'];
const TITLE = '과일 보고서';
const shot = (road, win, name) => road.shot(win, path.join(OUT, `pdf-commands-${name}.png`)).catch(() => null);

test('kova-suite report.pdf: title, crop, page and scroll view, passwords and a redaction through the editor\'s dialogs', async (t) => {
  await withProgram(t, 'pdf-commands', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await road.until(main, 'the page drawn', `${PDF_VIEW} return !!root.querySelector('.kpdf-page[data-page="0"] .kpdf-run')`, 90000);

    await clickOn(road, main, 'the information button', `root.querySelector('button[data-action="info"]')`);
    await clickOn(road, main, '문서 정보 편집', `root.querySelector('.kpdf-panel[data-panel="info"] [data-action="metadata"]')`);
    await typeInDialog(road, main, 'title', TITLE);
    await revision(road, main, 1);
    await road.until(main, 'the title in the panel', `${PDF_VIEW} return root.querySelector('.kpdf-panel[data-panel="info"]')?.textContent.includes(${JSON.stringify(TITLE)})`, 30000);
    await shot(road, main, 'info');
    // In another language than Korean, the panel's words other than the file's own are translated too.
    const values = await road.eval(main, `${PDF_VIEW} return [document.documentElement.lang,
      ...[...root.querySelectorAll('.kpdf-panel[data-panel="info"] :is(dt, dd, button)')].map((d) => d.textContent)]`);
    if (values[0] !== 'ko') {
      const fixed = values.slice(1).filter((v) => v !== TITLE && v !== 'report.pdf');
      assert.deepEqual(fixed.filter((v) => /[가-힣]/.test(v)), [], JSON.stringify(values));
      // So is the title row's word for the changed file.
      const state = await road.eval(main, `${PDF_VIEW} return root.querySelector('.kpdf-savestate').textContent`);
      assert.ok(state && !/[가-힣]/.test(state), `the title row says ${JSON.stringify(state)}`);
    }

    // A new note asked for while the title is not saved: the editor asks first, and 취소 keeps the file.
    await handle(road, main, `h.execute('noteNew', { title: '회의', template: 'lined' }); return true`);
    const cancel = await road.until(main, 'the unsaved question', `
      const b = document.querySelector('#kova-app-ask button[value="cancel"]')?.getBoundingClientRect();
      return b && b.width > 0 ? { x: b.left + b.width / 2, y: b.top + b.height / 2 } : null`, 60000);
    await shot(road, main, 'unsaved');
    await road.click(main, cancel.x, cancel.y);
    await road.until(main, 'the question gone', `return !document.querySelector('#kova-app-ask')`, 30000);
    assert.deepEqual(await handle(road, main, 'const i = await h.info(); return [i.name, i.dirty, i.revision]'), ['report.pdf', true, 1]);
    // Cancelled, it made no note: the library beside the page is empty.
    await road.until(main, 'the empty library', `${PDF_VIEW} return !!root.querySelector('.kpdf-panel[data-panel="notes"] .kpdf-empty')`, 30000);
    assert.equal(await road.eval(main, `${PDF_VIEW} return root.querySelectorAll('.kpdf-note-list [data-book]').length`), 0);

    const page = await handle(road, main, 'return (await h.read({ page: 0, limit: 1 })).pages[0]');
    await handle(road, main, `h.execute('crop'); return true`);
    await typeInDialog(road, main, 'mm', '20');
    await revision(road, main, 2);
    // 20 mm (56.69 pt) off every edge.
    await road.until(main, 'the page cropped', `${HANDLE} const pg = (await h.read({ page: 0, limit: 1 })).pages[0];
      return Math.abs(pg.width - ${page.width} + 2 * 56.69) < 1.5 && Math.abs(pg.height - ${page.height} + 2 * 56.69) < 1.5`, 60000);
    await shot(road, main, 'crop');

    for (const [command, view] of [['pageView', 'page'], ['scrollView', 'scroll']]) {
      assert.equal(await handle(road, main, `return h.execute(${JSON.stringify(command)})`), true);
      assert.equal(await road.eval(main, `${PDF_VIEW} return root.querySelector('.kpdf-pages').dataset.view`), view);
    }

    await savePdfInPlace(road, main, p.doc);
    const info = execFileSync('pdfinfo', ['-box', p.doc], { encoding: 'utf8' });
    assert.match(info, new RegExp(`^Title:\\s+${TITLE}$`, 'm'));
    const crop = /^Page\s+1\s+CropBox:\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)/m.exec(info) ?? /^CropBox:\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)/m.exec(info);
    assert.ok(crop, info);
    const [x0, y0, x1, y1] = crop.slice(1).map(Number);
    assert.ok([x0, y0].every((v) => Math.abs(v - 56.69) < 1) && Math.abs(page.width - x1 - 56.69) < 1 && Math.abs(page.height - y1 - 56.69) < 1, info);

    await handle(road, main, `h.execute('encrypt'); return true`);
    await typeInDialog(road, main, 'userPassword', 'open1', { enter: false });
    await typeInDialog(road, main, 'ownerPassword', 'own22');
    await revision(road, main, 3);
    // Saved in place as before; only the password opens it now.
    await road.eval(main, `${PDF_VIEW} root.querySelector('.kpdf-pages').focus(); return true`);
    const since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    assert.equal((await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], 60000)).what, 'save:in-place');
    await waitFor('the clean title', async () => !(await windowTitle(road, main))?.includes('●'), { timeout: 60000 });
    execFileSync('qpdf', ['--password=open1', '--check', p.doc]);
    assert.throws(() => execFileSync('pdftotext', [p.doc, '-'], { stdio: 'pipe' }));
    assert.match(execFileSync('pdftotext', ['-upw', 'open1', p.doc, '-'], { encoding: 'utf8' }), /Secret 4711/);

    // The second line chosen with a real drag across it, then blacked out.
    const line = await road.until(main, 'the second line', `${PDF_VIEW}
      const run = [...root.querySelectorAll('.kpdf-page[data-page="0"] .kpdf-run')].find((r) => r.textContent.includes('4711'));
      const b = run?.getBoundingClientRect();
      return b && b.width > 0 ? { y: b.top + b.height / 2, x0: b.left + 1, x1: b.right - 1 } : null`, 60000);
    await road.drag(main, line.x0, line.y, line.x1, line.y, 12);
    await road.until(main, 'the line selected', `return String(getSelection()).includes('4711')`, 30000);
    await handle(road, main, `h.execute('applyRedact'); return true`);
    await road.until(main, 'the redacted copy', `${HANDLE} const i = await h.info(); return i.name === 'report-redacted.pdf' && i.dirty`, 120000);
    const left = await handle(road, main, 'return h.call("pdf.extractText", {})');
    assert.doesNotMatch(left.text, /4711|Keep/);
    await road.until(main, 'the copy drawn', `${PDF_VIEW} const c = root.querySelector('.kpdf-page[data-page="0"] canvas'); return !!c && c.width > 0`, 60000);
    await shot(road, main, 'redacted');

    // A new note over the unsaved copy: 저장 안 함 lets it open, and the library lists it.
    await handle(road, main, `h.execute('noteNew', { title: '회의', template: 'lined' }); return true`);
    const discard = await road.until(main, 'the unsaved question', `
      const b = document.querySelector('#kova-app-ask button[value="discard"]')?.getBoundingClientRect();
      return b && b.width > 0 ? { x: b.left + b.width / 2, y: b.top + b.height / 2 } : null`, 60000);
    await road.click(main, discard.x, discard.y);
    await road.until(main, 'the note open', `${HANDLE} return (await h.info()).name === '회의.pdf'`, 60000);
    await handle(road, main, `await h.execute('noteLibrary'); return true`);
    // In the library: renamed, then deleted, with real clicks and keys.
    const row = (name) => `[...root.querySelectorAll('.kpdf-note-list [data-book]')].find((r) => r.textContent.startsWith(${JSON.stringify(name)}))`;
    await clickOn(road, main, 'rename', `${row('회의')}?.querySelector('[data-do="rename"]')`);
    await road.until(main, 'the name field', `${PDF_VIEW} const a = root.querySelector('.kpdf-dialog textarea'); return a?.value === '회의' && document.activeElement === a`, 30000);
    await road.keys(main, [{ key: 'a', ctrl: true }], '주간 회의');
    await road.until(main, 'the new name typed', `${PDF_VIEW} return root.querySelector('.kpdf-dialog textarea').value === '주간 회의'`, 30000);
    await clickOn(road, main, 'OK', `root.querySelector('.kpdf-dialog [data-answer="ok"]')`);
    await road.until(main, 'the note renamed', `${PDF_VIEW} return !!${row('주간 회의')} && !${row('회의')}`, 30000);
    await clickOn(road, main, 'delete', `${row('주간 회의')}?.querySelector('[data-do="delete"]')`);
    await clickOn(road, main, 'OK', `root.querySelector('.kpdf-dialog [data-answer="ok"]')`);
    await road.until(main, 'the note deleted', `${PDF_VIEW} return !${row('주간 회의')} && !!root.querySelector('.kpdf-panel[data-panel="notes"] .kpdf-empty')`, 30000);
    await shot(road, main, 'library');
  }, {
    setup: (home) => ({ doc: pdf(home, LINES, path.join(home.docs, 'report.pdf'), { timeout: 420000, onePage: true }) }),
  });
});
