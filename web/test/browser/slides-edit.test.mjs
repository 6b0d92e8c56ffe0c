// Editing a deck through the automation tools and the ribbon, mounted through the embed loader:
// shapes of any preset, tables with rows and columns added, speaker notes (also on a slide that had
// no notes page), each one undo step and refused before any change when the caller is out of date;
// the deck as Markdown and as per-slide JSON; pattern and picture fills and a SmartArt's cached drawing.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { openDeck, useSlidesSite } from './slides-site.mjs';
import { PNG, pptx, shape, table, textBox } from '../unit/slides-fixture.mjs';

const site = useSlidesSite();

// Opens a deck and gives the page one wrapper around slides.edit: a refusal comes back as
// {error, code, data} so that a flow can go on and compare it.
async function open(page, bytes, name) {
  await openDeck(page, site, bytes, name);
  await page.evaluate(() => {
    window.tryEdit = async (args) => {
      try {
        return await window.slides.call('slides.edit', args);
      } catch (e) {
        return { error: e.message, code: e.code, data: e.data };
      }
    };
  });
}

const DECK_TABLE = table(3, '표', [80, 200, 400, 80], [200, 200], [40, 40], [['지역', '매출'], ['서울', '120']]);
const DECK = pptx({
  slides: [
    [textBox(2, '제목', [80, 40, 800, 80], '분기 보고'), DECK_TABLE],
    [textBox(2, '본문', [80, 40, 800, 80], '둘째 장')],
  ],
});

test('tools: shapes, tables and notes are one undo step each, refused whole when out of date or invalid', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await open(page, DECK, 'edit.pptx');
    const out = await page.evaluate(async () => {
      const h = window.slides;
      const steps = async () => (await h.info()).revision;
      const r = {};
      r.star = await window.tryEdit({ operation: 'add_shape', slideIndex: 0, geometry: 'star5', text: '별', x: 600, y: 200, w: 120, h: 120 });
      r.unknown = await window.tryEdit({ operation: 'add_shape', slideIndex: 0, geometry: 'notAShape', text: '' });
      r.outside = await window.tryEdit({ operation: 'add_shape', slideIndex: 0, geometry: 'ellipse', text: '', x: 4000, y: 200, w: 200, h: 100 });
      r.ragged = await window.tryEdit({ operation: 'add_table', slideIndex: 1, cells: [['a', 'b'], ['c']], x: 80, y: 200, w: 300, h: 80 });
      r.table = await window.tryEdit({ operation: 'add_table', slideIndex: 1, cells: [['항목', '값'], ['가', '1'], ['나', '2']], x: 80, y: 200, w: 300, h: 90 });
      r.staleNotes = await window.tryEdit({ operation: 'set_notes', slideIndex: 1, text: 'x', expectedNotes: '예전 메모' });
      r.afterRefusals = await steps();
      // The second slide has no notes page: one is made, tied to the slide.
      r.notes = await window.tryEdit({ operation: 'set_notes', slideIndex: 1, text: '첫 줄\n둘째 줄', expectedNotes: '' });
      r.read = await h.read({ all: true });
      r.steps = await steps();
      await h.undo();
      r.undoneNotes = (await h.read({ slideIndex: 1 })).slide.notes;
      await h.redo();
      // A row and a column added to the selected table from the ribbon's commands.
      await h.call('slides.select', { slideIndex: 0, shapeIds: ['3'] });
      await h.call('slides.action', { name: 'table-add-row' });
      await h.call('slides.action', { name: 'table-add-column' });
      r.grown = (await h.read({ slideIndex: 0 })).slide.shapes.find((s) => s.id === '3');
      // What was saved opens again with every change.
      const bytes = new Uint8Array(await (await h.export('pptx')).arrayBuffer());
      await h.open(bytes, 'again.pptx');
      r.again = await h.read({ all: true });
      return r;
    });
    assert.equal(out.star.result, out.read.slides[0].shapes.find((s) => s.geometry === 'star5')?.id);
    assert.equal(out.unknown.code, -32602);
    assert.equal(out.outside.code, 'SLIDE_OBJECT_OUTSIDE_CANVAS');
    assert.equal(out.ragged.code, -32602);
    assert.equal(out.staleNotes.code, -32030);
    assert.equal(out.staleNotes.data.current, '');
    for (const refusal of [out.unknown, out.outside, out.ragged, out.staleNotes]) assert.equal(refusal.data?.nativeMutationProof?.sideEffects, false);
    assert.equal(out.afterRefusals, 2, 'only the star and the table were steps');
    assert.equal(out.steps, 3);
    assert.equal(out.undoneNotes, '');
    const newTable = out.read.slides[1].shapes.find((s) => s.kind === 'table');
    assert.deepEqual(newTable.rows, [['항목', '값'], ['가', '1'], ['나', '2']]);
    assert.deepEqual(out.grown.rows, [['지역', '매출', ''], ['서울', '120', ''], ['', '', '']]);
    assert.equal(out.grown.h, 120, 'the frame grows by the new row');
    assert.deepEqual(out.again.slides.map((s) => s.notes), ['', '첫 줄\n둘째 줄']);
    assert.equal(out.again.slides[0].shapes.find((s) => s.geometry === 'star5')?.text, '별');
  });
});

