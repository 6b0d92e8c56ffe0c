// The HWP studio's request handlers over a document: the evidence an agent reads, the exact text
// command with its fences and receipts, its revert, insertion and the status records.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdtemp } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { makeHandlers } from '../../editors/hwp/studio/handlers.js';
import { removeTree } from '../support/tree.mjs';
import { loadEngine } from '../browser/hwp-studio-site.mjs';

const sha = (s) => createHash('sha256').update(s, 'utf8').digest('hex');

let dir;
let engine;
let real;
before(async () => {
  dir = await mkdtemp(path.join(os.tmpdir(), 'kova-hwp-handlers-'));
  ({ engine, real } = await loadEngine(dir));
});
after(() => removeTree(dir));

/** A studio around one document, as the page wires it: one change step per edit. */
function studioWith(texts, { selection = null } = {}) {
  const doc = engine.createBlankDocument();
  let pos = { section: 0, paragraph: 0, offset: 0 };
  texts.forEach((text, i) => {
    if (i > 0) pos = doc.splitParagraph(pos);
    pos = doc.insertText(pos, text);
  });
  const s = { doc, epoch: 1, seq: 0, dirty: false, events: [] };
  const studio = {
    doc: () => s.doc,
    ready: () => true,
    status: () => ({ schemaVersion: 1, format: s.doc.format, documentEpoch: s.epoch, changeSeq: s.seq, dirty: s.dirty, pageCount: s.doc.pageCount() }),
    async edit(fn) {
      const r = await fn();
      if (r === false) return r;
      s.seq += 1;
      s.dirty = true;
      return r;
    },
    markSaved() {
      const was = s.dirty;
      s.dirty = false;
      return was;
    },
    selection: selection ?? (() => ({ start: { section: 0, paragraph: 1, offset: 0 }, end: { section: 0, paragraph: 1, offset: 2 }, collapsed: false, text: texts[1].slice(0, 2), page: 0 })),
    focus: () => 0,
    emit: (payload) => s.events.push(payload),
    exportBytes: async () => s.doc.exportHwpx(),
    reopen: (bytes) => engine.openHwpDocument(bytes, 'x.hwpx'),
  };
  return { s, h: makeHandlers(studio) };
}

async function applyCommand(h, paragraph, replacement, extra = {}) {
  const state = await h.getDocumentState();
  const read = await h.getParagraphs({ section: 0, offset: 0, limit: 100 });
  const p = read.paragraphs[paragraph];
  return {
    schemaVersion: 1,
    commandId: 'cmd-1',
    expectedDocumentEpoch: state.documentEpoch,
    expectedChangeSeq: state.changeSeq,
    expectedDocumentSha256: state.documentSha256,
    target: p.target,
    expectedBeforeSha256: p.expectedBeforeSha256,
    expectedFormatSha256: p.expectedFormatSha256,
    expectedAdjacentContextSha256: p.expectedAdjacentContextSha256,
    replacement,
    ...extra,
  };
}

