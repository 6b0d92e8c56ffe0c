// A deck written by LibreOffice, edited in the program by an automation host through the tab's editor
// handle: a slide composed from a small slide program (previewed first without a change), several
// shapes edited in one batch (a batch with one stale entry refused whole), and single edits — a cloud
// with a shadow, a gradient fill, a line chart, a table with a styled cell, a picture, a turned shape,
// a group, new notes and background — each one undo step, a stale one refused before any change. The
// composed slide is drawn on the canvas; Ctrl+Z (a real key) takes the last step back; Ctrl+S writes in
// place and LibreOffice reads the texts, the table, the chart, the picture, the group and the notes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, waitFor, withProgram } from './lib/road.mjs';
import { marks, nextMark, windowTitle } from './lib/md.mjs';
import { HANDLE, handle, presentation, python } from './lib/office-fixtures.mjs';
import { slideShows } from './lib/slides.mjs';
import { rgbPng } from './lib/png.mjs';

const EDITOR = `const root = document.querySelector('.editor-host:not([inert]) [data-product="slides"]') || document;`;
// A tool call through the handle; a refusal comes back as {error, code, data}. A composition loads its
// fonts and a preview draws a picture of the slide: on a busy machine that takes longer than a read.
const call = (road, win, tool, args) => road.request({ op: 'eval', id: win.id, body: `${HANDLE}
  try { return await h.call(${JSON.stringify(tool)}, ${JSON.stringify(args)}); }
  catch (e) { return { error: e.message, code: e.code, data: e.data }; }` }, 120000);
const read = async (road, win, slideIndex) => (await handle(road, win, `return h.read({ slideIndex: ${slideIndex} })`)).slide;
const revision = async (road, win) => (await handle(road, win, 'return h.info()')).revision;

const ODP = `
import sys, zipfile, re, json
xml = zipfile.ZipFile(sys.argv[1]).read('content.xml').decode('utf-8')
pages = []
for page in re.findall(r'<draw:page\\b.*?</draw:page>', xml, re.S):
    notes = ''.join(re.findall(r'<presentation:notes\\b.*?</presentation:notes>', page, re.S))
    body = page.replace(notes, '')
    text = lambda s: [re.sub(r'<[^>]+>', '', p) for p in re.findall(r'<text:p\\b[^>]*>.*?</text:p>', s, re.S)]
    pages.append({'text': text(body), 'notes': text(notes), 'tables': len(re.findall(r'<table:table[\\s>]', body)),
                  'objects': len(re.findall(r'<draw:object\\b', body)), 'groups': len(re.findall(r'<draw:g[\\s>]', body)),
                  'pictures': len([h for h in re.findall(r'<draw:image\\b[^>]*xlink:href="([^"]+)"', body) if 'TablePreview' not in h and 'ObjectReplacements' not in h]),
                  'shapes': re.findall(r'draw:type="([^"]+)"', body)})
print(json.dumps(pages, ensure_ascii=False))
`;

