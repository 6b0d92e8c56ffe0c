// The PDF document service on the real PDFium engine under node: opening, saving, text, search,
// annotations, page changes, forms, permissions, undo and redaction, checked where it matters by
// poppler, a reader that is not ours.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { MSG, NOTE_TITLE, looksLikePdf, unrotateRect } from '../../editors/pdf/worker/core.js';
import { encrypted, formPdf, loadCore, tinyPdf } from './pdf-fixtures.mjs';

let dir;
let env;
let clock = 1_000_000;
before(async () => {
  dir = mkdtempSync(path.join(os.tmpdir(), 'kova-pdf-core-'));
  env = await loadCore({ now: () => clock });
});
after(() => rmSync(dir, { recursive: true, force: true }));

let fileNo = 0;
function onDisk(bytes) {
  const file = path.join(dir, `f${++fileNo}.pdf`);
  writeFileSync(file, bytes);
  return file;
}
const run = (cmd, args) => execFileSync(cmd, args, { encoding: 'utf8' });
/** Page count and per-page rotation as poppler reads them. */
function popplerPages(bytes) {
  const file = onDisk(bytes);
  const out = run('pdfinfo', ['-f', '1', '-l', '999', file]);
  const count = Number(/^Pages:\s+(\d+)/m.exec(out)[1]);
  const rot = [...out.matchAll(/^Page\s+\d+ rot:\s+(\d+)/gm)].map((m) => Number(m[1]));
  return { count, rot };
}
/** The RGB of one pixel of a page rendered by poppler at 72 dpi (1 px per point). */
function popplerPixel(bytes, page, x, y) {
  return popplerPage(bytes, page)(x, y);
}
/** A page rendered once by poppler at 72 dpi: (x, y) → RGB. */
function popplerPage(bytes, page) {
  const file = onDisk(bytes);
  const ppm = execFileSync('pdftoppm', ['-r', '72', '-f', String(page), '-l', String(page), '-singlefile', file]);
  // P6\n<w> <h>\n255\n then RGB bytes
  let pos = 0;
  const fields = [];
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(ppm[pos]))) pos++;
    let s = '';
    while (!/\s/.test(String.fromCharCode(ppm[pos]))) s += String.fromCharCode(ppm[pos++]);
    fields.push(s);
  }
  pos++;
  const w = Number(fields[1]);
  return (x, y) => {
    const o = pos + (y * w + x) * 3;
    return [ppm[o], ppm[o + 1], ppm[o + 2]];
  };
}
const rect = (x, y, width, height) => ({ origin: { x, y }, size: { width, height } });
const core = () => env.core;
const open = (bytes, extra = {}) => core().call('open', { bytes: bytes.slice(), name: 'a.pdf', ...extra });

describe('opening, saving and reading', () => {
  test('an unedited save gives back exactly the opened bytes; pages and text as poppler sees them', async () => {
    const bytes = tinyPdf(['Hello world', 'Second kiwi', 'Third page']);
    const info = await open(bytes);
    assert.equal(info.pageCount, 3);
    assert.deepEqual(info.pages[0].size, { width: 300, height: 200 });
    assert.equal(info.engine, 'PDFium WASM');
    assert.equal(info.dirty, false);
    const saved = await core().call('save');
    assert.deepEqual(Buffer.from(saved), Buffer.from(bytes));
    assert.equal(popplerPages(saved).count, 3);

    assert.equal(await core().call('text', { indices: [0, 1] }), 'Hello world\n\nSecond kiwi');
    assert.deepEqual(await core().call('pageTexts', { indices: [2], limit: 5 }), ['Third']);
    const hits = await core().call('search', { keyword: '  KIWI ' });
    assert.equal(hits.length, 1);
    assert.equal(hits[0].pageIndex, 1);
    assert.ok(hits[0].rects[0].origin.x > 20 && hits[0].rects[0].origin.y < 60, 'rectangle from the top-left of the page');
    assert.deepEqual(await core().call('search', { keyword: 'KIWI', caseSensitive: true }), []);

    const chars = await core().call('characters', { pageIndex: 0 });
    assert.equal(String.fromCodePoint(...chars.map((c) => c[4])), 'Hello world');
    const [x, y, w, h] = chars[0];
    assert.ok(x > 19 && x < 23 && y > 30 && y < 45 && w > 5 && h > 5, `H at ${[x, y, w, h]}`);

    const img = await core().call('render', { pageIndex: 0, scale: 2 });
    assert.equal(img.width, 600);
    assert.equal(img.height, 400);
    assert.equal(img.data.length, 600 * 400 * 4);
  });

  test('a search gives its first 500 hits and, asked, the count of every hit; poppler finds as many', async () => {
    // Three pages of 250 words each: 750 hits.
    const bytes = tinyPdf(Array.from({ length: 3 }, () => 'ox '.repeat(250).trim()), { width: 8000, height: 200 });
    await open(bytes);
    const words = run('pdftotext', [onDisk(bytes), '-']).split(/\s+/).filter((w) => w === 'ox').length;
    assert.equal(words, 750);
    const { hits, total } = await core().call('search', { keyword: 'ox', withTotal: true });
    assert.equal(total, words);
    assert.equal(hits.length, 500);
    assert.deepEqual([hits[0].pageIndex, hits[499].pageIndex], [0, 1]);
    assert.equal((await core().call('search', { keyword: 'ox' })).length, 500);
  });

  test('refusals: not a PDF, no document, bad page, scale, keyword and unknown method', async () => {
    const fresh = (await loadCore()).core;
    await assert.rejects(fresh.call('text', {}), { message: MSG.noDoc });
    await assert.rejects(fresh.call('open', { bytes: new TextEncoder().encode('hello') }), { message: MSG.notPdf });
    await assert.rejects(fresh.call('nonsense'), { message: MSG.unknown });
    assert.equal(looksLikePdf(new Uint8Array([...new Uint8Array(1000), ...new TextEncoder().encode('%PDF-1.7')])), true);
    assert.equal(looksLikePdf(new Uint8Array([...new Uint8Array(1100), ...new TextEncoder().encode('%PDF-1.7')])), false);
    await open(tinyPdf(['x']));
    await assert.rejects(core().call('render', { pageIndex: 1 }), { message: MSG.page });
    await assert.rejects(core().call('render', { pageIndex: 0, scale: 0 }), { message: MSG.scale });
    await assert.rejects(core().call('search', { keyword: 'x'.repeat(201) }), { message: MSG.keyword });
    await assert.rejects(core().call('text', { indices: [3] }), { message: MSG.textPages });
  });

  test('a huge scale is capped at 24 Mi pixels', async () => {
    await open(tinyPdf(['x']));
    const img = await core().call('render', { pageIndex: 0, scale: 1000 });
    assert.ok(img.width * img.height <= 25_165_824);
    assert.ok(img.width > 5000);
  });
});

