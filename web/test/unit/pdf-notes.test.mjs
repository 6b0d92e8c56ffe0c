// The note store: the file layout in the host's notes folder, the memory store, the checks on
// what is loaded, flushing order, folders and the kova-note backup.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { MAX_POINTS, cleanStroke, makeId, noteModeOffered, readSettings } from '../../editors/pdf/note/model.js';
import { MSG, createNoteStore } from '../../editors/pdf/note/store.js';
import { createNoteMode, hashBytes, toOwn, toShown } from '../../editors/pdf/note/mode.js';
import { outline, outlinePath, smooth, thin, widths } from '../../editors/pdf/note/ink.js';
import { PENS } from '../../editors/pdf/note/model.js';

/** KovaApp.notes over a map of paths; every write is recorded. */
function fakeNotes() {
  const files = new Map();
  const writes = [];
  const dirs = (prefix) => [...new Set([...files.keys()].filter((k) => k.startsWith(`${prefix}/`)).map((k) => k.slice(prefix.length + 1).split('/')[0]))];
  return {
    files,
    writes,
    readText: async (p) => (files.has(p) ? files.get(p) : null),
    writeText: async (p, t) => {
      writes.push(p);
      files.set(p, String(t));
    },
    readBytes: async (p) => (files.has(p) ? files.get(p).buffer : null),
    writeBytes: async (p, b) => {
      writes.push(p);
      files.set(p, new Uint8Array(b));
    },
    list: async (p) => dirs(p),
    remove: async (p) => {
      for (const k of [...files.keys()]) if (k === p || k.startsWith(`${p}/`)) files.delete(k);
    },
  };
}

let t = 1_700_000_000_000;
const now = () => t++;
const HASH = 'a'.repeat(64);
const stroke = (over = {}) => ({ id: 's1', pen: 'ball', color: '#1d1f23', size: 1, curve: 'linear', pressure: true, pts: [1.234, 2, 0.5, 3, 4, 0.75], at: 1, ...over });

async function bookWithPages(store, n = 2) {
  const meta = store.newMeta({ kind: 'pdf', title: '보고서', sourceHash: HASH, pageCount: n });
  const nb = { meta, layout: [], pages: new Map(), dirtyPages: new Set(), layoutDirty: true };
  for (let i = 0; i < n; i++) {
    const id = makeId('p', now());
    nb.layout.push({ id, rot: 0 });
    nb.pages.set(id, { id, w: 300, h: 200, strokes: i === 0 ? [stroke()] : [] });
    nb.dirtyPages.add(id);
  }
  await store.flush(nb);
  return nb;
}

