// What the Writer hands to the engine when it saves: comment markers without their comment are
// pruned, the font plan runs only with the docx embedding option and its faces reach the engine,
// and hosts learn the document's name after every adoption.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { createWriter } from '../../editors/writer/host/writer.js';
import { MemoryStorage } from '../../kit/runtime/storage.js';

const SOURCE = new Uint8Array([0x50, 0x4b, 3, 4, 1, 2, 3]);
const text = (t, marks = {}) => ({ type: 'text', text: t, marks });
const anchor = (kind, id) => ({ type: 'anchor', kind, id });

/** A model whose comment 1 exists and whose markers of comment 2 are left over from a deletion. */
const MODEL = {
  blocks: [
    {
      id: 'a',
      type: 'paragraph',
      para: {},
      runs: [anchor('commentRangeStart', '1'), text('하나'), anchor('commentRangeEnd', '1'), anchor('commentReference', '1'),
        anchor('commentRangeStart', '2'), text(' 둘', { font: 'Noto Serif KR', bold: true }), anchor('commentRangeEnd', '2'), anchor('commentReference', '2')],
    },
  ],
  comments: [{ id: '1', author: 'K', text: '남은 메모' }],
  styles: [{ id: 'Normal', marks: { font: 'Arial', fontEA: '맑은 고딕' } }],
};

function fakeEngine() {
  const saves = [];
  const plans = [];
  return {
    saves,
    plans,
    ready: Promise.resolve('0.13.0'),
    fonts: { info: () => [{ family: 'Arial', weight: '400', style: 'normal', editable: true, subsetted: false, alias: 'x', bytes: 9 }] },
    async open() {
      return structuredClone(MODEL);
    },
    async newDocument() {
      return structuredClone(MODEL);
    },
    async original() {
      return SOURCE.buffer.slice(0);
    },
    async plan(m) {
      plans.push(m);
      return { mode: 'comments', reason: '', changedTextNodes: 0 };
    },
    async save(m, mode, fonts) {
      saves.push({ model: m, mode, fonts });
      return { bytes: new Uint8Array([1, 2, 3]).buffer, report: { mode: 'comments' } };
    },
    async allowEdit() {
      return { model: structuredClone(MODEL), reasons: [] };
    },
    destroy() {},
  };
}

function setup({ fontEmbedding, engine = fakeEngine() } = {}) {
  const events = [];
  const toasts = [];
  const downloads = [];
  const storage = new MemoryStorage();
  const scope = { storage, emit: (t, d) => events.push([t, d]), on() {} };
  const view = {
    render() {},
    toast: (t, o) => toasts.push([t, !!o?.error]),
    download: (blob, name) => downloads.push({ blob, name }),
    confirmGeneral: async () => ({ ok: true }),
  };
  const writer = createWriter({
    win: {},
    scope,
    view,
    makeEngine: async () => engine,
    fontEmbedding,
    recoveryStore: { write: async () => {}, read: async () => null, clear: async () => {} },
  });
  return { ...writer, engine, events, toasts, downloads, storage };
}

const ids = (model) => model.blocks[0].runs.filter((r) => r.type === 'anchor').map((r) => r.id);

describe('comment markers', () => {
  test('markers of a deleted comment never reach the engine; the live comment keeps its markers', async () => {
    const w = setup();
    await w.api.openBytes(SOURCE, 'memo.docx');
    await w.internal.save();
    await w.api.exportDOCX();
    for (const s of w.engine.saves) assert.deepEqual(ids(s.model), ['1', '1', '1']);
    const out = await w.api.exportFormat('txt');
    assert.match(await out.blob.text(), /하나 둘/);
    // The document itself keeps what the user has (undo may bring the comment back).
    assert.deepEqual(ids(w.internal.st.model), ['1', '1', '1', '2', '2', '2']);
  });

  test('the save plan is asked for the model that would be saved', async () => {
    const w = setup();
    await w.api.openBytes(SOURCE, 'memo.docx');
    await new Promise((r) => setTimeout(r, 800));
    assert.ok(w.engine.plans.length >= 1);
    assert.deepEqual(ids(w.engine.plans.at(-1)), ['1', '1', '1']);
  });
});