test('text painted with a gradient: drawn through the letters, read back and kept through a save; refused without text to paint', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await open(page, DECK, 'gradient.pptx');
    const out = await page.evaluate(async () => {
      const h = window.slides;
      const textGradient = { stops: [{ offset: 0, color: '#FF0000' }, { offset: 1, color: '#0000FF' }], angle: 45 };
      const start = (await h.info()).revision;
      const refused = [
        await window.tryEdit({ operation: 'add_text', slideIndex: 1, text: '', textGradient }),
        await window.tryEdit({ operation: 'add_shape', slideIndex: 1, geometry: 'rect', text: '', textGradient }),
        await window.tryEdit({ operation: 'set_notes', slideIndex: 1, text: 'x', expectedNotes: '', textGradient }),
        await window.tryEdit({ operation: 'add_text', slideIndex: 1, text: '무지개', textGradient: { stops: [{ offset: 0, color: '#FF0000' }], angle: 0 } }),
      ];
      const afterRefusals = (await h.info()).revision;
      const made = await window.tryEdit({ operation: 'add_text', slideIndex: 1, text: '무지개 제목', x: 80, y: 200, w: 500, h: 80, textGradient });
      await h.call('slides.switchSlide', { slideIndex: 1 });
      const span = [...document.querySelectorAll(`#slide-svg g.slide-object[data-id="${made.result}"] span`)].find((x) => x.textContent === '무지개 제목');
      const drawn = span && { image: span.style.backgroundImage, clip: getComputedStyle(span).webkitBackgroundClip ?? getComputedStyle(span).backgroundClip, color: getComputedStyle(span).color };
      const read = (await h.read({ slideIndex: 1 })).slide.shapes.find((s) => s.id === made.result).textGradients;
      await h.open(new Uint8Array(await (await h.export('pptx')).arrayBuffer()), 'again.pptx');
      const again = (await h.read({ slideIndex: 1 })).slide.shapes.find((s) => s.id === made.result).textGradients;
      return { start, refused, afterRefusals, made, drawn, read, again };
    });
    assert.deepEqual(out.refused.map((r) => r.code), [-32602, -32602, -32602, -32602], JSON.stringify(out.refused));
    assert.equal(out.refused[0].error, 'textGradient requires editable text.');
    assert.equal(out.afterRefusals, out.start);
    assert.equal(out.made.revision, out.start + 1);
    const want = [{ stops: [{ offset: 0, color: '#ff0000' }, { offset: 1, color: '#0000ff' }], angle: 45 }];
    const lower = (list) => list.map((g) => ({ ...g, stops: g.stops.map((x) => ({ ...x, color: x.color.toLowerCase() })) }));
    assert.deepEqual(lower(out.read), want);
    assert.deepEqual(lower(out.again), want);
    assert.match(out.drawn.image, /linear-gradient\(135deg/);
    assert.equal(out.drawn.clip, 'text');
    assert.equal(out.drawn.color, 'rgba(0, 0, 0, 0)');
  });
});

