// The HWP host pieces that run without a browser: frame settings and URL, the open error for
// engine byte limits, the layout audit, the Markdown page walk and the automation tools.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { test } from 'node:test';
import { auditGlyphs, combineAudits } from '../../editors/hwp/host/audit.js';
import { createBlankDocument } from '../../editors/hwp/engine/index.js';
import { createEditor } from '../../editors/hwp/host/editor.js';
import { LOCK_EVENTS, explainOpenError, studioSettings, studioUrlOf } from '../../editors/hwp/host/page.js';
import { makeHwpTools } from '../../editors/hwp/host/tools.js';

const H = (c) => c.repeat(64);

test('frame settings and studio URL follow the mount options', () => {
  const lock = { on: false };
  const calls = [];
  const hooks = { download: (f) => calls.push(['download', f]), imageExport() {}, markdownExport() {}, theme: () => null, init() {}, interactionBlocked: (t) => calls.push(['blocked', t]) };
  const plain = studioSettings({ options: {}, lock, hooks });
  assert.deepEqual(
    { autosave: plain.autosave, chrome: plain.chrome, storage: plain.storage, storagePrefix: plain.storagePrefix, download: plain.download },
    { autosave: false, chrome: 'full', storage: 'memory', storagePrefix: 'kova-embed:hwp:studio:', download: null },
  );
  assert.equal(plain.interactionLock(), lock);
  assert.equal(plain.lockEvents.length, 24);
  assert.deepEqual(plain.lockEvents, [...LOCK_EVENTS]);
  const asked = studioSettings({
    options: { autosave: true, ui: { chrome: 'headerless' }, storage: 'local', storagePrefix: 'p:', onDownload() {} },
    lock,
    hooks,
  });
  assert.deepEqual([asked.autosave, asked.chrome, asked.storage, asked.storagePrefix], [true, 'headerless', 'local', 'p:studio:']);
  asked.download({ name: 'a.hwp' });
  asked.interactionBlocked('paste');
  assert.deepEqual(calls, [['download', { name: 'a.hwp' }], ['blocked', 'paste']]);

  const base = 'https://suite.test/editors/hwp/studio/index.html';
  assert.equal(studioUrlOf(base, {}), `${base}?kovaLoadHost=1`);
  const url = new URL(studioUrlOf(base, { locale: 'ja', hwp: { fonts: 'system' } }));
  assert.deepEqual([...url.searchParams], [['lang', 'ja'], ['fonts', 'system'], ['kovaLoadHost', '1']]);
  assert.equal(new URL(studioUrlOf(base, { locale: 'ko' })).searchParams.has('lang'), false);
});

test('createEditor refuses a missing container and an unknown renderer', async () => {
  const doc = { querySelector: () => null, defaultView: { location: { href: 'https://suite.test/' } } };
  await assert.rejects(createEditor('#nowhere', { document: doc, studioUrl: 's.html' }), { message: 'Container not found: #nowhere' });
  const el = { appendChild() {}, ownerDocument: doc };
  await assert.rejects(createEditor(el, { document: doc, studioUrl: 's.html', renderer: 'webgl' }), { message: 'Unsupported renderer: webgl' });
});

test('an engine byte-limit refusal is explained, the engine message kept', () => {
  for (const message of ['section exceeds the BYTE LIMIT', '압축 해제가 바이트 상한을 넘었습니다']) {
    const cause = Object.assign(new Error(message), { code: 'E' });
    const err = explainOpenError(cause);
    assert.match(err.message, /^이 문서는 한글 문서 엔진이 한 번에 풀어 읽을 수 있는 크기를 넘어 열 수 없습니다/);
    assert.ok(err.message.endsWith(`(엔진 메시지: ${message})`));
    assert.equal(err.cause, cause);
  }
  const other = new Error('손상된 문서');
  assert.equal(explainOpenError(other), other);
});

