// The presentation document and its slide drawing in a real browser (the DOM parser and SVG
// are the browser's): what the SVG holds for text, groups, pictures and tables, the edits the
// editor makes, undo back to the opening bytes, and an edited save that LibreOffice reads.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { cp, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { useSite } from '../support/site.mjs';
import { PNG, group, picture, pptx, shape, table, textBox } from '../unit/slides-fixture.mjs';

const run = promisify(execFile);
const WEB = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const EMU = 9525;
const LINKS =
  '<p:sp><p:nvSpPr><p:cNvPr id="9" name="links"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="0" y="6000000"/><a:ext cx="4000000" cy="400000"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>' +
  '<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"><a:hlinkClick r:id="rIdBad"/></a:rPr><a:t>bad</a:t></a:r><a:r><a:rPr lang="en-US"><a:hlinkClick r:id="rIdGood"/></a:rPr><a:t>good</a:t></a:r></a:p></p:txBody></p:sp>';

function deck() {
  const thinLine = `<p:cxnSp><p:nvCxnSpPr><p:cNvPr id="21" name="line"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="${300 * EMU}" cy="0"/></a:xfrm><a:prstGeom prst="line"><a:avLst/></a:prstGeom><a:ln w="12700"><a:solidFill><a:srgbClr val="000000"/></a:solidFill></a:ln></p:spPr></p:cxnSp>`;
  const bytes = pptx({
    images: { rIdImg: PNG },
    layoutShapes: shape(3, '레이아웃 띠', 'rect', [0, 700, 1280, 20], 'AA0000').replace('<a:solidFill><a:srgbClr val="AA0000"/></a:solidFill>', '<a:gradFill><a:gsLst><a:gs pos="0"><a:srgbClr val="FF0000"/></a:gs><a:gs pos="100000"><a:srgbClr val="0000FF"/></a:gs></a:gsLst><a:lin ang="0"/></a:gradFill>'),
    slides: [
      [
        textBox(2, '제목', [80, 60, 800, 80], '첫 슬라이드'),
        shape(3, '파란 상자', 'rect', [100, 200, 200, 100]).replace('<a:solidFill><a:srgbClr val="2F6FD0"/></a:solidFill>', '<a:gradFill><a:gsLst><a:gs pos="0"><a:srgbClr val="00FF00"/></a:gs><a:gs pos="100000"><a:srgbClr val="0000FF"/></a:gs></a:gsLst><a:lin ang="0"/></a:gradFill>'),
        picture(4, '그림', 'rIdImg', [400, 200, 200, 100], { l: 0.1, t: 0, r: 0, b: 0 }),
        group(5, '묶음', [500, 400, 200, 100], [0, 0, 100, 50], shape(11, '안쪽', 'roundRect', [0, 0, 50, 25]) + shape(12, '안쪽2', 'ellipse', [50, 25, 50, 25])),
        table(6, '표', [80, 450, 300, 200], [150, 150], [0, 0], [['가', '나'], ['다', '라']]),
        textBox(7, '위험', [700, 60, 400, 80], '<img src=x onerror="alert(1)">'),
        group(8, '선 묶음', [100, 650, 300, 1], [0, 0, 300, 1 / EMU], thinLine),
        LINKS,
      ],
      [textBox(2, '제목', [80, 60, 800, 80], '둘째 슬라이드')],
    ],
  });
  return bytes;
}

// The slides editor's source modules and the zip kit, served as they are.
const site = useSite(async (root) => {
  for (const dir of ['editors/slides', 'kit/zip', 'kit/icons']) await cp(path.join(WEB, dir), path.join(root, dir), { recursive: true });
  await writeFile(path.join(root, 'index.html'), '<!doctype html><html lang="ko"><head><meta charset="utf-8"><title>slides</title></head><body></body></html>');
  return { out: root };
});

