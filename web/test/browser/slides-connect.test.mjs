// Charts and connectors added through the automation tools: each one undo step, refused before any
// change when invalid or out of date, drawn on the slide and kept through a save.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { openDeck, pageUntil, useSlidesSite } from './slides-site.mjs';
import { pptx, shape } from '../unit/slides-fixture.mjs';

const site = useSlidesSite();

async function open(page, bytes, name) {
  await openDeck(page, site, bytes, name);
}

// An elbow connector as another program writes it: its path is not a list of points we can edit.
const ELBOW = '<p:cxnSp><p:nvCxnSpPr><p:cNvPr id="6" name="Elbow"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr>' +
  '<p:spPr><a:xfrm><a:off x="952500" y="3810000"/><a:ext cx="1905000" cy="952500"/></a:xfrm><a:prstGeom prst="bentConnector3"><a:avLst/></a:prstGeom>' +
  '<a:ln w="19050"><a:solidFill><a:srgbClr val="000000"/></a:solidFill></a:ln></p:spPr></p:cxnSp>';

const DECK = pptx({
  slides: [[
    shape(3, '상자', 'rect', [100, 100, 200, 100]),
    shape(4, '원', 'ellipse', [500, 100, 200, 100]),
    shape(5, '기운 상자', 'rect', [100, 300, 200, 100], 'C04040', ' rot="1800000"'),
    ELBOW,
  ]],
});

// In the page: runs a slides.edit call and returns its result or its refusal.
const CALL = `window.edit = async (args) => {
  try {
    return await window.slides.call('slides.edit', args);
  } catch (e) {
    return { error: e.message, code: e.code, proof: !!e.data?.nativeMutationProof, current: e.data?.current };
  }
};`;