describe('file layout', () => {
  test('a flush writes pages, then layout, then metadata under books/<id>/; load reads them back', async () => {
    const notes = fakeNotes();
    const store = createNoteStore({ notes, now });
    assert.equal(await store.open(), 'app');
    const nb = await bookWithPages(store);
    const id = nb.meta.id;
    assert.match(id, /^b[0-9a-z]{12}$/);
    const order = notes.writes.map((p) => p.replace(id, 'ID').replace(/pages\/p\w+\.json/, 'pages/P'));
    assert.deepEqual(order, ['books/ID/pages/P', 'books/ID/pages/P', 'books/ID/layout.json', 'books/ID/meta.json']);
    const meta = JSON.parse(notes.files.get(`books/${id}/meta.json`));
    assert.deepEqual([meta.pageCount, meta.inkPages, meta.strokeCount], [2, 1, 1]);
    const page = JSON.parse(notes.files.get(`books/${id}/pages/${nb.layout[0].id}.json`));
    assert.equal(page.book, id);

    await store.putFile(id, new Uint8Array([37, 80, 68, 70]), HASH);
    assert.deepEqual(JSON.parse(notes.files.get(`books/${id}/source.json`)).hash, HASH);
    assert.deepEqual([...(await store.file(id)).bytes], [37, 80, 68, 70]);
    assert.equal((await store.findByHash(HASH)).id, id);
    assert.equal(await store.findByHash('b'.repeat(64)), null);

    const loaded = await store.load(id);
    assert.deepEqual(loaded.layout, nb.layout);
    assert.deepEqual(loaded.pages.get(nb.layout[0].id).strokes[0].pts, [1.23, 2, 0.5, 3, 4, 0.75]);
  });

  test('a page id outside the rule is refused before any file is written', async () => {
    const notes = fakeNotes();
    const store = createNoteStore({ notes, now });
    await store.open();
    const meta = store.newMeta({ title: 'x' });
    const nb = { meta, layout: [{ id: 'bad/../id', rot: 0 }], pages: new Map(), dirtyPages: new Set(['bad/../id']), layoutDirty: true };
    await assert.rejects(store.flush(nb), /노트 id가 올바르지 않습니다: bad\/\.\.\/id/);
    assert.deepEqual(notes.writes, []);
  });

  test('a stroke added while its page is being written is written by the next flush', async () => {
    const notes = fakeNotes();
    const store = createNoteStore({ notes, now });
    await store.open();
    const nb = await bookWithPages(store, 1);
    const [pid] = nb.layout.map((e) => e.id);
    // The page's write is held until the second stroke is in, as a slow disk would.
    const write = notes.writeText;
    let release;
    const held = new Promise((r) => { release = r; });
    notes.writeText = async (p, text) => {
      if (p.includes('/pages/')) await held;
      return write(p, text);
    };
    nb.dirtyPages.add(pid);
    const first = store.flush(nb);
    await new Promise((r) => setTimeout(r, 0));
    nb.pages.get(pid).strokes.push(stroke({ id: 's2' }));
    nb.dirtyPages.add(pid);
    release();
    await first;
    await store.flush(nb);
    const page = JSON.parse(notes.files.get(`books/${nb.meta.id}/pages/${pid}.json`));
    assert.deepEqual(page.strokes.map((x) => x.id), ['s1', 's2']);
    assert.equal(JSON.parse(notes.files.get(`books/${nb.meta.id}/meta.json`)).strokeCount, 2);
  });

  test('loading drops strokes that cannot be drawn and makes missing pages empty; bad JSON reads as missing', async () => {
    const notes = fakeNotes();
    const store = createNoteStore({ notes, now });
    await store.open();
    const nb = await bookWithPages(store, 2);
    const [p1, p2] = nb.layout.map((e) => e.id);
    const id = nb.meta.id;
    const many = Array.from({ length: (MAX_POINTS + 1) * 3 }, () => 1);
    notes.files.set(`books/${id}/pages/${p1}.json`, JSON.stringify({ id: p1, w: 300, h: 200, strokes: [stroke(), stroke({ pts: many }), stroke({ size: 60 }), stroke({ pen: 'crayon' })] }));
    notes.files.set(`books/${id}/pages/${p2}.json`, '{not json');
    const loaded = await store.load(id);
    assert.equal(loaded.pages.get(p1).strokes.length, 1);
    assert.deepEqual(loaded.pages.get(p2), { id: p2, w: 300, h: 200, strokes: [] });
  });
});

describe('memory store, folders and backup', () => {
  test('without the host’s notes nor IndexedDB the store lives in memory; the root folder stays', async () => {
    const store = createNoteStore({ notes: { readText() {} }, now });
    assert.equal(await store.open(), 'memory');
    assert.deepEqual((await store.folders()).map((f) => f.id), ['root']);
    await store.saveFolder({ id: 'f1', name: '수업', order: 1 });
    const nb = await bookWithPages(store, 1);
    nb.meta.folder = 'f1';
    await store.putMeta(nb.meta);
    await store.saveFolder({ id: 'f2', name: '하위', parent: 'f1', order: 2 });
    await store.removeFolder('root');
    assert.equal((await store.folders()).length, 3, 'removing the root does nothing');
    await store.removeFolder('f1');
    const folders = await store.folders();
    assert.deepEqual(folders.map((f) => [f.id, f.parent]), [['root', null], ['f2', 'root']]);
    assert.equal((await store.meta(nb.meta.id)).folder, 'root');
  });

  test('a backup round trip gives a new notebook each time; newer versions and unknown kinds are refused', async () => {
    const store = createNoteStore({ now });
    await store.open();
    const nb = await bookWithPages(store, 2);
    await store.putFile(nb.meta.id, new Uint8Array([1, 2, 3]), HASH);
    nb.layout[1].rot = 3;
    nb.layoutDirty = true;
    const backup = await store.exportBackup(nb);
    assert.equal(backup.format, 'kova-note');
    assert.equal(backup.version, 1);
    assert.equal(backup.pdf, 'AQID');
    assert.equal('cover' in backup.notebook || 'coverAt' in backup.notebook, false);
    assert.equal(backup.pages.length, 2);
    const json = JSON.parse(JSON.stringify(backup));
    json.layout.entries.push({ id: 'ghost', rot: 1 });
    json.notebook.sourceHashes.push('NOT-A-HASH');

    const a = await store.importBackup(json);
    const b = await store.importBackup(json);
    assert.notEqual(a.id, b.id);
    assert.notEqual(a.id, nb.meta.id);
    const loaded = await store.load(a.id);
    assert.equal(loaded.layout.length, 2, 'an entry that names no page is dropped');
    assert.equal(loaded.layout[1].rot, 3);
    assert.ok(!loaded.layout.some((e) => nb.pages.has(e.id)), 'pages get new ids');
    assert.deepEqual(a.sourceHashes, [HASH]);
    assert.equal(a.title, '보고서');
    assert.deepEqual([...(await store.file(a.id)).bytes], [1, 2, 3]);

    await assert.rejects(store.importBackup({ ...json, version: 2 }), { message: MSG.badBackup });
    await assert.rejects(store.importBackup({ ...json, format: 'other' }), { message: MSG.badBackup });
    await assert.rejects(store.importBackup({ ...json, notebook: { ...json.notebook, kind: 'x' } }), { message: MSG.badKind });
    const untitled = await store.importBackup({ ...json, notebook: { ...json.notebook, title: '' } });
    assert.equal(untitled.title, '노트');
  });
});