test('read: paragraph sizes when they differ, table cells with their fills and colours, 3-D shapes marked as not transformable', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  const sized = '<p:sp><p:nvSpPr><p:cNvPr id="4" name="크기"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="3810000" cy="952500"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>' +
    '<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="ko-KR" sz="3600"/><a:t>큰 제목</a:t></a:r></a:p><a:p><a:r><a:rPr lang="ko-KR" sz="1800"/><a:t>작은 글</a:t></a:r></a:p></p:txBody></p:sp>';
  const solid = '<p:sp><p:nvSpPr><p:cNvPr id="5" name="입체"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="0" y="1905000"/><a:ext cx="952500" cy="952500"/></a:xfrm><a:prstGeom prst="cube"><a:avLst/></a:prstGeom>' +
    '<a:scene3d><a:camera prst="orthographicFront"/><a:lightRig rig="threePt" dir="t"/></a:scene3d><a:sp3d extrusionH="76200"/></p:spPr></p:sp>';
  await withPage(t, site, async (page) => {
    await open(page, pptx({ slides: [[DECK_TABLE, sized, solid]] }), 'read.pptx');
    const out = await page.evaluate(async () => {
      const h = window.slides;
      await h.call('slides.edit', { operation: 'style_table_cell', shapeId: '3', row: 1, column: 1, expectedText: '120', cellStyle: { fill: '#FFE699', color: '#C00000' } });
      return (await h.read({ slideIndex: 0 })).slide.shapes;
    });
    const byId = Object.fromEntries(out.map((s) => [s.id, s]));
    assert.deepEqual(byId['4'].paragraphTypography, [{ chars: 4, fontSizePx: 48 }, { chars: 4, fontSizePx: 24 }]);
    assert.equal(byId['3'].paragraphTypography, undefined);
    assert.deepEqual(byId['3'].tableCells[1][1].text, '120');
    assert.equal(byId['3'].tableCells[1][1].fill.toLowerCase(), '#ffe699');
    assert.deepEqual(byId['3'].tableCells[1][1].colors.map((c) => c.toLowerCase()), ['#c00000']);
    assert.deepEqual(out.map((s) => [s.id, s.transformUnsupported]), [['3', false], ['4', false], ['5', true]]);
  });
});

test('the deck as Markdown and as per-slide JSON: titles, tables, notes', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await open(page, DECK, 'edit.pptx');
    const out = await page.evaluate(async () => {
      const h = window.slides;
      await h.call('slides.edit', { operation: 'set_notes', slideIndex: 0, text: '발표 메모', expectedNotes: '' });
      const md = await (await h.export('md')).text();
      const json = JSON.parse(await (await h.export('json-md')).text());
      return { md, json, formats: h.formats ?? null };
    });
    assert.match(out.md, /<a id="slide-1"><\/a>/);
    assert.match(out.md, /분기 보고/);
    assert.match(out.md, /\| 지역 \| 매출 \|\n\| --- \| --- \|\n\| 서울 \| 120 \|/);
    assert.match(out.md, /> 발표 메모/);
    assert.match(out.md, /둘째 장/);
    assert.equal(out.json.format, 'json-md');
    assert.equal(out.json.pageUnit, 'slide');
    assert.equal(out.json.pageCount, 2);
    assert.deepEqual(out.json.pages.map((p) => p.number), [1, 2]);
    assert.equal(out.json.pages[0].notes, '발표 메모');
  });
});

test('the ribbon inserts a shape from the gallery and a table; the notes box keeps typed notes as one step', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await open(page, DECK, 'edit.pptx');
    await page.locator('.sl-ribbon [data-tab="insert"], [data-tab="insert"]').first().click();
    await page.locator('.sl-ribbon button[data-action="add-shape"]:visible').click();
    await page.locator('.sl-gallery button[data-geometry="heart"]').click();
    await page.locator('.sl-ribbon button[data-action="add-table"]:visible').click();
    await page.locator('textarea.sl-notes').click();
    await page.keyboard.type('메모');
    await page.keyboard.press('Escape');
    const out = await page.evaluate(async () => {
      const r = await window.slides.read({ slideIndex: 0 });
      return { kinds: r.slide.shapes.map((s) => s.geometry ?? s.kind), notes: r.slide.notes, revision: (await window.slides.info()).revision, gallery: !!document.querySelector('.sl-gallery') };
    });
    assert.ok(out.kinds.includes('heart'), JSON.stringify(out.kinds));
    assert.equal(out.kinds.filter((k) => k === 'table' || k === null).length >= 1, true);
    assert.equal(out.notes, '메모');
    assert.equal(out.revision, 3, 'the shape, the table and the notes: three steps');
    assert.equal(out.gallery, false, 'the gallery closes once a shape is chosen');
  });
});

