// The documents the unsaved-changes flows edit, one per editor that saves through its own export: an HWP
// document (typed into the studio), a PPTX deck (a slide deleted from the slide list) and a PDF (a page
// turned); the question's "저장" answered; and the check that each was written in place.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { createBlankDocument, openHwpDocument } from '../../../web/editors/hwp/engine/index.js';
import { withProgram } from './road.mjs';
import { listFolder } from './md.mjs';
import { START_MS, STEP_MS, dirtyTitle, shows, typeInto } from './editors.mjs';
import { pdf, presentation, python } from './office-fixtures.mjs';

const SLIDES = `const root = document.querySelector('.editor-host:not([inert]) [data-product="slides"]') || document;`;
const PDF_READY = `return !!document.querySelector('.editor-host:not([inert]) button[data-action="rotate"]:not([disabled])') && window.KovaSuiteTabs.snapshot().tabs.some((tab) => !tab.loading)`;

// The question in the system's language (English here): the name, then what the answer does.
export async function answerSave(road, win, question) {
  const asked = await road.until(win, 'the unsaved-changes question', `
    const d = document.querySelector('dialog#kova-app-ask[open]');
    return d ? d.querySelector('p').textContent : null`, STEP_MS);
  assert.equal(asked, question);
  const clicked = await road.eval(win, `
    const b = document.querySelector('dialog#kova-app-ask button[value="save"]');
    if (!b) return false;
    setTimeout(() => b.click(), 50);  // after this answer the window may close and the program end
    return true;`);
  assert.ok(clicked, 'no "save" button in the question');
}

const DOCS = [
  {
    name: 'report.hwp',
    what: 'an edited HWP document',
    setup: (home) => {
      const doc = path.join(home.docs, 'report.hwp');
      const made = createBlankDocument();
      made.insertText({ section: 0, paragraph: 0, offset: 0 }, '분기 보고서');
      fs.writeFileSync(doc, made.exportHwp());
      return doc;
    },
    edit: (road, win) => typeInto(road, win, 'hwp', { opened: '분기 보고서', text: 'road ', typed: /road\s*분기 보고서/ }),
    saved: async (doc) => {
      const reread = await openHwpDocument(new Uint8Array(fs.readFileSync(doc)), 'report.hwp');
      assert.equal(reread.paragraphText(0, 0), 'road 분기 보고서');
    },
    reopened: (road, win) => shows(road, win, 'hwp', /road\s*분기 보고서/),
  },
  {
    name: 'deck.pptx',
    what: 'a PPTX deck with a slide deleted',
    setup: (home) => presentation(home, ['첫 장', '둘째 장'], path.join(home.docs, 'deck.pptx')),
    edit: async (road, win) => {
      await road.until(win, 'two slides in the list', `${SLIDES} return root.querySelectorAll('.sl-thumb').length === 2`, START_MS);
      // Delete on the slide list removes the current (first) slide.
      await road.eval(win, `${SLIDES} root.querySelector('.sl-thumbs').focus(); return true`);
      await road.keys(win, [{ key: 'Delete' }]);
      await road.until(win, 'one slide left', `${SLIDES} return root.querySelectorAll('.sl-thumb').length === 1`, STEP_MS);
      await dirtyTitle(road, win);
    },
    saved: (doc) => {
      const count = python(`
import sys, zipfile, re
xml = zipfile.ZipFile(sys.argv[1]).read('ppt/presentation.xml').decode('utf8')
print(len(re.findall(r'<p:sldId\\b', xml)))`, [doc]).trim();
      assert.equal(Number(count), 1);
    },
    reopened: (road, win) => road.until(win, 'the saved deck with one slide', `${SLIDES} return root.querySelectorAll('.sl-thumb').length === 1`, START_MS),
  },
  {
    name: 'doc.pdf',
    what: 'a PDF with a page turned',
    setup: (home) => pdf(home, ['첫 쪽', '둘째 쪽'], path.join(home.docs, 'doc.pdf')),
    edit: async (road, win) => {
      await road.until(win, 'the PDF editor ready', PDF_READY, START_MS);
      // Pages are drawn before the turn is offered; the button turns the current page.
      await road.until(win, 'page 1 drawn', `return !!document.querySelector('.editor-host:not([inert]) .kpdf-pages canvas, .editor-host:not([inert]) .kpdf-pages img')`, STEP_MS);
      await road.eval(win, `document.querySelector('.editor-host:not([inert]) button[data-action="rotate"]').click(); return true`);
      await dirtyTitle(road, win);
    },
    saved: (doc) => {
      const rotation = /Page\s+1 rot:\s+(\d+)/.exec(execFileSync('pdfinfo', ['-f', '1', '-l', '1', doc], { encoding: 'utf8' }))?.[1];
      assert.equal(rotation, '90');
    },
    reopened: (road, win) => road.until(win, 'the PDF editor ready', PDF_READY, START_MS),
  },
];

// One test per document: started with `args(doc)`, `open` brings the document in, it is edited, `run`
// leaves it and answers "저장" (resolving the window the document moved to, if any); the file is then
// written in place with nothing left beside it, and a window it moved to holds it as saved.
export function eachDocument(way, tag, { args, open = async () => {}, run }) {
  for (const d of DOCS) {
    test(`${way}, 저장: ${d.what} is written in place`, async (t) => {
      await withProgram(t, `${tag}-${path.extname(d.name).slice(1)}`, (home, doc) => args(doc), async (road, home, doc) => {
        const main = await road.window('main');
        await open(road, main, doc);
        await d.edit(road, main);
        const other = await run(road, main, d.name);
        await d.saved(doc);
        assert.deepEqual(listFolder(home.docs), [d.name]);
        if (other) {
          await d.reopened(road, other);
          assert.equal(await road.eval(other, 'return window.KovaSuiteTabs.snapshot().tabs.some((tab) => tab.dirty)'), false);
        }
      }, { setup: d.setup });
    });
  }
}