describe('annotations', () => {
  test('a highlight is saved with author KOVA and read back by another reader', async () => {
    await open(tinyPdf(['Hello world']));
    const info = await core().call('annotate', { pageIndex: 0, annotation: { type: 'highlight', rect: rect(20, 30, 120, 30), contents: '메모' } });
    assert.ok(info.annotationId);
    assert.equal(info.revision, 1);
    assert.equal(info.dirty, true);
    const list = await core().call('annotations');
    assert.equal(list.length, 1);
    assert.deepEqual([list[0].type, list[0].author, list[0].contents], ['highlight', 'KOVA', '메모']);

    const saved = await core().call('save');
    const text = Buffer.from(saved).toString('latin1');
    assert.match(text, /\/Subtype\s*\/Highlight/);
    assert.match(text, /\/T\s*\(KOVA\)/);
    // poppler paints the highlight: yellow (multiplied) inside, white outside.
    const [r, g, b] = popplerPixel(saved, 1, 100, 40);
    assert.ok(r > 200 && g > 180 && b < 120, `highlight pixel ${[r, g, b]}`);
    assert.deepEqual(popplerPixel(saved, 1, 250, 180), [255, 255, 255]);

    await core().call('saved');
    assert.equal((await core().call('info')).dirty, false);
  });

  test('ink, note and free text; edit contents, delete; rectangles off the page are refused', async () => {
    await open(tinyPdf(['Hello world']));
    const ink = await core().call('annotate', {
      pageIndex: 0,
      annotation: { type: 'ink', rect: rect(10, 10, 100, 100), inkList: [[{ x: 20, y: 20 }, { x: 80, y: 90 }]], color: '#1f3a8a' },
    });
    await core().call('annotate', { pageIndex: 0, annotation: { type: 'text', rect: rect(200, 20, 20, 20), contents: 'note' } });
    await core().call('annotate', { pageIndex: 0, annotation: { type: 'freetext', rect: rect(150, 100, 120, 30), contents: 'boxed' } });
    let list = await core().call('annotations');
    assert.deepEqual(list.map((a) => a.type).sort(), ['freetext', 'ink', 'text']);

    const note = list.find((a) => a.type === 'text');
    await core().call('editAnnotation', { pageIndex: 0, id: note.id, contents: 'changed' });
    list = await core().call('annotations');
    assert.equal(list.find((a) => a.id === note.id).contents, 'changed');
    await assert.rejects(core().call('editAnnotation', { pageIndex: 0, id: note.id, style: { color: 'red' } }), { message: MSG.color });
    await assert.rejects(core().call('editAnnotation', { pageIndex: 0, id: ink.annotationId, style: { strokeWidth: 30 } }), { message: MSG.width });

    await core().call('deleteAnnotation', { pageIndex: 0, id: ink.annotationId });
    assert.equal((await core().call('annotations')).length, 2);
    await assert.rejects(core().call('deleteAnnotation', { pageIndex: 0, id: 'nope' }), { message: MSG.noAnnot });
    for (const r of [rect(290, 10, 20, 20), rect(10, 10, 0.5, 10), rect(-1, 0, 10, 10)]) {
      await assert.rejects(core().call('annotate', { pageIndex: 0, annotation: { type: 'text', rect: r } }), { message: MSG.rect });
    }
    const text = Buffer.from(await core().call('save')).toString('latin1');
    assert.match(text, /\/Subtype\s*\/FreeText/);
    assert.doesNotMatch(text, /\/Subtype\s*\/Ink/);
  });

  test('two moves with one merge key within 1,500 ms undo together; later ones do not', async () => {
    await open(tinyPdf(['Hello world']));
    const { annotationId: id } = await core().call('annotate', { pageIndex: 0, annotation: { type: 'square', rect: rect(10, 10, 40, 40) } });
    const move = (x) => core().call('editAnnotation', { pageIndex: 0, id, rect: rect(x, 10, 40, 40), mergeKey: 'drag' });
    await move(20);
    clock += 500;
    await move(30);
    clock += 2000;
    await move(40);
    const at = async () => Math.round((await core().call('annotations')).find((a) => a.id === id).rect.origin.x);
    assert.equal(await at(), 40);
    await core().call('undo');
    assert.equal(await at(), 30);
    let info = await core().call('undo');
    assert.equal(await at(), 10);
    assert.equal(info.revision, 1);
    info = await core().call('redo');
    assert.equal(await at(), 30);
    info = await core().call('undo');
    info = await core().call('undo');
    assert.equal(info.revision, 0);
    assert.equal(info.dirty, false);
    assert.equal(info.canUndo, false);
    assert.deepEqual((await core().call('undo')).revision, 0, 'nothing to undo returns the info unchanged');
  });
});

