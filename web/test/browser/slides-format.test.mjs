// Formatting a deck from the ribbon with the pointer and the keyboard: a word selected in a text box
// made bold, larger and red while the other runs keep their own look, paragraphs aligned, numbered
// and spaced; shapes filled, outlined, rotated, stacked and grouped; a picture picked, cropped and
// replaced; a table's last row and column removed. Each command is one undo step.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, pageUntil, withPage } from '../support/browser.mjs';
import { openDeck, useSlidesSite } from './slides-site.mjs';
import { ZipCore } from '../../editors/slides/package/core.js';
import { ZipPackage } from '../../editors/slides/package/zip-package.js';
import { png, pptx, shape, table } from '../unit/slides-fixture.mjs';

const site = useSlidesSite({ width: 1400, height: 800 });

async function open(page, bytes, name) {
  await page.setViewportSize({ width: 1400, height: 800 });
  await openDeck(page, site, bytes, name);
}

/** The saved deck's slide XML, as another program would read it. */
async function savedSlide(page) {
  const bytes = await page.evaluate(async () => [...new Uint8Array(await (await window.slides.export('pptx')).arrayBuffer())]);
  const pkg = new ZipPackage(ZipCore.create(), new Uint8Array(bytes));
  await pkg.load();
  return { xml: pkg.text('ppt/slides/slide1.xml'), pkg };
}

/** [rPr attributes and children, text] of every run of the shape with the id. */
function runsOf(xml, id) {
  const sp = new RegExp(`<p:sp><p:nvSpPr><p:cNvPr id="${id}"[\\s\\S]*?</p:sp>`).exec(xml)[0];
  return [...sp.matchAll(/<a:r><a:rPr([^>]*?)(?:\/>|>([\s\S]*?)<\/a:rPr>)<a:t>([^<]*)<\/a:t><\/a:r>/g)].map((m) => ({ props: m[1], inner: m[2] ?? '', text: m[3] }));
}
const paragraphsOf = (xml, id) => [...new RegExp(`<p:sp><p:nvSpPr><p:cNvPr id="${id}"[\\s\\S]*?</p:sp>`).exec(xml)[0].matchAll(/<a:p>([\s\S]*?)<\/a:p>/g)].map((m) => m[1]);

const MIXED =
  '<p:sp><p:nvSpPr><p:cNvPr id="2" name="제목"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>' +
  '<p:spPr><a:xfrm><a:off x="762000" y="381000"/><a:ext cx="7620000" cy="1143000"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>' +
  '<p:txBody><a:bodyPr wrap="square"/><a:lstStyle/>' +
  '<a:p><a:r><a:rPr lang="ko-KR" sz="1800"/><a:t>분기 </a:t></a:r><a:r><a:rPr lang="ko-KR" sz="2400" b="1"/><a:t>실적</a:t></a:r>' +
  '<a:r><a:rPr lang="ko-KR" sz="1800" i="1"><a:solidFill><a:srgbClr val="C00000"/></a:solidFill></a:rPr><a:t> 보고</a:t></a:r></a:p>' +
  '<a:p><a:r><a:rPr lang="ko-KR" sz="1800"/><a:t>둘째 줄</a:t></a:r></a:p></p:txBody></p:sp>';

const ribbon = (page, action) => page.locator(`.sl-ribbon button[data-action="${action}"]:visible`);
const revision = (page) => page.evaluate(async () => (await window.slides.info()).revision);

