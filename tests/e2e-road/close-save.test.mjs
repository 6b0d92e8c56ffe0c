// Saving an edited document when its window closes, or when its tab moves to a window of its own: the
// same question, answered "저장", writes it in place through its editor's own export, whatever editor
// holds it: an HWP document (typed into the studio), a PPTX deck (a slide deleted from the slide list)
// and a PDF (a page turned).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { createBlankDocument, openHwpDocument } from '../../web/editors/hwp/engine/index.js';
import { waitFor, withProgram } from './lib/road.mjs';
import { listFolder } from './lib/md.mjs';
import { START_MS, STEP_MS, clickShown, dirtyTitle, shows, typeInto } from './lib/editors.mjs';
import { pdf, presentation, python } from './lib/office-fixtures.mjs';

const SLIDES = `const root = document.querySelector('.editor-host:not([inert]) [data-product="slides"]') || document;`;
const PDF_READY = `return !!document.querySelector('.editor-host:not([inert]) button[data-action="rotate"]:not([disabled])') && window.KovaSuiteTabs.snapshot().tabs.some((tab) => !tab.loading)`;

// The question in the system's language (English here): the name, then what the answer does.
async function answerSave(road, win, question) {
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

const WAYS = {
  // Opened from the command line, the document has the window; the window manager closes it and the
  // program ends once the document is written.
  'window close': {
    args: (doc) => [doc],
    open: async () => {},
    run: async (road, win, name) => {
      await road.close(win);
      await answerSave(road, win, `${name} — Save before closing?`);
      const ended = await road.ended(STEP_MS);
      assert.equal(ended.code, 0);
      return null;
    },
  },
  // Dropped on the suite window, the document has a tab; the tab's own "open in a new window" button (a
  // real click) saves it first, then it leaves this window and opens in a window of its own.
  'tab to a new window': {
    args: () => [],
    open: async (road, win, doc) => {
      await road.until(win, 'the suite shell', 'return !!window.KovaSuiteTabs');
      assert.equal(await road.drop(win, [doc]), true, 'the host did not take the drop');
    },
    run: async (road, win, name) => {
      await clickShown(road, win, 'the tab\'s new-window button', { name: 'doc', code: 'const doc = document;' },
        `(doc) => doc.querySelector('.dtab[aria-selected="true"] .dtab-pop')`);
      await answerSave(road, win, `${name} — It is saved, then opened in a new window.`);
      const other = await waitFor('a window of its own', async () => (await road.windows()).find((w) => w.label && w.label !== 'main'), { timeout: START_MS });
      await road.until(win, 'the tab gone from the first window', `return !window.KovaSuiteTabs.snapshot().tabs.some((tab) => tab.name === ${JSON.stringify(name)})`, STEP_MS);
      return other;
    },
  },
};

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

for (const [way, { args, open, run }] of Object.entries(WAYS)) {
  for (const d of DOCS) {
    test(`${way}, 저장: ${d.what} is written in place`, async (t) => {
      const tag = `close-save-${way.split(' ')[0]}-${path.extname(d.name).slice(1)}`;
      await withProgram(t, tag, (home, doc) => args(doc), async (road, home, doc) => {
        const main = await road.window('main');
        await open(road, main, doc);
        await d.edit(road, main);
        const other = await run(road, main, d.name);
        await d.saved(doc);
        assert.deepEqual(listFolder(home.docs), [d.name]);
        // The window it moved to holds the document as saved, with nothing left unsaved.
        if (other) {
          await d.reopened(road, other);
          assert.equal(await road.eval(other, 'return window.KovaSuiteTabs.snapshot().tabs.some((tab) => tab.dirty)'), false);
        }
      }, { setup: d.setup });
    });
  }
}