test('deck.pptx (LibreOffice): composed, batch-edited and edited one step at a time through the editor handle, stale calls refused, undone with Ctrl+Z, saved, LibreOffice reads it', async (t) => {
  await withProgram(t, 'present-tools', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 120000);
    await slideShows(road, main, '도구 시험');
    const info = await handle(road, main, 'return h.info()');
    const start = await read(road, main, 1);

    // The second slide composed: a preview first (no change), then the commit as one step.
    const elements = [
      { kind: 'text', key: 'head', x: '=gap', y: 150, w: '=(W - 3 * gap) / 2', h: 'auto', paragraphs: ['왼쪽 제목', '둘째 줄'], fontSize: 28, color: '#203040', spans: [{ text: '둘째', bold: true }] },
      { kind: 'shape', key: 'box', geometry: 'roundRect', x: '=head.right + gap', y: '=head.top', w: '=head.width', h: '=max(head.height, 80)', fill: '#FFC000', paragraphs: ['상자'], fontSize: 18 },
      { kind: 'connector', key: 'link', tail: 'triangle', points: [{ x: '=head.right', y: '=box.centerY' }, { x: '=box.left', y: '=box.centerY' }], to: { key: 'box', site: 1 } },
    ];
    const base = { slideIndex: 1, expectedCanvas: info.canvas, expectedShapeIds: start.shapeOrder, vars: { gap: 20 } };
    const preview = await call(road, main, 'slides.previewElements', { slideIndex: 1, elements, vars: base.vars });
    assert.equal(preview.changed, false, JSON.stringify(preview).slice(0, 300));
    assert.ok(preview.image?.base64?.length > 100);
    assert.equal(await revision(road, main), 0, 'a preview changes nothing');
    const stale = await call(road, main, 'slides.composeElements', { ...base, expectedShapeIds: [], elements });
    assert.equal(stale.code, -32030);
    const composed = await call(road, main, 'slides.composeElements', { ...base, elements });
    assert.deepEqual(composed.created?.map((c) => c.key), ['head', 'box', 'link'], JSON.stringify(composed).slice(0, 400));
    assert.equal(await revision(road, main), 1);
    await handle(road, main, 'return h.call("slides.switchSlide", { slideIndex: 1 })');
    await road.until(main, 'the composed slide drawn', `${EDITOR}
      const texts = [...root.querySelectorAll('#slide-svg g.slide-object')].map((g) => g.textContent);
      return texts.some((x) => x.includes('왼쪽 제목')) && texts.some((x) => x.includes('상자'))`, 60000);
    fs.mkdirSync(path.join(OUT, 'present-tools'), { recursive: true });
    await road.shot(main, path.join(OUT, 'present-tools', 'composed.png'));

    // A batch: one stale entry refuses all of it; then a good batch is one step.
    let slide = await read(road, main, 1);
    const of = (id) => slide.shapes.find((s) => s.id === id);
    const [headId, boxId] = composed.created.map((c) => c.id);
    const staleBatch = await call(road, main, 'slides.editShapes', {
      slideIndex: 1,
      setFill: [{ shapeId: boxId, expectedStyle: of(boxId).shapeStyle, fill: '#00A000' }],
      replaceText: [{ shapeId: headId, expectedText: 'old', paragraphs: ['새 제목'] }],
    });
    assert.equal(staleBatch.code, -32030);
    assert.equal(staleBatch.data?.nativeMutationProof?.sideEffects, false);
    assert.equal(await revision(road, main), 1, 'nothing of the stale batch applied');
    const batch = await call(road, main, 'slides.editShapes', {
      slideIndex: 1,
      setFill: [{ shapeId: boxId, expectedStyle: of(boxId).shapeStyle, fill: '#00A000' }],
      replaceText: [{ shapeId: headId, expectedText: of(headId).text, paragraphs: ['새 제목', '둘째 줄'] }],
    });
    assert.deepEqual(batch.applied, { setFill: 1, replaceText: 1 }, JSON.stringify(batch).slice(0, 300));
    assert.equal(await revision(road, main), 2);

    // Single edits, each one step.
    const edit = async (op) => {
      const before = await revision(road, main);
      const out = await call(road, main, 'slides.edit', { slideIndex: 1, ...op });
      assert.ok(!out.error, `${op.operation}: ${JSON.stringify(out)}`);
      assert.equal(await revision(road, main), before + 1, `${op.operation} is one step`);
      return out;
    };
    const cloud = (await edit({ operation: 'add_shape', geometry: 'cloud', text: '구름', x: 40, y: 400, w: 180, h: 110 })).result;
    slide = await read(road, main, 1);
    await edit({ operation: 'set_shadow', shapeId: cloud, expectedStyle: of(cloud).shapeStyle, shadow: { color: '#000000', blur: 8, distance: 6, angle: 45, opacity: 0.4 } });
    slide = await read(road, main, 1);
    await edit({ operation: 'set_gradient', shapeId: cloud, expectedStyle: of(cloud).shapeStyle, stops: [{ offset: 0, color: '#FF0000' }, { offset: 1, color: '#0000FF' }], angle: 90 });
    await edit({ operation: 'add_chart', x: 240, y: 380, w: 280, h: 180, chart: { type: 'line', title: '꺾은선 추이', categories: ['1월', '2월', '3월'], series: [{ name: '매출', values: [3, 5, 4] }] } });
    const tableId = (await edit({ operation: 'add_table', x: 540, y: 400, w: 260, h: 80, cells: [['항목', '값'], ['가', '1']] })).result;
    await edit({ operation: 'style_table_cell', shapeId: tableId, row: 0, column: 0, expectedText: '항목', cellStyle: { fill: '#FFFF00', bold: true } });
    const picture = rgbPng(40, 30, (x, y) => [200, 60 + y * 4, x * 5]).toString('base64');
    const picId = (await edit({ operation: 'add_image', imageBase64: picture, x: 840, y: 400, w: 160, h: 120 })).result;
    slide = await read(road, main, 1);
    await edit({ operation: 'set_transform', shapeId: picId, expectedRect: { x: of(picId).x, y: of(picId).y, w: of(picId).w, h: of(picId).h }, expectedTransform: { rotation: 0, flipH: false, flipV: false }, rotation: 15 });
    slide = await read(road, main, 1);
    await edit({ operation: 'group_shapes', shapeIds: [headId, boxId], expectedShapes: [of(headId).preimage, of(boxId).preimage] });
    await edit({ operation: 'set_notes', text: '도구로 만든 슬라이드', expectedNotes: slide.notes });
    slide = await read(road, main, 1);
    await edit({ operation: 'set_background', fill: '#F4F8FF', expectedBackground: slide.background });

    // A stale edit: refused before any change, with the current text.
    const before = await revision(road, main);
    const refused = await call(road, main, 'slides.edit', { operation: 'replace_text', slideIndex: 0, shapeId: (await read(road, main, 0)).shapes[0].id, expectedText: '다른 글', text: '바뀜' });
    assert.equal(refused.code, -32030);
    assert.equal(refused.data?.nativeMutationProof?.phase, 'preflight');
    assert.equal(await revision(road, main), before);

    // Ctrl+Z, a real key on the slide, takes the background back.
    await road.eval(main, `${EDITOR} root.querySelector('.sl-app').focus(); return true`);
    await road.keys(main, [{ key: 'z', ctrl: true }]);
    await waitFor('one step undone', async () => (await revision(road, main)) === before - 1, { timeout: 60000 });
    assert.notEqual((await read(road, main, 1)).background, '#f4f8ff');

    const since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], 120000);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
    await waitFor('the clean title', async () => !(await windowTitle(road, main))?.includes('●'), { timeout: 60000 });

    const odp = path.join(home.root, 'lo-read');
    fs.mkdirSync(odp, { recursive: true });
    execFileSync('/usr/bin/soffice', [`-env:UserInstallation=file://${path.join(OUT, 'libreoffice', 'present-tools', 'profile')}`, '--headless', '--norestore', '--convert-to', 'odp', '--outdir', odp, p.doc],
      { env: { ...process.env, HOME: home.env.HOME, TMPDIR: home.env.TMPDIR }, stdio: 'ignore', timeout: 300000 });
    const pages = JSON.parse(python(ODP, [path.join(odp, 'deck.odp')]));
    const second = pages[1];
    for (const word of ['새 제목', '둘째 줄', '상자', '구름', '항목', '가']) assert.ok(second.text.includes(word), `${word} on slide 2: ${JSON.stringify(second.text)}`);
    assert.equal(second.tables, 1);
    assert.equal(second.objects, 1, 'the chart');
    assert.equal(second.pictures, 1);
    assert.ok(second.groups >= 1, 'the group');
    assert.ok(second.shapes.some((s) => /cloud/.test(s)), JSON.stringify(second.shapes));
    assert.deepEqual(second.notes, ['도구로 만든 슬라이드']);
  }, {
    setup: (home) => ({ doc: presentation(home, ['도구 시험', '빈 슬라이드'], path.join(home.docs, 'deck.pptx')) }),
  });
});
