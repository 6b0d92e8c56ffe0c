// The editor handle over a fake adapter and a scope stand-in (bus, root attributes, lock).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { makeBus } from '../../kit/runtime/bus.js';
import { makeHandle } from '../../kit/runtime/handle.js';
import { FONT_SESSION } from '../../kit/runtime/shared.js';

function fakeScope() {
  const bus = makeBus((err) => {
    throw err;
  });
  const attrs = new Map();
  const events = [];
  const calls = [];
  let locked = false;
  const scope = {
    root: {
      setAttribute: (k, v) => attrs.set(k, String(v)),
      getAttribute: (k) => attrs.get(k) ?? null,
      querySelector: () => null,
    },
    host: { ownerDocument: {} },
    window: {},
    overlay: {},
    disposed: false,
    emit(type, detail) {
      events.push([type, detail]);
      bus.emit(type, detail);
    },
    on: bus.on,
    off: bus.off,
    scanFrames: () => calls.push('scanFrames'),
    setInteractionLock(on) {
      locked = !!on;
      return locked;
    },
    get interactionLocked() {
      return locked;
    },
    setViewChrome: (on) => calls.push(`viewChrome:${on}`),
    setAccent: (a) => calls.push(`accent:${a}`),
    dispose() {
      calls.push('scope.dispose');
      scope.disposed = true;
    },
  };
  return { scope, events, calls, attrs };
}

/** A document of text whose revision counts edits. */
function fakeAdapter(over = {}) {
  const doc = { text: '', revision: 0, saved: 0, name: '' };
  const calls = [];
  const adapter = {
    doc,
    calls,
    ready: Promise.resolve(),
    formats: ['docx', 'txt', 'md', 'original'],
    open(bytes, name) {
      doc.text = new TextDecoder().decode(bytes);
      doc.name = name;
      doc.revision = 1;
      doc.saved = 1;
      return { name };
    },
    export: (format) => new TextEncoder().encode(`${format}:${doc.text}`),
    info: () => ({ product: 'fake', name: doc.name, revision: doc.revision }),
    read: () => ({ text: doc.text }),
    selection: () => ({ from: 0 }),
    isDirty: () => doc.revision !== doc.saved,
    acknowledgeSaved(info) {
      calls.push(['acknowledgeSaved', info.nativeRevision]);
      if (info.nativeRevision !== doc.revision) return false;
      doc.saved = doc.revision;
      return true;
    },
    tools: {
      'text.append': {
        description: 'append',
        mutating: true,
        run({ text }) {
          doc.text += text;
          doc.revision++;
          return doc.revision;
        },
      },
      'doc.info': { description: 'own info', params: { type: 'object', properties: {} }, run: () => 'adapter info' },
    },
    dispose: () => calls.push(['dispose']),
    ...over,
  };
  return adapter;
}

const mk = (over, meta) => {
  const f = fakeScope();
  const adapter = fakeAdapter(over);
  const handle = makeHandle(f.scope, adapter, { product: 'fake', version: '1.0', ...meta });
  return { ...f, adapter, handle };
};
const bytes = (s) => new TextEncoder().encode(s);