test('paragraph evidence, then an exact replacement with its receipt and event, then its revert', async () => {
  const { s, h } = studioWith(['하나', '둘째 문단', '셋']);
  const read = await h.getParagraphs({ section: 0, offset: 1, limit: 1 });
  assert.equal(read.total, 3);
  assert.equal(read.truncated, true);
  assert.equal(read.nextOffset, 2);
  const p = read.paragraphs[0];
  assert.equal(p.text, '둘째 문단');
  assert.equal(p.editable, true);
  assert.deepEqual(p.target, { kind: 'body_paragraph', section: 0, paragraph: 1, charOffset: 0, length: 5 });
  assert.equal(p.expectedBeforeSha256, sha('둘째 문단'));
  assert.equal(p.expectedAdjacentContextSha256, sha(JSON.stringify(['하나', '셋'])));

  const cmd = await applyCommand(h, 1, '바뀐 문단');
  const before = await h.getDocumentState();
  const receipt = await h.applyTextCommand({ command: cmd });
  assert.equal(receipt.operation, 'apply');
  assert.equal(receipt.afterChangeSeq, receipt.beforeChangeSeq + 1);
  assert.equal(receipt.beforeDocumentSha256, before.documentSha256);
  assert.equal(receipt.beforeTextSha256, sha('둘째 문단'));
  assert.equal(receipt.afterTextSha256, sha('바뀐 문단'));
  assert.equal(receipt.afterDocumentSha256, (await h.getDocumentState()).documentSha256);
  assert.equal(s.doc.paragraphText(0, 1), '바뀐 문단');
  assert.deepEqual(s.events, [{ schemaVersion: 1, reason: 'agent_apply', documentEpoch: 1, changeSeq: 1, commandId: 'cmd-1' }]);

  // The same command again is stale: the change sequence moved on.
  await assert.rejects(h.applyTextCommand({ command: cmd }), { code: 'STALE_DOCUMENT' });

  const revert = await h.revertTextCommand({
    command: {
      schemaVersion: 1,
      commandId: 'cmd-1',
      expectedDocumentEpoch: 1,
      expectedChangeSeq: receipt.afterChangeSeq,
      expectedAfterDocumentSha256: receipt.afterDocumentSha256,
      expectedAfterSha256: receipt.afterTextSha256,
    },
  });
  assert.equal(revert.operation, 'revert');
  assert.equal(revert.afterChangeSeq, 2);
  assert.equal(s.doc.paragraphText(0, 1), '둘째 문단');
  assert.equal(revert.afterDocumentSha256, before.documentSha256);
  assert.equal(s.events[1].reason, 'agent_revert');
});

test('a text command is refused when any fence or evidence does not match, and nothing changes', async () => {
  const { s, h } = studioWith(['하나', '둘', '셋']);
  const cases = [
    ['expectedDocumentEpoch', 2],
    ['expectedChangeSeq', 5],
    ['expectedDocumentSha256', 'a'.repeat(64)],
    ['expectedBeforeSha256', sha('다른 글')],
    ['expectedFormatSha256', 'b'.repeat(64)],
    ['expectedAdjacentContextSha256', 'c'.repeat(64)],
  ];
  for (const [key, value] of cases) {
    const cmd = await applyCommand(h, 1, '새 글', { [key]: value });
    await assert.rejects(h.applyTextCommand({ command: cmd }), { code: 'STALE_DOCUMENT' }, key);
  }
  const wrongLength = await applyCommand(h, 1, '새 글');
  wrongLength.target = { ...wrongLength.target, length: 9 };
  await assert.rejects(h.applyTextCommand({ command: wrongLength }), { code: 'STALE_DOCUMENT' });
  const missing = await applyCommand(h, 1, '새 글');
  missing.target = { ...missing.target, paragraph: 7 };
  await assert.rejects(h.applyTextCommand({ command: missing }), { code: 'TARGET_NOT_FOUND' });
  const tab = await applyCommand(h, 1, '새\t글');
  await assert.rejects(h.applyTextCommand({ command: tab }), /control characters/);
  assert.deepEqual([0, 1, 2].map((p) => s.doc.paragraphText(0, p)), ['하나', '둘', '셋']);
  assert.equal((await h.getDocumentStatus()).changeSeq, 0);
  // A revert of a command that never ran is refused.
  await assert.rejects(
    h.revertTextCommand({ command: { schemaVersion: 1, commandId: 'none', expectedDocumentEpoch: 1, expectedChangeSeq: 0, expectedAfterDocumentSha256: 'a'.repeat(64), expectedAfterSha256: 'a'.repeat(64) } }),
    { code: 'NOT_REVERTIBLE' },
  );
});

test('a paragraph of mixed formatting, at its start or at its very end, is evidence but not editable as a whole', async () => {
  const text = '굵은 글과 보통 글';
  for (const [from, to] of [[0, 2], [text.length - 1, text.length]]) {
    const { s, h } = studioWith([text]);
    s.doc.setCharFormat({ section: 0, paragraph: 0, offset: from }, { section: 0, paragraph: 0, offset: to }, { bold: true });
    const [p] = (await h.getParagraphs({})).paragraphs;
    assert.equal(p.editable, false, `${from}..${to}`);
    const cmd = await applyCommand(h, 0, '바꿈');
    await assert.rejects(h.applyTextCommand({ command: cmd }), { code: 'TARGET_NOT_EDITABLE' });
  }
});