describe('pages', () => {
  test('rotate, delete, move and blank pages as poppler reads them; undo brings the pages back', async () => {
    await open(tinyPdf(['one', 'two', 'three']));
    let info = await core().call('structure', { pageIndex: 1, action: 'rotate' });
    assert.equal(info.pages[1].rotation, 1);
    assert.deepEqual(info.pages[1].size, { width: 200, height: 300 }, 'sizes are as shown');
    let saved = await core().call('save');
    assert.deepEqual(popplerPages(saved), { count: 3, rot: [0, 90, 0] });

    info = await core().call('structure', { pageIndex: 0, action: 'delete' });
    assert.equal(info.pageCount, 2);
    info = await core().call('structure', { indices: [1], action: 'move', destination: 0 });
    assert.equal(await core().call('text', { indices: [0] }), 'three');
    info = await core().call('structure', { pageIndex: 1, action: 'blank' });
    saved = await core().call('save');
    assert.deepEqual(popplerPages(saved), { count: 3, rot: [0, 90, 0] });
    assert.equal(run('pdftotext', ['-f', '1', '-l', '1', onDisk(saved), '-']).trim(), 'three');

    await assert.rejects(core().call('structure', { indices: [0, 1, 2], action: 'delete' }), { message: MSG.deleteAll });
    for (let i = 0; i < 4; i++) info = await core().call('undo');
    assert.equal(info.pageCount, 3);
    assert.deepEqual(Buffer.from(await core().call('save')), Buffer.from(tinyPdf(['one', 'two', 'three'])));
  });

  test('the only page cannot be deleted; a crop keeps within the page', async () => {
    await open(tinyPdf(['only']));
    await assert.rejects(core().call('structure', { pageIndex: 0, action: 'delete' }), { message: MSG.deleteLast });
    const info = await core().call('structure', { pageIndex: 0, action: 'crop', rect: rect(10, 10, 150, 100) });
    assert.deepEqual(info.pages[0].size, { width: 150, height: 100 });
    await assert.rejects(core().call('structure', { pageIndex: 0, action: 'crop', rect: rect(0, 0, 400, 100) }), { message: MSG.rect });
  });

  test('new paper scales the content to fit and centres it', async () => {
    await open(tinyPdf(['Hello world', 'two']));
    await assert.rejects(core().call('pageLayout', { indices: [0], widthMm: 49, heightMm: 100 }), { message: MSG.paper });
    await assert.rejects(core().call('pageLayout', { indices: [0], widthMm: 210, heightMm: 297, expectedRevision: 5 }), { message: MSG.stale });
    const info = await core().call('pageLayout', { indices: [0], widthMm: 210, heightMm: 297, expectedRevision: 0 });
    assert.deepEqual(info.pages.map((p) => [Math.round(p.size.width), Math.round(p.size.height)]), [[595, 842], [300, 200]]);
    // 300 × 200 scaled by 595.28 / 300 and centred: the words move with it.
    const [hit] = await core().call('search', { keyword: 'Hello' });
    const k = 595.28 / 300;
    const top = (841.89 - 200 * k) / 2;
    assert.ok(Math.abs(hit.rects[0].origin.x - 21 * k) < 3, `x ${hit.rects[0].origin.x}`);
    assert.ok(Math.abs(hit.rects[0].origin.y - (top + 37 * k)) < 4, `y ${hit.rects[0].origin.y}`);
    assert.match(run('pdfinfo', ['-f', '1', '-l', '1', onDisk(await core().call('save'))]), /Page\s+1 size:\s+595\.2\d* x 841\.8\d* pts/);
  });

  test('a rectangle on a turned page comes back in the page’s own space', () => {
    const shown = { width: 200, height: 300 }; // a 300 × 200 page turned a quarter
    assert.deepEqual(unrotateRect(rect(150, 10, 40, 20), shown, 1), rect(10, 10, 20, 40));
    assert.deepEqual(unrotateRect(rect(0, 0, 10, 10), { width: 300, height: 200 }, 2), rect(290, 190, 10, 10));
  });
});

