// The Writer's body-composition and text-box tools over the real operations and undo history.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import test from 'node:test';
import { makeWriterTools } from '../../editors/writer/agent/tools.js';
import { History } from '../../editors/writer/host/history.js';
import { validateModel } from '../../../engines/writer/js/model-check.js';
import { W, p, t } from './writer-ops-helpers.mjs';

function canonical(v) {
  if (Array.isArray(v)) return `[${v.map(canonical).join(',')}]`;
  if (v && typeof v === 'object') return `{${Object.keys(v).sort().map((k) => `${JSON.stringify(k)}:${canonical(v[k])}`).join(',')}}`;
  return JSON.stringify(v ?? null);
}
const sha = (block) => createHash('sha256').update(canonical(block)).digest('hex');
const evidence = (model, ...ids) => ids.map((id) => ({ id, blockSha256: sha(model.blocks.find((b) => b.id === id)) }));

function setup(model) {
  const st = { model, selection: null, history: new History(model, null) };
  let revision = 0;
  const internal = {
    st,
    readOnly: () => false,
    token: () => `1:${revision}`,
    commit(next, selection) {
      if (next === st.model) return false;
      st.history.commit(next, selection, null);
      st.model = next;
      revision++;
      return true;
    },
  };
  const tools = makeWriterTools({ api: {}, internal, view: { render() {}, pageCount: () => 1 } });
  const call = (name, args) => tools.wrap(name).run(args);
  return { st, call };
}

const styles = [{ id: 'Normal', type: 'paragraph' }, { id: 'Heading1', type: 'paragraph' }];
const base = () => ({
  blocks: [p('a', [t('Intro')]), p('b', [t('old one')]), p('c', [t('old two')]), p('d', [t('End')])],
  comments: [],
  styles,
  page: { width: 612, height: 792, margins: { top: 72, bottom: 72, left: 72, right: 72 } },
});
const PROOF = { version: 1, phase: 'preflight', nativeTool: 'writer.composeBody', nativeExecutionStarted: false, sideEffects: false };

test('composeBody replaces a range with paragraphs and a table as one undo step, with a separator after a closing table', async () => {
  const { st, call } = setup(base());
  const out = await call('writer.composeBody', {
    target: { fromBlockId: 'b', toBlockId: 'c' },
    expectedBlocks: evidence(st.model, 'b', 'c'),
    blocks: [
      { kind: 'paragraph', text: 'Summary', styleId: 'Heading1', format: { align: 'center', after: 12 }, marks: { bold: true, color: '#112233' } },
      { kind: 'table', cells: [['Item', 'Qty', 'Note'], ['Pen', '2', 'blue'], ['Ink', '1', '']], merges: [{ row: 2, column: 1, colSpan: 2 }], rowFormats: [{ cantSplit: true }] },
      { kind: 'table', cells: [['x']] },
    ],
    pageLayout: { marginsMm: { left: 20, right: 20 } },
  });
  validateModel(st.model);
  assert.deepEqual(out.removedIds, ['b', 'c']);
  assert.deepEqual(out.createdBlocks.map((b) => [b.kind, b.separator]), [['paragraph', false], ['table', false], ['paragraph', true], ['table', false]]);
  assert.deepEqual(out.separatorIds, [out.createdBlocks[2].id]);
  const kinds = st.model.blocks.map((b) => (b.type === 'table' ? 'table' : W.paragraphText(b)));
  assert.deepEqual(kinds, ['Intro', 'Summary', 'table', '', 'table', 'End'], 'a table before a table is kept apart; the last one is followed by End');
  const heading = st.model.blocks[1];
  assert.deepEqual([heading.para.style, heading.para.align, heading.para.spacing.after, heading.runs[0].marks.bold, heading.runs[0].marks.color], ['Heading1', 'center', 12, true, '112233']);
  const table = st.model.blocks[2];
  assert.equal(table.rows[0].row.header, true);
  assert.equal(table.rows[0].row.cantSplit, true);
  assert.deepEqual(table.rows[2].cells.map((c) => [c.cell.gridSpan ?? 1, c.blocks.map(W.paragraphText).join('|')]), [[1, 'Ink'], [2, '1']]);
  const grid = table.table.grid.reduce((a, b) => a + b, 0);
  assert.ok(Math.abs(grid - (612 - 2 * 56.7)) < 0.2, `the grid fills the new body width: ${grid}`);
  assert.equal(st.model.page.margins.left, 56.7);
  // One undo step takes the whole composition back.
  assert.deepEqual(st.history.undo().model.blocks.map(W.paragraphText), ['Intro', 'old one', 'old two', 'End']);
  assert.equal(st.history.canUndo, false);
});