test('connectors: attached to shape sites, moved as one step, refused before any change, kept through a save', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await open(page, DECK, 'connect.pptx');
    await page.evaluate(CALL);
    const out = await page.evaluate(async () => {
      const h = window.slides;
      const steps = async () => (await h.info()).revision;
      const shapes = async () => (await h.read({ slideIndex: 0 })).slide.shapes;
      const pre = (list, id) => list.find((s) => s.id === id).preimage;
      const first = await shapes();
      const line = { stroke: '#204080', strokeWidth: 2, dash: 'dash', head: 'none', tail: 'triangle' };
      const start = await steps();
      const attach = { start: { shapeId: '3', site: 3 }, end: { shapeId: '4', site: 1 } };
      const refused = {
        offSite: await window.edit({ operation: 'add_connector', points: [{ x: 310, y: 150 }, { x: 500, y: 150 }], connections: attach, expectedShapes: [pre(first, '3'), pre(first, '4')], ...line }),
        rotated: await window.edit({ operation: 'add_connector', points: [{ x: 200, y: 300 }, { x: 500, y: 150 }], connections: { start: { shapeId: '5', site: 0 } }, expectedShapes: [pre(first, '5')], ...line }),
        stale: await window.edit({ operation: 'add_connector', points: [{ x: 300, y: 150 }, { x: 500, y: 150 }], connections: attach, expectedShapes: [{ ...pre(first, '3'), x: 90 }, pre(first, '4')], ...line }),
        onePoint: await window.edit({ operation: 'add_connector', points: [{ x: 300, y: 150 }], ...line }),
        repeated: await window.edit({ operation: 'add_connector', points: [{ x: 300, y: 150 }, { x: 300, y: 150 }, { x: 400, y: 150 }], ...line }),
        outside: await window.edit({ operation: 'add_connector', points: [{ x: 300, y: 150 }, { x: 5000, y: 150 }], ...line }),
        thin: await window.edit({ operation: 'add_connector', points: [{ x: 300, y: 150 }, { x: 500, y: 150 }], ...line, strokeWidth: 0 }),
        placed: await window.edit({ operation: 'add_connector', points: [{ x: 300, y: 150 }, { x: 500, y: 150 }], ...line, x: 10 }),
      };
      const afterRefusals = await steps();
      const made = await window.edit({ operation: 'add_connector', points: [{ x: 300, y: 150 }, { x: 500, y: 150 }], connections: attach, expectedShapes: [pre(first, '3'), pre(first, '4')], ...line });
      const added = (await shapes()).find((s) => s.id === made.result);
      const drawn = document.querySelector(`#slide-svg g.slide-object[data-id="${made.result}"] path[marker-end]`)?.getAttribute('stroke-dasharray') ?? null;
      const elbow = (await shapes()).find((s) => s.id === '6');
      const elbowRefusal = await window.edit({ operation: 'set_connector_path', shapeId: '6', expectedShape: elbow.preimage, expectedConnector: elbow.connector, points: [{ x: 100, y: 400 }, { x: 300, y: 500 }], connections: null });
      const moveArgs = { operation: 'set_connector_path', shapeId: made.result, expectedShape: added.preimage, expectedConnector: added.connector, points: [{ x: 200, y: 200 }, { x: 200, y: 260 }, { x: 600, y: 260 }, { x: 600, y: 200 }], connections: { start: { shapeId: '3', site: 2 }, end: { shapeId: '4', site: 2 } } };
      const staleMove = await window.edit({ ...moveArgs, expectedConnector: { ...added.connector, points: [] } });
      const beforeMove = await steps();
      const moved = await window.edit(moveArgs);
      const path = (await shapes()).find((s) => s.id === made.result);
      const again = await window.edit({ ...moveArgs, expectedShape: path.preimage, expectedConnector: path.connector });
      const afterSame = await steps();
      await h.undo();
      const undone = (await shapes()).find((s) => s.id === made.result).connector;
      await h.redo();
      const bytes = new Uint8Array(await (await h.export('pptx')).arrayBuffer());
      await h.open(bytes, 'again.pptx');
      const reopened = (await shapes()).find((s) => s.id === made.result).connector;
      return { start, refused, afterRefusals, made, added, drawn, elbowRefusal, staleMove, beforeMove, moved, path: path.connector, again, afterSame, undone, reopened };
    });
    for (const [name, r] of Object.entries(out.refused)) assert.ok(r.error && r.proof, `${name}: ${JSON.stringify(r)}`);
    assert.deepEqual(Object.fromEntries(Object.entries(out.refused).map(([k, r]) => [k, r.code])), {
      offSite: -32602, rotated: -32602, stale: -32030, onePoint: -32602, repeated: -32602,
      outside: 'SLIDE_OBJECT_OUTSIDE_CANVAS', thin: -32602, placed: 'SLIDE_GEOMETRY_OPERATION_REQUIRED',
    });
    assert.equal(out.afterRefusals, out.start, 'no refusal added an undo step');
    assert.equal(out.made.revision, out.start + 1);
    const near = (pts, want) => pts.length === want.length && pts.every((p, i) => Math.abs(p.x - want[i][0]) < 0.01 && Math.abs(p.y - want[i][1]) < 0.01);
    assert.ok(near(out.added.connector.points, [[300, 150], [500, 150]]), JSON.stringify(out.added.connector));
    assert.deepEqual(out.added.connector.connections, { start: { shapeId: '3', site: 3 }, end: { shapeId: '4', site: 1 } });
    assert.deepEqual(out.added.shapeStyle.stroke, { color: '#204080', width: 2, dash: 'dash', head: 'none', tail: 'triangle' });
    assert.ok(out.drawn, 'the dashed line is drawn with its arrowhead');
    assert.equal(out.elbowRefusal.code, -32602, JSON.stringify(out.elbowRefusal));
    assert.equal(out.staleMove.code, -32030);
    assert.equal(out.moved.revision, out.beforeMove + 1);
    assert.ok(near(out.path.points, [[200, 200], [200, 260], [600, 260], [600, 200]]), JSON.stringify(out.path));
    assert.deepEqual(out.path.connections, { start: { shapeId: '3', site: 2 }, end: { shapeId: '4', site: 2 } });
    assert.equal(out.again.changed, false, 'the same path is no change');
    assert.equal(out.afterSame, out.moved.revision, 'and no undo step');
    assert.ok(near(out.undone.points, [[300, 150], [500, 150]]), 'undo brings the straight line back');
    assert.deepEqual(out.reopened, out.path, 'the saved deck keeps the path and its ends');
  });
});