describe('tools', () => {
  test('an unknown tool rejects with -32601', async () => {
    const { handle } = mk();
    await assert.rejects(handle.call('doc.nope', {}), { code: -32601, message: '알 수 없는 도구: doc.nope' });
  });

  test('built-ins are listed with the adapter tools; the adapter may describe but not run them', async () => {
    const { handle } = mk();
    const list = handle.tools();
    assert.deepEqual(
      list.map((t) => t.name),
      ['doc.info', 'doc.read', 'doc.selection', 'doc.fonts', 'doc.ensureFont', 'text.append'],
    );
    assert.equal(list[0].description, 'own info');
    assert.deepEqual((await handle.info()).product, 'fake');
    assert.deepEqual(await handle.call('doc.info'), await handle.info());
  });

  test('capture and reveal exist only where the adapter has them', async () => {
    const reveal = [];
    const { handle } = mk({ capture: () => 'png', reveal: (t) => reveal.push(t) });
    assert.ok(handle.tools().some((t) => t.name === 'doc.capture'));
    await handle.call('doc.reveal', { target: 'p3' });
    await handle.call('doc.reveal', { page: 2 });
    assert.deepEqual(reveal, ['p3', { page: 2 }]);
  });

  test('a mutating tool reports a change and the dirty state', async () => {
    const { handle, events } = mk();
    await handle.open(bytes('a'), 'a.docx');
    assert.equal(await handle.call('text.append', { text: 'b' }), 2);
    const after = events.filter(([t]) => t === 'change' || t === 'dirtychange').map(([t, d]) => [t, d]);
    assert.deepEqual(after, [
      ['dirtychange', { dirty: false }],
      ['change', { reason: 'open' }],
      ['change', { reason: 'tool', tool: 'text.append' }],
      ['dirtychange', { dirty: true }],
    ]);
  });
});

describe('export', () => {
  test('the default format is the first, typed by its media type; unknown formats are octet-stream', async () => {
    const { handle } = mk();
    const blob = await handle.export();
    assert.equal(blob.type, 'application/vnd.openxmlformats-officedocument.wordprocessingml.document');
    assert.equal(await blob.text(), 'docx:');
    assert.equal((await handle.export('original')).type, 'application/octet-stream');
  });

  const reports = [
    ['md', {}, { mode: 'markdown', format: 'md', preservation: 'content-conversion' }],
    ['docx', { mode: 'preserve' }, { mode: 'native', preservation: 'requires_host_validation' }],
    [undefined, { mode: 'general' }, { mode: 'native', preservation: 'requires_host_validation' }],
  ];
  for (const [format, options, report] of reports) {
    test(`exportWithReport(${format}) reports ${report.mode}`, async () => {
      const { handle } = mk();
      assert.deepEqual((await handle.exportWithReport(format, options)).report, report);
    });
  }
  test("an adapter's own report is passed on", async () => {
    const { handle } = mk({ exportWithReport: () => ({ bytes: bytes('x'), report: { mode: 'preserve', kept: 3 } }) });
    const { blob, report } = await handle.exportWithReport('docx');
    assert.deepEqual([blob.type.endsWith('document'), report], [true, { mode: 'preserve', kept: 3 }]);
  });
  const refused = [
    ['a mode "fast"', ['docx', { mode: 'fast' }], 'Unknown automation save mode.'],
    ['a format the product lacks', ['pdf'], 'Unsupported export format: pdf'],
  ];
  for (const [name, args, message] of refused) {
    test(`exportWithReport refuses ${name}`, async () => {
      const { handle } = mk();
      await assert.rejects(handle.exportWithReport(...args), { message });
    });
  }
});

