// The presentation editor's ribbon, keyboard shortcuts and fonts, mounted through the embed
// loader: groups fold by priority in a narrow window and still run their commands; profile keys
// run the editor's commands (also around an input method) and leave with the editor; saving with
// embedded fonts writes the faces the slides use, or says which ones it cannot.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { inflateRawSync } from 'node:zlib';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, pageUntil, withPage } from '../support/browser.mjs';
import { buildTree, useSite } from '../support/site.mjs';
import { pptx, shape, textBox } from '../unit/slides-fixture.mjs';
import { zipScan } from '../../editors/slides/package/core.js';

const FONT_DIR = '/usr/share/fonts/truetype/dejavu';

const HOST_PAGE =
  '<!doctype html><html lang="ko"><head><meta charset="utf-8"><title>slides host</title>' +
  '<style>html,body{margin:0;height:100%}#host{width:1200px;height:720px}</style>' +
  '<script type="module" src="/slides-host.js"></script></head><body><div id="host"></div></body></html>';

// The host counts the capture-phase key listeners on the window, to see the editor's leave.
const hostScript = (site, editors) => `import * as embed from '${site}kit/embed.js';
embed.configure({ baseUrl: '${editors}' });
window.keyListeners = 0;
const add = window.addEventListener.bind(window);
const remove = window.removeEventListener.bind(window);
const capture = (o) => o === true || !!(o && o.capture);
window.addEventListener = (type, fn, o) => { if (type === 'keydown' && capture(o)) window.keyListeners++; return add(type, fn, o); };
window.removeEventListener = (type, fn, o) => { if (type === 'keydown' && capture(o)) window.keyListeners--; return remove(type, fn, o); };
window.mountSlides = async (options = {}) => {
  window.slides = await embed.mount('slides', document.getElementById('host'), { storage: 'local', ...options });
  await window.slides.ready;
  return true;
};
document.documentElement.dataset.ready = '1';
`;

const site = useSite((root) =>
  buildTree(root, { files: ({ site, editors }) => ({ 'slides-host.html': HOST_PAGE, 'slides-host.js': hostScript(site, editors) }) }),
);

async function mount(page, options = {}) {
  await page.goto(`${site.server.origin}/slides-host.html`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  await page.evaluate((o) => window.mountSlides(o), options);
}

const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
const slideCount = (page) => page.evaluate(() => document.querySelectorAll('.sl-thumb').length);

/** The ribbon's groups: name, priority and whether folded, in document order. */
const groups = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('.sl-ribbon > .sro-group')].map((g) => ({ name: g.dataset.sroName, prio: g.dataset.sroPrio, folded: g.classList.contains('sro-folded') })),
  );