test('charts: drawn from the values given, one undo step, refused whole when invalid, kept through a save', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await open(page, DECK, 'chart.pptx');
    await page.evaluate(CALL);
    const out = await page.evaluate(async () => {
      const h = window.slides;
      const steps = async () => (await h.info()).revision;
      const column = {
        type: 'column', title: '지역별 매출', categories: ['서울', '부산', '대구'],
        series: [{ name: '2025', values: [120, 80, null] }, { name: '2026', color: '#C05020', values: [150, 95, 70] }],
        labels: true, background: '#FFF8E0', textColor: '#123456',
      };
      const box = { x: 80, y: 250, w: 400, h: 260 };
      const start = await steps();
      const bad = async (chart) => window.edit({ operation: 'add_chart', chart, ...box });
      const refused = [
        await bad({ ...column, type: 'radar' }),
        await bad({ ...column, series: [{ name: 'x', values: [1, 2] }] }),
        await bad({ ...column, categories: [], series: [{ name: 'x', values: [] }] }),
        await bad({ ...column, type: 'doughnut', holeSize: 5 }),
        await bad({ ...column, colour: '#000000' }),
        await bad({ ...column, series: [{ name: 'x', color: 'red', values: [1, 2, 3] }] }),
        await window.edit({ operation: 'add_chart', chart: column, ...box, x: 1200 }),
      ];
      const afterRefusals = await steps();
      const made = await window.edit({ operation: 'add_chart', chart: column, ...box });
      const pie = await window.edit({ operation: 'add_chart', chart: { type: 'pie', categories: ['가', '나', '다'], series: [{ name: '비율', values: [50, 30, 20] }], pointColors: ['#112233', '#445566', '#778899'] }, x: 520, y: 250, w: 300, h: 260 });
      const read = (await h.read({ slideIndex: 0 })).slide.shapes;
      const drawn = (id) => document.querySelector(`#slide-svg g.slide-object[data-id="${id}"]`);
      const bars = [...drawn(made.result).querySelectorAll('rect')].filter((r) => ['#C05020', '#c05020'].includes(r.getAttribute('fill')) && Number(r.getAttribute('height')) > 1).length;
      const slices = [...drawn(pie.result).querySelectorAll('path')].map((p) => p.getAttribute('fill'));
      const inks = [...new Set([...drawn(made.result).querySelectorAll('text')].map((x) => x.getAttribute('fill')))];
      const values = [...drawn(made.result).querySelectorAll('text')].map((x) => x.textContent);
      const backdrop = [...drawn(made.result).querySelectorAll('rect')].some((r) => r.getAttribute('fill')?.toUpperCase() === '#FFF8E0' && Number(r.getAttribute('width')) > 390);
      await h.undo();
      const afterUndo = (await h.read({ slideIndex: 0 })).slide.shapes.some((s) => s.id === pie.result);
      await h.redo();
      const bytes = new Uint8Array(await (await h.export('pptx')).arrayBuffer());
      await h.open(bytes, 'again.pptx');
      const reopened = (await h.read({ slideIndex: 0 })).slide.shapes.filter((s) => s.kind === 'chart').map((s) => s.chart);
      return {
        start, refused, afterRefusals, made, chart: read.find((s) => s.id === made.result), pieChart: read.find((s) => s.id === pie.result).chart,
        text: drawn(made.result).textContent, bars, slices, afterUndo, reopened, inks, values, backdrop,
      };
    });
    for (const r of out.refused) assert.ok(r.error && r.proof, JSON.stringify(r));
    assert.deepEqual(out.refused.map((r) => r.code), [-32602, -32602, -32602, -32602, -32602, -32602, 'SLIDE_OBJECT_OUTSIDE_CANVAS']);
    assert.equal(out.afterRefusals, out.start);
    assert.equal(out.made.revision, out.start + 1);
    assert.equal(out.chart.kind, 'chart');
    assert.deepEqual(out.chart.chart, {
      title: '지역별 매출', type: 'column', categories: ['서울', '부산', '대구'],
      series: [{ name: '2025', values: [120, 80, null] }, { name: '2026', values: [150, 95, 70] }],
    });
    for (const word of ['지역별 매출', '서울', '부산', '대구', '2025', '2026']) assert.ok(out.text.includes(word), word);
    // Three columns of the second series plus its legend key.
    assert.equal(out.bars, 4);
    assert.deepEqual(out.slices, ['#112233', '#445566', '#778899']);
    // The chart's own background, text colour and value labels.
    assert.ok(out.backdrop, 'the background');
    assert.deepEqual(out.inks.map((x) => x.toUpperCase()), ['#123456']);
    for (const v of ['120', '80', '150', '95', '70']) assert.ok(out.values.includes(v), `the value ${v} labelled`);
    assert.equal(out.afterUndo, false, 'undo takes the pie away');
    assert.deepEqual(out.reopened, [out.chart.chart, out.pieChart]);
  });
});

