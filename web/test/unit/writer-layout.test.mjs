// The writer layout's pure parts: units, offsets, links, numbering, sections and allowances.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  px, pt, fits, FIT_TOLERANCE_PX, runLength, paragraphText, safeHref, numberingLabels, noteNumbers,
  fillPagePlaceholders, retryRowBudget, layoutAllowance, sectionRanges, sectionGeometry, planLayout,
  planContinuation, patchParagraph,
} from '../../editors/writer/layout/index.js';

describe('units and tolerance', () => {
  test('points and pixels, and the fit tolerance of one twip plus a layout quantum', () => {
    assert.equal(px(72), 96);
    assert.equal(pt(96), 72);
    assert.equal(FIT_TOLERANCE_PX, (0.05 * 4) / 3 + 1 / 64);
    assert.equal(fits(100 + FIT_TOLERANCE_PX, 100), true);
    assert.equal(fits(100 + FIT_TOLERANCE_PX + 0.001, 100), false);
    assert.equal(fits(0, -FIT_TOLERANCE_PX), true);
  });

  test('placeholders and the row retry budget', () => {
    assert.equal(fillPagePlaceholders('{page} / {pages} ({page})', 'iv', 12), 'iv / 12 (iv)');
    assert.equal(fillPagePlaceholders('{pages}{page}', 3, 30), '303');
    assert.equal(retryRowBudget(100, 130), 70);
    assert.equal(retryRowBudget(100, 100.2), 99);
    assert.equal(retryRowBudget(100, 50), 99);
  });
});

describe('paragraph offsets', () => {
  const para = {
    id: 'p', type: 'paragraph', runs: [
      { type: 'text', text: 'a😀' },
      { type: 'anchor', kind: 'bookmarkStart' },
      { type: 'break', kind: 'line' },
      { type: 'tab' },
      { type: 'image', src: 'data:image/png;base64,' },
      { type: 'opaque' },
      { type: 'opaque', text: 'label' },
      { type: 'text', text: '끝' },
    ],
  };
  test('run lengths follow the editing operations: text its length, anchors and bare opaque runs 0, objects 1', () => {
    assert.deepEqual(para.runs.map(runLength), [3, 0, 1, 1, 1, 0, 1, 1]);
    assert.equal(paragraphText(para), 'a😀\n\t\uFFFC\uFFFC끝');
    assert.equal(paragraphText({ runs: [] }), '');
  });

  test('links: only http(s), mailto and tel', () => {
    const cases = [
      ['https://example.org/a?b', 'https://example.org/a?b'],
      ['HTTP://x.test', 'HTTP://x.test'],
      ['mailto:a@b.c', 'mailto:a@b.c'],
      ['tel:+82-2-123', 'tel:+82-2-123'],
      ['javascript:alert(1)', null],
      [' javascript:alert(1)', null],
      ['data:text/html,x', null],
      ['#bookmark', null],
      ['https://a b', null],
      ['https://a\u0000b', null],
      [42, null],
    ];
    for (const [href, want] of cases) assert.equal(safeHref(href), want, String(href));
  });
});

describe('numbering labels and note numbers', () => {
  test('levels count per definition, restart below, formats and bullets', () => {
    const P = (id, numId, level, style) => ({ id, type: 'paragraph', para: numId ? { numbering: { numId, level } } : { style }, runs: [] });
    const model = {
      numberings: [
        { id: '1', abstractId: 'A', levels: [{ level: 0, format: 'decimal', text: '%1.', start: 1 }, { level: 1, format: 'lowerLetter', text: '%1.%2)', start: 1 }] },
        { id: '2', abstractId: 'B', levels: [{ level: 0, format: 'bullet', text: '\uf0b7' }] },
        { id: '3', abstractId: 'C', levels: [{ level: 0, format: 'upperRoman', text: '%1', start: 4 }] },
      ],
      blocks: [
        P('a', '1', 0), P('b', '1', 1), P('c', '1', 1), P('d', '1', 0), P('e', '1', 1),
        P('f', '2', 0), P('g', null, 0, 'Listed'),
        { id: 't', type: 'table', rows: [{ cells: [{ blocks: [P('h', '3', 0)] }] }] },
        P('i', '0', 0),
      ],
    };
    const styles = new Map([['Listed', { id: 'Listed', resolved: { para: { numbering: { numId: '3', level: 0 } } } }]]);
    const labels = numberingLabels(model, styles);
    assert.deepEqual(Object.fromEntries(labels), { a: '1.', b: '1.a)', c: '1.b)', d: '2.', e: '2.a)', f: '•', g: 'IV', h: 'V' });
  });

  test('notes are numbered per kind in order of first reference', () => {
    const ref = (kind, noteId) => ({ type: 'note', kind, noteId });
    const model = { blocks: [
      { type: 'paragraph', runs: [ref('footnote', '7'), ref('endnote', '7'), ref('footnote', '3')] },
      { type: 'paragraph', runs: [ref('footnote', '7'), ref('footnote', '9')] },
    ] };
    assert.deepEqual([...noteNumbers(model)], [['footnote:7', 1], ['endnote:7', 1], ['footnote:3', 2], ['footnote:9', 3]]);
  });
});