test('the ribbon folds its groups by priority when narrow, and a folded group still runs its commands', { timeout: PAGE_TEST_TIMEOUT_MS * 2 }, async (t) => {
  await withPage(t, site, async (page) => {
    await mount(page);
    // The title bar: tabs with Home chosen, the document name split into base and extension.
    assert.deepEqual(
      await page.locator('.sro-titletabs .sro-tab').evaluateAll((tabs) => tabs.map((b) => [b.textContent, b.getAttribute('aria-selected')])),
      [['파일', 'false'], ['홈', 'true'], ['삽입', 'false'], ['서식', 'false'], ['보기', 'false']],
    );
    assert.equal(await page.locator('.sro-docname-base').textContent(), '새 프레젠테이션');
    assert.equal(await page.locator('.sro-docname-ext').textContent(), '.pptx');
    await frames(page);
    assert.ok((await groups(page)).every((g) => !g.folded), 'a wide window folds nothing');

    // Narrower and narrower: the folded groups are always the lowest priorities, "keep" never.
    const foldOrder = (list) => list.filter((g) => g.prio !== 'keep').sort((a, b) => Number(a.prio) - Number(b.prio)).map((g) => g.name);
    let seen = 0;
    for (const width of [900, 700, 520, 380, 240]) {
      await page.evaluate((w) => (document.getElementById('host').style.width = `${w}px`), width);
      await frames(page);
      await frames(page);
      const list = await groups(page);
      const folded = list.filter((g) => g.folded).map((g) => g.name);
      assert.deepEqual(folded.sort(), foldOrder(list).slice(0, folded.length).sort(), `width ${width}`);
      assert.ok(!list.some((g) => g.prio === 'keep' && g.folded), 'a keep group never folds');
      assert.ok(folded.length >= seen, 'a narrower ribbon folds at least as much');
      seen = folded.length;
    }
    assert.ok(seen >= 3, 'a very narrow ribbon folds most groups');

    // Opening the folded slides group and pressing "new slide" adds a slide and closes the panel.
    const before = await slideCount(page);
    const button = page.locator('.sl-ribbon .sro-fold-btn[title="슬라이드"]');
    await button.click();
    assert.equal(await button.getAttribute('aria-expanded'), 'true');
    await page.locator('.sro-group.sro-fold-open button[data-action="add-slide"]').click();
    await page.waitForFunction((n) => document.querySelectorAll('.sl-thumb').length === n + 1, before);
    assert.equal(await button.getAttribute('aria-expanded'), 'false');

    // The View tab holds the zoom; its commands act on the canvas.
    await page.evaluate(() => (document.getElementById('host').style.width = '1200px'));
    await page.locator('.sro-tab[data-tab="view"]').click();
    assert.equal(await page.locator('.sl-ribbon button[data-action="add-slide"]').count(), 0, 'only the shown tab is in the ribbon');
    const width = () => page.evaluate(() => document.querySelector('.sl-canvas').getBoundingClientRect().width);
    const w0 = await width();
    await page.locator('.sl-ribbon button[data-action="zoom-in"]').click();
    const w1 = await width();
    assert.ok(w1 > w0 * 1.2);
    // Ctrl+wheel: one notch down from 125 % is 120 %.
    await page.locator('.sl-stage').hover();
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, 100);
    await page.keyboard.up('Control');
    await page.waitForFunction((w) => Math.abs(document.querySelector('.sl-canvas').getBoundingClientRect().width - (w * 1.2) / 1.25) < 2, w1);
  });
});