/** Opens the page with the modules loaded; bytes go in as an array. */
async function prepare(page) {
  await page.goto(`${site.server.origin}/`);
  await page.evaluate(async () => {
    const [core, embedded, docMod, render] = await Promise.all([
      import('/editors/slides/package/core.js'),
      import('/editors/slides/package/core-wasm.js'),
      import('/editors/slides/package/document.js'),
      import('/editors/slides/render/render.js'),
    ]);
    // The editor's own core: the module it carries, with parts inflated on first read.
    window.S = { core: await core.ZipCore.load(embedded.KOVA_WASM_BASE64), SlideDocument: docMod.SlideDocument, render };
  });
}

test('a slide draws as SVG: frames, text, gradients with distinct ids, groups, cropped pictures, tables, safe text and links', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await prepare(page);
    const bytes = await addLinkRels(deck());
    const out = await page.evaluate(async (arr) => {
      const doc = await S.SlideDocument.open(S.core, new Uint8Array(arr), '발표.pptx', { win: window });
      const svg = S.render.renderSlide(doc, 0, { interactive: true, grid: true });
      document.body.append(svg);
      const obj = (id) => svg.querySelector(`g.slide-object[data-id="${id}"]`);
      const ids = [...svg.querySelectorAll('[id]')].map((e) => e.id);
      const img = obj(4).querySelector('image');
      const groupPaths = [...obj(5).querySelectorAll('g[data-child-id] > path')].map((p) => [p.parentNode.getAttribute('transform'), p.getAttribute('d').slice(0, 12)]);
      const line = obj(8).querySelector('g[data-child-id="21"] path');
      const lineBox = line.getBoundingClientRect();
      const tableRects = [...obj(6).querySelectorAll('g[data-cell] > rect')].map((r) => Number(r.getAttribute('height')));
      return {
        viewBox: svg.getAttribute('viewBox'),
        label: svg.getAttribute('aria-label'),
        id: svg.id,
        order: [...svg.querySelectorAll(':scope > g.slide-object')].map((g) => g.getAttribute('data-id')),
        decorations: svg.querySelectorAll(':scope > g:not(.slide-object)').length,
        titleTransform: obj(2).getAttribute('transform'),
        titleText: obj(2).querySelector('foreignObject').textContent,
        titleName: obj(2).getAttribute('aria-label'),
        uniqueIds: new Set(ids).size === ids.length,
        gradients: svg.querySelectorAll('linearGradient').length,
        img: { x: Number(img.getAttribute('x')), width: Number(img.getAttribute('width')), height: Number(img.getAttribute('height')), clipped: !!img.closest('g[clip-path]'), href: img.getAttribute('href').slice(0, 5) },
        groupPaths,
        lineHeight: lineBox.height,
        hit: !!obj(5).querySelector(':scope > rect.hit'),
        tableRects,
        danger: { imgs: obj(7).querySelectorAll('img').length, text: obj(7).querySelector('foreignObject').textContent },
        links: [...obj(9).querySelectorAll('a')].map((a) => a.getAttribute('href')),
        linkTexts: obj(9).querySelector('foreignObject').textContent,
        grid: !!svg.querySelector('rect.slide-grid[pointer-events="none"]'),
        second: S.render.renderSlide(doc, 1).getAttribute('aria-label'),
      };
    }, [...bytes]);
    assert.equal(out.viewBox, '0 0 1280 720');
    assert.equal(out.label, '슬라이드 1');
    assert.equal(out.id, 'slide-svg');
    assert.deepEqual(out.order, ['2', '3', '4', '5', '6', '7', '8', '9']);
    assert.equal(out.decorations, 1, 'the layout band is drawn under the slide');
    assert.equal(out.titleTransform, 'translate(80 60)');
    assert.equal(out.titleText, '첫 슬라이드');
    assert.equal(out.titleName, '제목');
    assert.ok(out.uniqueIds, 'paint ids are unique although shape 3 is on the layout and the slide');
    assert.equal(out.gradients, 2);
    // Cropped by 10 % on the left: drawn at 200 / 0.9 wide, shifted left by a tenth of that.
    assert.ok(Math.abs(out.img.width - 222.22) < 0.02, `width ${out.img.width}`);
    assert.ok(Math.abs(out.img.x + 22.22) < 0.02, `x ${out.img.x}`);
    assert.equal(out.img.height, 100);
    assert.ok(out.img.clipped);
    assert.equal(out.img.href, 'blob:');
    // The group doubles its children's frame: each child is placed and sized at twice its size.
    // Corners follow the new size (radius 1/6 of the shorter side), so they stay round.
    assert.deepEqual(out.groupPaths, [['translate(0 0)', 'M0,8.33 A8.3'], ['translate(100 50)', 'M0,25 A50,25']]);
    assert.ok(out.hit, 'a group has a hit rectangle');
    assert.ok(out.lineHeight < 4, `a hairline group stays thin (${out.lineHeight})`);
    assert.equal(out.tableRects.length, 4);
    for (const hgt of out.tableRects) assert.ok(hgt > 25 && hgt < 60, `rows declared 0 high show at text height (${hgt})`);
    assert.equal(out.danger.imgs, 0, 'document text never becomes markup');
    assert.equal(out.danger.text, '<img src=x onerror="alert(1)">');
    assert.deepEqual(out.links, ['https://example.com/a'], 'only http(s) and mailto links');
    assert.equal(out.linkTexts, 'badgood');
    assert.ok(out.grid);
    assert.equal(out.second, '슬라이드 2');
  });
});