test('a selected word turns bold, larger and red, the paragraph centred; the other runs keep their own look', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await open(page, pptx({ slides: [[MIXED]] }), 'format.pptx');
    await page.locator('#slide-svg g.slide-object[data-id="2"]').dblclick();
    await page.locator('textarea.sl-text-editor').waitFor();
    // The last word of the first line, selected with the keyboard.
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('End');
    await page.keyboard.press('Control+Shift+ArrowLeft');
    assert.equal(await page.evaluate(() => { const a = document.querySelector('textarea.sl-text-editor'); return a.value.slice(a.selectionStart, a.selectionEnd); }), '보고');
    await ribbon(page, 'bold').click();
    await ribbon(page, 'font-size-up').click();
    await ribbon(page, 'font-color').click();
    await page.locator('.sl-menu button[data-value="#FF0000"]').click();
    await ribbon(page, 'align-center').click();
    // The box kept the keyboard and the selection all along.
    assert.deepEqual(await page.evaluate(() => { const a = document.querySelector('textarea.sl-text-editor'); return [document.activeElement === a, a.value.slice(a.selectionStart, a.selectionEnd)]; }), [true, '보고']);
    await page.keyboard.press('Control+Enter');
    assert.equal(await revision(page), 4, 'bold, size, colour and alignment: one step each');

    const { xml } = await savedSlide(page);
    const runs = runsOf(xml, 2);
    assert.deepEqual(runs.map((r) => r.text), ['분기 ', '실적', ' ', '보고', '둘째 줄']);
    const [plain, bold, space, word, second] = runs;
    assert.equal(plain.props, ' lang="ko-KR" sz="1800"');
    assert.equal(bold.props, ' lang="ko-KR" sz="2400" b="1"');
    assert.match(space.props, /sz="1800" i="1"$/);
    assert.match(space.inner, /C00000/);
    assert.match(word.props, /sz="2000"/);
    assert.match(word.props, /i="1"/);
    assert.match(word.props, /b="1"/);
    assert.match(word.inner, /<a:srgbClr val="FF0000"\/>/);
    assert.equal(second.props, ' lang="ko-KR" sz="1800"');
    const paras = paragraphsOf(xml, 2);
    assert.match(paras[0], /^<a:pPr algn="ctr"\/>/);
    assert.doesNotMatch(paras[1], /algn/);
    // Drawn as saved: the word red and bold, the first run as it was.
    const drawn = await page.evaluate(() => [...document.querySelectorAll('#slide-svg g[data-id="2"] span')].map((s) => [s.textContent, s.style.fontWeight, s.style.color]));
    assert.deepEqual(drawn.find(([text]) => text === '보고'), ['보고', '700', 'rgb(255, 0, 0)']);
    assert.deepEqual(drawn.find(([text]) => text === '분기 ').slice(1, 2), ['400']);
  });
});

test('with the shape selected, commands change all its text: bold on then off, numbering, spacing, font', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await open(page, pptx({ slides: [[MIXED]] }), 'format.pptx');
    await page.locator('#slide-svg g.slide-object[data-id="2"]').click();
    await ribbon(page, 'bold').click();
    let runs = runsOf((await savedSlide(page)).xml, 2);
    assert.ok(runs.every((r) => / b="1"/.test(r.props)), 'not all bold: all become bold');
    await ribbon(page, 'bold').click();
    runs = runsOf((await savedSlide(page)).xml, 2);
    assert.ok(runs.every((r) => / b="0"/.test(r.props)), 'all bold: all become plain');
    await ribbon(page, 'numbering').click();
    await ribbon(page, 'line-spacing').click();
    await page.locator('.sl-menu button[data-value="150"]').click();
    await ribbon(page, 'font-family').click();
    await page.locator('.sl-menu button[data-value="Georgia"]').click();
    const { xml } = await savedSlide(page);
    for (const p of paragraphsOf(xml, 2)) {
      assert.match(p, /<a:pPr marL="342900" indent="-342900"><a:lnSpc><a:spcPct val="150000"\/><\/a:lnSpc><a:buAutoNum type="arabicPeriod"\/><\/a:pPr>/);
    }
    runs = runsOf(xml, 2);
    assert.ok(runs.every((r) => /<a:latin typeface="Georgia"\/><a:ea typeface="Georgia"\/>$/.test(r.inner)), JSON.stringify(runs));
    // The colour of the last run stays before its fonts, as the schema orders them.
    assert.match(runs[2].inner, /^<a:solidFill><a:srgbClr val="C00000"\/><\/a:solidFill><a:latin/);
    const labels = await page.evaluate(() => [...document.querySelectorAll('#slide-svg g[data-id="2"] div > div > span:first-child')].map((s) => s.textContent.trim()));
    assert.deepEqual(labels, ['1.', '2.']);
    await ribbon(page, 'numbering').click();
    assert.ok(paragraphsOf((await savedSlide(page)).xml, 2).every((p) => p.includes('<a:buNone/>') && !p.includes('marL')));
    assert.equal(await revision(page), 6);
  });
});

const BLUE = png(40, 20, () => [30, 60, 200]);
const RED = png(10, 10, () => [200, 30, 30]);