describe('model', () => {
  test('strokes, settings and when note mode is offered', () => {
    assert.equal(cleanStroke(stroke({ pts: [1, 2, Infinity] })), null);
    assert.equal(cleanStroke(stroke({ size: 0 })), null);
    assert.deepEqual(cleanStroke(stroke({ pts: [0.004, 1, 1.7] })).pts, [0, 1, 1]);
    const s = readSettings(JSON.stringify({ pen: 'marker', sizes: { ball: 99 }, colors: { ball: 'red' }, recentInk: Array(12).fill('#000000') }));
    assert.equal(s.pen, 'marker');
    assert.equal(s.sizes.ball, 1);
    assert.equal(s.colors.ball, '#1d1f23');
    assert.equal(s.recentInk.length, 8);
    assert.equal(readSettings('{oops').pen, 'fountain');
    const cases = [
      [{ param: '1' }, true],
      [{ param: 'off', maxTouchPoints: 5, userAgent: 'iPad' }, false],
      [{ stored: 'on' }, true],
      [{ maxTouchPoints: 5, userAgent: 'Mozilla (iPad)' }, true],
      [{ maxTouchPoints: 5, userAgent: 'Android', shortSide: 599 }, false],
      [{ maxTouchPoints: 5, userAgent: 'Android', shortSide: 800 }, true],
      [{ maxTouchPoints: 0, userAgent: 'Macintosh' }, false],
    ];
    for (const [input, want] of cases) assert.equal(noteModeOffered(input), want, JSON.stringify(input));
  });
});