test('profile keys run the editor commands, wait for the input method, and leave with the editor', { timeout: PAGE_TEST_TIMEOUT_MS * 2 }, async (t) => {
  await withPage(t, site, async (page) => {
    const baseline = await page.evaluate(() => window.keyListeners ?? 0);
    await mount(page);
    const deck = pptx({ slides: [[textBox(2, '제목', [80, 60, 800, 80], '첫 슬라이드'), shape(3, '상자', 'rect', [100, 250, 200, 120])]] });
    await page.evaluate((b) => window.slides.open(new Uint8Array(b), '발표.pptx'), [...deck]);
    await page.locator('#slide-svg').click({ position: { x: 5, y: 5 } });

    // Office-style keys: Ctrl+M adds a slide, Ctrl+Z undoes it, Ctrl+Y redoes it, F5 shows.
    await page.keyboard.press('Control+m');
    await page.waitForFunction(() => document.querySelectorAll('.sl-thumb').length === 2);
    await page.keyboard.press('Control+z');
    await page.waitForFunction(() => document.querySelectorAll('.sl-thumb').length === 1);
    await page.keyboard.press('Control+y');
    await page.waitForFunction(() => document.querySelectorAll('.sl-thumb').length === 2);
    await page.keyboard.press('F5');
    await page.locator('.sl-show').waitFor();
    await page.keyboard.press('Escape');
    await page.locator('.sl-show').waitFor({ state: 'detached' });

    // Hancom-style, chosen in the dialog: Ctrl+Y is no longer redo, and does nothing else either.
    const trigger = page.locator('.sl-statusbar .kova-shortcut-trigger');
    assert.equal(await trigger.textContent(), '단축키: 자동 · Office식');
    await page.keyboard.press('Control+z');
    await page.waitForFunction(() => document.querySelectorAll('.sl-thumb').length === 1);
    await page.locator('.sro-tab[data-tab="file"]').click();
    await page.locator('.sl-ribbon button[data-action="shortcuts"]').click();
    await page.locator('dialog select').selectOption('hancom');
    await page.locator('dialog').getByRole('button', { name: '닫기' }).last().click();
    assert.equal(await trigger.textContent(), '단축키: 한컴식');
    await page.locator('#slide-svg').click({ position: { x: 5, y: 5 } });
    const prevented = await page.evaluate(() => {
      const e = new KeyboardEvent('keydown', { key: 'y', code: 'KeyY', ctrlKey: true, bubbles: true, cancelable: true });
      document.querySelector('.sl-canvas').dispatchEvent(e);
      return e.defaultPrevented;
    });
    assert.equal(prevented, true, 'another profile\u2019s redo key is swallowed');
    await frames(page);
    assert.equal(await slideCount(page), 1);
    await page.keyboard.press('Control+Shift+z');
    await page.waitForFunction(() => document.querySelectorAll('.sl-thumb').length === 2);

    // Ctrl+S while a Korean composition runs in the text box: held until the composition ends,
    // then the file is saved once, with the typed text.
    await page.locator('#slide-svg g.slide-object[data-id="2"]').dblclick();
    const area = page.locator('textarea.sl-text-editor');
    await area.waitFor();
    let downloads = 0;
    page.on('download', () => downloads++);
    await page.evaluate(() => {
      const a = document.querySelector('textarea.sl-text-editor');
      a.dispatchEvent(new CompositionEvent('compositionstart', { bubbles: true, data: '' }));
      a.value = '한글 제목';
      a.dispatchEvent(new KeyboardEvent('keydown', { key: 's', code: 'KeyS', ctrlKey: true, bubbles: true, cancelable: true, isComposing: true }));
    });
    await page.waitForTimeout(300);
    assert.equal(downloads, 0, 'nothing runs while composing');
    assert.equal(await area.count(), 1, 'committing the composition keeps the text box open');
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.evaluate(() => document.querySelector('textarea.sl-text-editor').dispatchEvent(new CompositionEvent('compositionend', { bubbles: true, data: '제목' }))),
    ]);
    assert.equal(download.suggestedFilename(), '발표.pptx');
    await page.waitForTimeout(300);
    assert.equal(downloads, 1, 'saved once');
    const saved = await readFile(await download.path());
    const slide = zipScan(new Uint8Array(saved), 1000).records.find(([at, len]) => saved.subarray(at, at + len).toString() === 'ppt/slides/slide1.xml');
    assert.match(saved.subarray(slide[2], slide[2] + slide[3]).toString('utf8'), /한글 제목/);

    // Disposing the editor takes its key listeners away.
    assert.ok((await page.evaluate(() => window.keyListeners)) > baseline);
    await page.evaluate(() => window.slides.dispose());
    assert.equal(await page.evaluate(() => window.keyListeners), baseline);
  });
});

const dejavu = (text, bold = false) =>
  `<p:sp><p:nvSpPr><p:cNvPr id="${bold ? 5 : 4}" name="글"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>` +
  `<p:spPr><a:xfrm><a:off x="952500" y="${bold ? 3810000 : 2857500}"/><a:ext cx="5715000" cy="762000"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>` +
  `<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US" sz="2400"${bold ? ' b="1"' : ''}><a:latin typeface="DejaVu Sans"/></a:rPr><a:t>${text}</a:t></a:r></a:p></p:txBody></p:sp>`;

function parts(bytes) {
  const b = Buffer.from(bytes);
  const out = new Map();
  for (const [at, len, data, packed, , , method] of zipScan(new Uint8Array(bytes), 1000).records) {
    const raw = b.subarray(data, data + packed);
    out.set(b.subarray(at, at + len).toString(), method === 8 ? inflateRawSync(raw) : raw);
  }
  return out;
}