test('shapes filled, outlined, rotated, sent back and grouped; a picture picked, cropped and replaced; a table shrunk', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    const deck = pptx({
      slides: [[
        shape(2, '사각형', 'rect', [100, 100, 200, 100]),
        shape(3, '타원', 'ellipse', [400, 150, 100, 100]),
        table(4, '표', [100, 350, 300, 80], [100, 100, 100], [40, 40], [['가', '나', '다'], ['라', '마', '바']]),
      ]],
    });
    await open(page, deck, 'shapes.pptx');
    const format = () => page.locator('[data-tab="format"]').first().click();
    await page.locator('#slide-svg g.slide-object[data-id="2"]').click();
    await format();
    await ribbon(page, 'shape-fill').click();
    await page.locator('.sl-menu button[data-value="#FFC000"]').click();
    await ribbon(page, 'shape-line').click();
    await page.locator('.sl-menu button[data-value="none"]').click();
    await ribbon(page, 'rotate-right').click();
    await page.locator('#slide-svg g.slide-object[data-id="3"]').click();
    await ribbon(page, 'send-to-back').click();
    // The ellipse turned a quarter by its rotation handle, Shift keeping to steps of 15°.
    const knob = await page.locator('#selection-layer [data-rotate="3"]').boundingBox();
    const centre = await page.locator('#slide-svg g.slide-object[data-id="3"] .hit').boundingBox();
    await page.mouse.move(knob.x + knob.width / 2, knob.y + knob.height / 2);
    await page.mouse.down();
    await page.keyboard.down('Shift');
    for (const k of [0.3, 0.6, 1]) await page.mouse.move(centre.x + centre.width / 2 + 150 * k, centre.y + centre.height / 2 - 60 * (1 - k) + 2);
    await page.mouse.up();
    await page.keyboard.up('Shift');
    let read = await page.evaluate(async () => (await window.slides.read({ slideIndex: 0 })).slide);
    const rect = read.shapes.find((s) => s.id === '2');
    assert.equal(rect.shapeStyle.fill, '#ffc000');
    assert.equal(rect.shapeStyle.stroke, null);
    assert.equal(rect.rotation, 90);
    assert.deepEqual(read.shapeOrder, ['3', '2', '4']);
    assert.equal(read.shapes.find((s) => s.id === '3').rotation, 90);

    // Both shapes, then the group; ungrouped they are back where they were.
    await page.locator('#slide-svg g.slide-object[data-id="2"]').click({ modifiers: ['Shift'] });
    await ribbon(page, 'group').click();
    read = await page.evaluate(async () => (await window.slides.read({ slideIndex: 0 })).slide);
    const g = read.shapes.find((s) => s.kind === 'group');
    assert.deepEqual(g.children.map((c) => c.id).sort(), ['2', '3']);
    assert.deepEqual([g.x, g.y, g.w, g.h].map(Math.round), [100, 100, 400, 150]);
    await ribbon(page, 'ungroup').click();
    read = await page.evaluate(async () => (await window.slides.read({ slideIndex: 0 })).slide);
    assert.deepEqual(read.shapeOrder, ['3', '2', '4']);
    assert.deepEqual(['x', 'y', 'w', 'h'].map((k) => Math.round(read.shapes.find((s) => s.id === '3')[k])), [400, 150, 100, 100]);

    // A picture from the file chooser, at its own proportions in the middle of the slide.
    await page.locator('[data-tab="insert"]').first().click();
    const chooser = page.waitForEvent('filechooser');
    await ribbon(page, 'add-picture').click();
    await (await chooser).setFiles({ name: 'blue.png', mimeType: 'image/png', buffer: Buffer.from(BLUE) });
    await pageUntil(page, async () => (await window.slides.read({ slideIndex: 0 })).slide.shapes.some((s) => s.kind === 'picture'));
    read = await page.evaluate(async () => (await window.slides.read({ slideIndex: 0 })).slide);
    const pic = read.shapes.find((s) => s.kind === 'picture');
    assert.ok(Math.abs(pic.w / pic.h - 2) < 0.01, `${pic.w} × ${pic.h}`);
    // Cropped by a quarter on the left: the frame loses that quarter, the rest stays where it was.
    await format();
    await ribbon(page, 'crop-picture').click();
    await page.locator('.sl-crop input[name="l"]').fill('25');
    await page.locator('.sl-crop button[type="submit"]').click();
    read = await page.evaluate(async () => (await window.slides.read({ slideIndex: 0 })).slide);
    const cropped = read.shapes.find((s) => s.id === pic.id);
    assert.ok(Math.abs(cropped.x - (pic.x + pic.w / 4)) < 0.01 && Math.abs(cropped.w - pic.w * 0.75) < 0.01, JSON.stringify(cropped));
    const replaced = page.waitForEvent('filechooser');
    await ribbon(page, 'replace-picture').click();
    await (await replaced).setFiles({ name: 'red.png', mimeType: 'image/png', buffer: Buffer.from(RED) });
    await pageUntil(page, async (id) => (await window.slides.read({ slideIndex: 0 })).slide.shapes.find((s) => s.id === id).mediaPath !== 'ppt/media/image1.png', pic.id);

    // The table: its last row and last column go.
    await page.locator('#slide-svg g.slide-object[data-id="4"]').click();
    await page.locator('[data-tab="insert"]').first().click();
    await ribbon(page, 'table-delete-row').click();
    await ribbon(page, 'table-delete-column').click();
    read = await page.evaluate(async () => (await window.slides.read({ slideIndex: 0 })).slide);
    assert.deepEqual(read.shapes.find((s) => s.id === '4').rows, [['가', '나']]);

    const { xml, pkg } = await savedSlide(page);
    const rid = /<a:blip\b[^>]*r:embed="([^"]+)"/.exec(xml)[1];
    const target = new RegExp(`Id="${rid}"[^>]*Target="../media/([^"]+)"|Target="../media/([^"]+)"[^>]*Id="${rid}"`).exec(pkg.text('ppt/slides/_rels/slide1.xml.rels'));
    assert.deepEqual([...pkg.get(`ppt/media/${target[1] ?? target[2]}`)], [...RED], 'the frame shows the new picture');
    assert.doesNotMatch(xml, /srcRect/, 'the crop of the old picture went with it');
    assert.equal(await revision(page), 12);
    await page.evaluate(() => window.slides.undo());
    assert.equal((await page.evaluate(async () => (await window.slides.read({ slideIndex: 0 })).slide)).shapes.find((s) => s.id === '4').rows[0].length, 3);
  });
});

