// A DOCX made by python-docx in a window the size of a phone (390 × 844): the page switches to the
// phone view, shows the document reading first with its page fitted to the width and nothing past
// the right edge; a real click on "편집" brings the ribbon back, and a wide window again leaves the
// phone view. Screenshots of both views land in the flow's output folder.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, withProgram } from './lib/road.mjs';
import { presentation, python } from './lib/office-fixtures.mjs';

const MAKE = "import sys, docx\nd = docx.Document()\nfor i in range(8): d.add_paragraph('전화 화면에서 읽는 문단입니다. 폭에 맞춰 보입니다.')\nd.save(sys.argv[1])";
const WRITER = "const w = document.querySelector('.editor-host:not([hidden]) [data-kova-writer]');";

test('a phone-sized window reads a DOCX at the screen width and edits it with the ribbon', async (t) => {
  await withProgram(t, 'phone-view', (home, p) => [p.doc], async (road) => {
    const main = await road.window('main', 120000);
    await road.until(main, 'the document shown', `${WRITER} return !!w && w.querySelector('.kw-canvas')?.textContent.includes('전화 화면에서')`, 120000);

    await road.size(main, 390, 844);
    await road.until(main, 'the phone view reading', "return innerWidth <= 400 && window.KovaSuiteMobile?.active && document.documentElement.dataset.mMode === 'read'", 60000);
    // The page fills the width without reaching past it, however long the editor takes to lay out.
    const fit = await road.until(main, 'the page fitted to the width', `${WRITER}
      const sheet = w?.querySelector('.page-sheet')?.getBoundingClientRect();
      const scroller = w?.querySelector('.kw-scroller');
      if (!sheet || !scroller) return null;
      const room = scroller.clientWidth;
      return sheet.right <= room + 1 && sheet.width >= room * 0.8 ? { sheet: Math.round(sheet.width), room } : null`, 60000);
    assert.ok(fit.sheet <= fit.room, JSON.stringify(fit));
    const wide = await road.eval(main, 'return [document.scrollingElement.scrollWidth, document.documentElement.clientWidth]');
    assert.ok(wide[0] <= wide[1], `nothing past the right edge: ${wide}`);
    // The bar keeps clear of the window's own buttons and still names the document.
    const bar = async () => road.eval(main, `const bar = document.getElementById('m-bar');
      const end = bar.getBoundingClientRect().right - parseFloat(getComputedStyle(bar).paddingRight);
      const past = [...bar.querySelectorAll('button')].filter((b) => b.getClientRects().length && b.getBoundingClientRect().right > end + 1).map((b) => (b.dataset.m || b.dataset.ah) + ' ' + Math.round(b.getBoundingClientRect().right) + ' > ' + Math.round(end));
      return { past, name: document.getElementById('m-name').getBoundingClientRect().width }`);
    const reading = await bar();
    assert.deepEqual(reading.past, [], 'no bar button under the window buttons');
    assert.ok(reading.name > 40, `the name shows (${reading.name} px)`);
    await road.shot(main, path.join(OUT, 'phone-view-read.png'));

    const edit = await road.eval(main, `const r = document.querySelector('#m-dock [data-m="edit"]').getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 }`);
    await road.click(main, edit.x, edit.y);
    await road.until(main, 'editing with the ribbon', `${WRITER}
      return document.documentElement.dataset.mMode === 'edit' && getComputedStyle(w.querySelector('.kw-ribbon')).display !== 'none'`);
    assert.deepEqual((await bar()).past, [], 'no bar button under the window buttons while editing');
    await road.shot(main, path.join(OUT, 'phone-view-edit.png'));

    await road.size(main, 1100, 760);
    await road.until(main, 'the PC view back', "return innerWidth > 1000 && window.KovaSuiteMobile?.active === false && !document.documentElement.classList.contains('m-on')", 60000);
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'phone.docx');
      python(MAKE, [doc]);
      return { doc };
    },
  });
});

// A LibreOffice deck in the phone view: the find bar's hits are painted on the slide in view with the
// find highlights, the hit shown in its own colour, and closing the bar takes them away.
const MARKS = `const get = (name) => [...(CSS.highlights.get(name) ?? [])].map((r) => r.toString());
  const marks = CSS.highlights.has('m-find') ? [get('m-find'), get('m-find-all')] : null;`;

test('a phone-sized window finds a word on slides and highlights its hits', async (t) => {
  await withProgram(t, 'phone-view-slides', (home, p) => [p.doc], async (road) => {
    const main = await road.window('main', 120000);
    await road.until(main, 'the deck shown', "return !!document.querySelector('.editor-host:not([hidden]) .sl-stage g.slide-object')", 120000);
    await road.size(main, 390, 844);
    await road.until(main, 'the phone view reading', "return innerWidth <= 400 && window.KovaSuiteMobile?.active && document.documentElement.dataset.mMode === 'read'", 60000);
    const centre = (sel) => road.eval(main, `const r = document.querySelector('${sel}').getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }`);
    const find = await centre('#m-dock [data-m="find"]');
    await road.click(main, find.x, find.y);
    await road.until(main, 'the find field focused', "return document.activeElement?.id === 'm-fq'");
    // The field has room for a query: the window's button row steps aside while finding.
    const field = await road.eval(main, "return Math.round(document.getElementById('m-fq').getBoundingClientRect().width)");
    assert.ok(field >= 120, `the find field is ${field} px wide`);
    await road.keys(main, [], 'kiwi');
    await road.until(main, 'the first hit marked', `${MARKS} return document.getElementById('m-fcount').textContent === '1 / 3' && JSON.stringify(marks) === '[["Kiwi"],[]]'`, 60000);
    const next = await centre('#m-find [data-mf="next"]');
    await road.click(main, next.x, next.y);
    await road.until(main, 'both hits of slide 2 marked', `${MARKS} return document.getElementById('m-fcount').textContent === '2 / 3' && JSON.stringify(marks) === '[["kiwi"],["KIWI"]]'`, 60000);
    await road.shot(main, path.join(OUT, 'phone-view-slides-find.png'));
    const close = await centre('#m-find [data-mf="close"]');
    await road.click(main, close.x, close.y);
    await road.until(main, 'the marks gone', "return !CSS.highlights.has('m-find') && !CSS.highlights.has('m-find-all')");
    assert.equal(await road.eval(main, "return getComputedStyle(document.getElementById('kova-wc')).display"), 'flex', 'the window buttons are back');
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'kiwi.pptx');
      presentation(home, ['Kiwi one', 'two kiwi and KIWI'], doc);
      return { doc };
    },
  });
});
