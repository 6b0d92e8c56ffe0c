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