describe('note mode on a PDF', () => {
  const page = (index, rotation = 0) => ({ index, size: rotation % 2 ? { width: 200, height: 300 } : { width: 300, height: 200 }, rotation });
  function setup() {
    const store = createNoteStore({ now });
    let doc = { name: '강의.pdf', revision: 0, pageCount: 3, pages: [page(0), page(1), page(2)] };
    const said = [];
    const mode = createNoteMode({
      store: async () => (await store.open(), store),
      info: () => doc,
      call: async (method) => (method === 'save' ? new Uint8Array([9]) : ['a', 'b', 'c']),
      say: (t) => said.push(t),
      download: async () => {},
      now,
    });
    return { store, mode, said, setDoc: (d) => (doc = d), doc: () => doc };
  }

  test('the first stroke makes a notebook bound to the hash; the same bytes find it again', async () => {
    const { store, mode, said } = setup();
    const pdf = new Uint8Array([37, 80, 68, 70, 1]);
    assert.equal(await mode.opened(pdf), null);
    await mode.addStroke(1, [{ x: 10, y: 20, p: 0.5 }, { x: 30, y: 40, p: 1 }]);
    const nb = mode.notebook;
    assert.equal(nb.meta.title, '강의');
    assert.deepEqual(nb.meta.sourceHashes, [await hashBytes(pdf)]);
    assert.deepEqual([...(await store.file(nb.meta.id)).bytes], [...pdf]);
    assert.deepEqual((await store.texts(nb.meta.id)).texts, ['a', 'b', 'c']);
    await mode.flush();

    const doc = { name: '강의.pdf', revision: 0, pageCount: 3, pages: [page(0), page(1), page(2)] };
    const found = createNoteMode({ store: async () => store, info: () => doc, call: async () => [], say: (t) => said.push(t), download: async () => {}, now });
    assert.equal((await found.opened(pdf)).id, nb.meta.id);
    assert.equal(said.at(-1), '필기 1쪽을 다시 불러왔습니다.');
    assert.deepEqual(found.strokesOf(1)[0].points.map(({ x, y }) => ({ x, y })), [{ x: 10, y: 20 }, { x: 30, y: 40 }]);
  });

  test('page edits move the notebook’s pages with them; undo brings the layout back', async () => {
    const { mode, setDoc, doc } = setup();
    await mode.opened(new Uint8Array([1, 2, 3]));
    await mode.addStroke(1, [{ x: 5, y: 5 }]);
    const before = doc();
    const after = { ...before, revision: 1, pageCount: 2, pages: [page(0), page(1)] };
    setDoc(after);
    mode.pdfChanged({ method: 'structure', args: { pageIndex: 0, action: 'delete' }, before, after });
    assert.equal(mode.notebook.layout.length, 2);
    assert.equal(mode.strokesOf(0).length, 1, 'the inked page is now the first');
    setDoc(before);
    mode.pdfChanged({ method: 'undo', before: after, after: before });
    assert.equal(mode.notebook.layout.length, 3);
    assert.equal(mode.strokesOf(1).length, 1);
  });

  test('the eraser takes away the strokes it crosses; the notes’ own undo and redo replay both kinds of step', async () => {
    const { mode } = setup();
    await mode.opened(new Uint8Array([4, 5, 6]));
    const line = (y) => Array.from({ length: 20 }, (_, i) => ({ x: 10 + i * 5, y, p: 0.5 }));
    await mode.addStroke(0, line(50));
    await mode.addStroke(0, line(200));
    // Across the first line only.
    assert.equal(await mode.erase(0, [{ x: 40, y: 30 }, { x: 42, y: 52 }, { x: 44, y: 70 }]), 1);
    assert.equal(await mode.erase(0, [{ x: 300, y: 300 }]), 0, 'nothing near');
    const ys = () => mode.strokesOf(0).map((s) => s.points[0].y);
    assert.deepEqual(ys(), [200]);
    assert.equal(await mode.undo(), true);
    assert.deepEqual(ys().sort((a, b) => a - b), [50, 200]);
    assert.equal(await mode.undo(), true, 'the second stroke undone');
    assert.deepEqual(ys(), [50]);
    assert.equal(await mode.redo(), true);
    assert.equal(await mode.redo(), true);
    assert.deepEqual(ys(), [200]);
    assert.equal(await mode.redo(), false, 'nothing left to redo');
    // Kept in the notebook as it is now.
    assert.equal(mode.notebook.pages.get(mode.notebook.layout[0].id).strokes.length, 1);
  });

  test('points on a turned page are stored in the page’s own orientation', () => {
    const shown = { width: 200, height: 300 };
    for (const rot of [0, 1, 2, 3]) {
      const size = rot % 2 ? shown : { width: 300, height: 200 };
      const p = { x: 12, y: 34 };
      assert.deepEqual(toShown(toOwn(p, size, rot), size, rot), p, `rotation ${rot}`);
    }
    assert.deepEqual(toOwn({ x: 190, y: 10 }, shown, 1), { x: 10, y: 10 });
  });
});

describe('the pen model', () => {
  const line = (n, p = () => 0.5) => Array.from({ length: n }, (_, i) => ({ x: i * 2, y: 0, p: p(i) }));
  const base = { pen: 'fountain', size: 2, curve: 'linear', pressure: true };
  const mid = (stroke, points) => {
    const w = widths(stroke, points);
    return w[Math.floor(w.length / 2)];
  };

  test('width follows pressure, curve and pen; ends taper; the marker is wide and flat; a short stroke is a dot', () => {
    const hard = mid(base, line(41, () => 1));
    const soft = mid(base, line(41, () => 0.1));
    assert.ok(hard > soft * 1.5, `pressure widens the fountain pen: ${hard} vs ${soft}`);
    assert.equal(mid({ ...base, pressure: false }, line(41, () => 1)), mid(base, line(41)), 'pressure off reads as 0.5');
    assert.ok(Math.abs(mid(base, line(41)) - 2) < 1e-9, 'the middle of an even stroke is its size');
    assert.ok(mid({ ...base, curve: 'firm' }, line(41, () => 0.3)) < mid({ ...base, curve: 'soft' }, line(41, () => 0.3)));
    const ball = { ...base, pen: 'ball' };
    assert.ok(mid(ball, line(41, () => 1)) / mid(ball, line(41, () => 0.1)) < hard / soft, 'the ball pen varies less');
    const w = widths(base, line(41));
    assert.ok(w[0] < w[20] * 0.4 && w.at(-1) < w[20] * 0.4, 'both ends taper');
    assert.ok(widths(base, line(41), false).at(-1) > w[20] * 0.9, 'a stroke still being drawn does not taper at its end');

    const marker = { pen: 'marker', size: 2.6, curve: 'linear', pressure: true };
    assert.ok(Math.abs(mid(marker, line(41, () => 1)) - 2.6 * 5.5) < 1e-9, 'the marker ignores pressure and is 5.5 times as wide');
    const pts = line(41);
    assert.equal(outline(marker, pts).length, 2 * thinPoints(marker, pts), 'flat ends: no cap points');
    assert.ok(outline(base, pts).length > 2 * thinPoints(base, pts), 'round ends');
    const dot = outline(base, [{ x: 5, y: 5, p: 0.5 }, { x: 5.2, y: 5.1, p: 0.5 }]);
    assert.equal(dot.length, 16);
    assert.ok(dot.every(([x, y]) => Math.hypot(x - 5, y - 5) < 1.2));
    assert.match(outlinePath(outline(base, pts), 2), /^M[\d.-]+ [\d.-]+(L[\d.-]+ [\d.-]+)+Z$/);
  });
});

