// Formatting a deck from the ribbon with the pointer and the keyboard: a word selected in a text box
// made bold, larger and red while the other runs keep their own look, paragraphs aligned, numbered
// and spaced; shapes filled, outlined, rotated, stacked and grouped; a picture picked, cropped and
// replaced; a table's last row and column removed. Each command is one undo step.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { buildTree, useSite } from '../support/site.mjs';
import { ZipCore } from '../../editors/slides/package/core.js';
import { ZipPackage } from '../../editors/slides/package/zip-package.js';
import { png, pptx, shape, table } from '../unit/slides-fixture.mjs';

const HOST_PAGE =
  '<!doctype html><html lang="ko"><head><meta charset="utf-8"><title>slides host</title>' +
  '<style>html,body{margin:0;height:100%}#host{width:1400px;height:800px}</style>' +
  '<script type="module" src="/slides-host.js"></script></head><body><div id="host"></div></body></html>';
const hostScript = (site, editors) => `import * as embed from '${site}kit/embed.js';
embed.configure({ baseUrl: '${editors}' });
window.mountSlides = async () => {
  window.slides = await embed.mount('slides', document.getElementById('host'), { storage: 'local' });
  await window.slides.ready;
  return true;
};
document.documentElement.dataset.ready = '1';
`;
const site = useSite((root) =>
  buildTree(root, { files: ({ site, editors }) => ({ 'slides-host.html': HOST_PAGE, 'slides-host.js': hostScript(site, editors) }) }),
);

async function open(page, bytes, name) {
  await page.setViewportSize({ width: 1400, height: 800 });
  await page.goto(`${site.server.origin}/slides-host.html`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  await page.evaluate(() => window.mountSlides());
  await page.evaluate(async ([b, n]) => window.slides.open(new Uint8Array(b), n), [[...bytes], name]);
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
    let read = await page.evaluate(async () => (await window.slides.read({ slideIndex: 0 })).slide);
    const rect = read.shapes.find((s) => s.id === '2');
    assert.equal(rect.shapeStyle.fill, '#ffc000');
    assert.equal(rect.shapeStyle.stroke, null);
    assert.equal(rect.rotation, 90);
    assert.deepEqual(read.shapeOrder, ['3', '2', '4']);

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
    await page.waitForFunction(async () => (await window.slides.read({ slideIndex: 0 })).slide.shapes.some((s) => s.kind === 'picture'));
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
    await page.waitForFunction(async (id) => (await window.slides.read({ slideIndex: 0 })).slide.shapes.find((s) => s.id === id).mediaPath !== 'ppt/media/image1.png', pic.id);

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
    assert.equal(await revision(page), 11);
    await page.evaluate(() => window.slides.undo());
    assert.equal((await page.evaluate(async () => (await window.slides.read({ slideIndex: 0 })).slide)).shapes.find((s) => s.id === '4').rows[0].length, 3);
  });
});