describe('sections', () => {
  const sec = (id, extra = {}) => ({ id, type: 'nextPage', page: { width: 600, height: 800, margins: { top: 72, bottom: 72, left: 60, right: 60, gutter: 12 } }, columns: { count: 1 }, ...extra });
  test('ranges end at paragraphs carrying a section; the rest belongs to the final section', () => {
    const model = {
      sections: [sec('s1'), sec('s2'), sec('s3')],
      finalSection: 's3',
      blocks: [{ id: 'a', type: 'paragraph' }, { id: 'b', type: 'paragraph', section: 's1' }, { id: 't', type: 'table' }, { id: 'c', type: 'paragraph', section: 's2' }, { id: 'd', type: 'paragraph' }],
    };
    assert.deepEqual(sectionRanges(model).map((r) => [r.index, r.from, r.to]), [[0, 0, 2], [1, 2, 4], [2, 4, 5]]);
    // A section mark on the last block leaves no empty final range; an unknown section id is ignored.
    const ends = { ...model, blocks: [{ id: 'a', type: 'paragraph', section: 'zz' }, { id: 'b', type: 'paragraph', section: 's2' }] };
    assert.deepEqual(sectionRanges(ends).map((r) => [r.index, r.from, r.to]), [[1, 0, 2]]);
    // No sections at all: the model's page.
    const bare = sectionRanges({ blocks: [], page: { width: 300, height: 400 } });
    assert.equal(bare.length, 1);
    assert.equal(bare[0].section.page.width, 300);
  });

  test('geometry in px with gutter, columns and gaps', () => {
    const g = sectionGeometry({ sections: [sec('s', { columns: { count: 3, space: 18 } })] }, 0);
    assert.equal(g.width, 800);
    assert.equal(g.left, px(72));
    assert.equal(g.textWidth, 800 - px(72) - px(60));
    assert.equal(g.gap, 24);
    assert.equal(g.colWidth, (g.textWidth - 48) / 3);
    assert.deepEqual(g.columns, [g.colWidth, g.colWidth, g.colWidth]);
    const one = sectionGeometry({ sections: [sec('s', { columns: { count: 1, space: 50 } })] }, 0);
    assert.equal(one.gap, 0);
    assert.equal(sectionGeometry({ page: { width: 612, height: 792 } }, 0).header, 48);
  });
});

describe('allowance and incremental entry points', () => {
  test('the session allowance, else the DOCX policy', () => {
    assert.deepEqual(layoutAllowance(null), { pages: 1000, ms: 30000 });
    assert.deepEqual(layoutAllowance({ allowance: (m) => ({ pages: 2000, layoutMs: Infinity })[m] }), { pages: 2000, ms: Infinity });
    assert.deepEqual(layoutAllowance({ allowance: () => { throw new Error('x'); } }), { pages: 1000, ms: 30000 });
  });

  test('without a previous layout every plan asks for a full run', () => {
    const editor = { root: { nodeType: 1 } };
    const model = { blocks: [] };
    assert.equal(planLayout(editor, model, { blocks: [] }), null);
    assert.equal(planContinuation(editor, model), null);
    assert.equal(patchParagraph(editor, model, { blocks: [] }, null), null);
  });
});