const DSP = 'http://schemas.microsoft.com/office/drawing/2008/diagram';
const P = 'http://schemas.openxmlformats.org/presentationml/2006/main';
const A = 'http://schemas.openxmlformats.org/drawingml/2006/main';
const R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const E = (v) => Math.round(v * 9525);
const diagramFrame = `<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="5" name="SmartArt"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>
  <p:xfrm><a:off x="${E(100)}" y="${E(300)}"/><a:ext cx="${E(400)}" cy="${E(100)}"/></p:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/diagram">
  <dgm:relIds xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" xmlns:r="${R}" r:dm="rId10" r:lo="rId11" r:qs="rId12" r:cs="rId13"/></a:graphicData></a:graphic></p:graphicFrame>`;
const box = (id, x, text) => `<dsp:sp modelId="{${id}}"><dsp:nvSpPr><dsp:cNvPr id="0" name=""/><dsp:cNvSpPr/></dsp:nvSpPr><dsp:spPr><a:xfrm><a:off x="${E(x)}" y="0"/><a:ext cx="${E(180)}" cy="${E(100)}"/></a:xfrm>
  <a:prstGeom prst="roundRect"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val="4472C4"/></a:solidFill></dsp:spPr><dsp:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="ko-KR" sz="1800"/><a:t>${text}</a:t></a:r></a:p></dsp:txBody></dsp:sp>`;
const FILLS = pptx({
  slides: [[
    shape(2, '무늬', 'rect', [40, 40, 200, 100], '2F6FD0').replace(/<a:solidFill><a:srgbClr val="2F6FD0"\/><\/a:solidFill>/, '<a:pattFill prst="dkUpDiag"><a:fgClr><a:srgbClr val="C00000"/></a:fgClr><a:bgClr><a:srgbClr val="FFFFFF"/></a:bgClr></a:pattFill>'),
    shape(3, '그림 채우기', 'ellipse', [300, 40, 200, 100], '2F6FD0').replace(/<a:solidFill><a:srgbClr val="2F6FD0"\/><\/a:solidFill>/, '<a:blipFill><a:blip r:embed="rId2"/><a:stretch><a:fillRect/></a:stretch></a:blipFill>'),
    diagramFrame,
  ]],
  images: { rId2: PNG },
  extraParts: {
    'ppt/slides/_rels/slide1.xml.rels': `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout" Target="../slideLayouts/slideLayout2.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="../media/image1.png"/>
<Relationship Id="rId10" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/diagramData" Target="../diagrams/data1.xml"/>
<Relationship Id="rId14" Type="http://schemas.microsoft.com/office/2007/relationships/diagramDrawing" Target="../diagrams/drawing1.xml"/></Relationships>`,
    'ppt/diagrams/data1.xml': `<?xml version="1.0" encoding="UTF-8"?><dgm:dataModel xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" xmlns:a="${A}"><dgm:ptLst/>
  <dgm:extLst><a:ext uri="http://schemas.microsoft.com/office/drawing/2008/diagram"><dsp:dataModelExt xmlns:dsp="${DSP}" relId="rId14" minVer="http://schemas.openxmlformats.org/drawingml/2006/diagram"/></a:ext></dgm:extLst></dgm:dataModel>`,
    'ppt/diagrams/drawing1.xml': `<?xml version="1.0" encoding="UTF-8"?><dsp:drawing xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" xmlns:dsp="${DSP}" xmlns:a="${A}"><dsp:spTree>
  <dsp:nvGrpSpPr><dsp:cNvPr id="0" name=""/><dsp:cNvGrpSpPr/></dsp:nvGrpSpPr><dsp:grpSpPr/>${box('A', 0, '계획')}${box('B', 220, '실행')}</dsp:spTree></dsp:drawing>`,
  },
});

test('pattern and picture fills paint their shapes; a SmartArt draws its cached drawing in its frame', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await open(page, FILLS, 'fills.pptx');
    const out = await page.evaluate(() => {
      const svg = document.querySelector('#slide-svg');
      const obj = (id) => svg.querySelector(`g.slide-object[data-id="${id}"]`);
      const paintOf = (g) => {
        const ref = /url\(#([^)]+)\)/.exec(g.querySelector('path')?.getAttribute('fill') ?? '')?.[1];
        const def = ref && svg.querySelector(`[id="${ref}"]`);
        return def ? { tag: def.localName, lines: def.querySelectorAll('path').length, image: !!def.querySelector('image[href^="blob:"]') } : null;
      };
      const smart = obj('5');
      const boxes = [...smart.querySelectorAll('g[data-child-id] > path')].map((p) => p.closest('g[data-child-id]').getAttribute('transform'));
      return { pattern: paintOf(obj('2')), picture: paintOf(obj('3')), smartText: smart.textContent, boxes, placeholder: smart.textContent.includes('캐시 미리보기 없음') };
    });
    assert.deepEqual(out.pattern, { tag: 'pattern', lines: 1, image: false });
    assert.deepEqual(out.picture, { tag: 'pattern', lines: 0, image: true });
    assert.ok(out.smartText.includes('계획') && out.smartText.includes('실행'), out.smartText);
    assert.equal(out.placeholder, false);
    assert.deepEqual(out.boxes, ['translate(0 0)', 'translate(220 0)'], 'the drawing\'s own places inside the frame');
  });
});