describe('forms, merging and failed edits', () => {
  test('a text field value is stored and read back by poppler', async () => {
    await open(tinyPdf(['Form'], { form: true }));
    const [w] = (await core().call('pageData', { pageIndex: 0 })).widgets;
    assert.equal(w.name, 'name');
    const info = await core().call('form', { pageIndex: 0, id: w.id, value: { kind: 'text', text: 'Kim' } });
    assert.deepEqual(info.calculation, { updated: [], unsupported: 0 });
    const saved = await core().call('save');
    assert.match(Buffer.from(saved).toString('latin1'), /\/V\s*\(Kim\)/);
    assert.match(run('pdftotext', [onDisk(saved), '-']), /Kim/);
  });

  test('a Korean value is drawn in its field in an embedded subset of Noto Sans KR; later edits keep it', async () => {
    await open(formPdf([{ name: 'who' }, { name: 'note' }, { name: 'a' }]));
    const ids = Object.fromEntries((await core().call('pageData', { pageIndex: 0 })).widgets.map((w) => [w.name, w.id]));
    await core().call('form', { pageIndex: 0, id: ids.who, value: { kind: 'text', text: '홍길동 Hong' } });
    await core().call('form', { pageIndex: 0, id: ids.note, value: { kind: 'text', text: '서울 – 東京 €5' } });
    await core().call('form', { pageIndex: 0, id: ids.a, value: { kind: 'text', text: '12' } });
    const file = onDisk(await core().call('save'));
    run('qpdf', ['--check', file]);
    const shown = run('pdftotext', ['-layout', file, '-']);
    for (const v of ['홍길동 Hong', '서울 – 東京 €5', '12']) assert.ok(shown.includes(v), `${v} in ${shown}`);
    const fonts = run('pdffonts', [file]).split('\n').filter((l) => /NotoSansKR/.test(l));
    assert.equal(fonts.length, 2, 'one subset per value');
    for (const l of fonts) assert.match(l, /^[A-Z]{6}\+NotoSansKR-Regular\s+CID Type 0C \(OT\)\s+Identity-H\s+yes yes yes/);
    // A subset, not the whole 4.5 MB font.
    assert.ok(readFileSync(file).length < 400_000, String(readFileSync(file).length));
    // Poppler draws ink where the Hangul stands (the field starts 20 pt from the left, 18 pt from the top).
    const pixel = popplerPage(readFileSync(file), 1);
    const dark = [];
    for (let x = 22; x < 58; x += 2) for (let y = 22; y < 36; y += 2) dark.push(pixel(x, y)[0] < 128);
    assert.ok(dark.filter(Boolean).length > 5, 'Hangul ink');
  });

  test('a calculated total follows its inputs in one undo step, formatted, without running scripts', async () => {
    await open(formPdf([
      { name: 'grand', calculate: 'event.value = this.getField("total").value * 2' },
      { name: 'a' },
      { name: 'b' },
      { name: 'total', calculate: 'AFSimple_Calculate("SUM", new Array ("a", "b"));', format: 'AFNumber_Format(2, 0, 0, 0, "", true);' },
      { name: 'odd', value: 'kept', calculate: 'app.alert("never")' },
    ], { order: ['total', 'grand'] }));
    const ids = Object.fromEntries((await core().call('pageData', { pageIndex: 0 })).widgets.map((w) => [w.name, w.id]));
    await core().call('form', { pageIndex: 0, id: ids.a, value: { kind: 'text', text: '1200' } });
    const info = await core().call('form', { pageIndex: 0, id: ids.b, value: { kind: 'text', text: '34.5' } });
    assert.deepEqual(info.calculation, { updated: ['total', 'grand'], unsupported: 1 });
    const values = Object.fromEntries((await core().call('pageData', { pageIndex: 0 })).widgets.map((w) => [w.name, w.value]));
    assert.deepEqual([values.total, values.grand, values.odd], ['1,234.50', '2469', 'kept']);
    const shown = run('pdftotext', ['-layout', onDisk(await core().call('save')), '-']);
    assert.match(shown, /1,234\.50/);
    assert.match(shown, /2469/);
    // One step back: b and its results go together.
    await core().call('undo');
    const back = Object.fromEntries((await core().call('pageData', { pageIndex: 0 })).widgets.map((w) => [w.name, w.value]));
    assert.deepEqual([back.b, back.total], ['', '1,200.00']);
  });

  test('new text and checkbox fields: unique names, filled and read back by poppler', async () => {
    await open(tinyPdf(['fields']));
    await core().call('createField', { pageIndex: 0, rect: rect(20, 80, 150, 24), kind: 'text', name: 'full_name' });
    await core().call('createField', { pageIndex: 0, rect: rect(200, 80, 16, 16), kind: 'checkbox', name: 'agree' });
    await assert.rejects(core().call('createField', { pageIndex: 0, rect: rect(20, 120, 50, 20), kind: 'text', name: 'agree' }), { message: MSG.fieldTaken });
    await assert.rejects(core().call('createField', { pageIndex: 0, rect: rect(20, 120, 50, 20), kind: 'text', name: '이름' }), { message: MSG.fieldName });
    const widgets = (await core().call('pageData', { pageIndex: 0 })).widgets;
    const byName = Object.fromEntries(widgets.map((w) => [w.name, w]));
    assert.deepEqual([byName.full_name.fieldType, byName.agree.fieldType], [6, 2]);
    await core().call('form', { pageIndex: 0, id: byName.full_name.id, value: { kind: 'text', text: 'Lee' } });
    await core().call('form', { pageIndex: 0, id: byName.agree.id, value: { kind: 'checked', checked: true } });
    const saved = await core().call('save');
    assert.match(run('pdfinfo', [onDisk(saved)]), /^Form:\s+AcroForm/m);
    assert.match(run('pdftotext', [onDisk(saved), '-']), /Lee/);
    assert.match(Buffer.from(saved).toString('latin1'), /\/T\(agree\)\/V\/Yes/);
  });

  test('a picture goes into the page content at its rectangle', async () => {
    const red = { width: 2, height: 2, data: new Uint8ClampedArray(16).fill(255).map((v, i) => (i % 4 === 1 || i % 4 === 2 ? 0 : v)) };
    const { core: withImages } = await loadCore({ decodeImage: async () => red });
    await withImages.call('open', { bytes: tinyPdf(['picture']) });
    await assert.rejects(withImages.call('image', { pageIndex: 0, rect: rect(10, 10, 50, 50), bytes: new Uint8Array(4), mimeType: 'image/gif' }), { message: MSG.imageType });
    await withImages.call('image', { pageIndex: 0, rect: rect(200, 100, 60, 40), bytes: new Uint8Array(4), mimeType: 'image/png' });
    const saved = await withImages.call('save');
    assert.deepEqual(popplerPixel(saved, 1, 230, 120), [255, 0, 0]);
    assert.deepEqual(popplerPixel(saved, 1, 150, 120), [255, 255, 255]);
    assert.doesNotMatch(Buffer.from(saved).toString('latin1'), /\/Annots/, 'flattened, not an annotation');
  });

  test('a merge that fails half way leaves revision, dirty state and content as they were', async () => {
    await open(tinyPdf(['base']));
    await core().call('annotate', { pageIndex: 0, annotation: { type: 'text', rect: rect(10, 10, 20, 20) } });
    const before = await core().call('save');
    await assert.rejects(core().call('import', { bytes: tinyPdf(['with form'], { form: true }) }), { message: MSG.mergeForm });
    const info = await core().call('info');
    assert.equal(info.revision, 1);
    assert.equal(info.pageCount, 1);
    assert.equal(info.canUndo, true);
    assert.deepEqual(Buffer.from(await core().call('save')), Buffer.from(before));
    const merged = await core().call('import', { bytes: tinyPdf(['extra', 'more']) });
    assert.equal(merged.pageCount, 3);
    assert.equal(popplerPages(await core().call('extract', { indices: [2, 0] })).count, 2);
  });
});

test('document information is written, or refused where the file would lose it', async () => {
  await open(tinyPdf(['x'], { info: true }));
  const info = await core().call('metadata', { title: '보고서 Ω', author: 'Kim' });
  assert.deepEqual([info.metadata.title, info.metadata.author], ['보고서 Ω', 'Kim']);
  assert.match(run('pdfinfo', [onDisk(await core().call('save'))]), /^Title:\s+보고서 Ω$/m);
  // Without an information dictionary the engine's save drops the new one: no false success.
  await open(tinyPdf(['x']));
  await assert.rejects(core().call('metadata', { title: 'lost' }), { message: MSG.save });
  assert.equal((await core().call('info')).revision, 0);
});

describe('permissions and signatures', () => {
  test('without the owner password and bit 32 annotate is refused; after unlock it is allowed', async () => {
    const bytes = encrypted(env.module, tinyPdf(['secret']), { flags: 4 | 16 });
    await assert.rejects(open(bytes), (e) => e.code === 4);
    const info = await open(bytes, { password: 'u' });
    assert.equal(info.isEncrypted, true);
    const note = { pageIndex: 0, annotation: { type: 'text', rect: rect(10, 10, 20, 20) } };
    await assert.rejects(core().call('annotate', note), { message: MSG.owner });
    await assert.rejects(core().call('unlock', { password: 'wrong' }), { message: MSG.ownerWrong });
    await core().call('unlock', { password: 'o' });
    const done = await core().call('annotate', note);
    assert.equal(done.revision, 1);
    assert.equal(done.isEncrypted, true, 'the save keeps the encryption');
    const saved = await core().call('save');
    assert.match(run('pdfinfo', ['-upw', 'u', onDisk(saved)]), /Encrypted:\s+yes/);
  });

  test('a signed document refuses every edit until signedCopy', async () => {
    const info = await open(tinyPdf(['signed'], { signed: true }));
    assert.equal(info.signatures, 1);
    assert.equal(info.readOnly, true);
    await assert.rejects(core().call('structure', { pageIndex: 0, action: 'rotate' }), { message: MSG.signed });
    assert.equal((await core().call('signedCopy')).readOnly, false);
    assert.equal((await core().call('structure', { pageIndex: 0, action: 'rotate' })).pages[0].rotation, 1);
  });

  test('encrypt and remove encryption; the pair must differ', async () => {
    await open(tinyPdf(['plain']));
    await assert.rejects(core().call('encrypt', { userPassword: 'same', ownerPassword: 'same' }), { message: MSG.encryptPair });
    await core().call('encrypt', { userPassword: 'u1', ownerPassword: 'o1' });
    const locked = await core().call('save');
    assert.throws(() => run('pdfinfo', [onDisk(locked)]));
    assert.match(run('pdfinfo', ['-upw', 'u1', onDisk(locked)]), /Encrypted:\s+yes/);
    await core().call('removeEncryption');
    assert.match(run('pdfinfo', [onDisk(await core().call('save'))]), /Encrypted:\s+no/);
  });
});