/** Adds the link relationships of the LINKS shape to slide 1. */
async function addLinkRels(bytes) {
  const { ZipCore } = await import('../../editors/slides/package/core.js');
  const { ZipPackage } = await import('../../editors/slides/package/zip-package.js');
  const pkg = new ZipPackage(ZipCore.create(), bytes);
  await pkg.load();
  const name = 'ppt/slides/_rels/slide1.xml.rels';
  pkg.set(name, pkg.text(name).replace('</Relationships>',
    '<Relationship Id="rIdBad" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="javascript:alert(1)" TargetMode="External"/>' +
    '<Relationship Id="rIdGood" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="https://example.com/a" TargetMode="External"/></Relationships>'));
  const { zip } = await import('../unit/slides-fixture.mjs');
  // Rewritten through the fixture writer so the test deck stays deflated like a real one.
  return zip(pkg.names().map((n) => ({ name: n, data: pkg.get(n) })));
}

// LibreOffice's conversion of the edited save takes most of this test's time on a busy machine: its first
// start on a fresh profile alone can pass three minutes under load.
test('edits: text, move, add, reorder and delete slides; undo gives the opening bytes; LibreOffice reads the edited save', { timeout: 520_000 }, async (t) => {
  await withPage(t, site, async (page) => {
    await prepare(page);
    const bytes = deck();
    const out = await page.evaluate(async (arr) => {
      const input = new Uint8Array(arr);
      const doc = await S.SlideDocument.open(S.core, input, '발표.pptx', { win: window });
      const same = doc.save();
      const h = doc.history;
      h.run('text', () => doc.setText(0, '2', '새 제목\n둘째 줄'));
      h.run('move', () => doc.setBounds(0, '3', { x: 300, y: 250, w: 200, h: 100 }));
      h.run('shape text', () => doc.setText(0, '3', '상자 글'));
      const added = h.run('add', () => doc.addSlide(0));
      h.run('text2', () => doc.addText(added, { text: '추가한 슬라이드' }));
      h.run('order', () => doc.moveSlide(2, 0));
      const copied = h.run('copy', () => doc.duplicateSlide(0));
      let failed = null;
      try {
        h.run('bad', () => {
          doc.setText(0, '2', 'lost');
          throw new Error('boom');
        });
      } catch (e) {
        failed = e.message;
      }
      const copiedText = doc.slide(copied).shapes.map((x) => x.text?.text).join('|');
      h.undo();
      const model = doc.slide(1);
      const moved = model.shapes.find((s) => s.id === '3');
      const state = {
        slides: doc.slides.map((_, i) => doc.slide(i).shapes.map((s) => s.text?.text ?? s.kind).join('|')),
        moved: [moved.x, moved.y],
        boxText: [moved.text?.text, moved.text?.anchor, moved.text?.paragraphs[0].align],
        failed,
        copied: [copied, copiedText],
        title: model.shapes.find((s) => s.id === '2').text.text,
        paragraphs: model.shapes.find((s) => s.id === '2').text.paragraphs.length,
        sizePx: model.shapes.find((s) => s.id === '2').text.paragraphs[1].runs[0].size,
      };
      const edited = doc.save();
      // Deleting a slide, then undoing everything, gives back the opening bytes.
      h.run('delete', () => doc.deleteSlide(0));
      const afterDelete = doc.slideCount;
      while (h.undo());
      const undone = doc.save();
      return {
        same: same.length === input.length && same.every((b, i) => b === input[i]),
        undone: undone.length === input.length && undone.every((b, i) => b === input[i]),
        dirtyAfterUndo: h.dirty(),
        afterDelete,
        state,
        edited: [...edited],
      };
    }, [...bytes]);
    assert.ok(out.same, 'an unedited save is the opening bytes');
    assert.ok(out.undone, 'undoing every step gives the opening bytes again');
    assert.equal(out.dirtyAfterUndo, false);
    assert.equal(out.state.failed, 'boom');
    assert.equal(out.state.title, '새 제목\n둘째 줄', 'the failed step left no trace');
    assert.equal(out.state.paragraphs, 2);
    assert.ok(Math.abs(out.state.sizePx - 32) < 0.01, 'new lines keep the run look (24 pt)');
    assert.deepEqual(out.state.moved, [300, 250]);
    assert.deepEqual(out.state.boxText, ['상자 글', 'ctr', 'ctr'], 'a plain shape takes centred text');
    assert.equal(out.state.slides.length, 3);
    assert.deepEqual(out.state.copied, [1, '둘째 슬라이드'], 'a duplicate follows its original');
    assert.equal(out.state.slides[0], '둘째 슬라이드');
    assert.equal(out.state.slides[2], '추가한 슬라이드');
    assert.equal(out.afterDelete, 2);

    // LibreOffice opens the edited save and shows the new text on the slides in their new order.
    const dir = await mkdtemp(path.join(os.tmpdir(), 'kova-slides-lo-'));
    try {
      const file = path.join(dir, 'edited.pptx');
      await writeFile(file, Buffer.from(out.edited));
      const profile = path.join(dir, 'profile');
      await mkdir(profile);
      await run('soffice', [`-env:UserInstallation=file://${profile}`, '--headless', '--convert-to', 'pdf', '--outdir', dir, file], { timeout: 400_000 });
      const { stdout } = await run('pdftotext', ['-layout', path.join(dir, 'edited.pdf'), '-']);
      const pages = stdout.split('\f').filter((p) => p.trim());
      assert.equal(pages.length, 3, stdout);
      assert.match(pages[0], /둘째 슬라이드/);
      assert.match(pages[1], /새 제목/);
      assert.match(pages[1], /둘째 줄/);
      assert.match(pages[1], /상자 글/);
      assert.match(pages[2], /추가한 슬라이드/);
    } finally {
      await rm(dir, { recursive: true, force: true });
    }
  });
});

