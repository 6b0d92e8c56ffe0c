import test from 'node:test';
import assert from 'node:assert/strict';
import { W, at, doc, ok, p, range, refuses, runsOf, t, table, text } from './writer-ops-helpers.mjs';

const src = (text, extra = {}) => t(text, { sid: 's1', tn: 0, marks: { font: 'Arial' }, ...extra });

test('selections are ordered, clamped and kept off surrogate halves', () => {
  const m = doc([p('a', [t('ab😀cd')]), p('b', [t('xyz')])]);
  const s = W.normalizeSelection(m, { start: { id: 'b', offset: 99 }, end: { id: 'a', offset: 3 } });
  assert.deepEqual([s.start.id, s.start.offset, s.end.id, s.end.offset], ['a', 2, 'b', 3]);
  const u = W.normalizeSelection(m, at('nope', 5));
  assert.deepEqual([u.start.id, u.start.offset], ['a', 0]);
  refuses(() => W.normalizeSelection(doc([table('t', 1, 1)].map((x) => ({ ...x, rows: [] }))), at('a', 0)), 'NO_PARAGRAPH');
});

test('typing keeps the source identity of a run with the same marks; new formatting gets none', () => {
  const m = doc([p('a', [src('Hello world')])]);
  const typed = ok(W.insertMultiline(m, at('a', 5), 'XY'));
  assert.deepEqual(runsOf(typed.model, 'a'), [src('HelloXY world')]);
  assert.deepEqual(typed.selection, at('a', 7));
  const bold = ok(W.insertMultiline(m, at('a', 5), 'B', { font: 'Arial', bold: true }));
  const runs = runsOf(bold.model, 'a');
  assert.equal(runs.length, 3);
  assert.equal(runs[1].sid, undefined);
  assert.equal(runs[1].tn, undefined);
  assert.deepEqual([runs[0].sid, runs[0].tn, runs[2].sid, runs[2].tn], ['s1', 0, 's1', undefined]);
});

test('replacing across runs continues the first replaced character', () => {
  const m = doc([p('a', [t('ab', { sid: 'x', marks: { italic: true } }), t('cd', { sid: 'y', marks: { bold: true } })])]);
  const r = ok(W.insertMultiline(m, range('a', 1, 3), 'Z'));
  assert.deepEqual(runsOf(r.model, 'a'), [t('aZ', { sid: 'x', marks: { italic: true } }), t('d', { sid: 'y', marks: { bold: true } })]);
  // A range that starts on an object continues the marks in front of it instead.
  const o = doc([p('a', [t('ab', { marks: { italic: true } }), { type: 'image', marks: {} }, t('c')])]);
  const r2 = ok(W.insertMultiline(o, range('a', 2, 3), 'Q'));
  assert.deepEqual(runsOf(r2.model, 'a')[0], t('abQ', { marks: { italic: true } }));
});

test('replacing across paragraphs joins them, keeps markers and moves comments', () => {
  const mark = (kind) => ({ type: 'anchor', kind, id: '3' });
  const m = doc([
    p('a', [t('one')]),
    p('b', [t('tw'), mark('commentRangeStart'), t('o')]),
    p('c', [t('thr'), mark('commentRangeEnd'), t('ee')]),
  ], { comments: [{ id: '9', anchor: 'b', text: 'x', imported: false }] });
  const r = ok(W.replaceSelection(m, range('a', 1, 'c', 3), [t('-')]));
  assert.deepEqual(r.model.blocks.map((b) => b.id), ['a']);
  assert.deepEqual(runsOf(r.model, 'a'), [t('o'), mark('commentRangeStart'), mark('commentRangeEnd'), t('-ee')]);
  assert.equal(r.model.comments[0].anchor, 'a');
  assert.deepEqual(r.selection, at('a', 2));
});

test('replacing across paragraphs is refused across cells, objects, tables and section ends', () => {
  const cells = doc([table('t', 1, 2)]);
  refuses(() => W.replaceSelection(cells, range('tr0c0', 0, 'tr0c1', 1), []), 'CROSS_CELL');
  const withTable = doc([p('a', [t('x')]), table('t', 1, 1), p('b', [t('y')])]);
  refuses(() => W.replaceSelection(withTable, range('a', 0, 'b', 1), []), 'OBJECT_IN_RANGE');
  const section = doc([p('a', [t('x')], { section: 's1' }), p('b', [t('y')])]);
  refuses(() => W.replaceSelection(section, range('a', 0, 'b', 1), []), 'SECTION_JOIN_RANGE');
  // The joined paragraph takes over the section end of the last one.
  const last = doc([p('a', [t('x')]), p('b', [t('y')], { section: 's1' })]);
  assert.equal(ok(W.replaceSelection(last, range('a', 1, 'b', 0), [])).model.blocks[0].section, 's1');
});