test('a secure redaction is a new document of pictures: no text, the region black', async () => {
  await open(tinyPdf(['Hello world', 'Keep me']));
  await core().call('annotate', { pageIndex: 0, annotation: { type: 'text', rect: rect(10, 10, 20, 20), contents: 'x' } });
  await assert.rejects(core().call('secureRedact', { regions: [] }), { message: MSG.redactRegions });
  const out = await core().call('secureRedact', { regions: [{ pageIndex: 0, rect: rect(15, 25, 150, 40) }] });
  assert.equal(popplerPages(out).count, 2);
  assert.equal(run('pdftotext', [onDisk(out), '-']).trim(), '');
  assert.doesNotMatch(Buffer.from(out).toString('latin1'), /\/Annots|\/Subtype\s*\/Text/);
  assert.deepEqual(popplerPixel(out, 1, 60, 45), [0, 0, 0]);
  assert.equal((await core().call('info')).revision, 1, 'the open document is untouched');
  await open(out);
  assert.equal(await core().call('text', {}), '\n\n', 'pages without text read as empty');
});

test('note ink exports as ink annotations that carry the stroke, or drawn into the pages', async () => {
  await open(tinyPdf(['Notes', 'two']));
  const stroke = { pen: 'ball', color: '#d6264a', size: 3, curve: 'linear', pressure: true, pts: [100, 100, 0.5, 200, 100, 0.5, 200, 150, 0.7] };
  await assert.rejects(core().call('exportNotes', { pages: [{ index: 5, strokes: [stroke] }] }), { message: MSG.notePage });
  const pages = [{ index: 1, width: 300, height: 200, strokes: [stroke, { ...stroke, pen: 'crayon' }] }];

  const annotated = await core().call('exportNotes', { pages, mode: 'annotations' });
  const text = Buffer.from(annotated).toString('latin1');
  assert.equal((text.match(/\/Subtype\s*\/Ink/g) ?? []).length, 1, 'an unknown pen is left out');
  const kova = /\/KOVAInk\s*\(([^)]*)\)|\/KOVAInk\s*<([0-9A-Fa-f]+)>/.exec(text);
  assert.ok(kova, 'the KOVAInk key is written');
  const raw = kova[1] ?? Buffer.from(kova[2], 'hex').toString('latin1');
  const json = raw.startsWith('\xfe\xff') ? Buffer.from(raw.slice(2), 'latin1').swap16().toString('utf16le') : raw;
  assert.deepEqual(JSON.parse(json), { v: 1, pen: 'ball', color: '#d6264a', size: 3, curve: 'linear', pressure: true, pts: stroke.pts });
  assert.ok(text.includes(Buffer.from(`\ufeff${NOTE_TITLE}`, 'utf16le').swap16().toString('latin1')) || /FEFF004B004F00560041/i.test(text), 'titled KOVA 노트');
  // Poppler draws the annotation's appearance: red on the stroke, white beside it.
  const [r, g, b] = popplerPixel(annotated, 2, 150, 100);
  assert.ok(r > 180 && g < 90 && b < 120, `stroke pixel ${[r, g, b]}`);
  assert.deepEqual(popplerPixel(annotated, 2, 150, 130), [255, 255, 255]);

  const flat = await core().call('exportNotes', { pages, mode: 'flatten' });
  assert.doesNotMatch(Buffer.from(flat).toString('latin1'), /\/Subtype\s*\/Ink/);
  // The filled outline of the smoothed stroke: on its first leg, not beside it.
  const [fr, fg] = popplerPixel(flat, 2, 130, 100);
  assert.ok(fr > 180 && fg < 90, 'drawn into the page');
  assert.deepEqual(popplerPixel(flat, 2, 130, 110), [255, 255, 255]);
  assert.equal((await core().call('info')).revision, 0, 'the open document is untouched');

  const fresh = await core().call('exportNotes', { base: false, pages: [{ width: 200, height: 100, strokes: [] }, { width: 300, height: 200, strokes: [stroke] }] });
  assert.equal(popplerPages(fresh).count, 2);
});