test('tools: fill, outline, rotation and stacking order, each checked against what the caller read', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await open(page, pptx({ slides: [[shape(2, '가', 'rect', [40, 40, 100, 100]), shape(3, '나', 'ellipse', [200, 40, 100, 100]), shape(4, '다', 'star5', [360, 40, 100, 100])]] }), 'style.pptx');
    const out = await page.evaluate(async () => {
      const h = window.slides;
      const shapeOf = async (id) => (await h.read({ slideIndex: 0 })).slide.shapes.find((s) => s.id === id);
      const r = {};
      const a = await shapeOf('2');
      r.fill = await window.tryEdit({ operation: 'set_fill', shapeId: '2', expectedStyle: a.shapeStyle, fill: '#C00000' });
      r.staleFill = await window.tryEdit({ operation: 'set_fill', shapeId: '2', expectedStyle: a.shapeStyle, fill: '#00C000' });
      const b = await shapeOf('2');
      r.stroke = await window.tryEdit({ operation: 'set_stroke', shapeId: '2', expectedStyle: b.shapeStyle, stroke: '#000000', strokeWidth: 3 });
      r.badWidth = await window.tryEdit({ operation: 'set_stroke', shapeId: '2', expectedStyle: (await shapeOf('2')).shapeStyle, stroke: '#000000', strokeWidth: 50 });
      const c = await shapeOf('3');
      r.turn = await window.tryEdit({ operation: 'set_transform', shapeId: '3', expectedRect: { x: c.x, y: c.y, w: c.w, h: c.h }, expectedTransform: { rotation: 0, flipH: false, flipV: false }, rotation: 45, flipH: true });
      const read = await h.read({ slideIndex: 0 });
      const pre = (id) => read.slide.shapes.find((s) => s.id === id).preimage;
      r.order = await window.tryEdit({ operation: 'order_shapes', shapeIds: ['2'], expectedShapes: [pre('2')], expectedOrder: read.slide.shapeOrder, direction: 'front' });
      r.staleOrder = await window.tryEdit({ operation: 'order_shapes', shapeIds: ['4'], expectedShapes: [pre('4')], expectedOrder: read.slide.shapeOrder, direction: 'back' });
      r.after = (await h.read({ slideIndex: 0 })).slide;
      r.revision = (await h.info()).revision;
      return r;
    });
    assert.equal(out.staleFill.code, -32030);
    assert.equal(out.badWidth.code, -32602);
    assert.equal(out.staleOrder.code, -32030);
    assert.deepEqual(out.staleOrder.data.current, ['3', '4', '2']);
    const byId = Object.fromEntries(out.after.shapes.map((s) => [s.id, s]));
    assert.equal(byId['2'].shapeStyle.fill, '#c00000');
    assert.deepEqual([byId['2'].shapeStyle.stroke.color, byId['2'].shapeStyle.stroke.width], ['#000000', 3]);
    assert.deepEqual([byId['3'].rotation, byId['3'].flipH, byId['3'].flipV], [45, true, false]);
    assert.deepEqual(out.after.shapeOrder, ['3', '4', '2']);
    assert.equal(out.revision, 4, 'fill, outline, turn and order: one step each, none for the refusals');
  });
});