function thinPoints(stroke, points) {
  return thin(smooth(points, PENS[stroke.pen].smoothing)).length;
}

describe('blank paper', () => {
  test('each ruling lies on the page at its spacing; unknown templates are plain', async () => {
    const { templateMarks } = await import('../../editors/pdf/note/paper.js');
    const [w, h] = [595.28, 841.89];
    const lined = templateMarks('lined', w, h);
    const rows = lined.lines.filter((l) => l.y1 === l.y2);
    assert.deepEqual([rows[0].y1, rows[1].y1 - rows[0].y1, rows[0].x1, rows[0].x2], [64, 22, 36, w - 36]);
    assert.ok(rows.at(-1).y1 <= h - 36 && rows.at(-1).y1 > h - 36 - 22);
    assert.deepEqual(lined.lines.filter((l) => l.color === '#e8a2a8').map((l) => [l.x1, l.y1, l.x2, l.y2]), [[72, 36, 72, h - 36]]);
    const cornell = templateMarks('cornell', w, h).lines.filter((l) => l.width === 0.8);
    assert.equal(cornell.length, 3);
    const dots = templateMarks('dot', w, h).dots;
    assert.equal(dots.length, Math.floor(w / 14.17) * Math.floor(h / 14.17));
    for (const t of ['plain', 'nonsense', undefined]) assert.deepEqual(templateMarks(t, w, h), { lines: [], dots: [] });
  });

  test('a page added to a blank notebook has its ruling; the notes’ undo takes it out of the layout and redo puts it back', async () => {
    const store = createNoteStore({ now });
    await store.open();
    const mode = createNoteMode({ store: async () => store, info: () => null, call: async () => null, say: () => {}, download: async () => {}, now });
    const meta = await mode.createBlank({ title: '옆 노트', template: 'grid', paper: 'B5' });
    await mode.opened(new Uint8Array(0), { book: meta.id });
    assert.equal(await mode.addPage(), true);
    const nb = mode.notebook;
    const added = nb.pages.get(nb.layout[1].id);
    assert.deepEqual([nb.layout.length, added.w, added.h, added.template], [2, 498.9, 708.66, 'grid']);
    await mode.flush();
    assert.equal((await store.load(meta.id)).layout.length, 2);
    assert.equal(await mode.undo(), true);
    await mode.flush();
    assert.deepEqual((await store.load(meta.id)).layout.map((e) => e.id), [nb.layout[0].id]);
    assert.equal(await mode.redo(), true);
    assert.deepEqual(mode.notebook.layout.map((e) => e.id)[1], added.id);
  });

  test('the stand-in PDF of a notebook passes qpdf with one page of each size', async () => {
    const { blankPdf } = await import('../../editors/pdf/note/paper.js');
    const { execFileSync } = await import('node:child_process');
    const fs = await import('node:fs');
    const os = await import('node:os');
    const path = await import('node:path');
    const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'blank-')), 'note.pdf');
    fs.writeFileSync(file, blankPdf([{ width: 595.28, height: 841.89 }, { width: 708.66, height: 498.9 }]));
    try {
      execFileSync('qpdf', ['--check', file], { encoding: 'utf8' });
      const info = execFileSync('pdfinfo', ['-f', '1', '-l', '2', file], { encoding: 'utf8' });
      assert.match(info, /Page\s+1 size:\s+595\.28 x 841\.89/);
      assert.match(info, /Page\s+2 size:\s+708\.66 x 498\.9 /);
    } finally {
      fs.rmSync(path.dirname(file), { recursive: true, force: true });
    }
  });
});
