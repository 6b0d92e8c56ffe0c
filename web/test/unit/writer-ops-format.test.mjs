import test from 'node:test';
import assert from 'node:assert/strict';
import { W, at, doc, ok, p, range, refuses, runsOf, t, text } from './writer-ops-helpers.mjs';

test('formatting part of a source run keeps its identity and cuts it in three', () => {
  const m = doc([p('a', [t('Hello', { sid: 's', tn: 4, marks: { font: 'Arial', fontHAnsi: 'X' } })])]);
  const r = ok(W.formatSelection(m, range('a', 1, 3), { bold: true, font: 'Noto', sup: true }));
  const runs = runsOf(r.model, 'a');
  assert.deepEqual(runs.map((x) => [x.text, x.sid, x.tn]), [['H', 's', 4], ['el', 's', undefined], ['lo', 's', undefined]]);
  assert.deepEqual(runs[1].marks, { font: 'Noto', bold: true, vertAlign: 'superscript' });
  const sub = ok(W.formatSelection(r.model, range('a', 1, 3), { sub: true, bold: false }));
  assert.deepEqual(runsOf(sub.model, 'a')[1].marks, { font: 'Noto', vertAlign: 'subscript' });
  // A caret in a non-empty paragraph changes nothing; in an empty one the paragraph mark.
  assert.equal(W.formatSelection(m, at('a', 2), { bold: true }).model, m);
  const empty = ok(W.formatSelection(doc([p('e', [])]), at('e', 0), { italic: true }));
  assert.equal(empty.model.blocks[0].para.mark.italic, true);
});

test('colours are kept as the model keeps them; highlights become named colours', () => {
  const m = doc([p('a', [t('abc')])]);
  const r = ok(W.formatSelection(m, range('a', 0, 3), { color: '#12abEF', highlight: '#FFFF10' }));
  assert.deepEqual(runsOf(r.model, 'a')[0].marks, { color: '12ABEF', highlight: 'yellow' });
  const off = ok(W.formatSelection(r.model, range('a', 0, 3), { highlight: '' }));
  assert.deepEqual(runsOf(off.model, 'a')[0].marks, { color: '12ABEF' });
});

test('turning off a mark the paragraph style gives stays explicit', () => {
  const m = doc([p('a', [t('abc', { marks: { bold: true } })], { para: { style: 'Strong' } })], { styles: [{ id: 'Strong', marks: { bold: true } }] });
  assert.deepEqual(runsOf(ok(W.formatSelection(m, range('a', 0, 3), { bold: false })).model, 'a')[0].marks, { bold: false });
});

test('tracked formatting keeps the marks before and drops them when they come back', () => {
  const m = doc([p('a', [t('abc', { marks: { size: 10 } })])], { trackChanges: true, author: 'Kim' });
  const r = ok(W.formatSelection(m, range('a', 0, 3), { bold: true }));
  const fc = runsOf(r.model, 'a')[0].formatChange;
  assert.deepEqual([fc.id, fc.author, fc.marks], ['1', 'Kim', { size: 10 }]);
  const back = ok(W.formatSelection(r.model, range('a', 0, 3), { bold: false }));
  assert.equal(runsOf(back.model, 'a')[0].formatChange, undefined);
  const pending = doc([p('a', [t('abc', { change: { id: '4', kind: 'ins', author: 'Kim' } })])], { trackChanges: true });
  refuses(() => W.formatSelection(pending, range('a', 0, 2), { bold: true }), 'FORMAT_PENDING');
});

test('markIsActive at a caret and over a range', () => {
  const m = doc([p('a', [t('ab', { marks: { bold: true } }), t('cd'), { type: 'image' }, t('e', { marks: { bold: true } })])]);
  assert.equal(W.markIsActive(m, at('a', 2), 'bold'), true);
  assert.equal(W.markIsActive(m, at('a', 3), 'bold'), false);
  assert.equal(W.markIsActive(m, range('a', 0, 2), 'bold'), true);
  assert.equal(W.markIsActive(m, range('a', 1, 3), 'bold'), false);
});

test('formatTextExact checks text, offsets and marks', () => {
  const m = doc([p('a', [t('ab😀cd', { sid: 's' })]), p('o', [t('x'), { type: 'image' }])]);
  const r = ok(W.formatTextExact(m, 'a', '😀', { bold: true, color: '#000000' }, 2, 4));
  assert.deepEqual([r.from, r.to, r.changed], [2, 4, true]);
  assert.deepEqual(runsOf(r.model, 'a')[1].marks, { bold: true, color: '000000' });
  assert.equal(W.formatTextExact(r.model, 'a', '😀', { bold: true }, 2, 4).changed, false);
  refuses(() => W.formatTextExact(m, 'a', 'ab', { bold: true }, 1, 3), 'TEXT_CHANGED');
  refuses(() => W.formatTextExact(m, 'a', 'ab\uD83D', { bold: true }, 0, 3), 'TEXT_CHANGED');
  refuses(() => W.formatTextExact(m, 'o', 'x', { bold: true }, 0, 1), 'TEXT_ONLY');
  const bad = [{ size: 5 }, { size: 73 }, { font: '' }, { font: 'x'.repeat(81) }, { color: 'red' }, { highlight: '#12' },
    { bold: 'yes' }, { sup: true, sub: true }, { shadow: true }];
  for (const marks of bad) refuses(() => W.formatTextExact(m, 'a', 'ab', marks, 0, 2), 'BAD_MARKS');
});

