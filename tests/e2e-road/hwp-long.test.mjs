// A 100-page HWPX opened from the command line: its first page is drawn when only the first pages are
// laid out, and the rest follow while the document is in use, until the status bar gives the whole count.
// PageDown (real keys) goes to page 50, a click at the end of a line there and typed keys change it; the
// next page goes on with the next paragraph. Ctrl+S writes the file in place; read again, it holds the
// edit and lays out to the page count the status bar showed.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { openHwpDocument } from '../../web/editors/hwp/engine/index.js';
import { OUT, withProgram } from './lib/road.mjs';
import { marks, nextMark } from './lib/md.mjs';
import { clickInStudio } from './lib/editors.mjs';
import { longHwpx } from './lib/office-fixtures.mjs';

const STUDIO = "const f = document.querySelector('iframe[data-kova-hwp-studio]'); const d = f && f.contentDocument;";
const pageText = (i) => `${STUDIO} return (d?.querySelector('.hs-page[data-page="${i}"]')?.textContent ?? '')`;
// The paragraph numbers that begin on a page ("<n>번째 문단"), or null while it shows none.
const numbersOn = (i) => `${STUDIO} const n = [...(d?.querySelectorAll('.hs-page[data-page="${i}"] svg text') ?? [])]
  .map((e) => /(\\d+)번째 문단/.exec(e.textContent)?.[1]).filter(Boolean).map(Number); return n.length ? n : null`;
// Whether the caret is drawn on page `page` (from 1).
const caretOn = (page) => `${STUDIO} const c = d?.querySelector('.hs-caret')?.getBoundingClientRect(); const y = c && c.top + c.height / 2;
  const on = c && [...d.querySelectorAll('.hs-page')].find((e) => { const b = e.getBoundingClientRect(); return y >= b.top && y <= b.bottom; });
  return !!on && Number(on.dataset.page) + 1 === ${page}`;
// The status bar's "Page <n> of <m>" as m = [n, m].
const pageLabel = `${STUDIO} const l = /(\\d+)\\D+(\\d+)/.exec(d?.getElementById('sb-page')?.textContent ?? ''); const m = l && [Number(l[1]), Number(l[2])]`;

test('kova-suite long.hwpx: the first page before the rest, typing on page 50, saved in place', async (t) => {
  const made = longHwpx(100);
  await withProgram(t, 'hwp-long', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 90000);
    await road.until(main, 'the first page', `${pageText(0)}.includes('1번째 문단')`, 120000);
    const first = await road.until(main, 'the first page drawn', `${STUDIO} const [m] = f?.contentWindow.performance.getEntriesByName('hwp:first-page') ?? []; return m ? m.detail : null`, 60000);
    assert.ok(first.pagesLaidOut <= 3 && !first.done, `laid out for the first page: ${JSON.stringify(first)}`);
    await road.until(main, 'the whole page count', `${pageLabel}; return m && m[1] === ${made.pages}`, 120000);

    // Page 50 by the keyboard, then a click at the end of its first line of text and typed keys.
    await clickInStudio(road, main, 'the first line', '.hs-page[data-page="0"] svg text');
    await road.until(main, 'the studio taking keys', `${STUDIO} return d.hasFocus() && d.activeElement?.id === 'hs-input'`, 30000);
    for (let page = 2; page <= 50; page++) {
      await road.keys(main, [{ key: 'Page_Down' }]);
      await road.until(main, `the caret on page ${page}`, caretOn(page), 60000);
    }
    const before = await road.until(main, 'page 50 drawn', numbersOn(49), 60000);
    await clickInStudio(road, main, 'the end of the first paragraph on page 50', `.hs-page[data-page="49"] svg text`);
    const at = await road.eval(main, `${STUDIO} const e = [...d.querySelectorAll('.hs-page[data-page="49"] svg text')].find((x) => /${before[0]}번째 문단/.test(x.textContent));
      const r = f.getBoundingClientRect(), b = e.getBoundingClientRect(); return { x: Math.round(r.left + b.right - 1), y: Math.round(r.top + b.top + b.height / 2) };`);
    await road.click(main, at.x, at.y);
    // Keys wait for the click: the caret at the point clicked.
    await road.until(main, 'the caret at the end of the line', `${STUDIO} const c = d.querySelector('.hs-caret').getBoundingClientRect(), r = f.getBoundingClientRect();
      return Math.abs(r.left + c.left - ${at.x}) < 6 && Math.abs(r.top + c.top + c.height / 2 - ${at.y}) < 6`, 30000);
    await road.keys(main, [], 'XYZ');
    await road.until(main, 'the keys on page 50', `${pageText(49)}.includes('XYZ')`, 60000);
    await road.shot(main, path.join(OUT, 'hwp-long.png'));
    // The page after it (scrolled to) goes on with the next paragraph: none lost or drawn twice.
    await road.eval(main, `${STUDIO} d.querySelector('.hs-page[data-page="50"]').scrollIntoView({ block: 'start' }); return true`);
    const after = await road.until(main, 'page 51 drawn', numbersOn(50), 60000);
    const on50 = await road.eval(main, numbersOn(49));
    assert.ok(after[0] === Math.max(...on50) + 1, `page 50 ends with ${Math.max(...on50)}, page 51 begins with ${after[0]}`);

    const since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], 120000);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
    const shown = await road.until(main, 'the page count after the edit', `${pageLabel}; return m && m[1]`, 60000);

    const back = await openHwpDocument(new Uint8Array(fs.readFileSync(p.doc)), 'long.hwpx');
    assert.equal(back.paragraphCount(0), made.paragraphs);
    const edited = back.paragraphs(0).filter((q) => q.text.includes('XYZ'));
    assert.equal(edited.length, 1);
    assert.match(edited[0].text, new RegExp(`^${before[0]}번째 문단`));
    assert.equal(back.pageCount(), shown, 'the status bar gave the saved document\'s page count');
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'long.hwpx');
      fs.writeFileSync(doc, made.bytes);
      return { doc };
    },
  });
});
