import test from 'node:test';
import assert from 'node:assert/strict';
import { W, at, doc, ok, p, range, t, text } from './writer-ops-helpers.mjs';

const kinds = (m) => m.blocks.filter((b) => b.type === 'paragraph').map((b) => W.listKind(m, b.para));

test('lists: a selection becomes one list, continues the list above, and turns back into paragraphs', () => {
  const m = doc([p('a', [t('one')]), p('b', [t('two')]), p('c', [t('three')])]);
  const bullets = ok(W.toggleList(m, range('a', 0, 'b', 1), 'bullet')).model;
  assert.deepEqual(kinds(bullets), ['bullet', 'bullet', null]);
  assert.equal(bullets.numberings.length, 1);
  const def = bullets.numberings[0];
  assert.deepEqual([def.levels.length, def.levels[0].format, def.levels[0].text, def.levels[1].para.indent], [9, 'bullet', '•', { left: 72, hanging: 18 }]);
  assert.equal(bullets.blocks[0].para.numbering.numId, def.id);
  assert.equal(bullets.blocks[0].para.style, 'Normal', 'the paragraph keeps its style');
  // The paragraph after the list joins it rather than starting another definition.
  const more = ok(W.toggleList(bullets, at('c', 0), 'bullet')).model;
  assert.deepEqual(kinds(more), ['bullet', 'bullet', 'bullet']);
  assert.equal(more.numberings.length, 1);
  assert.equal(more.blocks[2].para.numbering.numId, def.id);
  // Numbering one of them makes a new list of numbers: decimal, then letters, then roman numerals.
  const numbered = ok(W.toggleList(more, at('b', 0), 'number')).model;
  assert.deepEqual(kinds(numbered), ['bullet', 'number', 'bullet']);
  const n = numbered.numberings.find((d) => d.id === numbered.blocks[1].para.numbering.numId);
  assert.deepEqual(n.levels.slice(0, 3).map((l) => [l.format, l.text]), [['decimal', '%1.'], ['lowerLetter', '%2.'], ['lowerRoman', '%3.']]);
  assert.notEqual(n.id, def.id);
  // All selected already bullets: the command takes the list off.
  const plain = ok(W.toggleList(more, range('a', 0, 'c', 2), 'bullet')).model;
  assert.deepEqual(kinds(plain), [null, null, null]);
  assert.ok(plain.blocks.every((b) => !('numbering' in b.para)));
  assert.deepEqual(plain.blocks.map((b) => W.paragraphText(b)), ['one', 'two', 'three']);
});

test('lists: new ids follow the highest one; a list the style gives is switched off explicitly', () => {
  const styles = [{ id: 'Normal', type: 'paragraph' }, { id: 'ListBullet', type: 'paragraph', para: { numbering: { numId: '7', level: 0 } } }];
  const numberings = [{ id: '7', abstractId: '3', levels: [{ level: 0, format: 'bullet', text: '•' }] }, { id: '12', levels: [{ level: 0, format: 'decimal', text: '%1)' }] }];
  const m = doc([p('a', [t('styled')], { para: { style: 'ListBullet' } }), p('b', [t('x')])], { styles, numberings });
  assert.deepEqual(kinds(m), ['bullet', null]);
  const off = ok(W.toggleList(m, at('a', 0), 'bullet')).model;
  assert.deepEqual(off.blocks[0].para.numbering, { numId: '0', level: 0 });
  assert.deepEqual(kinds(off), [null, null]);
  const made = ok(W.toggleList(m, at('b', 0), 'number')).model;
  assert.equal(made.blocks[1].para.numbering.numId, '13');
  assert.throws(() => W.toggleList(m, at('b', 0), 'roman'), TypeError);
});

test('a table goes where the caret is: between the halves, before, or after the paragraph', () => {
  const base = doc([p('a', [t('abcd', { sid: 's1' })]), p('z', [t('end')])], { page: { width: 600, margins: { left: 50, right: 50 } } });
  const shape = (m) => m.blocks.map((b) => (b.type === 'table' ? `table ${b.rows.length}x${b.rows[0].cells.length}` : W.paragraphText(b)));
  for (const [where, sel, want] of [
    ['middle', at('a', 2), ['ab', 'table 2x3', 'cd', 'end']],
    ['start', at('a', 0), ['table 2x3', 'abcd', 'end']],
    ['end', at('a', 4), ['abcd', 'table 2x3', 'end']],
    ['selection', range('a', 1, 3), ['a', 'table 2x3', 'd', 'end']],
    ['last paragraph', at('z', 3), ['abcd', 'end', 'table 2x3', '']],
  ]) {
    const out = ok(W.insertTableAtCaret(base, sel, 2, 3));
    assert.deepEqual(shape(out.model), want, where);
    const table = out.model.blocks.find((b) => b.type === 'table');
    assert.equal(out.selection.start.id, table.rows[0].cells[0].blocks[0].id, where);
  }
  assert.throws(() => W.insertTableAtCaret(base, at('a', 2), 0, 3), /1–50행/);
});

test('a page break splits the paragraph and starts the second part on a new page', () => {
  const m = doc([p('a', [t('firstsecond')], { para: { style: 'Normal', pageBreakBefore: true, align: 'center' } })]);
  const out = ok(W.insertPageBreak(m, at('a', 5)));
  assert.deepEqual(out.model.blocks.map((b) => [W.paragraphText(b), !!b.para.pageBreakBefore, b.para.align]), [['first', true, 'center'], ['second', true, 'center']]);
  assert.equal(text(out.model, out.selection.start.id), 'second');
  // At the start of a paragraph no empty paragraph is left behind.
  const first = ok(W.insertPageBreak(doc([p('a', [t('one')]), p('b', [t('two')])]), at('b', 0)));
  assert.deepEqual(first.model.blocks.map((b) => [W.paragraphText(b), !!b.para.pageBreakBefore]), [['one', false], ['two', true]]);
  assert.deepEqual(first.selection, at('b', 0));
});

test('a list level indents its paragraphs: after the style, before the paragraph\'s own settings', async () => {
  const { effectivePara, renderContext } = await import('../../editors/writer/layout/render.js');
  const styles = [{ id: 'Normal', type: 'paragraph', para: { indent: { left: 5 }, align: 'left' } }, { id: 'ListBullet', type: 'paragraph', para: { numbering: { numId: '7', level: 0 } } }];
  const made = ok(W.toggleList(doc([p('a', [t('one')]), p('b', [t('two')], { para: { style: 'Normal', indent: { left: 90 } } })], { styles }), range('a', 0, 'b', 0), 'bullet')).model;
  const numberings = [...made.numberings, { id: '7', levels: [{ level: 0, format: 'bullet', text: '•', para: { indent: { left: 20, hanging: 10 } } }] }];
  const m = { ...made, numberings, blocks: [...made.blocks, p('c', [t('styled')], { para: { style: 'ListBullet' } }), p('d', [t('plain')])] };
  const ctx = renderContext(m, null);
  assert.deepEqual(m.blocks.map((b) => effectivePara(b, ctx).indent), [{ left: 36, hanging: 18 }, { left: 90 }, { left: 20, hanging: 10 }, { left: 5 }]);
  assert.equal(effectivePara(m.blocks[0], ctx).align, 'left');
});