describe('headers, footers and page numbers', () => {
  const value = { startNumber: 5, fontSize: 10, marginMm: 12, differentFirst: true, header: { center: 'Road Report' }, footer: { left: 'Café', right: '{page} of {pages}' } };

  test('written on the chosen pages, replaced rather than added again, read back as written', async () => {
    await open(tinyPdf(['One', 'Two', 'Three'], { width: 595, height: 842 }));
    await core().call('setPageFurniture', { indices: [0, 1, 2], value: { ...value, header: { center: 'Draft' } }, expectedRevision: 0 });
    const info = await core().call('setPageFurniture', { indices: [0, 1, 2], value, expectedRevision: 1 });
    assert.equal(info.revision, 2);
    const saved = await core().call('save');
    // The settings travel as ASCII JSON, other characters escaped.
    const plain = path.join(dir, 'furniture-qdf.pdf');
    execFileSync('qpdf', ['--qdf', '--object-streams=disable', onDisk(saved), plain]);
    assert.match(readFileSync(plain, 'latin1'), /\/KOVAPageFurniture 1[^]*"center":"Road Report"[^]*Caf\\\\u00e9/);
    const pages = run('pdftotext', ['-layout', onDisk(saved), '-']).split('\f');
    assert.doesNotMatch(pages[0], /Road Report|of 3/, 'a different first page stays bare');
    for (const [i, n] of [[1, 6], [2, 7]]) {
      assert.equal(pages[i].match(/Road Report/g)?.length, 1, `one header on page ${i + 1}`);
      assert.match(pages[i], new RegExp(`Café\\s+${n} of 3`));
      assert.doesNotMatch(pages[i], /Draft/);
    }
    assert.equal(run('qpdf', ['--check', onDisk(saved)]).includes('No syntax or stream encoding errors'), true);
    await open(saved);
    assert.deepEqual(await core().call('pageFurniture', { pageIndex: 1 }), {
      startNumber: 5, fontSize: 10, marginMm: 12, differentFirst: true,
      header: { left: '', center: 'Road Report', right: '' }, footer: { left: 'Café', center: '', right: '{page} of {pages}' },
    });
    assert.equal(await core().call('pageFurniture', { pageIndex: 0 }), null);
  });

  test('a Korean header and an edited Korean line are written in an embedded Noto Sans KR subset', async () => {
    await open(tinyPdf(['Hello world', 'Two'], { width: 595, height: 842 }));
    await core().call('content', { pageIndex: 0, action: 'replace', objectIndex: 0, expectedText: 'Hello world', text: '안녕하세요 Hello' });
    const korean = { ...value, differentFirst: false, header: { center: '보고서 {page}쪽' }, footer: {} };
    await core().call('setPageFurniture', { indices: [0, 1], value: korean });
    const file = onDisk(await core().call('save'));
    run('qpdf', ['--check', file]);
    const pages = run('pdftotext', ['-layout', file, '-']).split('\f');
    assert.match(pages[0], /보고서 5쪽[^]*안녕하세요 Hello/);
    assert.match(pages[1], /보고서 6쪽/);
    assert.match(run('pdffonts', [file]), /^[A-Z]{6}\+NotoSansKR-Regular\S*\s+CID Type 0C \(OT\)\s+Identity-H\s+yes yes yes/m);
    assert.ok(readFileSync(file).length < 600_000, 'subsets, not the whole font');
    await open(readFileSync(file));
    assert.equal((await core().call('pageFurniture', { pageIndex: 1 })).header.center, '보고서 {page}쪽');
  });

  test('on a page shown turned, the header and the page number read across it at its top and bottom as shown', async () => {
    const words = (bytes) => Object.fromEntries([...run('pdftotext', ['-q', '-bbox', onDisk(bytes), '-'])
      .matchAll(/<word xMin="([\d.-]+)" yMin="([\d.-]+)" xMax="([\d.-]+)" yMax="([\d.-]+)">([^<]*)<\/word>/g)]
      .map(([, x0, y0, x1, y1, w]) => [w, { x: Number(x0), y: Number(y0), w: x1 - x0, h: y1 - y0 }]));
    const turned = { ...value, startNumber: 1, differentFirst: false, header: { center: 'Heading' }, footer: { right: 'No.{page}' } };
    for (const rotate of [0, 90, 180, 270]) {
      // 400 × 300 as drawn: shown 300 wide and 400 high when turned a quarter.
      await open(tinyPdf(['Body'], { width: 400, height: 300, rotate }));
      const shown = (await core().call('info')).pages[0].size;
      await core().call('setPageFurniture', { indices: [0], value: turned });
      const found = words(await core().call('save'));
      const margin = (12 * 72) / 25.4;
      const head = found.Heading;
      const foot = found['No.1'];
      assert.ok(head && foot, `${rotate}: both found`);
      for (const [name, w] of [['header', head], ['number', foot]]) assert.ok(w.w > w.h, `${rotate}: the ${name} reads across (${w.w} × ${w.h})`);
      assert.ok(Math.abs(head.x + head.w / 2 - shown.width / 2) < 2, `${rotate}: header centred at ${head.x}`);
      assert.ok(Math.abs(head.y - margin) < 4, `${rotate}: header at the top (${head.y})`);
      assert.ok(Math.abs(foot.x + foot.w - (shown.width - margin)) < 4, `${rotate}: number at the right (${foot.x + foot.w})`);
      assert.ok(Math.abs(foot.y + foot.h - (shown.height - margin)) < 4, `${rotate}: number at the bottom (${foot.y + foot.h})`);
    }
  });

  test('refusals leave the document as it was', async () => {
    await open(tinyPdf(['One', 'Two']));
    const cases = [
      [{ indices: [0], value: { ...value, fontSize: 40 } }, MSG.furniture],
      [{ indices: [0], value: { ...value, startNumber: 0 } }, MSG.furniture],
      [{ indices: [0], value: { ...value, header: { left: 'a\nb' } } }, MSG.furnitureText],
      [{ indices: [0], value: { ...value, footer: { right: 'x'.repeat(501) } } }, MSG.furnitureText],
      [{ indices: [0], value, expectedRevision: 3 }, MSG.furnitureStale],
      [{ indices: [0, 0], value }, MSG.furniturePages],
      [{ indices: [], value }, MSG.furniturePages],
      // The test page is 300 pt wide: 60 mm margins leave no room.
      [{ indices: [1], value: { ...value, marginMm: 60 } }, MSG.furnitureMargin],
      [{ indices: [1], value: { ...value, header: { center: 'W'.repeat(60) } } }, MSG.furnitureLong],
    ];
    for (const [args, message] of cases) await assert.rejects(core().call('setPageFurniture', args), { message }, message);
    const info = await core().call('info');
    assert.deepEqual([info.revision, info.canUndo], [0, false]);
  });
});

describe('the page\'s own text', () => {
  test('a line replaced in place, one added, moved and deleted; poppler reads the result', async () => {
    await open(tinyPdf(['Hello world', 'Second kiwi']));
    const [first] = (await core().call('pageData', { pageIndex: 0 })).objects;
    assert.deepEqual([first.objectIndex, first.type, first.text, first.fontSize], [0, 'text', 'Hello world', 18]);
    await core().call('content', { pageIndex: 0, action: 'replace', objectIndex: 0, expectedText: 'Hello world', text: 'Hello road' });
    await core().call('content', { pageIndex: 0, action: 'add', point: { x: 20, y: 120 }, text: 'Added line', fontSize: 14 });
    let objects = (await core().call('pageData', { pageIndex: 0 })).objects;
    assert.deepEqual(objects.map((o) => o.text), ['Hello road', 'Added line'], 'the replaced text keeps its place in the drawing order');
    assert.ok(Math.abs(objects[0].rect.origin.x - first.rect.origin.x) < 1 && Math.abs(objects[0].rect.origin.y - first.rect.origin.y) < 2, 'and its position');
    assert.ok(Math.abs(objects[1].rect.origin.y - 120) < 6, 'added text at the point, from the top');
    await core().call('content', { pageIndex: 0, action: 'move', objectIndex: 1, delta: { x: 30, y: -40 } });
    objects = (await core().call('pageData', { pageIndex: 0 })).objects;
    assert.ok(Math.abs(objects[1].rect.origin.x - 50) < 2 && Math.abs(objects[1].rect.origin.y - 80) < 6, JSON.stringify(objects[1].rect));
    const saved = await core().call('save');
    assert.match(run('pdftotext', [onDisk(saved), '-']), /Hello road[^]*Added line[^]*Second kiwi/);
    await core().call('content', { pageIndex: 0, action: 'delete', objectIndex: 1 });
    assert.doesNotMatch(run('pdftotext', [onDisk(await core().call('save')), '-']), /Added line/);
    await core().call('undo');
    assert.equal((await core().call('pageData', { pageIndex: 0 })).objects.length, 2);
  });

  test('a stale selection, empty or unwritable text and bad sizes are refused without change', async () => {
    await open(tinyPdf(['Hello world']));
    for (const [args, message] of [
      [{ action: 'replace', objectIndex: 0, expectedText: 'Hello', text: 'x' }, MSG.textChanged],
      [{ action: 'replace', objectIndex: 7, expectedText: 'Hello world', text: 'x' }, MSG.textChanged],
      [{ action: 'replace', objectIndex: 0, expectedText: 'Hello world', text: '' }, MSG.textLength],
      // A character that no font of the editor has.
      [{ action: 'replace', objectIndex: 0, expectedText: 'Hello world', text: '안녕 \u{1d11e}' }, MSG.textChars],
      [{ action: 'add', point: { x: 10, y: 10 }, text: 'x', fontSize: 3 }, MSG.fontSize],
      [{ action: 'add', point: { x: 900, y: 10 }, text: 'x' }, MSG.rect],
      [{ action: 'spin', objectIndex: 0 }, MSG.unknown],
    ]) await assert.rejects(core().call('content', { pageIndex: 0, ...args }), { message }, message);
    assert.equal((await core().call('info')).revision, 0);
  });
});