describe('save fence', () => {
  test('acknowledging the exported state marks it saved', async () => {
    const { handle, adapter } = mk();
    await handle.open(bytes('a'), 'a.docx');
    await handle.call('text.append', { text: 'b' });
    const { revision } = await handle.automationInfo();
    assert.match(revision, /^rev_[0-9a-f]{64}$/);
    const r = await handle.acknowledgeSaved(revision);
    assert.deepEqual([r.acknowledged, r.dirty, r.revision], [true, false, revision]);
    assert.deepEqual(adapter.calls, [['acknowledgeSaved', 2]]);
  });

  test('a fence from before an edit is refused and the document stays dirty', async () => {
    const { handle, adapter } = mk();
    await handle.open(bytes('a'), 'a.docx');
    await handle.export();
    const before = (await handle.automationInfo()).revision;
    await handle.call('text.append', { text: 'b' });
    const r = await handle.acknowledgeSaved(before);
    assert.equal(r.acknowledged, false);
    assert.equal(r.dirty, true);
    assert.notEqual(r.revision, before);
    assert.deepEqual(adapter.calls, []);
    assert.equal((await handle.acknowledgeSaved(42)).acknowledged, false);
  });

  test('a second document changes the fence though the native revision restarts', async () => {
    const { handle } = mk();
    await handle.open(bytes('a'), 'a.docx');
    const first = await handle.automationInfo();
    await handle.open(bytes('a'), 'a.docx');
    const second = await handle.automationInfo();
    assert.equal(first.nativeRevision, second.nativeRevision);
    assert.notEqual(first.revision, second.revision);
  });

  test('loaded fonts change the fence', async () => {
    const { handle, scope } = mk();
    const before = (await handle.automationInfo()).revision;
    scope.window[FONT_SESSION] = { revision: 3 };
    assert.notEqual((await handle.automationInfo()).revision, before);
  });

  test('without adapter support a matching fence is an error; after dispose any call is', async () => {
    const { handle } = mk({ acknowledgeSaved: undefined });
    const { revision } = await handle.automationInfo();
    await assert.rejects(handle.acknowledgeSaved(revision), { message: 'This editor does not support host save acknowledgement.' });
    handle.dispose();
    await assert.rejects(handle.acknowledgeSaved(revision), { message: 'The editor is disposed.' });
  });
});

describe('open', () => {
  test('views bytes of every kind and names the file', async () => {
    const seen = [];
    const { handle } = mk({ open: (b, name) => seen.push([new TextDecoder().decode(b), name]) });
    const buf = bytes('xyz').buffer;
    await handle.open(buf);
    await handle.open(new DataView(buf, 1, 2), 'v.txt');
    await handle.open(new Blob(['blob']), 'b.md');
    await handle.open(new File(['file'], 'own.docx'));
    assert.deepEqual(seen, [['xyz', 'document.docx'], ['yz', 'v.txt'], ['blob', 'b.md'], ['file', 'own.docx']]);
  });
  const bad = [
    ['nothing', null, { name: 'TypeError', message: '열 데이터가 없습니다.' }],
    ['a number', 5, { name: 'TypeError', message: 'open(): ArrayBuffer · Uint8Array · Blob · File · URL 중 하나를 넘겨 주세요.' }],
  ];
  for (const [name, data, err] of bad) test(`refuses ${name}`, async () => assert.rejects(mk().handle.open(data), err));
});

describe('readiness and events', () => {
  test('an engine that fails is reported as error and rejects ready', async () => {
    const { handle, events } = mk({ ready: Promise.reject(new Error('engine gone')) });
    await assert.rejects(handle.ready, /engine gone/);
    await new Promise((r) => setImmediate(r));
    assert.deepEqual(events.filter(([t]) => t === 'error').map(([, e]) => e.message), ['engine gone']);
  });

  test('ready reports the product and the first dirty state', async () => {
    const { handle, events, calls } = mk();
    await handle.ready;
    assert.deepEqual(events, [['ready', { product: 'fake', version: '1.0' }], ['dirtychange', { dirty: false }]]);
    assert.deepEqual(calls, ['scanFrames', 'scanFrames']);
  });

  test('dispose twice tears down once', async () => {
    const { handle, events, calls, adapter } = mk();
    handle.dispose();
    handle.dispose();
    assert.equal(events.filter(([t]) => t === 'dispose').length, 1);
    assert.equal(calls.filter((c) => c === 'scope.dispose').length, 1);
    assert.deepEqual(adapter.calls, [['dispose']]);
    assert.equal(handle.disposed, true);
    assert.equal(handle.setInteractionLock(true), false);
  });

  test('the later of two quick setLocale calls wins whatever arrives last', async () => {
    const releases = {};
    const loadLocale = (_scope, locale) => new Promise((r) => (releases[locale] = r));
    const { handle, scope } = mk({}, { loadLocale });
    const applied = [];
    scope.overlay.KovaI18n = { setLocale: (l) => applied.push(l), locale: 'ko' };
    const en = handle.setLocale('en');
    const ja = handle.setLocale('ja');
    releases.ja();
    await ja;
    releases.en();
    await en;
    assert.deepEqual(applied, ['ja']);
  });
});

