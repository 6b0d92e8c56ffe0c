// The font kits in Chromium: real font faces from the generated test fonts, portable CSS, the
// embedding plan over session fonts and the font-list actions.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { copyFile, mkdir } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { makeTestFonts } from '../fonts/fonts.mjs';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { removeTree } from '../support/tree.mjs';
import { buildKitSite } from './kit-site.mjs';
import { useSite } from '../support/site.mjs';

const site = useSite(async (root) => {
  const [tree, made] = await Promise.all([buildKitSite(root), makeTestFonts()]);
  try {
    await mkdir(path.join(tree.out, 'fonts'));
    for (const name of ['plain', 'bold', 'latin']) await copyFile(path.join(made.dir, `${name}.ttf`), path.join(tree.out, 'fonts', `${name}.ttf`));
  } finally {
    await removeTree(made.dir);
  }
  return { ...tree, fonts: made.fonts };
});

const opts = { timeout: PAGE_TEST_TIMEOUT_MS };

async function openFonts(page) {
  await page.goto(`${site.server.origin}/fonts.html`);
  await page.waitForFunction(() => window.KovaLocalFonts && window.KovaFontEmbedding);
  await page.evaluate(async () => {
    window.fontFile = async (name, as = `${name}.ttf`) => new File([await (await fetch(`/fonts/${name}.ttf`)).arrayBuffer()], as);
  });
}

test('added font files become page faces once; portable CSS loads without touching the page fonts', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openFonts(page);
    const facts = await page.evaluate(async () => {
      const lf = window.KovaLocalFonts;
      const t0 = performance.now();
      const first = await lf.importFile(await window.fontFile('plain'));
      const rev = lf.snapshot().revision;
      await lf.importFile(await window.fontFile('plain', 'again.TTF'));
      const revisionKept = lf.snapshot().revision === rev;
      await lf.importFile(await window.fontFile('bold'));
      const t1 = performance.now();
      const faces = [...document.fonts].map((f) => [f.family, f.weight, f.status]);
      const css = lf.portableCss(['Kova Test Sans']);
      const before = document.fonts.size;
      await lf.readyPortableCss(css);
      return {
        family: first.family,
        revisionKept,
        ms: [t1 - t0, performance.now() - t1],
        faces,
        check: document.fonts.check('16px "Kova Test Sans"', '한'),
        snapshot: lf.snapshot().faces.map((f) => [f.postscriptName, f.sha256]),
        rules: css.split('\n').map((r) => r.slice(0, r.indexOf('src:'))),
        sizeKept: document.fonts.size === before,
        sections: lf.sections(),
      };
    });
    t.diagnostic(`ms ${facts.ms}`);
    assert.equal(facts.family, 'Kova Test Sans');
    assert.ok(facts.revisionKept, 'the second copy of a file changes nothing');
    assert.deepEqual(facts.faces, [['Kova Test Sans', '400', 'loaded'], ['Kova Test Sans', '700', 'loaded']]);
    assert.equal(facts.check, true);
    const sha = (name) => createHash('sha256').update(site.fonts[name] ? new Uint8Array(site.fonts[name]) : '').digest('hex');
    assert.deepEqual(facts.snapshot, [['KovaTestSans-Bold', sha('bold')], ['KovaTestSans-Regular', sha('plain')]]);
    assert.deepEqual(facts.rules, [
      '@font-face{font-family:"Kova Test Sans";font-weight:400;font-style:normal;font-stretch:100%;',
      '@font-face{font-family:"Kova Test Sans";font-weight:700;font-style:normal;font-stretch:100%;',
    ]);
    assert.ok(facts.sizeKept);
    assert.deepEqual(facts.sections, [{ id: 'files', title: '추가한 글꼴', names: ['Kova Test Sans'] }]);
  });
});

test('the embedding plan takes session faces, with and without partial embedding', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openFonts(page);
    const facts = await page.evaluate(async () => {
      const lf = window.KovaLocalFonts;
      const fe = window.KovaFontEmbedding;
      await lf.importFile(await window.fontFile('plain'));
      await lf.importFile(await window.fontFile('latin'));
      const set = fe.requests();
      set.add('Kova Test Sans', 400, 'normal', '안녕 한글');
      set.add('Kova Latin Only', 400, 'normal', 'Hi 한글');
      const used = set.list();
      const refused = await fe.plan(used).then(() => null, (e) => [e.code, e.message.split('\n')[0]]);
      const partial = await fe.plan(used, { allowPartial: true });
      const eot = new DataView(fe.eot(lf.imported()[0].bytes).buffer);
      const changes = [];
      addEventListener('kova-font-embedding-change', (e) => changes.push(e.detail));
      const notices = [];
      const ui = lf.connect({ notice: (text, error) => notices.push([text, error]) });
      await ui.ready;
      const footer = ui.group();
      for (const action of ui.actions()) footer.append(ui.render(document.createElement('div'), action));
      document.getElementById('list').append(footer, ui.empty('나눔명조'));
      const input = document.querySelector('input[data-local-font-input]');
      const transfer = new DataTransfer();
      transfer.items.add(await window.fontFile('bold'));
      input.files = transfer.files;
      input.dispatchEvent(new Event('change'));
      while (ui.busy() || notices.length === 0) await new Promise((r) => setTimeout(r, 10));
      const list = {
        rows: [...footer.children].map((r) => [r.dataset.fontAction, r.textContent, r.title.slice(0, 10)]),
        group: [footer.getAttribute('role'), footer.getAttribute('aria-label')],
        empty: document.querySelector('.kova-font-empty').textContent,
        accept: input.accept,
        notices,
      };
      const option = fe.option('docx');
      const was = option.get();
      option.set(true);
      return {
        refused,
        included: partial.report.included.map((f) => f.family),
        issues: partial.report.issues.map((i) => i.reason),
        eot: [eot.getUint32(0, true) > eot.getUint32(4, true), eot.getUint16(34, true)],
        option: [was, option.get(), localStorage.getItem('kova-embed-fonts-docx'), changes],
        list,
      };
    });
    assert.deepEqual(facts.refused, ['FONT_EMBEDDING_INCOMPLETE', '포함할 수 없는 글꼴: Kova Test Sans (일반): 사용한 글자 중 일부가 이 글꼴 파일에 없습니다: 안녕']);
    assert.deepEqual(facts.included, []);
    assert.equal(facts.issues.length, 2);
    assert.deepEqual(facts.eot, [true, 0x504c]);
    assert.deepEqual(facts.option, [false, true, 'true', [{ format: 'docx', value: true }]]);
    const offered = facts.list.rows.map(([a]) => a);
    assert.equal(offered.at(-1), 'file');
    assert.deepEqual(facts.list.rows.at(-1), ['file', '글꼴 파일 추가…TTF·OTF', 'TTF·OTF 글꼴']);
    assert.deepEqual(facts.list.group, ['group', '글꼴 추가']);
    assert.equal(facts.list.empty, '‘나눔명조’ 글꼴이 목록에 없습니다.Enter 키를 누르면 이 이름 그대로 적용합니다.');
    assert.equal(facts.list.accept, '.ttf,.otf');
    assert.deepEqual(facts.list.notices, [['‘Kova Test Sans’ 글꼴을 추가했습니다. 글꼴 목록의 ‘추가한 글꼴’에서 고를 수 있습니다.', false]]);
  });
});
