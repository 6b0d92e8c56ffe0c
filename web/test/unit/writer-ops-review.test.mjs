import test from 'node:test';
import assert from 'node:assert/strict';
import { W, at, doc, ok, p, range, refuses, runsOf, t, table, text } from './writer-ops-helpers.mjs';

const markers = (model, id) => runsOf(model, id).filter((r) => r.type === 'anchor').map((r) => `${r.anchorKind ?? r.kind}:${r.commentId ?? r.id}`);

test('comments on a range get markers; on a caret the whole paragraph', () => {
  const bookmark = { type: 'anchor', kind: 'bookmarkStart', id: '0', name: 'b' };
  const m = doc([p('a', [t('abc'), bookmark, t('def')])], { author: 'Hong Gil Dong' });
  const r = ok(W.addComment(m, 'a', 'first', '', { from: 1, to: 3 }));
  assert.equal(r.id, '0');
  // The end goes before the bookmark that already stands at its offset.
  assert.deepEqual(markers(r.model, 'a'), ['start:0', 'end:0', 'ref:0', 'bookmarkStart:0']);
  const c = r.model.comments[0];
  assert.deepEqual([c.anchor, c.author, c.initials, c.text, c.done, c.imported], ['a', 'Hong Gil Dong', 'HGD', 'first', false, false]);
  assert.match(c.date, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
  assert.ok(!Number.isNaN(Date.parse(c.dateUtc)));
  assert.equal(W.commentText(c), 'first');
  const whole = ok(W.addComment(r.model, 'a', 'second', 'Kim', undefined));
  assert.deepEqual(markers(whole.model, 'a'), ['start:1', 'start:0', 'end:0', 'ref:0', 'bookmarkStart:0', 'end:1', 'ref:1']);
  assert.equal(whole.model.comments[1].anchor, 'a');
  refuses(() => W.addComment(m, 'a', '  ', 'Kim'), 'EMPTY_COMMENT');
  // Across paragraphs: the start in the first, the end in the last.
  const two = doc([p('a', [t('ab')]), p('b', [t('cd')])]);
  const x = ok(W.addComment(two, 'a', 'n', 'K', range('a', 1, 'b', 1)));
  assert.deepEqual([markers(x.model, 'a'), markers(x.model, 'b')], [['start:0'], ['end:0', 'ref:0']]);
});

test('a new comment never reuses the id of a deleted one', () => {
  const m = doc([p('a', [t('text')])], { comments: [{ id: '7', sid: 'c7', author: 'A', blocks: [p('c', [t('old')])] }] });
  const removed = ok(W.removeComments(m, ['7'])).model;
  assert.deepEqual(removed.comments, []);
  const r = ok(W.addComment(removed, 'a', 'new', 'B', { from: 0, to: 2 }));
  assert.ok(Number(r.id) > 7, r.id);
  // Ids of markers left in the text count as used too.
  const withMarker = doc([p('a', [t('x'), { type: 'anchor', kind: 'commentRangeStart', id: '12' }])]);
  assert.equal(W.addComment(withMarker, 'a', 'n', 'B').id, '13');
});

test('replies join the first comment’s thread and share its state', () => {
  let m = doc([p('a', [t('abc')])]);
  m = W.addComment(m, 'a', 'root', 'A', { from: 0, to: 1 }).model;
  m = W.resolveComment(m, '0', true).model;
  const r1 = ok(W.replyComment(m, '0', 'one', 'B'));
  const r2 = ok(W.replyComment(r1.model, r1.id, 'two', 'C'));
  const threads = W.commentThreads(r2.model);
  assert.equal(threads.length, 1);
  assert.deepEqual(threads[0].replies.map((c) => [c.id, c.parent, c.done]), [['1', '0', true], ['2', '0', true]]);
  // Each reply has markers of its own beside the first comment's, or other programs drop it.
  assert.deepEqual(markers(r2.model, 'a'), ['start:0', 'start:2', 'start:1', 'end:0', 'end:2', 'end:1', 'ref:0', 'ref:2', 'ref:1']);
  const reopened = ok(W.resolveComment(r2.model, '2', false)).model;
  assert.ok(reopened.comments.every((c) => c.done === false));
  // Deleting the first comment deletes its replies and the markers made here.
  const gone = ok(W.removeComments(r2.model, ['0'])).model;
  assert.deepEqual(gone.comments, []);
  assert.deepEqual(markers(gone, 'a'), []);
  refuses(() => W.replyComment(r2.model, '99', 'x'), 'NO_COMMENT');
  const outside = doc([p('a', [t('x')])], { comments: [{ id: '4', sid: 's', author: 'A' }] });
  refuses(() => W.replyComment(outside, '4', 'x'), 'REPLY_OUTSIDE');
});

test('removing an imported comment keeps the markers read from the file', () => {
  const start = { type: 'anchor', kind: 'commentRangeStart', id: '3', oid: 'o1' };
  const m = doc([p('a', [start, t('x')])], { comments: [{ id: '3', sid: 's', author: 'A' }] });
  const r = ok(W.removeComments(m, ['3']));
  assert.deepEqual(runsOf(r.model, 'a')[0], start);
  // Only the model that is saved leaves them out.
  const saved = ok(W.pruneCommentMarkers(r.model));
  assert.deepEqual(runsOf(saved, 'a'), [t('x')]);
  assert.equal(W.pruneCommentMarkers(m), m);
});

test('comments made here follow their markers and go when their place goes', () => {
  let m = doc([p('a', [t('one')]), p('b', [t('two')])]);
  m = W.addComment(m, 'b', 'n', 'A', { from: 0, to: 3 }).model;
  m = W.replyComment(m, '0', 'r', 'B').model;
  const joined = ok(W.deleteAt(m, at('b', 0), -1)).model;
  assert.deepEqual(joined.comments.map((c) => c.anchor), ['a', 'a']);
  // Markers removed by hand (not through an operation): the thread goes at the next sync.
  const stripped = { ...joined, blocks: [{ ...joined.blocks[0], runs: [t('onetwo')] }] };
  assert.deepEqual(W.syncComments(stripped).comments, []);
  assert.equal(W.syncComments(joined), joined);
  assert.deepEqual(W.commentsAt(joined, at('a', 4)).map((c) => c.id), ['0']);
  assert.deepEqual(W.commentsAt(joined, at('a', 1)).map((c) => c.id), []);
});

test('tracked replacement marks deletions and insertions with consecutive ids', () => {
  const m = doc([p('a', [t('hello', { sid: 's', tn: 1 })])], { trackChanges: true, author: 'Kim' });
  const r = ok(W.replaceSelection(m, range('a', 1, 3), [t('EY')]));
  const runs = runsOf(r.model, 'a');
  assert.deepEqual(runs.map((x) => [x.text, x.change?.kind, x.change?.id]), [['h', undefined, undefined], ['el', 'del', '1'], ['EY', 'ins', '2'], ['lo', undefined, undefined]]);
  assert.ok(runs[2].sid === undefined && runs[2].tn === undefined);
  assert.deepEqual(r.selection, at('a', 5));
  // Deleting one's own insertion removes it; another author's insertion is refused.
  const own = ok(W.trackedReplace(r.model, range('a', 3, 5), []));
  assert.equal(text(own.model, 'a'), 'hello');
  const other = { ...r.model, author: 'Lee' };
  refuses(() => W.trackedReplace(other, range('a', 3, 4), []), 'TRACKED_OTHER_AUTHOR');
  refuses(() => W.trackedReplace(r.model, range('a', 2, 2), [t('x')]), 'TRACKED_IN_DELETED');
  refuses(() => W.trackedReplace(r.model, at('a', 0), [{ type: 'image' }]), 'TRACKED_OBJECT_INSERT');
  const obj = doc([p('a', [t('a'), { type: 'image' }, t('b')]), p('b', [t('c')])], { trackChanges: true });
  refuses(() => W.trackedReplace(obj, range('a', 0, 3), []), 'TRACKED_OBJECT_DELETE');
  refuses(() => W.trackedReplace(obj, range('a', 0, 'b', 1), []), 'TRACKED_MULTI');
  const high = doc([p('a', [t('x', { change: { id: '2147483000', kind: 'ins', author: 'Kim' } }), t('y')])], { trackChanges: true, author: 'Kim' });
  refuses(() => W.trackedReplace(high, at('a', 2), [t('z')]), 'CHANGE_ID_RANGE');
});

test('accepting and rejecting revisions', () => {
  const fc = { id: '5', author: 'A', marks: { italic: true } };
  const m = doc([p('a', [
    t('keep'),
    t('del', { change: { id: '1', kind: 'del', author: 'A' } }),
    t('ins', { change: { id: '2', kind: 'ins', author: 'A' } }),
    t('fmt', { marks: { bold: true }, formatChange: fc }),
  ])]);
  const acc = ok(W.resolveRevisions(m, 'accept'));
  assert.equal(acc.count, 3);
  assert.deepEqual(runsOf(acc.model, 'a'), [t('keepins'), t('fmt', { marks: { bold: true } })]);
  const rej = ok(W.resolveRevisions(m, 'reject'));
  assert.deepEqual(runsOf(rej.model, 'a'), [t('keepdel'), t('fmt', { marks: { italic: true } })]);
  const one = ok(W.resolveRevisions(m, 'reject', '2'));
  assert.equal(one.count, 1);
  assert.equal(text(one.model, 'a'), 'keepdelfmt');
});

// Keys one after another under tracking: [name, paragraph runs, author, keys, revisions as kind:id:text].
// A key is a character typed at the caret, '<' Backspace, '>' Delete, or '@n' the caret moved to n.
const other = { id: '5', kind: 'ins', author: 'Lee', date: '2026-01-01T00:00:00Z' };
const TYPING = [
  ['typing is one insertion', [t('ab')], 'Kim', '@1xyz', ['ins:1:xyz']],
  ['Backspace held is one deletion', [t('abcd')], 'Kim', '@4<<<', ['del:1:bcd']],
  ['Delete held is one deletion', [t('abcd')], 'Kim', '@0>>', ['del:1:ab']],
  ['Backspace inside the typing takes typed letters back', [t('ab')], 'Kim', '@1xyz<', ['ins:1:xy']],
  ['typing elsewhere is a new insertion', [t('abcd')], 'Kim', '@1x@4y', ['ins:1:x', 'ins:2:y']],
  ['after another author\'s insertion, a new one', [t('a'), t('b', { change: other })], 'Kim', '@2x', ['ins:5:b', 'ins:6:x']],
  ['after one\'s own earlier insertion it continues', [t('a'), t('b', { change: { ...other, author: 'Kim' } })], 'Kim', '@2x', ['ins:5:bx']],
];
for (const [name, runs, author, keys, want] of TYPING) {
  test(`tracked keys: ${name}`, () => {
    let m = doc([p('a', runs)], { trackChanges: true, author });
    let sel = at('a', 0);
    for (const [, move, key] of keys.matchAll(/@(\d+)|(.)/g)) {
      if (move !== undefined) sel = at('a', Number(move));
      else if (key === '<' || key === '>') ({ model: m, selection: sel } = ok(W.deleteAt(m, sel, key === '<' ? -1 : 1)));
      else ({ model: m, selection: sel } = ok(W.insertMultiline(m, sel, key)));
    }
    assert.deepEqual(W.revisions(m).map((r) => `${r.kind}:${r.id}:${r.text}`), want);
  });
}

test('a composition is tracked by its committed difference only', () => {
  const m = doc([p('a', [t('한국어 문서', { sid: 's' })])], { trackChanges: true, author: 'Kim' });
  const r = ok(W.trackDOMChange(m, 'a', [t('한국말 문서', { sid: 's' })]));
  assert.deepEqual(runsOf(r.model, 'a').map((x) => [x.text, x.change?.kind]), [['한국', undefined], ['어', 'del'], ['말', 'ins'], [' 문서', undefined]]);
  assert.equal(W.trackDOMChange(m, 'a', [t('한국어 문서')]).model, m);
  // An emoji replaced by another that shares its high surrogate is replaced whole.
  const e = doc([p('a', [t('x😀')])], { trackChanges: true });
  const r2 = ok(W.trackDOMChange(e, 'a', [t('x😃')]));
  assert.deepEqual(runsOf(r2.model, 'a').map((x) => x.text), ['x', '😀', '😃']);
});

test('counting words, characters, paragraphs, tables and images', () => {
  const m = doc([p('a', [t('two words'), { type: 'image' }]), table('t', 1, 2), p('b', [t('😀')])]);
  assert.deepEqual(W.stats(m), { words: 5, characters: 9 + 4 + 4 + 4 + 1 + 3, paragraphs: 4, tables: 1, images: 1 });
  assert.equal(W.plainText(m), 'two words[객체]\nr0c0\nr0c1\n😀');
});

test('snapshot size counts large strings once as assets', () => {
  const pic = 'data:image/png;base64,' + 'A'.repeat(20000);
  const img = { type: 'image', src: pic };
  const m = doc([p('a', [img]), p('b', [{ ...img }])]);
  const s = W.modelSize(m);
  assert.equal(s.assets, pic.length * 2);
  const small = doc([p('a', []), p('b', [])]);
  assert.equal(W.modelSize(small).bytes, JSON.stringify(small).length * 2);
  assert.ok(s.bytes < 2000);
});

test('tracked paragraph marks: accepting a deletion or rejecting an insertion joins paragraphs', () => {
  const del = { id: '8', kind: 'del', author: 'A' };
  const ins = { id: '9', kind: 'ins', author: 'A' };
  const m = doc([p('a', [t('one')], { markChange: del }), p('b', [t('two')], { para: { style: 'Next' } }), p('c', [t('three')], { markChange: ins }), p('d', [t('four')])],
    { comments: [{ id: '1', anchor: 'b', text: 'x', imported: false }] });
  assert.deepEqual(W.revisions(m).filter((r) => r.mark).map((r) => [r.id, r.paragraphId, r.from]), [['8', 'a', 3], ['9', 'c', 5]]);
  const acc = ok(W.resolveRevisions(m, 'accept'));
  assert.equal(acc.count, 2);
  assert.deepEqual(acc.model.blocks.map((b) => [b.id, W.paragraphText(b), b.para.style, b.markChange]), [['a', 'onetwo', 'Next', undefined], ['c', 'three', 'Normal', undefined], ['d', 'four', 'Normal', undefined]]);
  assert.equal(acc.model.comments[0].anchor, 'a');
  const rej = ok(W.resolveRevisions(m, 'reject'));
  assert.deepEqual(rej.model.blocks.map((b) => [b.id, W.paragraphText(b), b.markChange]), [['a', 'one', undefined], ['b', 'two', undefined], ['c', 'threefour', undefined]]);
});