test('a document the editor must not open is refused with its reason', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  const { zip } = await import('../unit/slides-fixture.mjs');
  const base = deck();
  const { ZipCore } = await import('../../editors/slides/package/core.js');
  const { ZipPackage } = await import('../../editors/slides/package/zip-package.js');
  const pkg = new ZipPackage(ZipCore.create(), base);
  await pkg.load();
  const parts = Object.fromEntries(pkg.names().map((n) => [n, pkg.get(n)]));
  const variant = (change) => {
    const copy = { ...parts };
    change(copy);
    return [...zip(Object.entries(copy).map(([name, data]) => ({ name, data })))];
  };
  const dec = (b) => new TextDecoder().decode(b);
  const cases = [
    ['signed', variant((p) => { p['_xmlsignatures/sig1.xml'] = '<x/>'; }), /전자서명된 문서는/],
    ['not a presentation', variant((p) => { p['_rels/.rels'] = dec(p['_rels/.rels']).replace('/officeDocument"', '/other"'); }), /Office 프레젠테이션이 아닙니다/],
    ['DTD', variant((p) => { p['ppt/presentation.xml'] = dec(p['ppt/presentation.xml']).replace('<p:presentation', '<!DOCTYPE x [<!ENTITY a "b">]><p:presentation'); }), /DTD\/ENTITY/],
    ['macro part in pptx', variant((p) => { p['ppt/vbaProject.bin'] = new Uint8Array(4); }), /VBA requires a macro-enabled package type/],
    ['missing slide', variant((p) => { delete p['ppt/slides/slide2.xml']; }), /슬라이드 누락: ppt\/slides\/slide2.xml/],
    ['no content types', variant((p) => { delete p['[Content_Types].xml']; }), /\[Content_Types\].xml/],
  ];
  await withPage(t, site, async (page) => {
    await prepare(page);
    for (const [label, bytes, pattern] of cases) {
      const message = await page.evaluate(async (arr) => {
        try {
          await S.SlideDocument.open(S.core, new Uint8Array(arr), 'x.pptx', { win: window });
          return 'opened';
        } catch (e) {
          return e.message;
        }
      }, bytes);
      assert.match(message, pattern, label);
    }
    const show = await page.evaluate(async (arr) => (await S.SlideDocument.open(S.core, new Uint8Array(arr), '발표.show', { win: window })).format, [...base]);
    assert.equal(show, 'show');
  });
});

