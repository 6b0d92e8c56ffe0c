// Text written on a turned page, in the real program: a one-page PDF of two lines written by LibreOffice;
// a word found with the find box (real keys) is marked; the rotate button (a real click) turns the page and
// the mark moves with the word; a real drag down the first line selects it, a drag with
// the highlighter down the second marks it; a real double click on each line and real keys give
// both lines the same Korean and Latin letters; the header and page-number dialog puts a Korean header
// and "1 / 1" on the page; Ctrl+S writes the file in place. qpdf finds it sound, poppler reads the
// header and the number across the top and the bottom of the page as shown, and the two lines share
// one embedded font subset.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, withProgram } from './lib/road.mjs';
import { HANDLE, PDF_VIEW, pdf, savePdfInPlace } from './lib/office-fixtures.mjs';
import { clickOn, lineAt, openLineDialog, revision } from './lib/pdf.mjs';

const LINES = ['Apples grow on the first line.', 'Pears ripen on the second line.'];

// The same letters in both: the second line needs no font of its own.
const NEW = ['사과 Apples', 'Apples 사과'];
const HEADER = '과일 보고서';
/** Words as poppler finds them on the page as shown: [{word, x, y, w, h}]. */
function popplerWords(file) {
  const xml = execFileSync('pdftotext', ['-q', '-bbox', file, '-'], { encoding: 'utf8' });
  return [...xml.matchAll(/<word xMin="([\d.-]+)" yMin="([\d.-]+)" xMax="([\d.-]+)" yMax="([\d.-]+)">([^<]*)<\/word>/g)]
    .map(([, x0, y0, x1, y1, word]) => ({ word, x: Number(x0), y: Number(y0), w: x1 - x0, h: y1 - y0 }));
}

