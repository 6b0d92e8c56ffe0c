// The Writer's page state over a fake engine: undo limits and merging, revision tokens and
// acknowledgeSaved, save modes with the consent a full rewrite needs, exports for hosts,
// read-only locks and recovery scheduling.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { History, MAX_PAST, estimate } from '../../editors/writer/host/history.js';
import { replaceParagraphText } from '../../editors/writer/host/model.js';
import { createWriter, wordFormatOf } from '../../editors/writer/host/writer.js';
import { storedZip } from '../../kit/zip/stored.js';
import { makeBus } from '../../kit/runtime/bus.js';
import { MemoryStorage } from '../../kit/runtime/storage.js';

const para = (id, text) => ({ id, type: 'paragraph', para: {}, runs: [{ type: 'text', text, marks: {} }] });
const modelOf = (...texts) => ({ blocks: texts.map((t, i) => para(`b${i + 1}`, t)), page: { width: 612, height: 792 }, styles: [{ id: 'Normal' }] });
const SOURCE = new Uint8Array([0x50, 0x4b, 3, 4, 1, 2, 3]);

/** An engine that plans general for any added block and precision for text changes. */
function fakeEngine(model = modelOf('하나', '둘')) {
  const calls = [];
  const original = model;
  const planOf = (m) => (m.blocks.length !== original.blocks.length ? 'general' : JSON.stringify(m.blocks) === JSON.stringify(original.blocks) ? 'original' : 'precision');
  return {
    calls,
    ready: Promise.resolve('0.13.0'),
    fonts: { info: () => [] },
    async open() {
      calls.push('open');
      return structuredClone(original);
    },
    async newDocument() {
      calls.push('new');
      return structuredClone(original);
    },
    async original() {
      return SOURCE.buffer.slice(0);
    },
    async plan(m) {
      return { mode: planOf(m), reason: planOf(m) === 'general' ? '문단·표 구조 추가 또는 삭제' : '', changedTextNodes: 0 };
    },
    async save(m, mode) {
      calls.push(`save:${mode}`);
      const planned = planOf(m);
      if (mode === 'auto' && planned === 'general') {
        throw Object.assign(new Error('일반 DOCX 내보내기를 명시적으로 선택해 주세요.'), { code: 'GENERAL_EXPORT_REQUIRED', plan: { mode: 'general', reason: '문단·표 구조 추가 또는 삭제' } });
      }
      const bytes = planned === 'original' && mode === 'auto' ? SOURCE.buffer.slice(0) : new TextEncoder().encode(JSON.stringify(m.blocks)).buffer;
      return { bytes, report: { mode: mode === 'general' ? 'general' : planned } };
    },
    async allowEdit() {
      return { model: { ...original, readOnly: false }, reasons: [] };
    },
    destroy() {
      calls.push('destroy');
    },
  };
}

function setup({ engine = fakeEngine(), answer = { ok: true, always: false }, recoveryStore } = {}) {
  const events = [];
  const bus = makeBus((e) => {
    throw e;
  });
  const storage = new MemoryStorage();
  const scope = { storage, emit: (t, d) => { events.push([t, d]); bus.emit(t, d); }, on: bus.on };
  const downloads = [];
  const asked = [];
  const view = {
    render() {},
    toast() {},
    download: (blob, name) => downloads.push({ blob, name }),
    confirmGeneral: async (reason) => {
      asked.push(reason);
      return answer;
    },
  };
  const writer = createWriter({ win: {}, scope, view, makeEngine: async () => engine, recoveryStore: recoveryStore ?? { write: async () => {}, read: async () => null, clear: async () => {} } });
  return { ...writer, engine, events, downloads, asked, storage };
}

const type = (w, text, group = 'typing') =>
  w.internal.commit(
    { ...w.internal.st.model, blocks: [replaceParagraphText(w.internal.st.model.blocks[0], 0, 0, text), ...w.internal.st.model.blocks.slice(1)] },
    null,
    { group },
  );
const tick = () => new Promise((r) => setTimeout(r, 0));