test('the recovery store keeps one copy of the package and forgets it on clear', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await prepare(page);
    const out = await page.evaluate(async () => {
      const { RecoveryStore, isStorageRefusal, DB_NAME } = await import('/editors/slides/package/recovery.js');
      const store = new RecoveryStore(window);
      const empty = await store.get();
      await store.put({ bytes: new Uint8Array([1, 2, 3]), name: '발표.pptx', updatedAt: '2026-01-02T03:04:05.000Z' });
      await store.put({ bytes: new Uint8Array([4, 5]), name: '두번째.pptx', updatedAt: '2026-01-02T03:05:05.000Z' });
      const rec = await store.get();
      let refused = null;
      try {
        await store.put({ bytes: [1, 2], name: 'x', updatedAt: 'y' });
      } catch (e) {
        refused = e.name;
      }
      await store.clear();
      const cleared = await store.get();
      store.close();
      return {
        DB_NAME, empty, cleared, refused,
        rec: { bytes: [...rec.bytes], name: rec.name, updatedAt: rec.updatedAt, version: rec.version },
        refusals: ['SecurityError', 'The operation is not allowed', 'indexedDB is not defined', 'QuotaExceededError'].map((m) => isStorageRefusal(new Error(m))),
      };
    });
    assert.equal(out.DB_NAME, 'kova-slides-recovery-v1');
    assert.equal(out.empty, null);
    assert.deepEqual(out.rec, { bytes: [4, 5], name: '두번째.pptx', updatedAt: '2026-01-02T03:05:05.000Z', version: 1 });
    assert.equal(out.refused, 'TypeError');
    assert.equal(out.cleared, null);
    assert.deepEqual(out.refusals, [true, true, true, false]);
  });
});