test('deleting a selection that holds a comment keeps both of its markers', () => {
  const m = doc([p('a', [t('abcdef')])]);
  const c = W.addComment(m, 'a', 'note', 'Kim', { from: 2, to: 4 });
  const r = ok(W.deleteAt(c.model, range('a', 1, 5), -1));
  assert.equal(text(r.model, 'a'), 'af');
  const kinds = runsOf(r.model, 'a').filter((x) => x.type === 'anchor').map((x) => x.anchorKind);
  assert.deepEqual(kinds, ['start', 'end', 'ref']);
  assert.equal(r.model.comments.length, 1);
});

test('pasting several lines makes paragraphs with the original properties', () => {
  const para = { style: 'Body', align: 'center', pageBreakBefore: true, mark: { size: 9 } };
  const m = doc([p('a', [src('Hello world')], { para, sid: 'ps' })]);
  const r = ok(W.insertMultiline(m, at('a', 5), 'X\r\nY\nZ'));
  const [a, b, c] = r.model.blocks;
  assert.equal(r.model.blocks.length, 3);
  assert.deepEqual([W.paragraphText(a), W.paragraphText(b), W.paragraphText(c)], ['HelloX', 'Y', 'Z world']);
  assert.equal(a.sid, 'ps');
  assert.equal(b.sid, undefined);
  assert.deepEqual(b.para, { style: 'Body', align: 'center', mark: { size: 9 } });
  assert.deepEqual(r.selection, at(c.id, 1));
  assert.equal(c.runs[c.runs.length - 1].sid, 's1');
  // Change tracking: one paragraph, the lines separated by line breaks, all marked inserted.
  const tr = ok(W.insertMultiline({ ...m, trackChanges: true, author: 'Lee' }, at('a', 5), 'X\nY\nZ'));
  assert.equal(tr.model.blocks.length, 1);
  const ins = runsOf(tr.model, 'a').filter((x) => x.change);
  assert.deepEqual(ins.map((x) => x.type), ['text', 'break', 'text', 'break', 'text']);
  assert.ok(ins.every((x) => x.change.kind === 'ins' && x.change.author === 'Lee' && x.sid === undefined));
});

test('pasted text is cleaned and limited', () => {
  const m = doc([p('a', [])]);
  const r = ok(W.insertMultiline(m, at('a', 0), 'a\u0001b\tc\u0007'));
  assert.deepEqual(runsOf(r.model, 'a').map((x) => x.type), ['text', 'tab', 'text']);
  assert.equal(text(r.model, 'a'), 'ab\tc');
  refuses(() => W.insertMultiline(m, at('a', 0), 'x'.repeat(1000001)), 'TEXT_TOO_LONG');
  refuses(() => W.insertMultiline(doc([p('a', [], { section: 's' })]), at('a', 0), 'x\ny'), 'SECTION_MULTILINE');
  // Typing into an empty paragraph takes its paragraph mark, else the defaults.
  const marked = doc([p('a', [], { para: { mark: { size: 20 } } })]);
  assert.deepEqual(runsOf(ok(W.insertMultiline(marked, at('a', 0), 'q')).model, 'a')[0].marks, { size: 20 });
  assert.deepEqual(runsOf(r.model, 'a')[0].marks, W.DEFAULT_MARKS);
});

test('Enter splits a paragraph keeping run identities on both sides', () => {
  const m = doc([p('a', [src('Hello world')], { para: { style: 'Normal', pageBreakBefore: true } })]);
  const r = ok(W.splitParagraph(m, at('a', 5)));
  const [a, b] = r.model.blocks;
  assert.equal(b.id, r.selection.start.id);
  assert.deepEqual(a.runs, [src('Hello')]);
  assert.deepEqual(b.runs.map((x) => [x.text, x.sid]), [[' world', 's1']]);
  assert.equal(b.para.pageBreakBefore, undefined);
  assert.deepEqual(b.para.mark, { font: 'Arial' });
  // Joining again restores the single source run.
  const j = ok(W.deleteAt(r.model, at(b.id, 0), -1));
  assert.deepEqual(j.model.blocks, [{ ...a, runs: [src('Hello world')] }]);
  assert.deepEqual(j.selection, at('a', 5));
});