describe('text on a turned page, vertical text and shared fonts', () => {
  const pick = (objects) => objects.map((o) => ({ index: o.objectIndex, type: o.type, text: o.text }));
  const objectsOf = async () => (await core().call('pageData', { pageIndex: 0 })).objects;
  /** Words as poppler finds them on the page as shown: text → {x, y, w, h}. */
  function popplerWords(bytes) {
    const xml = run('pdftotext', ['-q', '-bbox', onDisk(bytes), '-']);
    const out = {};
    for (const [, x0, y0, x1, y1, word] of xml.matchAll(/<word xMin="([\d.-]+)" yMin="([\d.-]+)" xMax="([\d.-]+)" yMax="([\d.-]+)">([^<]*)<\/word>/g)) {
      out[word] = { x: Number(x0), y: Number(y0), w: x1 - x0, h: y1 - y0 };
    }
    return out;
  }

  test('on a page shown turned, a replaced block and added text read across the page where they were put', async () => {
    for (const rotate of [0, 90, 180, 270]) {
      await open(tinyPdf(['Alpha beta'], { width: 400, height: 300, rotate }));
      await core().call('contentBatch', {
        pageIndex: 0, expectedRevision: 0, action: 'replaceBlock', objects: pick(await objectsOf()), text: 'Wide words\n홍길동 둘째',
        rect: rect(20, 20, 250, 80), widthMode: 'manual', fontSize: 16,
      });
      await core().call('content', { pageIndex: 0, action: 'add', text: 'Added line', point: { x: 30, y: 150 } });
      const words = popplerWords(await core().call('save'));
      for (const [word, x, y] of [['Wide', 20, 20], ['홍길동', 20, 39], ['Added', 30, 150]]) {
        const w = words[word];
        assert.ok(w, `${rotate}: ${word} found`);
        assert.ok(w.w > w.h, `${rotate}: ${word} reads across (${w.w} × ${w.h})`);
        assert.ok(Math.abs(w.x - x) < 3 && Math.abs(w.y - y) < 6, `${rotate}: ${word} at ${w.x}, ${w.y}`);
      }
      // Written upright as shown, the block takes character settings.
      const info = await core().call('info');
      await core().call('contentBatch', { pageIndex: 0, expectedRevision: info.revision, action: 'format', objects: pick(await objectsOf()), fontSize: 20 });
      assert.ok((await objectsOf()).every((o) => Math.abs(o.fontSize - 20) < 0.01), `${rotate}: sizes set`);
    }
  });

  test('the text layer lies where poppler shows each word and reads its way: across, up, down and upside down', async () => {
    // [vertical, rotate, the way the words read as shown (degrees clockwise)]
    for (const [vertical, rotate, angle] of [
      [false, 0, 0], [false, 90, 90], [false, 180, -180], [false, 270, -90],
      [true, 0, -90], [true, 90, 0], [true, 180, 90], [true, 270, -180],
    ]) {
      const name = `${vertical ? 'up the page' : 'across'}, turned ${rotate}`;
      await open(tinyPdf(['Upward'], { width: 300, height: 200, rotate, vertical }));
      const [run, ...rest] = (await core().call('pageData', { pageIndex: 0 })).runs;
      assert.equal(rest.length, 0, name);
      assert.equal(run.text, 'Upward', name);
      assert.equal(run.angle, angle, name);
      const word = popplerWords(await core().call('save')).Upward;
      const { origin, size } = run.rect;
      for (const [ours, theirs] of [[origin.x, word.x], [origin.y, word.y], [origin.x + size.width, word.x + word.w], [origin.y + size.height, word.y + word.h]]) {
        assert.ok(Math.abs(ours - theirs) < 4, `${name}: ${JSON.stringify(run.rect)} against poppler ${JSON.stringify(word)}`);
      }
      // Along the way it reads the run is long, across it as thick as its letters.
      assert.ok(run.length > 3 * run.thickness && Math.abs(run.thickness - 17) < 3, `${name}: ${run.length} × ${run.thickness}`);
    }
  });

  test('on a turned page, annotations and fields are read where they show, and a moved ink keeps its strokes', async () => {
    // The field's own rectangle is [20 20 200 50] on a 300 × 200 page: where it shows, page turned.
    for (const [rotate, field] of [[0, rect(20, 150, 180, 30)], [90, rect(20, 20, 30, 180)], [180, rect(100, 20, 180, 30)], [270, rect(150, 100, 30, 180)]]) {
      await open(tinyPdf(['Words'], { width: 300, height: 200, rotate, form: true }));
      await core().call('annotate', { pageIndex: 0, annotation: { type: 'square', rect: rect(40, 30, 20, 100), color: '#ff0000' } });
      await core().call('annotate', { pageIndex: 0, annotation: { type: 'ink', rect: rect(120, 30, 20, 100), inkList: [[{ x: 122, y: 32 }, { x: 138, y: 128 }]], color: '#0000ff', strokeWidth: 2 } });
      const pd = await core().call('pageData', { pageIndex: 0 });
      assert.deepEqual(pd.widgets.map((w) => w.rect), [field], `${rotate}: the field`);
      const [square, ink] = pd.annotations;
      assert.deepEqual(square.rect, rect(40, 30, 20, 100), `${rotate}: the square`);
      assert.ok(ink.rect.size.height > 4 * ink.rect.size.width, `${rotate}: the ink stands upright: ${JSON.stringify(ink.rect)}`);
      const { revision } = await core().call('info');
      await core().call('editAnnotation', { pageIndex: 0, id: ink.id, rect: rect(160, 30, ink.rect.size.width, ink.rect.size.height), expectedRevision: revision });
      const moved = (await core().call('pageData', { pageIndex: 0 })).annotations.find((a) => a.id === ink.id);
      const [p0, p1] = moved.inkList[0].points;
      assert.ok(Math.abs(p0.x - 162) < 2 && Math.abs(p0.y - 32) < 2 && Math.abs(p1.x - 178) < 2 && Math.abs(p1.y - 128) < 2, `${rotate}: ${JSON.stringify(moved.inkList[0].points)}`);
    }
  });

  test('text that does not read across the page as shown takes no character settings, and nothing changes', async () => {
    for (const [name, bytes] of [
      ['text running up the page', tinyPdf(['Upward'], { vertical: true })],
      ['a turned page\'s own text', tinyPdf(['Across'], { rotate: 90 })],
    ]) {
      await open(bytes);
      const before = await core().call('save');
      await assert.rejects(core().call('contentBatch', { pageIndex: 0, expectedRevision: 0, action: 'format', objects: pick(await objectsOf()), fontSize: 24 }), { message: MSG.horizontalOnly }, name);
      assert.equal((await core().call('info')).revision, 0, name);
      assert.deepEqual(await core().call('save'), before, name);
    }
  });

  test('a block whose font subset is already on the page reuses it; other letters get their own', async () => {
    await open(tinyPdf(['First line'], { width: 400, height: 300 }));
    await core().call('content', { pageIndex: 0, action: 'add', text: 'Second line', point: { x: 20, y: 150 } });
    const replace = async (index, text) => {
      const objects = await objectsOf();
      const { revision } = await core().call('info');
      await core().call('contentBatch', { pageIndex: 0, expectedRevision: revision, action: 'replaceBlock', objects: pick([objects[index]]), text, widthMode: 'manual', rect: objects[index].rect.size.width > 100 ? objects[index].rect : rect(objects[index].rect.origin.x, objects[index].rect.origin.y, 200, 30) });
    };
    const fonts = () => {
      const file = onDisk(core().state.current);
      return { names: run('pdffonts', [file]).split('\n').filter((l) => /NotoSansKR/.test(l)).length, text: run('pdftotext', ['-q', file, '-']) };
    };
    await replace(0, '홍길동 보고서');
    await replace(1, '홍길동 보고서');
    let now = fonts();
    assert.equal(now.names, 1, 'one embedded subset serves both blocks');
    assert.equal(now.text.match(/홍길동 보고서/g)?.length, 2);
    await core().call('content', { pageIndex: 0, action: 'add', text: 'Third', point: { x: 20, y: 220 } });
    await replace(2, '다른 글자');
    now = fonts();
    assert.equal(now.names, 2, 'other letters, another subset');
    assert.match(now.text, /다른 글자/);
    run('qpdf', ['--check', onDisk(core().state.current)]);
  });
});