test('tools: text styled in a range, pictures, groups, line styles, shadows, gradients and table cells; stale or invalid calls refused before any change', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    const deck = pptx({
      slides: [[
        MIXED,
        shape(3, '사각형', 'rect', [100, 300, 200, 100]),
        shape(4, '타원', 'ellipse', [400, 300, 100, 100]),
        table(5, '표', [600, 300, 200, 80], [100, 100], [40, 40], [['가', '나'], ['다', '라']]),
      ]],
    });
    await open(page, deck, 'tools.pptx');
    const out = await page.evaluate(async (blue) => {
      const h = window.slides;
      const call = async (args) => {
        try {
          return await h.call('slides.edit', args);
        } catch (e) {
          return { error: e.message, code: e.code, data: e.data };
        }
      };
      const read = async () => (await h.read({ slideIndex: 0 })).slide;
      const steps = async () => (await h.info()).revision;
      const of = (slide, id) => slide.shapes.find((s) => s.id === id);
      const r = {};
      let slide = await read();
      const text = of(slide, '2').text;
      r.stale = await call({ operation: 'style_text', shapeId: '2', expectedText: '다른 글', bold: true });
      r.staleSteps = await steps();
      // "분기 " is plain at 24 px: its last character and the bold word's first made red and 40 px.
      r.styled = await call({ operation: 'style_text', shapeId: '2', expectedText: text, start: 2, end: 4, color: '#FF0000', fontSize: 40 });
      r.outside = await call({ operation: 'style_text', shapeId: '2', expectedText: text, start: 0, end: 999, bold: true });
      const bytes = Uint8Array.from(blue);
      const b64 = btoa(String.fromCharCode(...bytes));
      r.distorted = await call({ operation: 'add_image', imageBase64: b64, x: 10, y: 10, w: 100, h: 100 });
      r.image = await call({ operation: 'add_image', imageBase64: `data:image/png;base64,${b64}`, x: 10, y: 10, w: 100, h: 50 });
      r.notImage = await call({ operation: 'add_image', imageBase64: btoa('not a picture'), x: 10, y: 10, w: 100, h: 50 });
      slide = await read();
      const pre = (id) => of(slide, id).preimage;
      r.staleGroup = await call({ operation: 'group_shapes', shapeIds: ['3', '4'], expectedShapes: [pre('3'), { ...pre('4'), x: 1 }] });
      r.group = await call({ operation: 'group_shapes', shapeIds: ['3', '4'], expectedShapes: [pre('3'), pre('4')] });
      slide = await read();
      r.grouped = slide.shapeOrder;
      r.ungroup = await call({ operation: 'ungroup_shape', shapeId: r.group.result, expectedShape: pre(r.group.result) });
      slide = await read();
      r.ungrouped = slide.shapeOrder;
      const style = (id) => of(slide, id).shapeStyle;
      r.dash = await call({ operation: 'set_line_style', shapeId: '3', expectedStyle: style('3'), dash: 'dash', tail: 'triangle' });
      slide = await read();
      r.dashSteps = await steps();
      r.sameDash = await call({ operation: 'set_line_style', shapeId: '3', expectedStyle: style('3'), dash: 'dash' });
      r.sameDashSteps = await steps();
      r.shadow = await call({ operation: 'set_shadow', shapeId: '3', expectedStyle: style('3'), shadow: { color: '#000000', blur: 8, distance: 4, angle: 45, opacity: 0.4 } });
      slide = await read();
      r.gradient = await call({ operation: 'set_gradient', shapeId: '4', expectedStyle: style('4'), stops: [{ offset: 0, color: '#FF0000' }, { offset: 1, color: '#0000FF', opacity: 0.5 }], angle: 90 });
      r.staleStyle = await call({ operation: 'set_shadow', shapeId: '4', expectedStyle: style('4'), shadow: null });
      r.openGradient = await call({ operation: 'add_shape', geometry: 'line', text: '', gradient: { stops: [{ offset: 0, color: '#FF0000' }, { offset: 1, color: '#0000FF' }] } });
      r.cell = await call({ operation: 'style_table_cell', shapeId: '5', row: 1, column: 0, expectedText: '다', cellStyle: { fill: '#FFFF00', bold: true } });
      r.notTable = await call({ operation: 'style_table_cell', shapeId: '3', row: 0, column: 0, expectedText: '', cellStyle: { fill: '#FFFF00' } });
      r.staleTrack = await call({ operation: 'resize_table_track', shapeId: '5', axis: 'column', position: 1, size: 150, expectedSize: 90 });
      r.track = await call({ operation: 'resize_table_track', shapeId: '5', axis: 'column', position: 1, size: 150, expectedSize: 100 });
      r.layout = await call({ operation: 'format_text_layout', shapeId: '2', expectedText: text, insets: { l: 20, t: 10 }, anchor: 'ctr' });
      r.final = await read();
      r.steps = await steps();
      return r;
    }, [...png(40, 20, () => [30, 60, 200])]);

    assert.equal(out.stale.code, -32030);
    assert.equal(out.stale.data.current, '분기 실적 보고\n둘째 줄');
    assert.deepEqual(out.stale.data.nativeMutationProof, { version: 1, phase: 'preflight', nativeTool: 'slides.edit', nativeExecutionStarted: false, sideEffects: false });
    assert.equal(out.staleSteps, 0);
    for (const k of ['outside', 'distorted', 'notImage', 'openGradient']) assert.equal(out[k].code, -32602, `${k}: ${JSON.stringify(out[k])}`);
    assert.equal(out.distorted.error, 'Slide image dimensions distort the original aspect ratio');
    assert.equal(out.openGradient.error, 'gradient requires add_shape with a closed shape.');
    for (const k of ['staleGroup', 'staleStyle', 'staleTrack']) assert.equal(out[k].code, -32030, `${k}: ${JSON.stringify(out[k])}`);
    assert.equal(out.notTable.code, 'SLIDE_TABLE_PREFLIGHT_CONFLICT');
    assert.equal(out.notTable.data.field, 'shapeId');

    const final = out.final;
    const titleBox = final.shapes.find((s) => s.id === '2');
    assert.deepEqual(titleBox.fontSizesPx.sort((a, b) => a - b), [24, 32, 40].sort((a, b) => a - b));
    assert.deepEqual(titleBox.textColors.sort(), ['#000000', '#c00000', '#ff0000'].sort());
    assert.equal(titleBox.anchor, 'ctr');
    assert.deepEqual([titleBox.insets.l, titleBox.insets.t], [20, 10]);
    assert.ok(final.shapes.some((s) => s.kind === 'picture' && s.id === out.image.result));
    assert.deepEqual(out.grouped.filter((id) => id !== '3' && id !== '4').length, out.grouped.length);
    assert.deepEqual(out.ungrouped.slice(0, 3), ['2', '3', '4']);
    const rect = final.shapes.find((s) => s.id === '3');
    assert.deepEqual([rect.shapeStyle.stroke?.dash, rect.shapeStyle.stroke?.tail], ['dash', 'triangle']);
    assert.deepEqual(rect.shapeStyle.shadow, { color: '#000000', opacity: 0.4, blur: 8, distance: 4, angle: 45 });
    assert.equal(out.sameDash.changed, false);
    assert.equal(out.sameDashSteps, out.dashSteps, 'the same line style adds no step');
    assert.equal(final.shapes.find((s) => s.id === '4').shapeStyle.fill, 'grad');
    const tbl = final.shapes.find((s) => s.id === '5');
    assert.deepEqual(tbl.columns, [100, 150]);
    // Ten changes: style, picture, group, ungroup, dash, shadow, gradient, cell, track, layout.
    assert.equal(out.cell.changed, true, JSON.stringify(out.cell));
    assert.equal(out.steps, 10);

    const { xml } = await savedSlide(page);
    const runs = runsOf(xml, 2);
    assert.deepEqual(runs.map((r) => r.text), ['분기', ' ', '실', '적', ' 보고', '둘째 줄']);
    assert.equal(runs[0].props, ' lang="ko-KR" sz="1800"');
    assert.match(runs[1].props, /sz="3000"/);
    assert.match(runs[2].props, /sz="3000" b="1"/);
    assert.equal(runs[3].props, ' lang="ko-KR" sz="2400" b="1"');
    assert.match(xml, /<a:tc><a:txBody>(?:(?!<\/a:tc>).)*<a:t>다<\/a:t>(?:(?!<\/a:tc>).)*<a:solidFill><a:srgbClr val="FFFF00"\/><\/a:solidFill>/s);
  });
});