test('tools refuse stale or malformed calls before any change, and a no-op adds no undo step', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await prepare(page);
    const out = await page.evaluate(async (arr) => {
      const { makeTools } = await import('/editors/slides/host/tools.js');
      const doc = await S.SlideDocument.open(S.core, new Uint8Array(arr), '발표.pptx', { win: window });
      const api = {
        need: () => doc,
        edit: (label, fn) => doc.history.run(label, () => fn(doc)),
        select() {},
        state: { slide: 0, readOnly: false },
        revision: () => doc.history.undoStack.length,
        execute() {},
      };
      const tools = makeTools(api);
      const edit = tools.descriptors['slides.edit'].run;
      const attempt = (args) => {
        try {
          return { ok: edit(args) };
        } catch (e) {
          return { code: e.code, message: e.message, proof: e.data?.nativeMutationProof ?? null, current: e.data?.current };
        }
      };
      const read = tools.read({ slideIndex: 0 });
      const title = read.slide.shapes.find((s) => s.id === '2');
      const results = {
        stale: attempt({ operation: 'replace_text', shapeId: '2', expectedText: '옛 제목', text: 'x' }),
        wrongSlide: attempt({ operation: 'replace_text', slideIndex: 1, shapeId: '3', expectedText: '', text: 'x' }),
        unregistered: attempt({ operation: 'replace_text', shapeId: '2', expectedText: '첫 슬라이드', text: 'x', color: '#000000' }),
        geometry: attempt({ operation: 'replace_text', shapeId: '2', expectedText: '첫 슬라이드', text: 'x', x: 4 }),
        staleRect: attempt({ operation: 'set_shape_bounds', shapeId: '2', expectedRect: { x: 0, y: 0, w: 1, h: 1 }, x: 1, y: 1, w: 1, h: 1 }),
        outside: attempt({ operation: 'add_text', text: 'x', x: 1200, y: 10, w: 500, h: 100 }),
        badColour: attempt({ operation: 'set_background', fill: 'red', expectedBackground: '#ffffff' }),
        sameSize: attempt({ operation: 'set_slide_size', width: 1280, height: 720, expectedCanvas: { width: 1280, height: 720 } }),
      };
      const depthBefore = doc.history.undoStack.length;
      results.replaced = attempt({ operation: 'replace_text', shapeId: '2', expectedText: title.text, text: '도구가 바꾼 제목\n둘째 줄' });
      results.background = attempt({ operation: 'set_background', fill: '#112233', expectedBackground: read.slide.background });
      results.resized = attempt({ operation: 'set_slide_size', width: 960, height: 720, expectedCanvas: { width: 1280, height: 720 } });
      return {
        results, depthBefore, depthAfter: doc.history.undoStack.length,
        text: doc.slide(0).shapes.find((s) => s.id === '2').text.text,
        background: doc.slide(0).background.hex,
        canvas: [doc.width, doc.height],
        labels: doc.history.undoStack.map((s) => s.label),
      };
    }, [...deck()]);
    const r = out.results;
    for (const key of ['stale', 'wrongSlide', 'staleRect']) {
      assert.equal(r[key].code, -32030, key);
      assert.deepEqual(r[key].proof, { version: 1, phase: 'preflight', nativeTool: 'slides.edit', nativeExecutionStarted: false, sideEffects: false }, key);
    }
    assert.equal(r.stale.current, '첫 슬라이드');
    assert.match(r.wrongSlide.message, /Shape 3 is not on slide 1; read the slide that holds it/);
    assert.equal(r.unregistered.code, -32602);
    assert.match(r.unregistered.message, /Unregistered fields for replace_text: color/);
    assert.equal(r.geometry.code, 'SLIDE_GEOMETRY_OPERATION_REQUIRED');
    assert.equal(r.outside.code, 'SLIDE_OBJECT_OUTSIDE_CANVAS');
    assert.match(r.outside.message, /Slide object must fit within the canvas: 1280 × 720/);
    assert.equal(r.badColour.message, 'fill 는 #rrggbb 형식이어야 합니다.');
    assert.equal(r.sameSize.ok.changed, false);
    assert.equal(out.depthBefore, 0, 'no refused or empty call left an undo step');
    assert.equal(r.replaced.ok.revision, 1);
    assert.equal(out.text, '도구가 바꾼 제목\n둘째 줄');
    assert.equal(out.background, '#112233');
    assert.deepEqual(out.canvas, [960, 720]);
    assert.deepEqual(out.labels, ['AI 텍스트 수정', 'AI 슬라이드 배경', 'AI 슬라이드 크기']);
  });
});