describe('font embedding on save', () => {
  const face = { family: 'Noto Serif KR', weight: '700', style: 'normal', bytes: new Uint8Array(40) };
  function kit(calls, result = { fonts: [face], report: { included: [{ family: 'Noto Serif KR', weight: '700', style: 'normal', bytes: 40 }], retained: [], issues: [], bytes: 40 } }) {
    return {
      writerRequests(model, fonts) {
        calls.push(['requests', fonts]);
        return [{ family: 'Noto Serif KR', weight: '700', style: 'normal', characters: '둘' }];
      },
      async plan(used, options) {
        calls.push(['plan', used, options]);
        if (result instanceof Error) throw result;
        return typeof result === 'function' ? result() : result;
      },
    };
  }

  test('off: no plan and no faces; on: the planned faces go to the engine and the report records them', async () => {
    const calls = [];
    const w = setup({ fontEmbedding: kit(calls) });
    await w.api.openBytes(SOURCE, 'memo.docx');
    await w.internal.save();
    assert.equal(calls.length, 0);
    assert.deepEqual(w.engine.saves[0].fonts, []);

    w.api.setFontEmbedding(true);
    assert.equal(w.storage.getItem('kova-embed-fonts-docx'), 'true');
    assert.equal(w.api.getFontEmbedding(), true);
    await w.internal.save();
    assert.deepEqual(calls[0], ['requests', { latin: 'Arial', eastAsia: '맑은 고딕', eastAsiaTheme: undefined }]);
    assert.deepEqual(calls[1][2].existing, [{ family: 'Arial', weight: '400', style: 'normal', editable: true, subsetted: false }]);
    assert.equal(calls[1][2].allowPartial, false);
    assert.deepEqual(w.engine.saves[1].fonts, [face]);
    assert.equal(w.api.getLastSaveReport().report.fontEmbedding.included[0].family, 'Noto Serif KR');

    // Host exports embed the same faces.
    await w.api.exportDOCX();
    assert.deepEqual(w.engine.saves[2].fonts, [face]);
  });

  test('refusals: a face that cannot be included, a read-only document, an engine replaced while reading', async () => {
    const incomplete = Object.assign(new Error('포함할 수 없는 글꼴: x'), { code: 'FONT_EMBEDDING_INCOMPLETE' });
    const a = setup({ fontEmbedding: kit([], incomplete) });
    await a.api.openBytes(SOURCE, 'memo.docx');
    a.api.setFontEmbedding(true);
    await assert.rejects(a.internal.save(), { code: 'FONT_EMBEDDING_INCOMPLETE' });
    assert.equal(a.downloads.length, 0, 'no file without every face');
    assert.equal(a.engine.saves.length, 0);

    const b = setup({ fontEmbedding: kit([]) });
    await b.api.openBytes(SOURCE, 'memo.docx');
    b.api.setFontEmbedding(true);
    b.internal.setReadOnly(true);
    await assert.rejects(b.internal.save(), { message: '읽기 전용 문서에는 글꼴을 추가할 수 없습니다.' });
    assert.equal(b.downloads.length, 0);

    let w;
    const c = setup({
      fontEmbedding: kit([], async () => {
        w.internal.st.engine = fakeEngine();
        return { fonts: [], report: null };
      }),
    });
    w = c;
    await c.api.openBytes(SOURCE, 'memo.docx');
    c.api.setFontEmbedding(true);
    await assert.rejects(c.internal.save(), { message: '글꼴을 읽는 동안 문서가 바뀌었습니다. 다시 저장해 주세요.' });
    assert.equal(c.downloads.length, 0);
  });

  test('fontEmbeddingPlan lists issues without failing, with the option off too', async () => {
    const calls = [];
    const w = setup({ fontEmbedding: kit(calls) });
    await w.api.openBytes(SOURCE, 'memo.docx');
    const plan = await w.api.fontEmbeddingPlan();
    assert.equal(plan.enabled, false);
    assert.deepEqual(plan.fonts, [{ family: 'Noto Serif KR', weight: '700', style: 'normal', bytes: 40 }]);
    assert.equal(calls[1][2].allowPartial, true);
  });
});

test('every opened document tells the host its name, even when the title stays the same', async () => {
  const w = setup();
  await w.api.openBytes(SOURCE, 'report.docx');
  await w.api.openBytes(SOURCE, 'report.docx');
  const names = w.events.filter(([t]) => t === 'titlechange').map(([, d]) => d.name);
  assert.deepEqual(names, ['report.docx', 'report.docx']);
});