test('saving with embedded fonts writes the used faces as EOT parts, or names the faces it cannot', { timeout: PAGE_TEST_TIMEOUT_MS * 2 }, async (t) => {
  await withPage(
    t,
    site,
    async (page) => {
      await mount(page);
      const deck = pptx({ slides: [[dejavu('Hello KOVA'), dejavu('Bold', true)]] });
      await page.evaluate((b) => window.slides.open(new Uint8Array(b), '글꼴.pptx'), [...deck]);

      // The document's fonts: both faces used, neither available nor embedded yet.
      const state = await page.evaluate(() => window.slides.fontState());
      assert.deepEqual(
        state.document.fonts.map((f) => [f.family, f.weight, f.style, f.embedded]),
        [['DejaVu Sans', 400, 'normal', false], ['DejaVu Sans', 700, 'normal', false]],
      );
      assert.equal(state.embedding, false);

      // The option on and no font file to be had: the save stops and names both faces.
      await page.locator('.sro-tab[data-tab="file"]').click();
      await page.locator('.sl-ribbon button[data-action="embed-fonts"]').click();
      assert.equal(await page.locator('.sl-ribbon button[data-action="embed-fonts"]').getAttribute('aria-pressed'), 'true');
      let downloads = 0;
      page.on('download', () => downloads++);
      await page.locator('.sl-ribbon button[data-action="save"]').click();
      const notice = page.locator('.sl-notice');
      await notice.getByText(/^포함할 수 없는 글꼴: DejaVu Sans \(일반\): /).waitFor();
      assert.match(await notice.textContent(), /DejaVu Sans \(굵게\): .*\n?파일 > 옵션에서 PC 글꼴을 읽거나 글꼴 파일을 추가해 주세요\./s);
      assert.equal(downloads, 0);
      assert.equal(await page.evaluate(() => window.slides.isDirty()), false);

      // Adding the regular and bold files; now the save embeds both.
      await page.locator('input[data-local-font-input]').setInputFiles([path.join(FONT_DIR, 'DejaVuSans.ttf'), path.join(FONT_DIR, 'DejaVuSans-Bold.ttf')]);
      await pageUntil(page, () => window.slides.fontState().then((s) => s.document.fonts.every((f) => f.available)));
      // Converting two faces to EOT is the slowest save there is; a busy machine needs more than the default wait.
      const [download] = await Promise.all([page.waitForEvent('download', { timeout: 120_000 }), page.locator('.sl-ribbon button[data-action="save"]').click()]);
      const saved = await readFile(await download.path());
      const p = parts(saved);
      const sizes = [await readFile(path.join(FONT_DIR, 'DejaVuSans.ttf')), await readFile(path.join(FONT_DIR, 'DejaVuSans-Bold.ttf'))].map((b) => b.length);
      for (const [i, name] of ['ppt/fonts/kovaFont1.fntdata', 'ppt/fonts/kovaFont2.fntdata'].entries()) {
        const eot = p.get(name);
        assert.ok(eot, name);
        assert.equal(eot.readUInt32LE(0), eot.length, 'EOTSize');
        assert.equal(eot.readUInt32LE(4), sizes[i], 'FontDataSize');
        assert.equal(eot.readUInt32LE(8), 0x00020001);
        assert.equal(eot.readUInt16LE(34), 0x504c);
      }
      assert.match(p.get('[Content_Types].xml').toString(), /PartName="\/ppt\/fonts\/kovaFont1\.fntdata" ContentType="application\/x-fontdata"/);
      const rels = p.get('ppt/_rels/presentation.xml.rels').toString();
      const relOf = (target) => new RegExp(`Id="(rId\\d+)" Type="http://schemas\\.openxmlformats\\.org/officeDocument/2006/relationships/font" Target="${target}"`).exec(rels)?.[1];
      const [r1, r2] = [relOf('fonts/kovaFont1\\.fntdata'), relOf('fonts/kovaFont2\\.fntdata')];
      assert.ok(r1 && r2, rels);
      const pres = p.get('ppt/presentation.xml').toString();
      assert.match(pres, new RegExp(`<p:embeddedFontLst><p:embeddedFont><p:font typeface="DejaVu Sans"/><p:regular r:id="${r1}"/><p:bold r:id="${r2}"/></p:embeddedFont></p:embeddedFontLst>`));
      assert.match(pres, /embedTrueTypeFonts="1"/);
      assert.match(pres, /saveSubsetFonts="0"/);
      assert.ok(pres.indexOf('<p:embeddedFontLst>') > pres.indexOf('<p:sldSz'), 'the list follows the slide size');
      assert.equal(await page.evaluate(() => window.slides.isDirty()), false);

      // Opened again, the file's own faces are kept as they are: saving it unedited gives the same bytes.
      const again = await page.evaluate(async (b) => {
        await window.slides.open(new Uint8Array(b), '글꼴.pptx');
        const s = await window.slides.fontState();
        const out = new Uint8Array(await (await window.slides.export('pptx')).arrayBuffer());
        return { embedded: s.embedded.map((f) => [f.family, f.weight, f.style]), fonts: s.document.fonts.map((f) => f.embedded), out: [...out] };
      }, [...saved]);
      assert.deepEqual(again.embedded, [['DejaVu Sans', 400, 'normal'], ['DejaVu Sans', 700, 'normal']]);
      assert.deepEqual(again.fonts, [true, true]);
      assert.ok(Buffer.from(again.out).equals(saved));

      // In a fresh page, without any local font, the file's own faces draw its text.
      await mount(page);
      const faces = await page.evaluate(async (b) => {
        await window.slides.open(new Uint8Array(b), '글꼴.pptx');
        for (let i = 0; i < 100; i++) {
          const s = await window.slides.fontState();
          const mine = s.cssFaces.filter((f) => f.family === 'DejaVu Sans' && f.status === 'loaded');
          if (mine.length === 2) return { css: mine.map((f) => f.weight).sort(), local: s.faces.length };
          await new Promise((r) => setTimeout(r, 100));
        }
        return null;
      }, [...saved]);
      assert.deepEqual(faces, { css: ['400', '700'], local: 0 });
    },
    { allowConsole: [/font/i] },
  );
});