test('paragraph properties: spacing switches automatic spacing off, alignment follows the direction', () => {
  const m = doc([p('a', [t('x')], { para: { spacing: { before: 0, beforeAuto: true } } }), p('b', [t('y')], { para: { bidi: true } })]);
  const r = ok(W.setParagraphs(m, range('a', 0, 'b', 1), { before: 12, align: 'right' }));
  const [a, b] = r.model.blocks;
  assert.deepEqual(a.para, { spacing: { before: 12, beforeAuto: false }, align: 'right' });
  assert.deepEqual(b.para, { bidi: true, spacing: { before: 12, beforeAuto: false }, align: 'left' });
  assert.equal(W.shownAlignment(b.para), 'right');
});

test('applying a style replaces paragraph properties and run marks, links stay', () => {
  const link = { href: 'https://a.example' };
  const m = doc([p('a', [t('ab', { marks: { bold: true, link } }), { type: 'tab', marks: { size: 3 } }], { para: { style: 'Normal', align: 'center' } })],
    { styles: [{ id: 'Quote', para: { indent: { left: 20 } }, marks: { italic: true } }] });
  const r = ok(W.applyStyle(m, at('a', 1), 'Quote'));
  const b = r.model.blocks[0];
  assert.deepEqual(b.para, { indent: { left: 20 }, style: 'Quote', mark: { italic: true } });
  assert.deepEqual(b.runs.map((x) => x.marks), [{ italic: true, link }, { italic: true }]);
  refuses(() => W.applyStyle(m, at('a', 0), 'Missing'), 'NO_STYLE');
});

test('links accept http, https, mailto and bookmarks only', () => {
  const m = doc([p('a', [t('abcd')])]);
  const cases = [
    ['https://x.example/a?b=1', { href: 'https://x.example/a?b=1' }],
    ['mailto:a@b.example', { href: 'mailto:a@b.example' }],
    ['#intro', { anchor: 'intro' }],
  ];
  for (const [target, link] of cases) assert.deepEqual(runsOf(ok(W.setLink(m, range('a', 1, 3), target)).model, 'a')[1].marks.link, link);
  for (const bad of ['javascript:alert(1)', 'file:///etc/passwd', 'https://a b', 'http://a\u0007', '#', 'ftp://x', 42]) refuses(() => W.setLink(m, range('a', 0, 1), bad), 'BAD_LINK');
  const linked = W.setLink(m, range('a', 0, 4), '#x').model;
  assert.deepEqual(runsOf(ok(W.setLink(linked, range('a', 0, 4), '')).model, 'a'), [t('abcd')]);
});

test('search: literal, case, whole words, objects skipped, excerpts and limits', () => {
  const m = doc([p('a', [t('Cat cat_ concat CAT'), { type: 'image' }, t('cat')]), p('b', [t('x'.repeat(30) + 'cat' + 'y'.repeat(50))])]);
  assert.deepEqual(W.searchDocument(m, 'cat').map((h) => [h.id, h.from, h.to]), [['a', 0, 3], ['a', 4, 7], ['a', 12, 15], ['a', 16, 19], ['a', 20, 23], ['b', 30, 33]]);
  assert.deepEqual(W.searchDocument(m, 'cat', true).map((h) => h.from), [4, 12, 20, 30]);
  assert.deepEqual(W.searchDocument(m, 'cat', false, 5000, true).map((h) => h.from), [0, 16, 20]);
  assert.deepEqual(W.searchDocument(m, 'T\uFFFCc'), []);
  assert.equal(W.searchDocument(m, 'cat', false, 2).length, 2);
  assert.equal(W.searchDocument(m, 'cat')[5].excerpt, 'x'.repeat(24) + 'cat' + 'y'.repeat(40));
  assert.deepEqual(W.searchDocument(m, ''), []);
  assert.deepEqual(W.searchDocument(m, 'x'.repeat(10001)), []);
});

test('replace all keeps each match’s formatting', () => {
  const m = doc([p('a', [t('a', { marks: { bold: true } }), t('bA', { sid: 's' }), t('cA', { marks: { italic: true } })])]);
  const r = ok(W.replaceAll(m, 'a', 'xy'));
  assert.equal(r.count, 3);
  assert.deepEqual(runsOf(r.model, 'a'), [t('xy', { marks: { bold: true } }), t('bxy', { sid: 's' }), t('cxy', { marks: { italic: true } })]);
  // Across runs: the first replaced character's run continues.
  const across = doc([p('a', [t('he', { marks: { bold: true } }), t('llo')])]);
  assert.deepEqual(runsOf(ok(W.replaceAll(across, 'ell', 'E')).model, 'a'), [t('hE', { marks: { bold: true } }), t('o')]);
  const tracked = ok(W.replaceAll({ ...m, trackChanges: true, author: 'K' }, 'A', 'Z', true));
  assert.equal(tracked.count, 2);
  assert.deepEqual(W.revisions(tracked.model).map((x) => [x.kind, x.text]), [['del', 'A'], ['ins', 'Z'], ['del', 'A'], ['ins', 'Z']]);
  assert.equal(W.replaceAll(m, 'zzz', 'q').model, m);
});

test('text boxes give hits over their position; only editable boxes are replaced', () => {
  const box = { type: 'shape', blocks: [p('in', [t('find me')])] };
  const locked = { type: 'shape', text: 'find locked', locked: true };
  const m = doc([p('a', [t('x'), box, locked])]);
  const hits = W.searchDocument(m, 'find');
  assert.deepEqual(hits.map((h) => [h.from, h.to, h.textBox.runIndex, h.textBox.editable]), [[1, 2, 1, true], [2, 3, 2, false]]);
  const r = ok(W.replaceAll(m, 'find', 'got'));
  assert.equal(r.count, 1);
  assert.equal(W.paragraphText(runsOf(r.model, 'a')[1].blocks[0]), 'got me');
  assert.equal(runsOf(r.model, 'a')[2].text, 'find locked');
});