// A text box whose paragraphs and runs each look different: a centred two-colour title, a bulleted
// line with an italic word, and a right-aligned line with a maths object, a line break and a date
// field.
const MIXED =
  '<p:sp><p:nvSpPr><p:cNvPr id="30" name="mixed"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="6000000" cy="3000000"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>' +
  '<p:txBody><a:bodyPr/><a:lstStyle/>' +
  '<a:p><a:pPr algn="ctr"/><a:r><a:rPr lang="en-US" sz="2800" b="1"><a:solidFill><a:srgbClr val="C00000"/></a:solidFill></a:rPr><a:t>Quarterly </a:t></a:r>' +
  '<a:r><a:rPr lang="en-US" sz="2800" i="1"><a:solidFill><a:srgbClr val="0070C0"/></a:solidFill></a:rPr><a:t>results</a:t></a:r></a:p>' +
  '<a:p><a:pPr marL="342900" lvl="1" indent="-342900"><a:buFont typeface="Arial"/><a:buChar char="•"/></a:pPr><a:r><a:rPr lang="en-US" sz="1800"/><a:t>growth </a:t></a:r>' +
  '<a:r><a:rPr lang="en-US" sz="1800" i="1"><a:solidFill><a:srgbClr val="00B050"/></a:solidFill></a:rPr><a:t>fast</a:t></a:r><a:endParaRPr lang="en-US" sz="1800"/></a:p>' +
  '<a:p><a:pPr algn="r"/><a:r><a:rPr lang="en-US" sz="1200"/><a:t>end</a:t></a:r>' +
  '<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"><mc:Choice Requires="a14"><a:r><a:rPr lang="en-US"/><a:t>x²</a:t></a:r></mc:Choice><mc:Fallback/></mc:AlternateContent>' +
  '<a:br><a:rPr lang="en-US" sz="1200"/></a:br><a:r><a:rPr lang="en-US" sz="1200" u="sng"/><a:t>as of </a:t></a:r>' +
  '<a:fld id="{5C7A1E62-0D6B-4B7A-9C1E-2F1D1A0B7C11}" type="datetime1"><a:rPr lang="en-US" sz="1200"/><a:t>2024-05-01</a:t></a:fld></a:p>' +
  '</p:txBody></p:sp>';
const MIXED_TEXT = 'Quarterly results\ngrowth fast\nend\nas of 2024-05-01';