test('insertion, selection context, status and save notice', async () => {
  const { h } = studioWith(['하나', '둘']);
  const state = await h.getDocumentState();
  assert.match(state.documentSha256, /^[0-9a-f]{64}$/);
  const out = await h.insertParagraphs({
    command: { after: { section: 0, paragraph: 0 }, paragraphs: ['가', '나'], expectedDocumentEpoch: 1, expectedChangeSeq: 0, expectedDocumentSha256: state.documentSha256 },
  });
  assert.equal(out.inserted, 2);
  assert.equal(out.changeSeq, 1);
  assert.deepEqual((await h.getParagraphs({})).paragraphs.map((p) => p.text), ['하나', '가', '나', '둘']);
  await assert.rejects(
    h.insertParagraphs({ command: { after: { section: 0, paragraph: 0 }, paragraphs: ['x'], expectedDocumentEpoch: 1, expectedChangeSeq: 0, expectedDocumentSha256: state.documentSha256 } }),
    { code: 'STALE_DOCUMENT' },
  );
  await assert.rejects(h.getParagraphs({ section: 0, extra: 1 }), /Unregistered paragraph params/);

  const ctx = await h.getSelectionContext();
  assert.equal(ctx.page, 1);
  assert.equal(ctx.collapsed, false);
  assert.equal(ctx.selectedTextSha256, sha('둘'.slice(0, 2)));
  assert.equal(ctx.target?.kind, 'body_paragraph');
  const status = await h.getDocumentStatus();
  assert.deepEqual(Object.keys(status).sort(), ['changeSeq', 'dirty', 'documentEpoch', 'format', 'pageCount', 'schemaVersion']);
  assert.equal(status.dirty, true);
  assert.deepEqual(await h.notifySaved({ fileName: 'a.hwpx' }), { ok: true, wasDirty: true });
  assert.deepEqual(await h.notifySaved({}), { ok: true, wasDirty: false });
  const verify = await h.exportHwpVerify();
  assert.ok(verify.bytesLen > 0);
  assert.equal(verify.pageCountAfter, verify.pageCountBefore);
});

test('a caret in a table cell names no body paragraph, since the paragraph holding the table is other text', async () => {
  const at = { section: 0, paragraph: 0, offset: 1, control: 0, cell: 0, cellParagraph: 0 };
  const { h } = studioWith(['하나'], { selection: () => ({ start: at, end: at, collapsed: true, text: '', page: 0 }) });
  const ctx = await h.getSelectionContext();
  assert.equal(ctx.target, null);
  assert.equal(ctx.collapsed, true);
});

test('document edits: page layout in millimetres, fenced replacement, a table and its cells, unknown operations', async (t) => {
  if (!real) {
    t.skip('needs the engine module');
    return;
  }
  const { s, h } = studioWith(['하나', '둘']);
  const fence = async () => {
    const st = await h.getDocumentState();
    return { expectedDocumentEpoch: st.documentEpoch, expectedChangeSeq: st.changeSeq, expectedDocumentSha256: st.documentSha256 };
  };
  const edit = async (command) => h.editOfficeDocument({ command: { ...(await fence()), ...command } });

  const layout = await edit({ operation: 'set_page_layout', page: { section: 0, leftMm: 20, rightMm: 20, topMm: 15 } });
  assert.equal(layout.ok, true);
  assert.equal(layout.changeSeq, 1);
  const setup = s.doc.pageSetup(0);
  assert.ok(Math.abs(setup.left - 20 * (7200 / 25.4)) <= 1, String(setup.left));

  await assert.rejects(edit({ operation: 'replace_paragraph', target: { section: 0, paragraph: 1 }, expectedText: '셋', text: '넷' }), { code: 'STALE_DOCUMENT' });
  await edit({ operation: 'replace_paragraph', target: { section: 0, paragraph: 1 }, expectedText: '둘', text: '넷' });
  assert.equal(s.doc.paragraphText(0, 1), '넷');

  const table = await edit({ operation: 'insert_table', target: { section: 0, paragraph: 1 }, expectedText: '넷', rows: 2, columns: 2, cells: [['a', 'b'], ['c', 'd']] });
  const at = { section: table.target.section, paragraph: table.target.paragraph, control: 0 };
  await edit({ operation: 'set_cell_text', target: { ...at, cell: 3, cellParagraph: 0 }, expectedText: 'd', text: '라' });
  const read = await h.getOfficeTable({ target: at });
  assert.deepEqual([read.rows, read.columns], [2, 2]);
  assert.deepEqual(read.cells.map((c) => c.paragraphs[0].text), ['a', 'b', 'c', '라']);
  assert.match(read.tablePreimageSha256, /^[0-9a-f]{64}$/);

  await assert.rejects(edit({ operation: 'merge_cells' }), { code: 'UNSUPPORTED_OPERATION' });
  await assert.rejects(h.editOfficeDocument({ command: { operation: 'set_page_layout', page: { section: 0 } } }), /fences/);
});