test('Enter at the end of a heading gives its next style', () => {
  const styles = [
    { id: 'Heading1', next: 'Body', para: { outlineLevel: 0 }, marks: { size: 20 } },
    { id: 'Body', para: { spacing: { after: 3 } }, marks: { size: 10 } },
  ];
  const m = doc([p('h', [t('Title')], { para: { style: 'Heading1' } })], { styles });
  const r = ok(W.splitParagraph(m, at('h', 5)));
  assert.deepEqual(r.model.blocks[1].para, { spacing: { after: 3 }, style: 'Body', mark: { size: 10 } });
  const mid = ok(W.splitParagraph(m, at('h', 2)));
  assert.equal(mid.model.blocks[1].para.style, 'Heading1');
  refuses(() => W.splitParagraph({ ...m, trackChanges: true }, at('h', 1)), 'TRACKED_SPLIT');
  refuses(() => W.splitParagraph(doc([p('s', [t('x')], { section: 's1' })]), at('s', 1)), 'SECTION_SPLIT');
});

test('Backspace and Delete remove grapheme clusters and words', () => {
  const cases = [
    // [text, offset, direction, byWord, expected text, caret]
    ['ab😀', 4, -1, false, 'ab', 2],
    ['a👨‍👩‍👧b', 9, -1, false, 'ab', 1],
    ['a한b', 1, 1, false, 'ab', 1],
    ['one two   three', 10, -1, true, 'one three', 4],
    ['one two', 7, -1, true, 'one ', 4],
    ['one two', 3, 1, true, 'one', 3],
    ['one  ', 5, -1, true, '', 0],
  ];
  for (const [s, o, d, w, want, c] of cases) {
    const r = ok(W.deleteAt(doc([p('a', [t(s)])]), at('a', o), d, w));
    assert.equal(text(r.model, 'a'), want, `${s} @${o}`);
    assert.deepEqual(r.selection, at('a', c));
  }
});

test('joining paragraphs at their edges', () => {
  const m = doc([p('a', [t('x')]), p('b', [t('y')])], { comments: [{ id: '1', anchor: 'b', text: 'c', imported: false }] });
  const fwd = ok(W.deleteAt(m, at('a', 1), 1));
  assert.equal(text(fwd.model, 'a'), 'xy');
  assert.equal(fwd.model.comments[0].anchor, 'a');
  // Nothing to join with: a table or the start of the document leaves the model as it is.
  const tbl = doc([table('t', 1, 1), p('b', [t('y')])]);
  assert.equal(W.deleteAt(tbl, at('b', 0), -1).model, tbl);
  assert.equal(W.deleteAt(m, at('a', 0), -1).model, m);
  refuses(() => W.deleteAt(doc([p('a', [t('x')], { section: 's' }), p('b', [])]), at('b', 0), -1), 'SECTION_JOIN');
  refuses(() => W.deleteAt({ ...m, trackChanges: true }, at('b', 0), -1), 'TRACKED_JOIN');
});

test('tracked Backspace marks text deleted and steps over deleted text', () => {
  const m = doc([p('a', [t('abc', { sid: 's' })])], { trackChanges: true, author: 'Kim' });
  const one = ok(W.deleteAt(m, at('a', 3), -1));
  assert.equal(text(one.model, 'a'), 'abc');
  assert.deepEqual(one.selection, at('a', 2));
  const two = ok(W.deleteAt(one.model, at('a', 3), -1));
  const runs = runsOf(two.model, 'a');
  // The second Backspace extends the first deletion.
  assert.deepEqual(runs.map((r) => [r.text, r.change?.kind, r.change?.id]), [['a', undefined, undefined], ['bc', 'del', '1']]);
  assert.deepEqual(two.selection, at('a', 1));
});

test('operations never change their input and fail without partial results', () => {
  const m = doc([p('a', [t('x')]), table('t', 1, 1), p('b', [t('y')])]);
  refuses(() => W.insertMultiline(m, range('a', 0, 'b', 1), 'q\nr'), 'OBJECT_IN_RANGE');
  assert.equal(text(m, 'a'), 'x');
});

test('an unknown end makes a caret at the start; edits that change nothing keep the model', () => {
  const m = doc([p('a', [t('ab')]), p('b', [t('cd')])]);
  const s = W.normalizeSelection(m, range('b', 1, 'gone', 2));
  assert.deepEqual([s.start.id, s.start.offset, s.end.id, s.end.offset], ['a', 0, 'a', 0]);
  assert.equal(W.replaceSelection(m, at('a', 1), []).model, m);
  assert.equal(W.insertMultiline(m, at('a', 1), '').model, m);
});
