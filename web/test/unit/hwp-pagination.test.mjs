// HWP layout page by page: the first page before the whole document, and a layout taken up again
// after an edit drawing every page exactly as a layout made from nothing.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { HwpDocument } from '../../editors/hwp/engine/document.js';
import { openHwpDocument } from '../../editors/hwp/engine/index.js';
import { paragraph, DEFAULT_PAGE } from '../../editors/hwp/engine/model.js';
import { encodePng } from '../../editors/hwp/engine/png.js';

const pos = (paragraph, offset, section = 0) => ({ section, paragraph, offset });
const line = (i) => `${i}번째 문단: 다람쥐 헌 쳇바퀴에 타고파. The quick brown fox jumps over the lazy dog ${i}.`;
const note = (text) => [paragraph(text)];
const cell = (row, col, text) => ({ row, col, rowSpan: 1, colSpan: 1, width: 14000, height: 0, paragraphs: [paragraph(text)] });
const table = (label) => ({ at: 0, table: { rows: 2, cols: 2, cells: [cell(0, 0, label), cell(0, 1, '수량'), cell(1, 0, '사과'), cell(1, 1, '12')] } });

/** Two sections with a header, a footer and master pages, footnotes, endnotes, page breaks, tables and a picture. */
function model() {
  const png = encodePng(4, 4, new Uint8Array(4 * 4 * 4).fill(200));
  const body = (count, section) => Array.from({ length: count }, (_, i) => {
    const p = paragraph(line(`${section}-${i}`));
    if (i % 37 === 5) return { ...p, notes: [{ at: 3, kind: 'footnote', paragraphs: note(`각주 ${i}`) }] };
    if (i % 53 === 9) return { ...p, notes: [{ at: 4, kind: 'endnote', paragraphs: note(`미주 ${i}`) }] };
    if (i % 61 === 20) return { ...p, pageBreak: true };
    if (i % 45 === 30) return { ...paragraph(''), tables: [table(`표 ${i}`)] };
    if (i === 70) return { ...p, images: [{ at: 0, image: { width: 20000, height: 30000, mime: 'image/png', data: png, name: 'p.png' } }] };
    return p;
  });
  return { sections: [
    { page: { ...DEFAULT_PAGE }, header: [paragraph('머리말')], footer: [paragraph('꼬리말')], masterPages: { both: { text: '바탕쪽 글' } }, paragraphs: body(260, 0) },
    { page: { ...DEFAULT_PAGE, landscape: true }, paragraphs: body(120, 1) },
  ] };
}

/** Everything a page shows and is clicked by, for every page. */
const pictureOf = (doc) => Array.from({ length: doc.pageCount() }, (_, i) => doc.pageSvg(i) + JSON.stringify(doc.pageContent(i)));

test('the first page is laid out without the rest; the page count and the last page lay out the whole', () => {
  const doc = new HwpDocument(model(), 'hwpx');
  assert.match(doc.pageSvg(0), /0-0번째/);
  const first = doc.layoutState();
  assert.equal(first.done, false);
  assert.ok(first.ready >= 1 && first.ready <= 2, `pages laid out for the first: ${first.ready}`);
  assert.ok(first.estimate > 10, `an estimate of the whole: ${first.estimate}`);
  // In slices: each one adds pages until the layout is done; the result is the whole layout's.
  let state = first;
  for (let k = 0; !state.done && k < 10000; k++) {
    const next = doc.layoutFor(1);
    assert.ok(next.ready >= state.ready);
    state = next;
  }
  assert.equal(state.done, true);
  assert.equal(state.ready, doc.pageCount());
  assert.equal(state.estimate, doc.pageCount());
  assert.deepEqual(pictureOf(doc), pictureOf(new HwpDocument(doc.model, 'hwpx')));
  assert.equal(doc.hasPage(doc.pageCount()), false);
  assert.equal(doc.hasPage(doc.pageCount() - 1), true);
});

// Each edit, made after laying out `before` pages (Infinity: all): the pages after it equal those of a
// fresh layout of the same document, and the page the edit is on was reached without the rest.
const EDITS = [
  ['typing in the middle of the first section', (d) => d.insertText(pos(130, 10), '새 글자 '.repeat(30)), 130],
  ['deleting across a page', (d) => d.deleteRange(pos(100, 5), pos(140, 3)), 100],
  ['a paragraph split just after a page break', (d) => d.splitParagraph(pos(82, 4)), 82],
  ['a page break taken away', (d) => d.setParagraphText(0, 81, ''), 81],
  ['larger line spacing on one paragraph', (d) => d.setParaFormat(pos(200, 0), pos(200, 0), { lineSpacing: 400 }), 200],
  ['text in a table cell', (d) => d.setCellText({ section: 0, paragraph: 30, control: 0, cell: 3, cellParagraph: 0 }, '줄\n'.repeat(20)), 30],
  ['the second section\'s page setup', (d) => d.setPageSetup(1, { landscape: false }), null],
  ['the master page', (d) => d.kovaSetMasterPage(0, 'odd', '홀수 쪽 바탕'), null],
  ['paragraphs added at the end', (d) => d.insertParagraphs(1, 119, ['끝 1', '끝 2']), null],
  ['the first paragraph', (d) => d.insertText(pos(0, 0), '앞 '), 0],
];

test('after an edit the layout goes on from the changed page and draws every page as a fresh layout does', () => {
  for (const before of [Infinity, 3, 12]) {
    for (const [name, edit, paragraphAt] of EDITS) {
      const doc = new HwpDocument(model(), 'hwpx');
      doc.layoutFor(0);
      if (before === Infinity) doc.pageCount();
      else while (doc.layoutState().ready < before && !doc.layoutState().done) doc.layoutFor(0);
      edit(doc);
      if (paragraphAt !== null && before === Infinity) {
        const r = doc.caretRect(pos(paragraphAt, 0));
        assert.ok(r, name);
        const { ready, done } = doc.layoutState();
        if (r.page < 20) assert.ok(!done && ready <= r.page + 2, `${name}: ${ready} pages laid out for page ${r.page + 1}`);
      }
      assert.deepEqual(pictureOf(doc), pictureOf(new HwpDocument(doc.model, 'hwpx')), `${name} (after ${before} pages)`);
      // Undo and redo take the layout back and forth the same way.
      assert.equal(doc.undo(), true);
      assert.deepEqual(pictureOf(doc), pictureOf(new HwpDocument(doc.model, 'hwpx')), `${name} undone`);
      assert.equal(doc.redo(), true);
      assert.deepEqual(pictureOf(doc), pictureOf(new HwpDocument(doc.model, 'hwpx')), `${name} redone`);
    }
  }
});

test('a document read from a file: page by page, the same pages after typing on a later page', async () => {
  const src = new HwpDocument(model(), 'hwpx');
  const doc = await openHwpDocument(src.exportHwpx(), 'long.hwpx');
  const total = new HwpDocument(doc.model, 'hwpx').pageCount();
  assert.ok(total > 12);
  assert.ok(doc.layoutState().ready < total);
  const at = pos(150, 2);
  const page = doc.caretRect(at).page;
  doc.insertText(at, '가');
  assert.equal(doc.caretRect({ ...at, offset: 3 }).page, page);
  assert.ok(!doc.layoutState().done, 'typing does not lay out the pages after the caret');
  assert.deepEqual(pictureOf(doc), pictureOf(new HwpDocument(doc.model, 'hwpx')));
});