test('cells of a table picked with the pointer: two merged with their texts, one filled, a row removed', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    const rows = [['가', '나', '다'], ['라', '마', '바'], ['사', '아', '자']];
    await open(page, pptx({ slides: [[table(2, '표', [100, 200, 300, 120], [100, 100, 100], [40, 40, 40], rows)]] }), 'cells.pptx');
    // The middle of a cell as drawn (rows grow with their text).
    const cell = (r, c) => page.evaluate((key) => {
      const box = document.querySelector(`#slide-svg [data-cell="${key}"] rect`).getBoundingClientRect();
      return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
    }, `${r},${c}`);
    const clickCell = async (r, c, modifiers = []) => {
      const p = await cell(r, c);
      await page.mouse.move(p.x, p.y);
      if (modifiers.includes('Shift')) await page.keyboard.down('Shift');
      await page.mouse.down();
      await page.mouse.up();
      if (modifiers.includes('Shift')) await page.keyboard.up('Shift');
    };
    await clickCell(0, 0);
    await page.locator('#selection-layer [data-handle]').first().waitFor();
    await clickCell(0, 0);
    await clickCell(0, 1, ['Shift']);
    assert.equal(await page.locator('#selection-layer [data-cells]').getAttribute('data-cells'), '0,0,0,1');
    await page.locator('[data-tab="insert"]').first().click();
    await ribbon(page, 'table-merge').click();
    await clickCell(2, 2);
    await ribbon(page, 'table-cell-fill').click();
    await page.locator('.sl-menu button[data-value="#FFFF00"]').click();
    await clickCell(1, 1);
    await ribbon(page, 'table-delete-row').click();
    assert.equal(await revision(page), 3);

    const { xml } = await savedSlide(page);
    const cells = [...xml.matchAll(/<a:tr\b[^>]*>([\s\S]*?)<\/a:tr>/g)].map((m) => [...m[1].matchAll(/<a:tc\b([^>]*)>([\s\S]*?)<\/a:tc>/g)].map((c) => ({ attrs: c[1], texts: [...c[2].matchAll(/<a:t>([^<]*)<\/a:t>/g)].map((x) => x[1]).join('|'), yellow: c[2].includes('FFFF00') })));
    assert.equal(cells.length, 2, 'the middle row went');
    assert.deepEqual(cells[0].map((c) => [c.attrs.trim(), c.texts]), [['gridSpan="2"', '가|나'], ['hMerge="1"', ''], ['', '다']]);
    assert.deepEqual(cells[1].map((c) => [c.texts, c.yellow]), [['사', false], ['아', false], ['자', true]]);
    // Drawn as one cell over two columns.
    const drawn = await page.evaluate(() => [...document.querySelectorAll('#slide-svg [data-cell]')].map((g) => [g.getAttribute('data-cell'), Math.round(Number(g.querySelector('rect').getAttribute('width')))]));
    assert.deepEqual(drawn.slice(0, 2), [['0,0', 200], ['0,2', 100]]);
  });
});