test('body composition: heading, paragraph, merged table and picture as one undo step; a refusal changes nothing', async (t) => {
  if (!real) {
    t.skip('needs the engine module');
    return;
  }
  const { s, h } = studioWith(['첫 문단', '옛 둘', '옛 셋']);
  const fence = async () => {
    const st = await h.getDocumentState();
    return { expectedDocumentEpoch: st.documentEpoch, expectedChangeSeq: st.changeSeq, expectedDocumentSha256: st.documentSha256 };
  };
  const evidence = async (from, to) => {
    const body = await h.getOfficeStructure({ section: 0, offset: 0, limit: 100, includeBodyHash: true });
    return body.paragraphs.filter((p) => p.paragraph >= from && p.paragraph <= to).map((p) => ({ paragraph: p.paragraph, paragraphSha256: p.paragraphSha256 }));
  };
  const compose = async (command) => h.editOfficeDocument({ command: { ...(await fence()), operation: 'compose_body', ...command } });
  // A 2×1 PNG: the IHDR is all that is read.
  const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0eNT6AAAAEUlEQVR4nGP4z8DwHwQZGAAB/AL+JjK8bgAAAABJRU5ErkJggg==', 'base64');
  const blocks = [
    { kind: 'paragraph', text: '과일 목록', styleRole: 'heading' },
    { kind: 'paragraph', text: '이번 주 주문', characterFormat: { italic: true } },
    { kind: 'table', cells: [['품목', '수량'], ['사과', '12'], ['합계', '']], merges: [{ startRow: 2, startColumn: 0, endRow: 2, endColumn: 1 }] },
    { kind: 'image', imageBase64: png.toString('base64'), widthMm: 40, heightMm: 20 },
  ];

  // Refusals before any change carry the proof; the document is untouched.
  const seq = s.seq;
  const cases = [
    [{ target: { range: { section: 0, fromParagraph: 1, toParagraph: 2 } }, expectedParagraphs: await evidence(1, 1), blocks }, /expectedParagraphs/],
    [{ target: { range: { section: 0, fromParagraph: 0, toParagraph: 1 } }, expectedParagraphs: await evidence(0, 1), blocks }, /paragraphs 1 or later/],
    [{ target: { after: { section: 0, paragraph: 0 } }, expectedParagraphs: [{ paragraph: 0, paragraphSha256: 'a'.repeat(64) }], blocks }, /read it again/],
    [{ target: { after: { section: 0, paragraph: 0 } }, expectedParagraphs: await evidence(0, 0), blocks: [{ ...blocks[3], heightMm: 30 }] }, /aspect ratio/],
    [{ target: { after: { section: 0, paragraph: 0 } }, expectedParagraphs: await evidence(0, 0), blocks: [{ kind: 'image', imageBase64: 'AAAA', widthMm: 1, heightMm: 1 }] }, /not a PNG or JPEG/],
    [{ target: { after: { section: 0, paragraph: 0 } }, expectedParagraphs: await evidence(0, 0), blocks: [{ kind: 'paragraph', text: 'x'.repeat(20001) }] }, /at most 20000/],
  ];
  for (const [command, message] of cases) {
    const err = await compose(command).then(() => null, (e) => e);
    assert.match(String(err?.message), message);
    assert.equal(err.data?.nativeMutationProof?.phase, 'preflight', String(message));
  }
  assert.equal(s.seq, seq);

  const done = await compose({ target: { range: { section: 0, fromParagraph: 1, toParagraph: 2 } }, expectedParagraphs: await evidence(1, 2), blocks, page: { leftMm: 25 } });
  assert.deepEqual(done.target, { section: 0, fromParagraph: 1, toParagraph: 4, removed: 2 });
  assert.equal(s.seq, seq + 1, 'one change step');
  const doc = s.doc;
  assert.deepEqual([0, 1, 2].map((i) => doc.paragraphText(0, i)), ['첫 문단', '과일 목록', '이번 주 주문']);
  assert.equal(doc.model.sections[0].paragraphs[1].style, '제목 1');
  assert.equal(doc.charFormatAt({ section: 0, paragraph: 2, offset: 1 }).italic, true);
  const table = doc.table(0, 3);
  assert.deepEqual(table.cells.map((c) => [c.row, c.col, c.colSpan]), [[0, 0, 1], [0, 1, 1], [1, 0, 1], [1, 1, 1], [2, 0, 2]]);
  const image = doc.model.sections[0].paragraphs[4].images[0].image;
  assert.equal(image.mime, 'image/png');
  assert.ok(Math.abs(doc.pageSetup(0).left - 25 * (7200 / 25.4)) <= 1);

  // What was composed survives HWPX.
  const back = await engine.openHwpDocument(await doc.exportHwpx(), 'x.hwpx');
  assert.equal(back.model.sections[0].paragraphs[1].style, '제목 1');
  assert.equal(back.model.sections[0].paragraphs[4].images[0].image.data.length, png.length);

  doc.undo();
  assert.deepEqual([0, 1, 2].map((i) => doc.paragraphText(0, i)), ['첫 문단', '옛 둘', '옛 셋']);
});