test('layout audit: four overlapping glyphs on one baseline make an issue', () => {
  const g = (text, x, y = 100, size = 10, width = 10) => ({ text, x, y, size, width });
  const clean = auditGlyphs([g('가', 0), g('나', 10), g('다', 20), g('라', 0, 140), { unmeasured: true }], 0);
  assert.deepEqual([clean.ok, clean.issues, clean.measuredGlyphs, clean.unmeasuredGlyphs], [true, [], 4, 1]);
  // Pairs at x 0/4 overlap by 6 (> 5.5); baselines within 2.5 collide, also across a row border
  // (127/129); 3.1 apart do not.
  const broken = auditGlyphs([g('a', 0), g('b', 4), g('c', 30), g('d', 34, 102), g('e', 60, 127), g('f', 64, 129), g('g', 90), g('h', 94), g('i', 120), g('j', 124, 103.1)], 2);
  assert.equal(broken.ok, false);
  assert.equal(broken.issues.length, 1);
  assert.equal(broken.issues[0].code, 'HWP_GLYPH_OVERLAP');
  assert.equal(broken.issues[0].pageIndex, 2);
  assert.equal(broken.issues[0].collisions, 4);
  assert.equal(broken.issues[0].examples.length, 4);
  const all = combineAudits([clean, broken], [5]);
  assert.deepEqual([all.ok, all.issues.length, all.missingPages, all.measuredGlyphs], [false, 1, [5], 14]);
  assert.equal(combineAudits([clean], []).ok, true);
  // Text that could not be measured at all is no pass.
  const blind = auditGlyphs([{ unmeasured: true }, { unmeasured: true }], 0);
  assert.deepEqual([blind.ok, blind.issues.map((i) => i.code), blind.measuredGlyphs], [false, ['HWP_GLYPHS_UNMEASURED'], 0]);
  assert.deepEqual(auditGlyphs([], 0).ok, true, 'an empty page');
});

test("the engine's page text carries the advances the layout audit measures", () => {
  const doc = createBlankDocument();
  doc.insertText({ section: 0, paragraph: 0, offset: 0 }, '가나다 abc');
  const texts = [...doc.pageSvg(0).matchAll(/<text [^>]*>/g)].map((m) => m[0]);
  assert.ok(texts.length > 0);
  for (const t of texts) assert.ok(Number(/data-advance="([\d.]+)"/.exec(t)?.[1]) > 0, t);
});