describe('Markdown sessions and fonts of the user\'s own', () => {
  test('a session reads one revision: an edit or the time limit ends it; at most two at a time', async () => {
    await open(tinyPdf(['Hello world', 'Two']));
    const a = await core().call('markdownBegin');
    const b = await core().call('markdownBegin');
    await assert.rejects(core().call('markdownBegin'), { message: MSG.markdownBusy });
    const page = await core().call('markdownPageData', { pageIndex: 0, token: a });
    assert.deepEqual(page.runs.map((r) => r.text), ['Hello world']);
    assert.equal(await core().call('markdownEnd', { token: b }), true);
    await core().call('content', { pageIndex: 0, action: 'replace', objectIndex: 0, expectedText: 'Hello world', text: 'Changed' });
    await assert.rejects(core().call('markdownPageData', { pageIndex: 1, token: a }), { message: MSG.markdownStale });
    const c = await core().call('markdownBegin');
    clock += 600_001;
    await assert.rejects(core().call('markdownPageData', { pageIndex: 0, token: c }), { message: MSG.markdownStale });
    // Expired sessions no longer count against the limit.
    await core().call('markdownBegin');
    await core().call('markdownBegin');
  });

  test('a registered font writes added text; the editor\'s own font on request; bad keys, files and names refused', async () => {
    await open(tinyPdf(['Hello world']));
    const ttf = readFileSync(path.join(import.meta.dirname, '../../node_modules/@embedpdf/fonts-latin/fonts/NotoSans-Italic.ttf'));
    for (const [args, message] of [
      [{ key: 'mine', bytes: ttf }, MSG.fontKey],
      [{ key: `local:${'x'.repeat(300)}`, bytes: ttf }, MSG.fontKey],
      [{ key: 'local:junk', bytes: new Uint8Array(64) }, MSG.fontFile],
    ]) await assert.rejects(core().call('registerFont', args), { message });
    const rec = await core().call('registerFont', { key: 'local:italic', bytes: new Uint8Array(ttf), label: 'My Italic' });
    assert.deepEqual([rec.key, rec.label, rec.kind], ['local:italic', 'My Italic', 'truetype']);
    await core().call('content', { pageIndex: 0, action: 'add', point: { x: 20, y: 100 }, text: 'Slanted words', font: 'local:italic' });
    await core().call('content', { pageIndex: 0, action: 'add', point: { x: 20, y: 150 }, text: 'Gothic words', font: 'noto-sans-kr' });
    await assert.rejects(core().call('content', { pageIndex: 0, action: 'add', point: { x: 20, y: 20 }, text: 'x', font: 'comic-sans' }), { message: MSG.fontWeight });
    const file = onDisk(await core().call('save'));
    assert.match(run('pdftotext', [file, '-']), /Slanted words[^]*Gothic words/);
    const fonts = run('pdffonts', [file]);
    assert.match(fonts, /NotoSans-Italic/);
    assert.match(fonts, /[A-Z]{6}\+NotoSansKR-Regular/);
  });
});