test('kova-suite fruit.pdf: a page turned, its lines rewritten in Korean, a header and page number added, saved in place', async (t) => {
  await withProgram(t, 'pdf-turned', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await road.until(main, 'the page drawn', `${PDF_VIEW} return !!root.querySelector('.kpdf-page[data-page="0"] .kpdf-run')`, 90000);

    // "ripen" found with real keys: one mark, across the page.
    await clickOn(road, main, 'the find box', `root.querySelector('.kpdf-query')`);
    await road.until(main, 'the find box focused', `${PDF_VIEW} return root.querySelector('.kpdf-query') === document.activeElement`, 30000);
    await road.keys(main, [], 'ripen');
    await road.until(main, 'the word typed', `${PDF_VIEW} return root.querySelector('.kpdf-query').value === 'ripen'`, 30000);
    await road.keys(main, [{ key: 'Return' }]);
    /** The one search mark on the page, read across the page or down it: its middle and size. */
    const hitMark = (down) => `${PDF_VIEW} const m = [...root.querySelectorAll('.kpdf-page[data-page="0"] .kpdf-hit')].map((x) => x.getBoundingClientRect());
      return m.length === 1 && (m[0].height > m[0].width) === ${down} ? { x: m[0].left + m[0].width / 2, y: m[0].top + m[0].height / 2, w: m[0].width, h: m[0].height } : null`;
    await road.until(main, 'the word marked', hitMark(false), 60000);

    await clickOn(road, main, 'the rotate button', `root.querySelector('button[data-action="rotate"]')`);
    await revision(road, main, 1);
    await road.until(main, 'the page shown turned', `${PDF_VIEW}
      const b = root.querySelector('.kpdf-page[data-page="0"]').getBoundingClientRect();
      return b.width > b.height && !!root.querySelector('.kpdf-page[data-page="0"] .kpdf-run')`, 60000);

    // The lines read down the turned page: a drag from the top of a line to its bottom takes its words.
    const ends = (line) => road.until(main, `the ends of ${line}`, `${HANDLE} ${PDF_VIEW}
      const o = (await h.call('pdf.pageData', { page: 0 })).objects.find((x) => x.type === 'text' && x.text === ${JSON.stringify(line)});
      const box = root.querySelector('.kpdf-page[data-page="0"]').getBoundingClientRect();
      const k = box.width / (await h.read({ page: 0, limit: 1 })).pages[0].width;
      if (!o || !(o.rect.height > 4 * o.rect.width)) return null;
      const x = box.left + (o.rect.x + o.rect.width / 2) * k;
      return { x, top: box.top + o.rect.y * k + 1, bottom: box.top + (o.rect.y + o.rect.height) * k - 1, rect: o.rect }`, 60000);
    const first = await ends(LINES[0]);
    await road.drag(main, first.x, first.top, first.x, first.bottom, 12);
    const chosen = await road.until(main, 'the first line selected', `${PDF_VIEW}
      const s = String(getSelection()).trim();
      return s.length > 10 ? s : null`, 30000);
    assert.ok(LINES[0].startsWith(chosen) && chosen.length >= LINES[0].length - 1, `selected: ${JSON.stringify(chosen)}`);

    await clickOn(road, main, 'the highlighter', `root.querySelector('button[data-action="tool-highlight"]')`);
    const second = await ends(LINES[1]);
    // The mark has moved with the word: down the turned page, on the second line's place.
    const after = await road.until(main, 'the mark turned', hitMark(true), 60000);
    assert.ok(Math.abs(after.x - second.x) < Math.max(6, after.w) && after.y > second.top - 2 && after.y < second.bottom + 2, JSON.stringify({ after, second }));
    await road.drag(main, second.x, second.top, second.x, second.bottom, 12);
    await revision(road, main, 2);
    const mark = (await road.until(main, 'the highlight', `${HANDLE}
      return (await h.call('pdf.pageData', { page: 0 })).annotations.find((a) => a.type === 'highlight') ?? null`, 30000)).rect;
    // The mark lies on the second line, along all of it.
    assert.ok(Math.abs(mark.x + mark.width / 2 - (second.rect.x + second.rect.width / 2)) < second.rect.width / 2, JSON.stringify({ mark, line: second.rect }));
    assert.ok(mark.height > 0.9 * second.rect.height && mark.width < 2 * second.rect.width, JSON.stringify({ mark, line: second.rect }));
    await clickOn(road, main, 'the select tool', `root.querySelector('button[data-action="tool-select"]')`);

    for (const [i, line] of LINES.entries()) {
      await openLineDialog(road, main, line, await lineAt(road, main, line));
      await road.keys(main, [{ key: 'a', ctrl: true }], NEW[i]);
      await road.until(main, 'the words typed', `${PDF_VIEW} return root.querySelector('.kpdf-dialog textarea').value === ${JSON.stringify(NEW[i])}`, 30000);
      await clickOn(road, main, 'OK', `root.querySelector('.kpdf-dialog [data-answer="ok"]')`);
      await revision(road, main, 3 + i);
    }

    await clickOn(road, main, 'the header button', `root.querySelector('button[data-action="furniture"]')`);
    // The page numbers are offered already; the header is typed.
    await clickOn(road, main, 'the header field', `root.querySelector('.kpdf-dialog input[name="hc"]')`);
    await road.until(main, 'the header field focused', `${PDF_VIEW} return root.querySelector('.kpdf-dialog input[name="hc"]') === document.activeElement`, 30000);
    await road.keys(main, [], HEADER);
    await road.until(main, 'the header typed', `${PDF_VIEW} return root.querySelector('.kpdf-dialog input[name="hc"]').value === ${JSON.stringify(HEADER)}`, 30000);
    await road.keys(main, [{ key: 'Return' }]);
    await revision(road, main, 5);
    await road.until(main, 'the header shown', `${PDF_VIEW}
      return [...root.querySelectorAll('.kpdf-page[data-page="0"] .kpdf-run')].some((r) => r.textContent.includes(${JSON.stringify(HEADER)}))`, 60000);
    await road.shot(main, path.join(OUT, 'pdf-turned.png')).catch(() => null);

    await savePdfInPlace(road, main, p.doc);
    assert.match(execFileSync('pdfinfo', [p.doc], { encoding: 'utf8' }), /^Page rot:\s+90$/m);
    const words = popplerWords(p.doc);
    const [width, height] = /^Page size:\s+([\d.]+) x ([\d.]+)/m.exec(execFileSync('pdfinfo', [p.doc], { encoding: 'utf8' })).slice(1).map(Number);
    // Shown turned: the page is wider than high as poppler lays it out too.
    const shown = { width: Math.max(width, height), height: Math.min(width, height) };
    const find = (word) => words.filter((w) => w.word === word);
    // The header reads across the top as shown, centred; the number across the bottom.
    const header = find('보고서')[0];
    assert.ok(header && header.w > header.h, `the header reads across: ${JSON.stringify(header)}`);
    assert.ok(header.y < shown.height * 0.15, `the header at the top: ${header.y}`);
    const number = words.filter((w) => /^\d$|^\/$/.test(w.word) && w.y > shown.height * 0.85);
    assert.equal(number.map((w) => w.word).join(' '), '1 / 1', `the page number at the bottom: ${JSON.stringify(words.slice(-4))}`);
    // The rewritten lines, each once, where the page's own lines were.
    for (const word of ['사과', 'Apples']) assert.equal(find(word).length, 2, `${word} twice`);
    assert.doesNotMatch(words.map((w) => w.word).join(' '), /Pears|grow/);
    // One subset for both lines, one for the header: two embedded Noto Sans KR fonts, not three.
    const fonts = execFileSync('pdffonts', [p.doc], { encoding: 'utf8' }).split('\n').filter((l) => /NotoSansKR/.test(l)).map((l) => l.split(/\s+/)[0]);
    assert.equal(fonts.length, 2, fonts.join(', '));
    assert.notEqual(fonts[0], fonts[1]);
  }, {
    setup: (home) => {
      // LibreOffice is slow to start on a busy machine: it gets as long as the flow allows.
      return { doc: pdf(home, LINES, path.join(home.docs, 'fruit.pdf'), { timeout: 420000, onePage: true }) };
    },
  });
});