test('tools fill missing fences and send the SHA-256 of expectedText', async () => {
  const sent = [];
  const state = { schemaVersion: 1, format: 'hwpx', documentEpoch: 3, changeSeq: 7, dirty: true, pageCount: 1, documentSha256: H('e') };
  const editor = {
    getDocumentState: async () => state,
    async applyTextCommand(command) {
      sent.push(command);
      return { commandId: command.commandId, documentEpoch: 3, afterChangeSeq: 8, target: command.target };
    },
    async insertParagraphs(command) {
      sent.push(command);
      return { ok: true };
    },
  };
  const tools = makeHwpTools({ editor: () => editor, studioWin: () => null, ready: async () => {}, refresh: async () => ({ ...state, changeSeq: 8 }), revisionOf: (s) => `${s.documentEpoch}:${s.changeSeq}` });
  const out = await tools['hwp.applyTextCommand'].run({
    target: { section: 0, paragraph: 4, length: 2 },
    replacement: '새 글',
    expectedText: '옛글',
    expectedFormatSha256: H('c'),
    expectedAdjacentContextSha256: H('d'),
    commandId: 'cmd-1',
  });
  assert.deepEqual(sent[0], {
    schemaVersion: 1,
    commandId: 'cmd-1',
    expectedDocumentEpoch: 3,
    expectedChangeSeq: 7,
    expectedDocumentSha256: H('e'),
    target: { kind: 'body_paragraph', section: 0, paragraph: 4, charOffset: 0, length: 2 },
    expectedBeforeSha256: createHash('sha256').update('옛글', 'utf8').digest('hex'),
    expectedFormatSha256: H('c'),
    expectedAdjacentContextSha256: H('d'),
    replacement: '새 글',
  });
  assert.deepEqual(out.targets, [{ kind: 'paragraph', section: 0, paragraph: 4, target: sent[0].target, label: '문단 5' }]);
  assert.equal(out.revision, '3:8');
  await tools['hwp.insertParagraphs'].run({ after: { section: 0, paragraph: 1 }, paragraphs: ['가'], expectedChangeSeq: 6 });
  assert.deepEqual(sent[1], { after: { section: 0, paragraph: 1 }, paragraphs: ['가'], expectedDocumentEpoch: 3, expectedChangeSeq: 6, expectedDocumentSha256: H('e') });
  const refusals = [
    [tools['hwp.insertParagraphs'], { after: { section: 0, paragraph: 1 }, paragraphs: ['a\tb'] }],
    [tools['hwp.readStructure'], { limit: 101 }],
    [tools['hwp.readStructure'], { other: 1 }],
    [tools['hwp.composeBody'], { target: { after: { section: 0, paragraph: 0 }, range: { section: 0, fromParagraph: 1, toParagraph: 2 } }, expectedParagraphs: [{ paragraph: 0, paragraphSha256: H('a') }], blocks: [{ kind: 'paragraph' }] }],
    [tools['hwp.composeBody'], { target: { after: { section: 0, paragraph: 0 } }, expectedParagraphs: [{ paragraph: 0, paragraphSha256: H('a') }], blocks: [{ kind: 'chart' }] }],
    [tools['hwp.composeBody'], { target: { after: { section: 0, paragraph: 0 } }, expectedParagraphs: [{ paragraph: 0, paragraphSha256: H('a') }], blocks: [{ kind: 'table', cells: [['a']], cellParagraphs: [{ row: 0, column: 0, paragraphs: ['a\tb'] }] }] }],
    [tools['hwp.edit'], { operation: 'replace_paragraph', target: { paragraph: 0 }, expectedText: 'a' }],
    [tools['hwp.edit'], { operation: 'format_text', target: { paragraph: 0 }, expectedText: 'a', format: { alignment: 'left' } }],
    [tools['hwp.edit'], { operation: 'set_page_layout', page: { section: 0, widthMm: 10 } }],
    [tools['hwp.edit'], { operation: 'set_cell_properties', target: { paragraph: 0 }, expectedTableSha256: H('a'), cellProperties: {} }],
    [tools['hwp.edit'], { operation: 'replace_paragraph', target: { paragraph: 0 }, expectedText: 'a', text: 'x\ny' }],
  ];
  for (const [tool, args] of refusals) await assert.rejects(tool.run(args), { code: -32602 }, JSON.stringify(args));
  assert.equal(sent.length, 2);
  // Soft line breaks pass inside a table cell paragraph.
  const edits = [];
  editor.editOfficeDocument = async (command) => {
    edits.push(command);
    return { ok: true };
  };
  await tools['hwp.composeBody'].run({
    target: { after: { section: 0, paragraph: 0 } },
    expectedParagraphs: [{ paragraph: 0, paragraphSha256: H('a') }],
    blocks: [{ kind: 'table', cells: [['a']], cellParagraphs: [{ row: 0, column: 0, paragraphs: ['한 줄\n둘째 줄'] }] }],
  });
  assert.equal(edits[0].operation, 'compose_body');
  assert.equal(edits[0].expectedDocumentSha256, H('e'));
  assert.equal(Object.keys(tools).length, 11);
});

