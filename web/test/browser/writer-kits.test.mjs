// The Writer with the shared kits, on the served tree with the real engine: keys through the
// shortcut profiles (Office keys for a DOCX, Hancom keys chosen in the "단축키 방식" dialog, a
// command held back during an input-method composition and run once after it, dispose removing
// the key runner); exports of a document that came from RTF; the docx font-embedding option and
// the fonts a document names prepared through the local-font kit on opening.
// Skipped when the tree was built without the WebAssembly engines.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { servedTree, useSite, writerBundle } from '../support/site.mjs';

const PYTHON = '/usr/bin/python3';

const BUNDLE = writerBundle();
const skip = !BUNDLE ? 'the served tree has no writer product with its engine' : !existsSync(PYTHON) ? 'no python3' : false;

const site = useSite(async (root) => {
  if (skip) return null;
  const file = path.join(root, 'memo.docx');
  execFileSync(PYTHON, ['-c', "import sys,docx\nd=docx.Document()\nd.add_paragraph('첫 문장입니다.')\nd.add_paragraph('둘째 문장')\nd.save(sys.argv[1])", file]);
  return { ...(await servedTree(root)), fixture: [...(await readFile(file))] };
});

/** Mounts the writer into a blank page of the site and opens the memo as `name`. */
async function mountWithMemo(page, name = 'memo.docx') {
  await page.goto(`${site.server.origin}/`);
  await page.evaluate(
    async ([bundle, bytes, fileName]) => {
      document.body.textContent = '';
      const box = document.createElement('div');
      box.style.cssText = 'position:fixed;inset:0';
      document.body.appendChild(box);
      const mod = await import(bundle);
      window.__writer = await mod.mount(box, {});
      await window.__writer.ready;
      await window.__writer.open(new Uint8Array(bytes), fileName);
    },
    [BUNDLE, site.fixture, name],
  );
  await page.locator('.kova-para', { hasText: '첫 문장입니다.' }).waitFor();
}

/** Selects the first four characters of the first paragraph and focuses the canvas. */
async function selectStart(page) {
  await page.locator('.kw-canvas').focus();
  await page.evaluate(() => {
    const w = window.__writer.native;
    w.select(w.getModel().blocks[0].id, 0, 4);
  });
}
const firstParagraph = (page) =>
  page.evaluate(() => {
    const b = window.__writer.native.getModel().blocks[0];
    return { align: b.para?.align ?? null, bold: b.runs.filter((r) => r.marks?.bold).map((r) => r.text) };
  });

test('Office keys for a DOCX; another profile\'s key is swallowed; the dialog switches to Hancom keys', { skip, timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    const downloads = [];
    page.on('download', (d) => downloads.push(d.suggestedFilename()));
    await mountWithMemo(page);
    const trigger = page.locator('.kw-status .kova-shortcut-trigger');
    const autoText = await trigger.textContent();
    assert.deepEqual(await page.evaluate(() => window.__writer.native.shortcuts.state()), { mode: 'auto', profile: 'office', family: 'word' });

    await selectStart(page);
    await page.keyboard.press('Control+b');
    await page.keyboard.press('Control+e');
    await page.waitForFunction(() => window.__writer.native.getModel().blocks[0].para?.align === 'center');
    assert.deepEqual(await firstParagraph(page), { align: 'center', bold: ['첫 문장'] });
    await page.keyboard.press('Control+z');
    await page.waitForFunction(() => !window.__writer.native.getModel().blocks[0].para?.align);
    assert.deepEqual((await firstParagraph(page)).bold, ['첫 문장'], 'one undo takes back one command');

    // Alt+S is the Hancom save: in a DOCX it does nothing, then Ctrl+S saves once (bold needs
    // the full rewrite, agreed once for this document).
    await page.keyboard.press('Alt+s');
    await page.keyboard.press('Control+s');
    const confirm = page.locator('dialog.kw-dialog', { hasText: '저장 확인' });
    await confirm.locator('input[type="checkbox"]').check();
    const [saved] = await Promise.all([page.waitForEvent('download'), confirm.locator('[data-dialog-button="save"]').click()]);
    assert.equal(saved.suggestedFilename(), 'memo.docx');
    assert.deepEqual(downloads, ['memo.docx']);

    // The dialog is reachable from the ribbon; choosing Hancom remembers it for Word files.
    await page.locator('.kw-tab[data-tab="view"]').click();
    await page.locator('.kw-ribbon [data-action="shortcuts"]').click();
    const dialog = page.locator('dialog.kova-shortcut-dialog');
    await dialog.waitFor();
    await dialog.locator('select.kova-shortcut-mode').selectOption('hancom');
    await dialog.locator('.kova-shortcut-close').click();
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(await page.evaluate(() => window.__writer.native.shortcuts.state()), { mode: 'hancom', profile: 'hancom', family: 'word' });
    assert.notEqual(await trigger.textContent(), autoText, 'the status bar names the chosen profile');
    assert.match(await page.locator('.kw-ribbon [data-action="align-center"]').getAttribute('title'), /\(Ctrl\+Shift\+C\)$/);

    await selectStart(page);
    await page.keyboard.press('Control+Shift+r');
    await page.waitForFunction(() => window.__writer.native.getModel().blocks[0].para?.align === 'right');
    const [again] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Alt+s')]);
    assert.equal(again.suggestedFilename(), 'memo.docx');
  });
});