test('shape drags: guides, Shift keeps the axis or the proportions, Ctrl copies, Escape and short presses change nothing', { timeout: PAGE_TEST_TIMEOUT_MS * 2 }, async (t) => {
  await withPage(t, site, async (page) => {
    await mount(page);
    // The box keeps well clear of the canvas's centre line, which drags snap to at small zooms.
    const deck = pptx({ slides: [[shape(3, '상자', 'rect', [100, 200, 200, 120])]] });
    await page.evaluate((b) => window.slides.open(new Uint8Array(b), '끌기.pptx'), [...deck]);
    const geo = () =>
      page.evaluate(async () => {
        const r = await window.slides.read({ slideIndex: 0 });
        return { shapes: r.slide.shapes.map((s) => [s.id, Math.round(s.x), Math.round(s.y), Math.round(s.w), Math.round(s.h)]), revision: (await window.slides.info()).revision, canvas: r.canvas };
      });
    const first = await geo();
    const svg = await page.locator('#slide-svg').boundingBox();
    const scale = svg.width / first.canvas.width;
    const at = (x, y) => [svg.x + x * scale, svg.y + y * scale];
    const drag = async (from, to, { keys = [], midKey = null, steps = 5 } = {}) => {
      await page.mouse.move(...at(...from));
      for (const k of keys) await page.keyboard.down(k);
      await page.mouse.down();
      await page.mouse.move(...at(...to), { steps });
      if (midKey) await page.keyboard.press(midKey);
      await page.mouse.up();
      for (const k of keys) await page.keyboard.up(k);
    };

    // A press that moves 1px is a click: nothing changes.
    await drag([150, 250], [150.5, 250], { steps: 1 });
    assert.deepEqual(await geo(), first);

    // Shift keeps the larger movement only.
    await drag([150, 250], [210, 270], { keys: ['Shift'] });
    let now = await geo();
    assert.deepEqual(now.shapes, [['3', 160, 200, 200, 120]]);
    assert.equal(now.revision, 1);

    // Near the canvas's centre line the shape snaps to it, and a guide shows while dragging.
    const centre = first.canvas.width / 2;
    await page.mouse.move(...at(200, 250));
    await page.mouse.down();
    await page.mouse.move(...at(200 + (centre - 3 - 260), 250), { steps: 5 });
    await frames(page);
    const guides = await page.locator('.sl-guides .kova-guide').count();
    const hint = await page.locator('.sl-status').textContent();
    await page.mouse.up();
    assert.ok(guides >= 1, 'a guide is drawn');
    assert.match(hint, /^Shift: 수평·수직으로만 · Ctrl: 복사/);
    now = await geo();
    assert.equal(now.shapes[0][1] + 100, centre, 'the shape centre sits on the canvas centre');
    assert.equal(await page.locator('.sl-guides .kova-guide').count(), 0, 'guides leave with the drag');
    assert.notEqual(await page.locator('.sl-status').textContent(), hint, 'the hint leaves with the drag');

    // Escape in the middle of a drag: the shape stays, no undo step.
    const before = await geo();
    await drag([now.shapes[0][1] + 50, 250], [now.shapes[0][1] + 150, 350], { midKey: 'Escape' });
    assert.deepEqual(await geo(), before);

    // Ctrl copies: the original stays, the copy lands at the drop and is selected; one undo step.
    const x0 = before.shapes[0][1];
    await drag([x0 + 50, 250], [x0 + 50, 390], { keys: ['Control'] });
    now = await geo();
    assert.deepEqual(now.shapes.map((s) => s.slice(1)), [[x0, 200, 200, 120], [x0, 340, 200, 120]]);
    assert.notEqual(now.shapes[1][0], '3');
    assert.equal(now.revision, before.revision + 1);
    assert.deepEqual((await page.evaluate(() => window.slides.getSelection())).shapeIds, [now.shapes[1][0]]);

    // Shift on a corner keeps the proportions (5 : 3).
    await page.evaluate(() => window.slides.call('slides.select', { slideIndex: 0, shapeIds: ['3'] }));
    await drag([x0 + 200, 320], [x0 + 300, 340], { keys: ['Shift'] });
    now = await geo();
    const [, , , w, h] = now.shapes.find((s) => s[0] === '3');
    assert.equal(w, 300);
    assert.equal(h, 180);
  });
});