test('composeBody after a block keeps the anchor; its refusals carry the preflight proof and change nothing', async () => {
  const { st, call } = setup(base());
  const out = await call('writer.composeBody', { target: { afterBlockId: 'd' }, expectedBlocks: evidence(st.model, 'd'), blocks: [{ kind: 'paragraph', text: 'a\tb\nc' }] });
  assert.deepEqual(out.removedIds, []);
  const last = st.model.blocks.at(-1);
  assert.deepEqual(last.runs.map((r) => r.type), ['text', 'tab', 'text', 'break', 'text']);
  assert.equal(last.para.style, 'Normal');

  const fielded = { ...base(), blocks: [...base().blocks.slice(0, 2), p('f', [t('Page '), { type: 'field', instr: 'PAGE', result: '1' }]), base().blocks[3]] };
  const locked = setup(fielded);
  const cases = [
    ['stale evidence', st, call, { target: { fromBlockId: 'b', toBlockId: 'c' }, expectedBlocks: [{ id: 'b', blockSha256: '0'.repeat(64) }, evidence(st.model, 'c')[0]], blocks: [{ kind: 'paragraph', text: 'x' }] }, -32030, /writer\.readBody/],
    ['evidence of other blocks', st, call, { target: { fromBlockId: 'b', toBlockId: 'c' }, expectedBlocks: evidence(st.model, 'b'), blocks: [{ kind: 'paragraph', text: 'x' }] }, -32030, /다시 읽으세요/],
    ['unknown style', st, call, { target: { afterBlockId: 'a' }, expectedBlocks: evidence(st.model, 'a'), blocks: [{ kind: 'paragraph', text: 'x', styleId: 'Nope' }] }, -32602, /없는 스타일/],
    ['bad marks', st, call, { target: { afterBlockId: 'a' }, expectedBlocks: evidence(st.model, 'a'), blocks: [{ kind: 'paragraph', text: 'x', marks: { size: 99 } }] }, -32602, /글자 서식/],
    ['too many cells', st, call, { target: { afterBlockId: 'a' }, expectedBlocks: evidence(st.model, 'a'), blocks: Array.from({ length: 3 }, () => ({ kind: 'table', cells: Array.from({ length: 100 }, () => Array(4).fill('')) })) }, -32602, /1000개 셀/],
    ['not a picture', st, call, { target: { afterBlockId: 'a' }, expectedBlocks: evidence(st.model, 'a'), blocks: [{ kind: 'image', src: 'data:image/gif;base64,AAAA', width: 20, height: 20 }] }, -32602, /PNG·JPEG/],
    ['a field in the range', locked.st, locked.call, { target: { fromBlockId: 'b', toBlockId: 'f' }, expectedBlocks: evidence(fielded, 'b', 'f'), blocks: [{ kind: 'paragraph', text: 'x' }] }, -32602, /필드·잠긴 개체/],
  ];
  for (const [name, state, run, args, code, message] of cases) {
    const was = state.model;
    await assert.rejects(run('writer.composeBody', args), (e) => {
      assert.equal(e.code, code, name);
      assert.match(e.message, message, name);
      assert.deepEqual(e.data?.nativeMutationProof, PROOF, name);
      return true;
    });
    assert.equal(state.model, was, `${name}: nothing changed`);
  }
});

test('replaceTextBoxText changes one text box paragraph and keeps the box', async () => {
  const box = { type: 'shape', width: 100, height: 40, anchor: { x: 5, y: 6 }, blocks: [p('bp1', [t('Hello world', { marks: { bold: true } })]), p('bp2', [t('second'), { type: 'tab' }, t('x')])] };
  const model = { ...base(), blocks: [p('a', [t('Before'), box, t('after')])] };
  const { st, call } = setup(model);
  // doc.read names the box as the tool takes it.
  assert.deepEqual((await call('doc.read', {})).textBoxes, [{ paragraphId: 'a', runIndex: 1, text: 'Hello world\nsecond\tx', editable: true }]);
  const out = await call('writer.replaceTextBoxText', { paragraphId: 'a', runIndex: 1, expectedText: 'world', replacement: 'there', from: 6, to: 11 });
  assert.equal(out.changed, true);
  assert.equal(out.text, 'Hello there\nsecond\tx');
  const shape = st.model.blocks[0].runs[1];
  assert.deepEqual([shape.width, shape.anchor, shape.blocks[0].runs.map((r) => [r.text, r.marks.bold])], [100, { x: 5, y: 6 }, [['Hello there', true]]]);
  const refusals = [
    [{ expectedText: 'Hello', from: 0, to: 4 }, -32030],
    [{ expectedText: 'there\nsecond', from: 6, to: 18 }, -32602],
    [{ expectedText: 'second\tx', from: 12, to: 20 }, -32602],
    [{ expectedText: 'Hello', replacement: 'a\tb', from: 0, to: 5 }, -32602],
    [{ runIndex: 0, expectedText: 'Before' }, -32602],
  ];
  for (const [args, code] of refusals) {
    const was = st.model;
    await assert.rejects(call('writer.replaceTextBoxText', { paragraphId: 'a', runIndex: 1, replacement: 'z', ...args }), (e) => e.code === code, JSON.stringify(args));
    assert.equal(st.model, was);
  }
  const tracked = setup({ ...model, trackChanges: true });
  await assert.rejects(tracked.call('writer.replaceTextBoxText', { paragraphId: 'a', runIndex: 1, expectedText: 'Hello', replacement: 'Hi', from: 0, to: 5 }), /추적/);
});

test('insertTable fills its header row as the file keeps a fill', async () => {
  const { st, call } = setup(base());
  const out = await call('writer.insertTable', { afterParagraphId: 'a', expectedText: 'Intro', cells: [['Name', 'Qty'], ['Pen', '2']], design: { headerFill: '#aabbcc' } });
  validateModel(st.model);
  const table = st.model.blocks.find((b) => b.id === out.tableId);
  assert.deepEqual(table.rows.map((r) => r.cells.map((c) => c.cell.shading ?? null)), [['AABBCC', 'AABBCC'], [null, null]]);
});