describe('undo history', () => {
  test('keeps at most 80 steps; typing within 700 ms in one group merges; a selection-only commit adds nothing', () => {
    let now = 0;
    const h = new History({ blocks: [] }, null, { now: () => now });
    for (let i = 0; i < 81; i++) {
      now += 1000;
      h.commit({ blocks: [i] }, null, null);
    }
    assert.equal(h.past.length, MAX_PAST);
    let undone = 0;
    while (h.undo()) undone++;
    assert.equal(undone, 80);
    assert.deepEqual(h.current.model.blocks, [0]);

    const g = new History({ blocks: [] }, null, { now: () => now });
    g.commit({ blocks: [1] }, null, 'typing');
    now += 300;
    g.commit({ blocks: [2] }, null, 'typing');
    now += 300;
    g.commit({ blocks: [3] }, null, 'typing');
    assert.equal(g.past.length, 1, 'three keystrokes, one step');
    now += 800;
    g.commit({ blocks: [4] }, null, 'typing');
    assert.equal(g.past.length, 2, 'a pause ends the group');
    const same = g.current.model;
    assert.equal(g.commit(same, { start: { id: 'x', offset: 1 } }, 'typing'), false);
    assert.equal(g.past.length, 2);
    g.undo();
    assert.equal(g.canRedo, true);
    g.commit({ blocks: [5] });
    assert.equal(g.canRedo, false, 'a commit clears the future');
  });

  test('size estimate counts long strings as assets; old steps holding 256 MiB of dropped assets go first', () => {
    const assets = new Set();
    const big = 'x'.repeat(20000);
    // object 4; each member (key + 4) × 2 plus its value: "ab" 8, 12 → 4, true 10, null 8, [1] 4 + 2 + 2, big string 4
    const member = 10;
    assert.equal(estimate({ a: 'ab', n: 12, t: true, z: null, l: [1], s: big }, assets), 4 + 6 * member + 8 + 4 + 10 + 8 + 8 + 4);
    assert.ok(assets.has(big));
    // Seven past pictures of 40 MiB each that the current model no longer holds: 280 MiB.
    const h = new History({ blocks: [] });
    for (let i = 0; i < 7; i++) h.commit({ blocks: [{ src: String(i).repeat(20 * 1024 * 1024) }] }, null, null);
    assert.equal(h.past.length, 7, 'six old pictures (240 MiB) are within the budget');
    h.commit({ blocks: [] }, null, null);
    assert.equal(h.past.length, 6, 'the blank start and the oldest picture go');
    assert.equal(h.past[0].model.blocks[0].src[0], '1');
  });
});

describe('revision, save and export', () => {
  test('the token names generation and revision; acknowledgeSaved refuses a stale token', async () => {
    const w = setup();
    await w.api.openBytes(SOURCE, '보고서.docx');
    assert.equal(w.api.__embed.revision(), '1:0');
    type(w, '가');
    assert.equal(w.api.__embed.revision(), '1:1');
    assert.equal(w.api.__embed.isDirty(), true);
    assert.equal(w.api.__embed.acknowledgeSaved('1:0'), false);
    assert.equal(w.api.__embed.isDirty(), true);
    assert.equal(w.api.__embed.acknowledgeSaved('1:1'), true);
    assert.equal(w.api.__embed.isDirty(), false);
    await tick();
    const titles = w.events.filter(([t]) => t === 'titlechange').map(([, d]) => d.title);
    assert.ok(titles.includes('● 보고서 - KOVA Writer'));
    assert.equal(titles.at(-1), '보고서 - KOVA Writer');
    const changes = w.events.filter(([t]) => t === 'change');
    assert.ok(changes.length >= 2 && changes.every(([, d]) => d.reason === 'edit'));
  });

  test('unedited save hands over the source bytes; a full rewrite asks once for the same content', async () => {
    const w = setup();
    await w.api.openBytes(SOURCE, 'a.docx');
    assert.equal(await w.internal.save(), true);
    assert.deepEqual(new Uint8Array(await w.downloads[0].blob.arrayBuffer()), SOURCE);
    assert.equal(w.downloads[0].name, 'a.docx');

    w.internal.commit({ ...w.internal.st.model, blocks: [...w.internal.st.model.blocks, para('n1', '새')] });
    assert.equal(await w.internal.save(), true);
    assert.deepEqual(w.asked, ['문단·표 구조 추가 또는 삭제']);
    assert.deepEqual(w.engine.calls.filter((c) => c.startsWith('save')), ['save:auto', 'save:auto', 'save:general']);
    assert.equal(w.api.__embed.isDirty(), false);
    // The same content again: no second question.
    assert.equal(await w.internal.save(), true);
    assert.equal(w.asked.length, 1);
    assert.equal(w.api.getLastSaveReport().report.mode, 'general');
  });

  test('cancelling the question saves nothing and keeps the edit', async () => {
    const w = setup({ answer: { ok: false } });
    await w.api.openBytes(SOURCE, 'a.docx');
    w.internal.commit({ ...w.internal.st.model, blocks: [...w.internal.st.model.blocks, para('n1', '새')] });
    assert.equal(await w.internal.save(), false);
    assert.equal(w.downloads.length, 0);
    assert.equal(w.api.__embed.isDirty(), true);
    assert.equal(w.api.__embed.canUndo(), true);
  });

  test('host export goes through general without asking; the report export lets the refusal through', async () => {
    const w = setup();
    await w.api.openBytes(SOURCE, 'a.docx');
    w.internal.commit({ ...w.internal.st.model, blocks: [...w.internal.st.model.blocks, para('n1', '새')] });
    const out = await w.api.exportDOCX();
    assert.equal(out.report.mode, 'general');
    assert.equal(w.asked.length, 0);
    await assert.rejects(w.api.exportDOCX({ report: true }), (e) => e.code === 'GENERAL_EXPORT_REQUIRED');
  });

  test('a new document saves with general under the untitled name', async () => {
    const w = setup();
    await w.api.newDocument();
    await w.internal.save();
    assert.equal(w.engine.calls.at(-1), 'save:general');
    assert.equal(w.downloads[0].name, '새 문서.docx');
  });
});