test('a new slide from a chosen layout holds its placeholders to type into; another layout applied to a slide adds its own', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await open(page, pptx({ slides: [[MIXED]] }), 'layouts.pptx');
    await ribbon(page, 'new-slide-layout').click();
    assert.deepEqual(await page.locator('.sl-menu button').evaluateAll((bs) => bs.map((b) => [b.dataset.value, b.textContent])), [
      ['ppt/slideLayouts/slideLayout1.xml', 'title'], ['ppt/slideLayouts/slideLayout2.xml', 'blank'],
    ]);
    await page.locator('.sl-menu button[data-value="ppt/slideLayouts/slideLayout1.xml"]').click();
    await page.waitForFunction(() => document.querySelector('.sl-thumb[aria-selected="true"]')?.dataset.index === '1');
    let read = await page.evaluate(async () => (await window.slides.read({ slideIndex: 1 })).slide);
    assert.deepEqual(read.shapes.map((s) => [s.kind, s.text]), [['shape', ''], ['shape', '']]);
    // The empty title shows where it is, at the layout's place, and takes typed text.
    const title = page.locator(`#slide-svg g.slide-object[data-id="${read.shapes[0].id}"]`);
    assert.match(await title.textContent(), /제목을 입력하려면/);
    await title.dblclick();
    await page.keyboard.type('새 제목');
    await page.keyboard.press('Control+Enter');
    read = await page.evaluate(async () => (await window.slides.read({ slideIndex: 1 })).slide);
    assert.equal(read.shapes[0].text, '새 제목');
    assert.ok(read.shapes[0].w > 100 && read.shapes[0].y > 0, 'placed by the layout');

    // The first slide onto the title layout: its text box stays, the layout's placeholders join it.
    await page.locator('.sl-thumb[data-index="0"]').click();
    await ribbon(page, 'slide-layout').click();
    await page.locator('.sl-menu button[data-value="ppt/slideLayouts/slideLayout1.xml"]').click();
    read = await page.evaluate(async () => (await window.slides.read({ slideIndex: 0 })).slide);
    assert.deepEqual(read.shapes.map((s) => s.text), ['분기 실적 보고\n둘째 줄', '', '']);
    assert.equal(await revision(page), 3);
    const rels = await page.evaluate(async () => {
      const bytes = new Uint8Array(await (await window.slides.export('pptx')).arrayBuffer());
      await window.slides.open(bytes, 'again.pptx');
      return (await window.slides.read({ all: true })).slides.map((s) => s.shapes.length);
    });
    assert.deepEqual(rels, [3, 2], 'the saved deck opens with both slides as edited');
  });
});

