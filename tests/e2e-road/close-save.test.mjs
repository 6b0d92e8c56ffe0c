// Closing a window with unsaved changes and answering "저장" saves the document in place, whatever
// editor holds it: an HWP document (typed into the studio), a PPTX deck (a slide deleted from the
// slide list) and a PDF (a page turned); then the window closes and the program ends.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { createBlankDocument, openHwpDocument } from '../../web/editors/hwp/engine/index.js';
import { withProgram } from './lib/road.mjs';
import { listFolder } from './lib/md.mjs';
import { START_MS, STEP_MS, dirtyTitle, typeInto } from './lib/editors.mjs';
import { pdf, presentation, python } from './lib/office-fixtures.mjs';

// Asks the window manager to close the window and answers the question with "저장".
async function closeSaving(road, win, name) {
  await road.close(win);
  const asked = await road.until(win, 'the unsaved-changes question', `
    const d = document.querySelector('dialog#kova-app-ask[open]');
    return d ? d.querySelector('p').textContent : null`, STEP_MS);
  // The page follows the system's language (English here): the name, then the question.
  assert.equal(asked, `${name} — Save before closing?`);
  const clicked = await road.eval(win, `
    const b = document.querySelector('dialog#kova-app-ask button[value="save"]');
    if (!b) return false;
    setTimeout(() => b.click(), 50);  // after this answer the window may close and the program end
    return true;`);
  assert.ok(clicked, 'no "save" button in the question');
  const ended = await road.ended(STEP_MS);
  assert.equal(ended.code, 0);
}

test('window close, 저장: an edited HWP document is written in place', async (t) => {
  await withProgram(t, 'close-save-hwp', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await typeInto(road, main, 'hwp', { opened: '분기 보고서', text: 'road ', typed: /road\s*분기 보고서/ });

    await closeSaving(road, main, 'report.hwp');
    const reread = await openHwpDocument(new Uint8Array(fs.readFileSync(p.doc)), 'report.hwp');
    assert.equal(reread.paragraphText(0, 0), 'road 분기 보고서');
    assert.deepEqual(listFolder(home.docs), ['report.hwp']);
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'report.hwp');
      const made = createBlankDocument();
      made.insertText({ section: 0, paragraph: 0, offset: 0 }, '분기 보고서');
      fs.writeFileSync(doc, made.exportHwp());
      return { doc };
    },
  });
});

test('window close, 저장: a PPTX deck with a slide deleted is written in place', async (t) => {
  const EDITOR = `const root = document.querySelector('.editor-host:not([inert]) [data-product="slides"]') || document;`;
  const slideIds = (file) => Number(python(`
import sys, zipfile, re
xml = zipfile.ZipFile(sys.argv[1]).read('ppt/presentation.xml').decode('utf8')
print(len(re.findall(r'<p:sldId\\b', xml)))`, [file]).trim());
  await withProgram(t, 'close-save-pptx', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await road.until(main, 'two slides in the list', `${EDITOR} return root.querySelectorAll('.sl-thumb').length === 2`, START_MS);
    // Delete on the slide list removes the current (first) slide.
    await road.eval(main, `${EDITOR} root.querySelector('.sl-thumbs').focus(); return true`);
    await road.keys(main, [{ key: 'Delete' }]);
    await road.until(main, 'one slide left', `${EDITOR} return root.querySelectorAll('.sl-thumb').length === 1`, STEP_MS);
    await dirtyTitle(road, main);

    await closeSaving(road, main, 'deck.pptx');
    assert.equal(slideIds(p.doc), 1);
    assert.deepEqual(listFolder(home.docs), ['deck.pptx']);
  }, {
    setup: (home) => ({ doc: presentation(home, ['첫 장', '둘째 장'], path.join(home.docs, 'deck.pptx')) }),
  });
});

test('window close, 저장: a PDF with a page turned is written in place', async (t) => {
  const rotation = (file) => /Page\s+1 rot:\s+(\d+)/.exec(execFileSync('pdfinfo', ['-f', '1', '-l', '1', file], { encoding: 'utf8' }))?.[1];
  await withProgram(t, 'close-save-pdf', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    assert.equal(rotation(p.doc), '0');
    await road.until(main, 'the PDF editor ready', `return !!document.querySelector('.editor-host:not([inert]) button[data-action="rotate"]:not([disabled])') && window.KovaSuiteTabs.snapshot().tabs.some((tab) => !tab.loading)`, START_MS);
    // Pages are drawn before the turn is offered; the button turns the current page.
    await road.until(main, 'page 1 drawn', `return !!document.querySelector('.editor-host:not([inert]) .kpdf-pages canvas, .editor-host:not([inert]) .kpdf-pages img')`, STEP_MS);
    await road.eval(main, `document.querySelector('.editor-host:not([inert]) button[data-action="rotate"]').click(); return true`);
    await dirtyTitle(road, main);

    await closeSaving(road, main, 'doc.pdf');
    assert.equal(rotation(p.doc), '90');
  }, {
    setup: (home) => ({ doc: pdf(home, ['첫 쪽', '둘째 쪽'], path.join(home.docs, 'doc.pdf')) }),
  });
});
