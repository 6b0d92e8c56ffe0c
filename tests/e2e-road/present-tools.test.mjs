// A deck written by LibreOffice, edited in the program by an automation host through the tab's editor
// handle: a slide composed from a small slide program (previewed first without a change), several
// shapes edited in one batch (a batch with one stale entry refused whole), and single edits — a cloud
// with a shadow, a gradient fill, a line chart, a table with a styled cell, a picture, a turned shape,
// a group, new notes and background — each one undo step, a stale one refused before any change. The
// composed slide is drawn on the canvas; Ctrl+Z (a real key) takes the last step back; Ctrl+S writes in
// place and LibreOffice reads the texts, the table, the chart, the picture, the group and the notes.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, waitFor, withProgram } from './lib/road.mjs';
import { HANDLE, handle, officeFor, presentation } from './lib/office-fixtures.mjs';
import { officeOdp, saveDeck, slideShows } from './lib/slides.mjs';
import { rgbPng } from './lib/png.mjs';

const office = officeFor('present-tools');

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
styles = {m.group(1): m.group(2) for m in re.finditer(r'<style:style style:name="([^"]+)"[^>]*>(.*?)</style:style>', xml, re.S)}
dashed = [n for n, body in styles.items() if 'draw:stroke="dash"' in body]
fills = sorted({v.lower() for v in re.findall(r'draw:fill-color="([^"]+)"', xml)})
pages = []
for page in re.findall(r'<draw:page\\b.*?</draw:page>', xml, re.S):
    notes = ''.join(re.findall(r'<presentation:notes\\b.*?</presentation:notes>', page, re.S))
    body = page.replace(notes, '')
    text = lambda s: [re.sub(r'<[^>]+>', '', p) for p in re.findall(r'<text:p\\b[^>]*>.*?</text:p>', s, re.S)]
    pages.append({'text': text(body), 'notes': text(notes), 'tables': len(re.findall(r'<table:table[\\s>]', body)),
                  'objects': len(re.findall(r'<draw:object\\b', body)), 'groups': len(re.findall(r'<draw:g[\\s>]', body)),
                  'pictures': len([h for h in re.findall(r'<draw:image\\b[^>]*xlink:href="([^"]+)"', body) if 'TablePreview' not in h and 'ObjectReplacements' not in h]),
                  'shapes': re.findall(r'draw:type="([^"]+)"', body),
                  'dashed': len(re.findall(r'<draw:(?:connector|line|path|polyline)\\b[^>]*draw:style-name="(?:%s)"' % ('|'.join(dashed) or 'none^'), body))})