test('slides.editShapes: one stale entry rejects the whole batch; a good batch is one step; a shape deleted and styled at once is refused', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await open(page, pptx({ slides: [[MIXED, shape(3, '사각형', 'rect', [100, 300, 200, 100]), shape(4, '타원', 'ellipse', [400, 300, 100, 100])]] }), 'batch.pptx');
    const out = await page.evaluate(async () => {
      const h = window.slides;
      const call = async (args) => {
        try {
          return await h.call('slides.editShapes', args);
        } catch (e) {
          return { error: e.message, code: e.code, data: e.data };
        }
      };
      const slide = (await h.read({ slideIndex: 0 })).slide;
      const of = (id) => slide.shapes.find((s) => s.id === id);
      const text = of('2').text;
      const r = {};
      r.stale = await call({
        setFill: [{ shapeId: '3', expectedStyle: of('3').shapeStyle, fill: '#00FF00' }],
        setShapeBounds: [{ shapeId: '4', expectedRect: { x: 1, y: 2, w: 3, h: 4 }, x: 0, y: 0, w: 50, h: 50 }],
      });
      r.staleSteps = (await h.info()).revision;
      r.both = await call({ deleteShape: [{ shapeId: '4', expectedText: '' }], setFill: [{ shapeId: '4', expectedStyle: of('4').shapeStyle, fill: '#00FF00' }] });
      r.lineBreak = await call({ replaceText: [{ shapeId: '2', expectedText: text, paragraphs: ['a\nb'] }] });
      r.ok = await call({
        replaceText: [{ shapeId: '2', expectedText: text, paragraphs: ['분기 실적 보고', '셋째 줄'] }],
        styleText: [{ shapeId: '2', expectedText: text, fontSize: 12 }],
        setFill: [{ shapeId: '3', expectedStyle: of('3').shapeStyle, fill: '#00FF00' }],
        setShapeBounds: [{ shapeId: '4', expectedRect: { x: 400, y: 300, w: 100, h: 100 }, x: 500, y: 300, w: 120, h: 100 }],
      });
      r.steps = (await h.info()).revision;
      r.after = (await h.read({ slideIndex: 0 })).slide;
      return r;
    });
    assert.equal(out.stale.code, -32030);
    assert.match(out.stale.error, /^setShapeBounds\[0\] \(shape 4\): Shape geometry changed/);
    assert.deepEqual(out.stale.data.current, { x: 400, y: 300, w: 100, h: 100 });
    assert.equal(out.stale.data.nativeMutationProof.nativeTool, 'slides.editShapes');
    assert.equal(out.staleSteps, 0, 'nothing of the batch was applied');
    assert.equal(out.both.code, -32602);
    assert.equal(out.lineBreak.code, -32602);
    assert.deepEqual(out.ok.applied, { replaceText: 1, styleText: 1, setFill: 1, setShapeBounds: 1 });
    assert.deepEqual(out.ok.belowTypeFloor?.shapes, ['2']);
    assert.equal(out.steps, 1);
    const of = (id) => out.after.shapes.find((s) => s.id === id);
    assert.equal(of('2').text, '분기 실적 보고\n셋째 줄');
    assert.deepEqual(of('2').fontSizesPx, [12]);
    assert.equal(of('3').shapeStyle.fill, '#00ff00');
    assert.deepEqual([of('4').x, of('4').w], [500, 120]);
  });
});