test('composed connectors attach to earlier shapes by key, with end points written as expressions over their edges', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await open(page, DECK, 'compose.pptx');
    const out = await page.evaluate(async () => {
      const h = window.slides;
      const read = await h.read({ slideIndex: 0 });
      const base = { slideIndex: 0, expectedCanvas: read.canvas, expectedShapeIds: read.slide.shapeOrder };
      const call = async (args) => {
        try {
          return await h.call('slides.composeElements', args);
        } catch (e) {
          return { error: e.message, code: e.code };
        }
      };
      const box = { kind: 'shape', key: 'box', geometry: 'roundRect', x: 80, y: 420, w: 160, h: 80 };
      const ball = { kind: 'shape', key: 'ball', geometry: 'ellipse', x: '=box.right + 200', y: '=box.top', w: 120, h: 80 };
      const note = { kind: 'text', key: 'note', x: 600, y: 420, w: 200, h: 40, paragraphs: ['메모'] };
      const arrow = {
        kind: 'connector', key: 'arrow', tail: 'triangle',
        points: [{ x: '=box.right', y: '=box.centerY' }, { x: '=ball.left', y: '=ball.centerY' }],
        from: { key: 'box', site: 3 }, to: { key: 'ball', site: 1 },
      };
      const start = (await h.info()).revision;
      const refused = [
        await call({ ...base, elements: [box, ball, note, { ...arrow, to: { key: 'note', site: 1 }, points: [arrow.points[0], { x: '=note.left', y: '=note.centerY' }] }] }),
        await call({ ...base, elements: [box, ball, { ...arrow, points: [{ x: '=box.right + 5', y: '=box.centerY' }, arrow.points[1]] }] }),
        await call({ ...base, elements: [arrow, box, ball] }),
      ];
      const afterRefusals = (await h.info()).revision;
      const done = await call({ ...base, elements: [box, ball, arrow] });
      return { start, refused, afterRefusals, done, connector: done.shapes?.find((s) => s.kind === 'connector')?.connector };
    });
    assert.deepEqual(out.refused.map((r) => r.code), [-32602, -32602, -32602], JSON.stringify(out.refused));
    assert.equal(out.afterRefusals, out.start);
    assert.equal(out.done.revision, out.start + 1, 'the shapes and the line are one undo step');
    assert.deepEqual(out.connector.connections, { start: { shapeId: out.done.created[0].id, site: 3 }, end: { shapeId: out.done.created[1].id, site: 1 } });
    const pts = out.connector.points.map((p) => [Math.round(p.x * 100) / 100, Math.round(p.y * 100) / 100]);
    assert.deepEqual(pts, [[240, 460], [440, 460]]);
  });
});