test('read: icon shapes by their icon name, outlines that are not drawn as written, and how each text frame holds its text', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  const unknown = shape(4, '모름', 'notAPreset', [40, 300, 100, 100]);
  const guided = '<p:sp><p:nvSpPr><p:cNvPr id="5" name="수식"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="1905000" y="2857500"/><a:ext cx="952500" cy="952500"/></a:xfrm>' +
    '<a:custGeom><a:avLst/><a:gdLst><a:gd name="hc2" fmla="*/ w 1 2"/></a:gdLst><a:ahLst/><a:cxnLst/><a:rect l="0" t="0" r="r" b="b"/><a:pathLst><a:path w="100" h="100"><a:moveTo><a:pt x="hc2" y="0"/></a:moveTo><a:lnTo><a:pt x="100" y="100"/></a:lnTo><a:lnTo><a:pt x="0" y="100"/></a:lnTo><a:close/></a:path></a:pathLst></a:custGeom></p:spPr></p:sp>';
  const shrink = textBox(6, '줄임', [600, 300, 300, 60], '한 줄').replace('<a:bodyPr wrap="square"/>', '<a:bodyPr wrap="square"><a:normAutofit/></a:bodyPr>');
  await withPage(t, site, async (page) => {
    await open(page, pptx({ slides: [[textBox(2, '넘침', [40, 40, 200, 40], '넘치는 글 상자 하나에 여러 줄'), textBox(3, '넉넉', [300, 40, 800, 120], '짧은 글'), unknown, guided, shrink, DECK_TABLE.replace(/id="3"/, 'id="7"')]] }), 'fit.pptx');
    const out = await page.evaluate(async () => {
      const h = window.slides;
      const start = (await h.info()).revision;
      const refused = [
        await window.tryEdit({ operation: 'add_shape', geometry: 'icon', text: '' }),
        await window.tryEdit({ operation: 'add_shape', geometry: 'icon', icon: 'no-such-icon', text: '' }),
        await window.tryEdit({ operation: 'add_shape', geometry: 'rect', icon: 'save', text: '' }),
        await window.tryEdit({ operation: 'add_shape', geometry: 'icon', icon: 'save', text: '', x: 80, y: 80, w: 96, h: 96, gradient: { stops: [{ offset: 0, color: '#FF0000' }, { offset: 1, color: '#0000FF' }] } }),
      ];
      const afterRefusals = (await h.info()).revision;
      const made = await window.tryEdit({ operation: 'add_shape', geometry: 'icon', icon: 'save', text: '', x: 400, y: 300, w: 96, h: 96 });
      const drawn = [...document.querySelectorAll(`#slide-svg g.slide-object[data-id="${made.result}"] path`)];
      const shapes = (await h.read({ slideIndex: 0 })).slide.shapes;
      await h.open(new Uint8Array(await (await h.export('pptx')).arrayBuffer()), 'again.pptx');
      const again = (await h.read({ slideIndex: 0 })).slide.shapes.find((s) => s.id === made.result);
      return { start, refused, afterRefusals, made, paths: drawn.map((d) => ({ fill: d.getAttribute('fill'), steps: (d.getAttribute('d').match(/[MLC]/g) ?? []).length })), shapes, again };
    });
    assert.deepEqual(out.refused.map((r) => r.code), [-32602, -32602, -32602, -32602], JSON.stringify(out.refused));
    assert.equal(out.afterRefusals, out.start);
    const byId = Object.fromEntries(out.shapes.map((s) => [s.id, s]));
    const icon = byId[out.made.result];
    assert.deepEqual([icon.geometry, icon.icon, icon.geometryWarning, icon.shapeStyle.fill], ['icon', 'save', null, 'none']);
    // The disk's body, its shutter and its label: three unfilled outlines of several steps each.
    assert.deepEqual(out.paths.map((p) => p.fill), ['none', 'none', 'none']);
    assert.ok(out.paths.every((p) => p.steps >= 3), JSON.stringify(out.paths));
    assert.deepEqual([out.again.geometry, out.again.icon], ['icon', 'save'], 'saved and opened again, it is still the icon');
    assert.match(byId['4'].geometryWarning, /notAPreset/);
    assert.match(byId['5'].geometryWarning, /formula/);
    assert.equal(byId['2'].geometryWarning, null);
    const fit = (id) => byId[id].textFit;
    assert.equal(fit('2').fits, false);
    assert.ok(fit('2').overflowPx > 0 && fit('2').contentHeightPx > fit('2').frameHeightPx, JSON.stringify(fit('2')));
    assert.deepEqual([fit('3').fits, fit('3').overflowPx, fit('3').autofit], [true, 0, 'none']);
    assert.equal(fit('6').autofit, 'shrink');
    assert.equal(byId['7'].textFit, null, 'a table has no frame of its own text');
    assert.equal(byId['7'].tableCells[1][0].textFit.fits, true);
    assert.equal(byId['7'].tableCells[1][0].textFit.frameHeightPx, 40);
  });
});