describe('unsupported operations', () => {
  const cases = [
    ['execute', (h) => h.execute('bold'), '이 제품은 execute() 를 지원하지 않습니다.'],
    ['newDocument', (h) => h.newDocument(), '이 제품은 새 문서를 지원하지 않습니다.'],
    ['setReadOnly', (h) => h.setReadOnly(true), '이 제품은 읽기 전용 전환을 지원하지 않습니다.'],
    ['imageSources', (h) => h.imageSources(), 'This editor does not expose saved-document image sources.'],
  ];
  for (const [name, run, message] of cases) {
    test(name, async () => {
      const { handle } = mk();
      await assert.rejects(async () => run(handle), { message });
    });
  }
  test('undo and redo answer false', () => {
    const { handle } = mk();
    assert.deepEqual([handle.undo(), handle.redo()], [false, false]);
  });
  test('the input lock works without adapter support and tells the adapter when it has it', () => {
    const seen = [];
    const a = mk();
    assert.equal(a.handle.setInteractionLock(true), true);
    const b = mk({ setInteractionLock: (on, o) => seen.push([on, o.chrome]) });
    b.handle.setInteractionLock(true, { chrome: 'keep' });
    assert.deepEqual(seen, [[true, 'keep']]);
  });
});

describe('theme', () => {
  test('without a theme kit the root carries skin and mode; an accent is handed on even when null', () => {
    const { handle, attrs, calls } = mk();
    handle.setTheme({ skin: 'simple', mode: 'dark', accent: null });
    assert.deepEqual([attrs.get('data-skin'), attrs.get('data-theme')], ['simple', 'dark']);
    assert.deepEqual(calls.filter((c) => c.startsWith('accent')), ['accent:null']);
  });
});

describe('fonts', () => {
  const face = (family, aliases, id) => ({ id, family, familyAliases: aliases, postscriptName: `${family}-R`, fullName: family });
  const withFaces = (faces) => {
    const m = mk();
    m.scope.window[FONT_SESSION] = { revision: 0, system: Object.fromEntries(faces.map((f) => [f.id, f])) };
    return m;
  };
  for (const args of [{ limit: 101 }, { offset: -1 }, { limit: 0 }, { offset: 1.5 }]) {
    test(`fonts(${JSON.stringify(args)}) is refused`, async () => {
      await assert.rejects(mk().handle.fonts(args), { message: 'Invalid font list range.' });
    });
  }
  test('fonts pages through installed faces', async () => {
    const { handle } = withFaces([face('A', [], 'a'), face('B', [], 'b'), face('C', [], 'c')]);
    const r = await handle.fonts({ offset: 1, limit: 1 });
    assert.deepEqual([r.total, r.offset, r.nextOffset, r.faces.map((f) => f.id)], [3, 1, 2, ['b']]);
    assert.equal((await handle.fonts({ offset: 2, limit: 1 })).nextOffset, null);
  });
  test('an alias that two families share is refused before anything loads', async () => {
    const { handle } = withFaces([face('Batang', ['바탕'], 'a'), face('Batang Pro', ['바탕'], 'b')]);
    await assert.rejects(handle.ensureFont('바탕'), (err) => {
      assert.equal(err.code, 'FONT_FAMILY_AMBIGUOUS');
      assert.deepEqual(err.data.nativeMutationProof, {
        version: 1,
        phase: 'preflight',
        nativeTool: 'doc.ensureFont',
        nativeExecutionStarted: false,
        sideEffects: false,
      });
      return true;
    });
  });
  for (const bad of ['', '  ', 'x'.repeat(81), 7]) {
    test(`ensureFont(${JSON.stringify(bad).slice(0, 12)}) is refused`, async () => {
      await assert.rejects(mk().handle.ensureFont(bad), { message: 'Invalid font family.' });
    });
  }
});