styled = zipfile.ZipFile(sys.argv[1]).read('styles.xml').decode('utf-8')
layout = re.search(r'<style:master-page\\b[^>]*style:page-layout-name="([^"]+)"', styled).group(1)
size = re.search(r'<style:page-layout style:name="%s"[^>]*>\\s*<style:page-layout-properties\\b[^>]*fo:page-width="([\\d.]+)cm"[^>]*fo:page-height="([\\d.]+)cm"' % layout, styled)
print(json.dumps({'pages': pages, 'size': [float(size.group(1)), float(size.group(2))], 'fills': fills}, ensure_ascii=False))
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
    const groupId = (await edit({ operation: 'group_shapes', shapeIds: [headId, boxId], expectedShapes: [of(headId).preimage, of(boxId).preimage] })).result;

    // The rest of the single edits: a text box styled and laid out, filled and outlined; the cloud moved
    // and brought forward; a free connector dashed and redrawn; the table's first column widened; the
    // group taken apart and made again; a slide added and a text box on it deleted; the canvas made 4:3.
    const textId = (await edit({ operation: 'add_text', text: '새 글상자\n둘째 줄', x: 40, y: 20, w: 300, h: 90 })).result;
    slide = await read(road, main, 1);
    await edit({ operation: 'style_text', shapeId: textId, expectedText: of(textId).text, italic: true, underline: true, family: 'Georgia' });
    await edit({ operation: 'format_text_layout', shapeId: textId, expectedText: of(textId).text, anchor: 'b', insets: { l: 12, t: 4, r: 12, b: 4 } });
    slide = await read(road, main, 1);
    await edit({ operation: 'set_fill', shapeId: textId, expectedStyle: of(textId).shapeStyle, fill: '#E2F0D9' });
    slide = await read(road, main, 1);
    await edit({ operation: 'set_stroke', shapeId: textId, expectedStyle: of(textId).shapeStyle, stroke: '#203040', strokeWidth: 2 });
    slide = await read(road, main, 1);
    const rect = (id) => ({ x: of(id).x, y: of(id).y, w: of(id).w, h: of(id).h });
    await edit({ operation: 'set_shape_bounds', shapeId: cloud, expectedRect: rect(cloud), x: 60, y: 410, w: 200, h: 110 });
    slide = await read(road, main, 1);
    await edit({ operation: 'order_shapes', shapeIds: [cloud], expectedShapes: [of(cloud).preimage], expectedOrder: slide.shapeOrder, direction: 'front' });
    assert.equal((await read(road, main, 1)).shapeOrder.at(-1), cloud, 'the cloud in front');
    const lineId = (await edit({ operation: 'add_connector', points: [{ x: 360, y: 40 }, { x: 520, y: 40 }], stroke: '#C00000', strokeWidth: 2, dash: 'solid', head: 'none', tail: 'triangle' })).result;
    slide = await read(road, main, 1);
    await edit({ operation: 'set_line_style', shapeId: lineId, expectedStyle: of(lineId).shapeStyle, dash: 'dash' });
    slide = await read(road, main, 1);
    await edit({ operation: 'set_connector_path', shapeId: lineId, expectedShape: of(lineId).preimage, expectedConnector: of(lineId).connector, points: [{ x: 360, y: 40 }, { x: 440, y: 100 }, { x: 560, y: 100 }], connections: { start: null, end: null } });
    slide = await read(road, main, 1);
    await edit({ operation: 'resize_table_track', shapeId: tableId, axis: 'column', position: 0, size: 160, expectedSize: of(tableId).columns[0] });
    slide = await read(road, main, 1);
    await edit({ operation: 'ungroup_shape', shapeId: groupId, expectedShape: of(groupId).preimage });
    slide = await read(road, main, 1);
    assert.ok(of(headId) && of(boxId) && !of(groupId), 'the group\'s members back on the slide');
    await edit({ operation: 'group_shapes', shapeIds: [headId, boxId], expectedShapes: [of(headId).preimage, of(boxId).preimage] });
    await edit({ operation: 'add_slide' });
    const doomed = (await call(road, main, 'slides.edit', { operation: 'add_text', slideIndex: 2, text: '지울 글' })).result;
    await edit({ operation: 'delete_shape', slideIndex: 2, shapeId: doomed, expectedText: '지울 글' });
    const canvas = (await handle(road, main, 'return h.info()')).canvas;
    await edit({ operation: 'set_slide_size', slideIndex: undefined, width: canvas.width, height: Math.round((canvas.width * 3) / 4), expectedCanvas: canvas });
    slide = await read(road, main, 1);
    const styled = of(textId);
    assert.deepEqual([styled.fillColor?.toUpperCase(), styled.shapeStyle.stroke?.color?.toUpperCase(), styled.x, styled.y], ['#E2F0D9', '#203040', 40, 20], JSON.stringify(styled).slice(0, 400));
    assert.equal(of(cloud).w, 200);
    assert.equal(of(lineId).shapeStyle.stroke.dash, 'dash');
    assert.equal(of(lineId).connector.points.length, 3);
    assert.ok(Math.abs(of(tableId).columns[0] - 160) < 0.5, JSON.stringify(of(tableId).columns));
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

    await saveDeck(road, main);

    const { pages, size, fills } = officeOdp(office, home, ODP, p.doc);
    assert.equal(pages.length, 3, 'the added slide');
    assert.ok(!pages[2].text.includes('지울 글'), JSON.stringify(pages[2]));
    assert.ok(Math.abs(size[0] / size[1] - 4 / 3) < 0.01, `a 4:3 page: ${size}`);
    assert.ok(fills.includes('#e2f0d9'), JSON.stringify(fills));
    const second = pages[1];
    assert.ok(second.dashed >= 1, 'the dashed connector');
    for (const word of ['새 글상자', '새 제목', '둘째 줄', '상자', '구름', '항목', '가']) assert.ok(second.text.includes(word), `${word} on slide 2: ${JSON.stringify(second.text)}`);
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