test('a connector end dragged with the pointer attaches to the site it is dropped near, one undo step; away from sites it comes loose', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await open(page, DECK, 'drag-end.pptx');
    await page.evaluate(CALL);
    const made = await page.evaluate(() => window.edit({ operation: 'add_connector', points: [{ x: 300, y: 150 }, { x: 420, y: 320 }], connections: null, stroke: '#204080', strokeWidth: 2, dash: 'solid', head: 'none', tail: 'triangle' }));
    await page.evaluate((id) => window.slides.call('slides.select', { slideIndex: 0, shapeIds: [id] }), made.result);
    const connector = () =>
      page.evaluate(async (id) => ({ c: (await window.slides.read({ slideIndex: 0 })).slide.shapes.find((s) => s.id === id).connector, revision: (await window.slides.info()).revision }), made.result);
    const svg = await page.locator('#slide-svg').boundingBox();
    const { width } = await page.evaluate(async () => (await window.slides.read({ slideIndex: 0 })).canvas);
    const scale = svg.width / width;
    const at = (x, y) => [svg.x + x * scale, svg.y + y * scale];
    const dragEnd = async (which, to, via = null) => {
      const knob = await page.locator(`#selection-layer [data-end="${which}"]`).boundingBox();
      await page.mouse.move(knob.x + knob.width / 2, knob.y + knob.height / 2);
      await page.mouse.down();
      if (via) await page.mouse.move(...at(...via), { steps: 4 });
      await page.mouse.move(...at(...to), { steps: 6 });
      return page.mouse;
    };
    const before = await connector();
    // Dropped a few pixels from the ellipse's left site: the end snaps onto it and attaches.
    const mouse = await dragEnd('end', [495, 154]);
    await page.waitForSelector('#selection-layer [data-site="4:1"][fill="#2F6FD0"]');
    await mouse.up();
    await pageUntil(page, (r) => window.slides.info().then((i) => i.revision > r), before.revision);
    const attached = await connector();
    assert.equal(attached.revision, before.revision + 1, 'one undo step');
    assert.deepEqual(attached.c.connections, { start: null, end: { shapeId: '4', site: 1 } });
    assert.deepEqual(attached.c.points.at(-1), { x: 500, y: 150 });
    assert.deepEqual(attached.c.points[0], { x: 300, y: 150 }, 'the other end stays');
    // The start, lying on the box's right site but loose, moved a few screen pixels (past the drag
    // threshold) attaches there too; then far from any site it comes loose.
    await (await dragEnd('start', [300 + 5 / scale, 150 - 3 / scale])).up();
    await pageUntil(page, (r) => window.slides.info().then((i) => i.revision > r), attached.revision);
    assert.deepEqual((await connector()).c.connections, { start: { shapeId: '3', site: 3 }, end: { shapeId: '4', site: 1 } });
    const both = await connector();
    await (await dragEnd('start', [380, 500])).up();
    await pageUntil(page, (r) => window.slides.info().then((i) => i.revision > r), both.revision);
    const loose = await connector();
    assert.deepEqual(loose.c.connections, { start: null, end: { shapeId: '4', site: 1 } });
    assert.ok(Math.abs(loose.c.points[0].x - 380) < 1 && Math.abs(loose.c.points[0].y - 500) < 1, JSON.stringify(loose.c.points));
    // Escape during a drag leaves the connector as it was.
    const mid = await dragEnd('end', [600, 500]);
    await page.keyboard.press('Escape');
    await mid.up();
    assert.deepEqual(await connector(), loose);
    // Undo takes back one drag at a time.
    await page.evaluate(() => window.slides.undo());
    assert.deepEqual((await connector()).c, both.c);
    // Saved and opened again, the ends stay attached.
    await page.evaluate(() => window.slides.redo());
    const reopened = await page.evaluate(async (id) => {
      await window.slides.open(new Uint8Array(await (await window.slides.export('pptx')).arrayBuffer()), 'again.pptx');
      return (await window.slides.read({ slideIndex: 0 })).slide.shapes.find((s) => s.id === id).connector;
    }, made.result);
    assert.deepEqual(reopened, loose.c);
  });
});

// Connectors as other programs write them, attached to the box (3) and the ellipse (4): a straight one,
// an elbow path of points, and an elbow preset (its ends the corners of its frame).
const px = (v) => Math.round(v * 9525);
const attached = (id, name, start, end, spPr) =>
  `<p:cxnSp><p:nvCxnSpPr><p:cNvPr id="${id}" name="${name}"/><p:cNvCxnSpPr><a:stCxn id="${start[0]}" idx="${start[1]}"/><a:endCxn id="${end[0]}" idx="${end[1]}"/></p:cNvCxnSpPr><p:nvPr/></p:nvCxnSpPr>` +
  `<p:spPr>${spPr}<a:ln w="19050"><a:solidFill><a:srgbClr val="000000"/></a:solidFill></a:ln></p:spPr></p:cxnSp>`;
const frame = (x, y, w, h, flips = '') => `<a:xfrm${flips}><a:off x="${px(x)}" y="${px(y)}"/><a:ext cx="${px(w)}" cy="${px(h)}"/></a:xfrm>`;
const FOLLOW = pptx({
  slides: [[
    shape(3, '상자', 'rect', [100, 100, 200, 100]),
    shape(4, '원', 'ellipse', [500, 100, 200, 100]),
    // Box right (300, 150) to ellipse left (500, 150).
    attached(7, '직선', ['3', 3], ['4', 2], `${frame(300, 150, 200, 0)}<a:prstGeom prst="straightConnector1"><a:avLst/></a:prstGeom>`),
    // Box bottom (200, 200) down, across and up to the ellipse's bottom (600, 200).
    attached(8, '꺾인 경로', ['3', 2], ['4', 4], `${frame(200, 200, 400, 60)}<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l="0" t="0" r="r" b="b"/><a:pathLst><a:path w="${px(400)}" h="${px(60)}" fill="none">` +
      `<a:moveTo><a:pt x="0" y="0"/></a:moveTo><a:lnTo><a:pt x="0" y="${px(60)}"/></a:lnTo><a:lnTo><a:pt x="${px(400)}" y="${px(60)}"/></a:lnTo><a:lnTo><a:pt x="${px(400)}" y="0"/></a:lnTo></a:path></a:pathLst></a:custGeom>`),
    // Ellipse bottom (600, 200) up to the box's top (200, 100): drawn from right to left and upwards.
    attached(9, '꺾인 연결선', ['4', 4], ['3', 0], `${frame(200, 100, 400, 100, ' flipH="1" flipV="1"')}<a:prstGeom prst="bentConnector3"><a:avLst/></a:prstGeom>`),
  ]],
});