test('a command pressed during a composition commits it and runs once afterwards; dispose removes the keys', { skip, timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await mountWithMemo(page);
    await selectStart(page);
    const during = await page.evaluate(() => {
      const canvas = document.querySelector('.kw-canvas');
      canvas.dispatchEvent(new CompositionEvent('compositionstart', { bubbles: true, data: '' }));
      const key = new KeyboardEvent('keydown', { key: 'b', code: 'KeyB', ctrlKey: true, isComposing: true, bubbles: true, cancelable: true });
      canvas.dispatchEvent(key);
      const b = window.__writer.native.getModel().blocks[0];
      return { prevented: key.defaultPrevented, bold: b.runs.some((r) => r.marks?.bold) };
    });
    assert.deepEqual(during, { prevented: true, bold: false }, 'nothing runs while composing');
    await page.evaluate(() => {
      document.querySelector('.kw-canvas').dispatchEvent(new CompositionEvent('compositionend', { bubbles: true, data: '' }));
    });
    await page.waitForFunction(() => window.__writer.native.getModel().blocks[0].runs.some((r) => r.marks?.bold));
    // Once, not twice: a second toggle would have taken the bold away again.
    await page.waitForTimeout(200);
    assert.deepEqual((await firstParagraph(page)).bold, ['첫 문장']);

    const after = await page.evaluate(async () => {
      const errors = [];
      window.addEventListener('error', (e) => errors.push(e.message));
      await window.__writer.dispose();
      document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 's', code: 'KeyS', ctrlKey: true, bubbles: true, cancelable: true }));
      return { trigger: !!document.querySelector('.kova-shortcut-trigger'), errors };
    });
    assert.deepEqual(after, { trigger: false, errors: [] });
  });
});