test('saving writes each slide its own number into its slide-number fields, without an undo step', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await mount(page);
    const field = (id, cached) =>
      `<p:sp><p:nvSpPr><p:cNvPr id="${id}" name="번호"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="952500" cy="476250"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>` +
      `<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:fld id="{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}" type="slidenum"><a:rPr lang="ko-KR"/><a:t>${cached}</a:t></a:fld></a:p></p:txBody></p:sp>`;
    const fresh = pptx({ slides: [[field(2, '1')], [field(2, '2')]] });
    const stale = pptx({ slides: [[field(2, '1')], [field(2, '7')]] });
    const out = await page.evaluate(async ([a, b]) => {
      const save = async (bytes) => {
        await window.slides.open(new Uint8Array(bytes), '번호.pptx');
        const out = [...new Uint8Array(await (await window.slides.export('pptx')).arrayBuffer())];
        return { out, info: await window.slides.info() };
      };
      return [await save(a), await save(b)];
    }, [[...fresh], [...stale]]);
    assert.deepEqual(out[0].out, [...fresh], 'numbers already right: the bytes it was opened from');
    const p = parts(Buffer.from(out[1].out));
    assert.match(p.get('ppt/slides/slide2.xml').toString(), /type="slidenum"><a:rPr lang="ko-KR"\/><a:t>2<\/a:t>/);
    assert.ok(p.get('ppt/slides/slide1.xml').equals(parts(Buffer.from(stale)).get('ppt/slides/slide1.xml')));
    assert.equal(out[1].info.revision, 0);
    assert.equal(out[1].info.dirty, false);
  });
});