test('a text edit changes only what differs: every other run and paragraph keeps its look; unsafe edits are refused', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await prepare(page);
    const out = await page.evaluate(async ([arr, text, cases]) => {
      const { makeTools } = await import('/editors/slides/host/tools.js');
      const NS_A = 'http://schemas.openxmlformats.org/drawingml/2006/main';
      const open = () => S.SlideDocument.open(S.core, new Uint8Array(arr), 'mixed.pptx', { win: window });
      // Each paragraph of the box as its XML, and its runs as [text, run properties XML].
      const paragraphs = (doc) => {
        const dom = new DOMParser().parseFromString(doc.pkg.text(doc.slides[0].part), 'application/xml');
        const body = [...dom.getElementsByTagNameNS(NS_A, 'p')];
        const ser = new XMLSerializer();
        return body.map((p) => ({
          xml: ser.serializeToString(p),
          pPr: p.getElementsByTagNameNS(NS_A, 'pPr')[0] ? ser.serializeToString(p.getElementsByTagNameNS(NS_A, 'pPr')[0]) : null,
          runs: [...p.children].filter((c) => c.localName === 'r').map((r) => [r.textContent, r.firstElementChild.localName === 'rPr' ? ser.serializeToString(r.firstElementChild) : null]),
        }));
      };
      const start = paragraphs(await open());
      const results = {};
      for (const [name, next] of Object.entries(cases)) {
        const doc = await open();
        try {
          doc.history.run('text', () => doc.setText(0, '30', next));
          results[name] = { text: doc.slide(0).shapes[0].text.text, paragraphs: paragraphs(doc) };
        } catch (e) {
          results[name] = { refused: e.message, same: JSON.stringify(paragraphs(doc)) === JSON.stringify(start), depth: doc.history.undoStack.length };
        }
      }
      // The tool refuses the same change before anything happens.
      const doc = await open();
      const tools = makeTools({ need: () => doc, edit: (label, fn) => doc.history.run(label, () => fn(doc)), select() {}, state: { slide: 0, readOnly: false }, revision: () => doc.history.undoStack.length, execute() {} });
      let tool;
      try {
        tool = tools.descriptors['slides.edit'].run({ operation: 'replace_text', shapeId: '30', expectedText: text, text: cases.field });
      } catch (e) {
        tool = { code: e.code, message: e.message, proof: e.data?.nativeMutationProof, depth: doc.history.undoStack.length };
      }
      return { start, results, tool };
    }, [[...pptx({ slides: [[MIXED]] })], MIXED_TEXT, {
      word: MIXED_TEXT.replace('results', 'figures'),
      letter: MIXED_TEXT.replace('fast', 'fest'),
      newLine: MIXED_TEXT.replace('growth fast', 'growth fast\nmore'),
      dropLine: MIXED_TEXT.replace('growth fast\n', ''),
      joinLines: MIXED_TEXT.replace('end\nas of', 'end as of'),
      lines: MIXED_TEXT.replace('Quarterly results\ngrowth fast', 'New title\nNew item'),
      field: MIXED_TEXT.replace('2024-05-01', '2024-06-01'),
      object: MIXED_TEXT.replace('end\nas', 'eas'),
    }]);
    const [title, bullet, last] = out.start;
    const r = out.results;
    // One word: the title keeps both runs' looks and its centring; the other paragraphs are untouched.
    assert.equal(r.word.text, MIXED_TEXT.replace('results', 'figures'));
    assert.deepEqual(r.word.paragraphs[0].runs, [title.runs[0], ['figures', title.runs[1][1]]]);
    assert.equal(r.word.paragraphs[0].pPr, title.pPr);
    assert.deepEqual(r.word.paragraphs.slice(1).map((p) => p.xml), [bullet.xml, last.xml]);
    // One letter inside a run: that run keeps its look.
    assert.deepEqual(r.letter.paragraphs[1].runs, [bullet.runs[0], ['fest', bullet.runs[1][1]]]);
    // A new line after the bullet is a bullet of the same level with the look of the word before it.
    assert.equal(r.newLine.paragraphs.length, 4);
    assert.equal(r.newLine.paragraphs[1].xml, bullet.xml);
    assert.equal(r.newLine.paragraphs[2].pPr, bullet.pPr);
    assert.deepEqual(r.newLine.paragraphs[2].runs, [['more', bullet.runs[1][1]]]);
    // Removing a line leaves the others as they were.
    assert.deepEqual(r.dropLine.paragraphs.map((p) => p.xml), [title.xml, last.xml]);
    // A space in place of the line break: the line keeps its alignment, runs, object and field.
    assert.equal(r.joinLines.text, MIXED_TEXT.replace('end\nas of', 'end as of'));
    assert.equal(r.joinLines.paragraphs[2].pPr, last.pPr);
    assert.deepEqual(r.joinLines.paragraphs[2].runs, [last.runs[0], [' ', last.runs[0][1]], last.runs[1]]);
    assert.match(r.joinLines.paragraphs[2].xml, /AlternateContent.*<a:fld [^>]*type="datetime1"/);
    // New text for two lines: each takes the look of the line it replaces.
    assert.deepEqual(r.lines.paragraphs.map((p) => p.pPr), [title.pPr, bullet.pPr, last.pPr]);
    assert.deepEqual(r.lines.paragraphs.map((p) => p.runs).slice(0, 2), [[['New title', title.runs[0][1]]], [['New item', bullet.runs[0][1]]]]);
    assert.equal(r.lines.paragraphs[2].xml, last.xml);
    // Part of a field, or an object that shows no text: refused, nothing changed, no undo step.
    for (const key of ['field', 'object']) {
      assert.match(r[key].refused ?? '', /text cannot be replaced safely in one edit/, key);
      assert.deepEqual([r[key].same, r[key].depth], [true, 0], key);
    }
    assert.equal(out.tool.code, -32602);
    assert.match(out.tool.message, /^Shape 30 text cannot be replaced safely in one edit \(it would change part of a field\)\. Delete the text box and compose a new one with the full text, or change a smaller part\.$/);
    assert.equal(out.tool.proof?.phase, 'preflight');
    assert.equal(out.tool.depth, 0);
  });
});