test('a document from RTF keeps its .rtf name, as it is saved back as RTF, and exports DOCX, RTF and ODT in their own formats', { skip, timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await page.goto(`${site.server.origin}/`);
    const out = await page.evaluate(async (bundle) => {
      document.body.textContent = '';
      const box = document.createElement('div');
      box.style.cssText = 'position:fixed;inset:0';
      document.body.appendChild(box);
      const mod = await import(bundle);
      const w = await mod.mount(box, {});
      await w.ready;
      const names = [];
      w.on('titlechange', (d) => names.push(d.name));
      await w.open(new TextEncoder().encode('{\\rtf1\\ansi 첫 줄\\par 둘째 줄}'), 'memo.rtf');
      const head = async (blob, n) => [...new Uint8Array(await blob.arrayBuffer()).slice(0, n)];
      const docx = await w.export();
      const rtf = await w.export('rtf');
      const odt = await w.export('odt');
      const odtText = new TextDecoder().decode(new Uint8Array(await odt.arrayBuffer()).slice(0, 120));
      const dotx = await w.export('dotx');
      return {
        name: (await w.info()).name,
        lastTitleName: names.at(-1),
        docx: [await head(docx, 2), docx.type],
        rtf: (await rtf.text()).slice(0, 5),
        odt: [await head(odt, 2), odtText.includes('application/vnd.oasis.opendocument.text')],
        dotx: [...new Uint8Array(await dotx.arrayBuffer())],
      };
    }, BUNDLE);
    // A template export is a template package, not a document under a .dotx name.
    const dotxFile = path.join(site.root, 'memo.dotx');
    await writeFile(dotxFile, Buffer.from(out.dotx));
    delete out.dotx;
    const types = execFileSync(PYTHON, ['-c', "import sys,zipfile\nprint(zipfile.ZipFile(sys.argv[1]).read('[Content_Types].xml').decode())", dotxFile], { encoding: 'utf8' });
    assert.match(types, /wordprocessingml\.template\.main\+xml/);
    assert.doesNotMatch(types, /wordprocessingml\.document\.main\+xml/);
    assert.deepEqual(out, {
      name: 'memo.rtf',
      lastTitleName: 'memo.rtf',
      docx: [[0x50, 0x4b], 'application/vnd.openxmlformats-officedocument.wordprocessingml.document'],
      rtf: '{\\rtf',
      odt: [[0x50, 0x4b], true],
    });
  });
});

test('the [파일] screen holds the font-embedding option; with it on, a face no file provides stops the save', { skip, timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    const downloads = [];
    page.on('download', (d) => downloads.push(d.suggestedFilename()));
    await mountWithMemo(page);
    await page.evaluate(() => window.__writer.execute('file'));
    const box = page.locator('.kw-filescreen .kova-font-embedding-option input[type="checkbox"]');
    await box.check();
    assert.equal(await page.evaluate(() => window.__writer.native.getFontEmbedding()), true);
    await page.evaluate(() => window.__writer.execute('close-file'));

    const plan = await page.evaluate(async () => {
      const w = window.__writer.native;
      w.update((m) => {
        m.blocks[0].runs = [{ type: 'text', text: '없는 글꼴', marks: { font: 'Kova Missing Face', fontEA: 'Kova Missing Face' } }];
      });
      return w.fontEmbeddingPlan();
    });
    assert.equal(plan.enabled, true);
    assert.deepEqual(plan.report.issues.map((i) => i.family), ['Kova Missing Face']);

    const failed = await page.evaluate(() => window.__writer.execute('save').then(() => null, (e) => e.code));
    assert.equal(failed, 'FONT_EMBEDDING_INCOMPLETE');
    assert.deepEqual(downloads, [], 'no file without every face');
  });
});

test('opening a document asks the local-font kit for the fonts it names; a face that cannot be read is a warning', { skip, timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  const file = path.join(site.root, 'fonts.docx');
  execFileSync(PYTHON, ['-c', "import sys,docx\nd=docx.Document()\nr=d.add_paragraph().add_run('글꼴 문장')\nr.font.name='Kova Test Face'\nd.save(sys.argv[1])", file]);
  const bytes = [...(await readFile(file))];
  await withPage(t, site, async (page) => {
    await page.goto(`${site.server.origin}/`);
    const out = await page.evaluate(
      async ([bundle, data]) => {
        document.body.textContent = '';
        const box = document.createElement('div');
        box.style.cssText = 'position:fixed;inset:0';
        document.body.appendChild(box);
        const reads = [];
        const fontProvider = {
          list: async () => [{ id: 'f1', family: 'Kova Test Face', postscriptName: 'KovaTestFace-Regular', fullName: 'Kova Test Face Regular', style: 'Regular' }],
          read: async (id) => {
            reads.push(id);
            throw new Error('the host could not read the face');
          },
        };
        const mod = await import(bundle);
        const w = await mod.mount(box, { fontProvider });
        await w.ready;
        await w.open(new Uint8Array(data), 'fonts.docx');
        return { reads, warnings: w.native.getModel().warnings ?? [] };
      },
      [BUNDLE, bytes],
    );
    assert.deepEqual(out.reads, ['f1']);
    assert.ok(out.warnings.includes('이 PC의 일부 글꼴을 읽지 못해 대체 글꼴로 표시합니다.'), out.warnings.join(' | '));
  });
});