describe('locks and recovery', () => {
  test("the host's read-only lock refuses edits and carries over to the next document", async () => {
    const w = setup();
    await w.api.openBytes(SOURCE, 'a.docx');
    w.internal.setReadOnly(true);
    assert.throws(() => type(w, 'x'), /읽기 전용 문서입니다/);
    assert.equal(w.internal.undo(), false);
    await w.api.openBytes(SOURCE, 'b.docx');
    assert.equal(w.api.__embed.readOnly(), true);
    w.internal.setReadOnly(false);
    type(w, 'x');
    assert.equal(w.api.__embed.revision(), '2:1');
  });

  test('recovery writes only when switched on, and only the newest state', async () => {
    const writes = [];
    const store = { write: async (record, bytes) => writes.push({ record, bytes }), read: async () => null, clear: async () => {} };
    const w = setup({ recoveryStore: store });
    await w.api.openBytes(SOURCE, 'a.docx');
    type(w, '가');
    await w.api.flushRecovery();
    assert.equal(writes.length, 0, 'off unless the host asked for it');

    w.storage.setItem('kova-writer-single-autosave', 'true');
    type(w, '나');
    type(w, '다', 'other');
    await w.api.flushRecovery();
    assert.equal(writes.length, 1);
    const { record, bytes } = writes[0];
    assert.equal(record.format, 2);
    assert.match(record.sourceKey, /^source:[0-9a-z]+:1$/);
    assert.equal(record.model.blocks[0].runs[0].text, '다나가하나');
    assert.deepEqual(bytes, SOURCE);
    assert.equal(w.internal.saveStateText(), '저장 안 됨 · 복구본 있음');
  });
});

test('the package type comes from the main part\'s content type; unreadable packages are null', async () => {
  const types = (type) =>
    storedZip([['[Content_Types].xml', new TextEncoder().encode(`<?xml version="1.0"?><Types><Override PartName="/word/document.xml" ContentType="${type}"/></Types>`)]]);
  const cases = [
    ['application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml', 'docx'],
    ['application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml', 'dotx'],
    ['application/vnd.ms-word.document.macroEnabled.main+xml', 'docm'],
    ['application/vnd.ms-word.template.macroEnabledTemplate.main+xml', 'dotm'],
  ];
  for (const [type, format] of cases) assert.equal(await wordFormatOf(types(type)), format, type);
  assert.equal(await wordFormatOf(new Uint8Array([1, 2, 3])), null);
});