test('connectors follow the shapes they are attached to when those move or change size, in the same undo step; moved alone they come loose', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await open(page, FOLLOW, 'follow.pptx');
    await page.evaluate(CALL);
    const out = await page.evaluate(async () => {
      const h = window.slides;
      const read = async () => Object.fromEntries((await h.read({ slideIndex: 0 })).slide.shapes.map((s) => [s.id, s]));
      const bounds = async (id, box) => {
        const s = (await read())[id];
        return window.edit({ operation: 'set_shape_bounds', shapeId: id, expectedRect: { x: s.x, y: s.y, w: s.w, h: s.h }, ...box });
      };
      const ends = (s) => (s.connector?.points ? s.connector.points.map((p) => [Math.round(p.x * 10) / 10, Math.round(p.y * 10) / 10]) : null);
      const frameOf = (s) => [s.x, s.y, s.w, s.h, !!s.flipH, !!s.flipV].map((v) => (typeof v === 'number' ? Math.round(v * 10) / 10 : v));
      const look = (all) => ({ straight: ends(all['7']), path: ends(all['8']), elbow: frameOf(all['9']), links: ['7', '8', '9'].map((id) => all[id].connector?.connections ?? all[id].connections) });
      const start = await read();
      const steps = [];
      // The ellipse 100 down and 40 wider; the box 50 right.
      steps.push(await bounds('4', { x: 500, y: 200, w: 240, h: 100 }));
      const afterEllipse = look(await read());
      steps.push(await bounds('3', { x: 150, y: 100, w: 200, h: 100 }));
      const afterBox = look(await read());
      const revision = (await h.info()).revision;
      await h.undo();
      const undone = look(await read());
      await h.redo();
      // The straight connector moved on its own: both its ends come loose, the others stay.
      steps.push(await bounds('7', { x: 360, y: 400, w: start['7'].w, h: start['7'].h }));
      const alone = look(await read());
      const bytes = new Uint8Array(await (await h.export('pptx')).arrayBuffer());
      await h.open(bytes, 'again.pptx');
      return { start: look(start), afterEllipse, afterBox, undone, alone, reopened: look(await read()), revisions: steps.map((s) => s.revision), revision };
    });
    assert.deepEqual(out.revisions, [out.revisions[0], out.revisions[0] + 1, out.revisions[0] + 2], 'one undo step per move');
    // Ellipse at (500, 200) 240 × 100: left site (500, 250), bottom (620, 300), top (620, 200).
    assert.deepEqual(out.afterEllipse.straight, [[300, 150], [500, 250]]);
    assert.deepEqual(out.afterEllipse.path, [[200, 200], [200, 260], [620, 260], [620, 300]], 'the last segment stays upright');
    assert.deepEqual(out.afterEllipse.elbow, [200, 100, 420, 200, true, true]);
    // Box at (150, 100): right site (350, 150), bottom (250, 200), top (250, 100).
    assert.deepEqual(out.afterBox.straight, [[350, 150], [500, 250]]);
    assert.deepEqual(out.afterBox.path, [[250, 200], [250, 260], [620, 260], [620, 300]]);
    assert.deepEqual(out.afterBox.elbow, [250, 100, 370, 200, true, true]);
    assert.deepEqual(out.afterBox.links, out.start.links, 'every end stays attached');
    assert.deepEqual(out.undone, out.afterEllipse, 'one undo takes back the box and its connectors');
    assert.deepEqual(out.alone.links[0], { start: null, end: null });
    assert.deepEqual(out.alone.links.slice(1), out.start.links.slice(1));
    assert.deepEqual(out.reopened, out.alone, 'kept through a save');
  });
});