test('editor methods: the request each sends, result checks and the remembered version', async () => {
  const { RhwpEditor } = await import('../../editors/hwp/host/editor.js');
  const sent = [];
  let answer = null;
  const transport = {
    supports: (c) => c !== 'hml-export' && c !== 'chrome-v1',
    request: async (method, params) => {
      sent.push([method, params]);
      return typeof answer === 'function' ? answer(method, params) : answer;
    },
    on: () => () => {},
    destroy() {},
  };
  const frame = { remove() {} };
  const ed = new RhwpEditor(transport, frame);
  const calls = [
    [() => ed.loadFile(new Uint8Array([1]), undefined, { skipUnsavedGuard: 'yes', suppressDialogs: false }), ['loadFile', { data: new Uint8Array([1]), fileName: 'document.hwp', skipUnsavedGuard: false, suppressDialogs: false }]],
    [() => ed.getPageSvg(), ['getPageSvg', { page: 0 }]],
    [() => ed.notifySaved(''), ['notifySaved', {}]],
    [() => ed.notifySaved('a.hwp'), ['notifySaved', { fileName: 'a.hwp' }]],
    [() => ed.getParagraphs(), ['getParagraphs', {}]],
    [() => ed.getMarkdownPage(3), ['getMarkdownPage', { index: 3 }]],
    [() => ed.commands.execute('file:open', { a: 1 }, { allowDialog: 1 }), ['automation.execute', { id: 'file:open', params: { a: 1 }, allowDialog: false }]],
    [() => ed.plugins.invoke('p', 'm'), ['plugin.invoke', { id: 'p', method: 'm', args: undefined }]],
    [() => ed.hwpctrl.call('InsertText', ['가']), ['plugin.invoke', { id: 'hwpctrl', method: 'invoke', args: ['InsertText', ['가']] }]],
    [() => ed.hwpctrl.batch([{ m: 'Run', a: [] }]), ['plugin.invoke', { id: 'hwpctrl', method: 'batch', args: [[{ m: 'Run', a: [] }]] }]],
    [() => ed.chrome.set({ menu: false }), ['chrome.set', { visibility: { menu: false } }]],
  ];
  for (const [call, want] of calls) {
    sent.length = 0;
    await call();
    assert.deepEqual(sent[0], want);
  }
  answer = [1, 2];
  assert.deepEqual([...(await ed.exportHml())], [1, 2]);
  answer = null;
  assert.deepEqual([...(await ed.exportHwpx())], []);
  answer = { schemaVersion: 1, page: { index: 1 } };
  await assert.rejects(ed.getRendererDiagnostics(2), { message: 'Studio returned invalid renderer diagnostics v1' });
  assert.equal((await ed.getRendererDiagnostics(1)).page.index, 1);
  answer = { schemaVersion: 1, scope: { pageIndex: 0 }, records: {} };
  await assert.rejects(ed.getFontDecisionTrace(0), { message: 'Studio returned invalid font decision trace v1' });
  answer = { schemaVersion: 1, format: 'hwp', documentEpoch: 2, changeSeq: 5, dirty: true, pageCount: 1, documentSha256: H('a') };
  await assert.rejects(ed.getDocumentStatus(), { code: 'INVALID_RESPONSE', message: 'document status has invalid fields' });
  await ed.getDocumentState();
  assert.deepEqual(ed.version, { documentEpoch: 2, changeSeq: 5 });
  answer = { schemaVersion: 1, format: 'hwp', documentEpoch: 1, changeSeq: 9, dirty: true, pageCount: 1, documentSha256: H('a') };
  await ed.getDocumentState();
  assert.deepEqual(ed.version, { documentEpoch: 2, changeSeq: 5 }, 'an older epoch does not replace a newer one');
  answer = { pageCount: 1 };
  await ed.loadFile(new Uint8Array([1]));
  assert.equal(ed.version, null, 'a loaded file starts a new history');
  answer = { focused: true, page: 0 };
  await assert.rejects(ed.focusTarget({ kind: 'body_paragraph', section: 0, paragraph: 0, charOffset: 0, length: 0 }), { message: 'focus result.page must be a safe integer >= 1' });
  await assert.rejects(ed.focusTarget({ kind: 'body_paragraph', section: 0, paragraph: 0, charOffset: 1, length: 0 }), { code: 'INVALID_COMMAND', message: 'target.charOffset must be 0' });
});