test('renderer diagnostics, the font decision trace and the hwpctrl plugin with its batch as one undo step', async (t) => {
  if (!real) {
    t.skip('needs the engine module');
    return;
  }
  const { createPlugins } = await import('../../editors/hwp/studio/plugins.js');
  const { s, h } = studioWith(['가나', '다']);
  const diag = await h.getRendererDiagnostics({ page: 0 });
  assert.equal(diag.schemaVersion, 1);
  assert.equal(diag.page.index, 0);
  assert.equal(diag.page.textRuns, 2);
  const trace = await h.getFontDecisionTrace({ page: 0, limits: { maxCharacters: 2 } });
  assert.deepEqual([trace.scope, trace.records.map((r) => r.text)], [{ pageIndex: 0, maxCharacters: 2, truncated: true }, ['가', '나']]);
  await assert.rejects(h.getRendererDiagnostics({ page: 5 }), /out of range/);

  const edits = [];
  const plugins = createPlugins({
    doc: () => s.doc,
    edit: async (fn) => { const r = await fn(); edits.push(r); return r; },
    exportBytes: async () => new Uint8Array([1]),
    undo: () => s.doc.undo(),
    redo: () => s.doc.redo(),
  });
  await assert.rejects(plugins.load('evil'), /허용되지 않은 플러그인: evil/);
  await assert.rejects(plugins.invoke('hwpctrl', 'invoke', ['toText']), /not loaded/);
  await plugins.load('hwpctrl');
  assert.deepEqual(plugins.list(), [{ id: 'hwpctrl', loaded: true }]);
  assert.equal(await plugins.invoke('hwpctrl', 'invoke', ['paragraphText', [0, 1]]), '다');
  await assert.rejects(plugins.invoke('hwpctrl', 'invoke', ['constructor', []]), /no method/);
  await plugins.invoke('hwpctrl', 'batch', [[{ m: 'insertText', a: [{ section: 0, paragraph: 0, offset: 0 }, '하'] }, { m: 'setParagraphText', a: [0, 1, '라'] }]]);
  assert.deepEqual([s.doc.paragraphText(0, 0), s.doc.paragraphText(0, 1), edits.length], ['하가나', '라', 1]);
  // A failing call takes the whole batch back.
  await assert.rejects(plugins.invoke('hwpctrl', 'batch', [[{ m: 'setParagraphText', a: [0, 0, 'x'] }, { m: 'setParagraphText', a: [0, 9, 'y'] }]]));
  assert.equal(s.doc.paragraphText(0, 0), '하가나');
  await plugins.invoke('hwpctrl', 'undo');
  assert.deepEqual([s.doc.paragraphText(0, 0), s.doc.paragraphText(0, 1)], ['가나', '다']);
});