test('slides.composeElements lays out a slide program in one step; previewElements draws it without a change; overflow and stale reads are refused', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await open(page, pptx({ slides: [[MIXED]] }), 'compose.pptx');
    const out = await page.evaluate(async () => {
      const h = window.slides;
      const call = async (tool, args) => {
        try {
          return await h.call(tool, args);
        } catch (e) {
          return { error: e.message, code: e.code, data: e.data };
        }
      };
      const info = await h.info();
      const base = { slideIndex: 0, expectedCanvas: info.canvas, expectedShapeIds: ['2'], vars: { gap: 20, col: '=(W - 3 * gap) / 2' } };
      const elements = [
        { kind: 'text', key: 'head', x: '=gap', y: 200, w: '=col', h: 'auto', paragraphs: ['왼쪽 제목', '둘째 줄'], fontSize: 28, color: '#203040', spans: [{ text: '둘째', bold: true }] },
        { kind: 'shape', key: 'box', geometry: 'roundRect', x: '=head.right + gap', y: '=head.top', w: '=col', h: '=max(head.height, 80)', fill: '#FFC000', paragraphs: ['상자'], fontSize: 10 },
      ];
      const r = { W: info.canvas.width };
      r.preview = await call('slides.previewElements', { elements, vars: base.vars });
      r.previewSteps = (await h.info()).revision;
      r.stale = await call('slides.composeElements', { ...base, expectedShapeIds: [], elements });
      r.overflow = await call('slides.composeElements', { ...base, elements: [{ kind: 'text', key: 'tight', x: 10, y: 10, w: 300, h: 20, growToFit: false, paragraphs: ['한 줄에 다 들어가지 않는 아주 긴 문장을 좁은 상자에 넣습니다'] }] });
      r.unsafe = await call('slides.composeElements', { ...base, elements: [{ kind: 'text', key: 'x', x: '=alert(1)', y: 10, w: 100, h: 40, paragraphs: ['a'] }] });
      r.done = await call('slides.composeElements', { ...base, elements });
      r.steps = (await h.info()).revision;
      r.slide = (await h.read({ slideIndex: 0 })).slide;
      return r;
    });
    assert.equal(out.preview.changed, false);
    assert.equal(out.preview.wouldCommit, true, JSON.stringify(out.preview.issues));
    assert.equal(out.previewSteps, 0);
    assert.ok(out.preview.image.base64.length > 100 && out.preview.image.width === 1280, 'a PNG at most 1,280 wide');
    const [head, box] = out.preview.elements;
    const W = out.W;
    const col = (W - 60) / 2;
    assert.deepEqual([head.x, head.w, box.x, box.w], [20, col, 20 + col + 20, col]);
    assert.ok(head.h > 60 && head.h < 120, `two lines of 28 px: ${head.h}`);
    assert.equal(box.h, Math.max(head.h, 80));
    assert.equal(out.stale.code, -32030);
    assert.equal(out.overflow.code, 'SLIDE_COMPOSITION_TEXT_FIT');
    assert.equal(out.overflow.data.problems[0].key, 'tight');
    assert.equal(out.unsafe.code, -32602);
    assert.equal(out.steps, 1, 'one undo step');
    assert.deepEqual(out.done.created.map((c) => c.key), ['head', 'box']);
    assert.deepEqual(out.done.smallText, ['box']);
    const made = out.slide.shapes.filter((s) => out.done.created.some((c) => c.id === s.id));
    assert.deepEqual(made.map((s) => [s.text, Math.round(s.x), Math.round(s.w)]), [['왼쪽 제목\n둘째 줄', 20, col], ['상자', 20 + col + 20, col]]);
    assert.equal(made[1].shapeStyle.fill, '#ffc000');
    assert.deepEqual(made[0].fontSizesPx, [28]);
    const { xml } = await savedSlide(page);
    assert.match(xml, /<a:rPr[^>]*b="1"[^>]*>(?:(?!<\/a:r>).)*<a:t>둘째<\/a:t>/s);
  });
});
