// The word processor in the suite shell, on the served tree with the real writer engine: a DOCX
// made by python-docx opens in a tab and shows its text; typing changes it; Ctrl+S downloads a
// DOCX that python-docx reads back with the new text; an unedited save gives back the same bytes.
// Skipped when the tree was built without the WebAssembly engines.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { servedEditors, servedTree, useSite } from '../support/site.mjs';
import { openShell, snapshot, waitReady } from './shell-site.mjs';

const PYTHON = '/usr/bin/python3';

const skip = !servedEditors()?.engines.writer ? 'the served tree has no writer engine' : !existsSync(PYTHON) ? 'no python3' : false;

const MAKE = `
import sys, docx
d = docx.Document()
d.add_heading('분기 보고서', 1)
d.add_paragraph('첫째 문단입니다.')
p = d.add_paragraph('둘째 ')
p.add_run('굵은 글').bold = True
d.save(sys.argv[1])
`;
const READ = `
import sys, json, docx
print(json.dumps([p.text for p in docx.Document(sys.argv[1]).paragraphs], ensure_ascii=False))
`;

const site = useSite(async (root) => {
  if (skip) return null;
  const fixture = path.join(root, 'report.docx');
  execFileSync(PYTHON, ['-c', MAKE, fixture]);
  return { ...(await servedTree(root)), fixture };
});

const paragraphsOf = (file) => JSON.parse(execFileSync(PYTHON, ['-c', READ, file], { encoding: 'utf8' }));

async function openFixture(page, name) {
  const bytes = [...(await readFile(site.fixture))];
  const key = await page.evaluate(([b, n]) => window.KovaSuiteTabs.open(new File([new Uint8Array(b)], n)), [bytes, name]);
  assert.ok(key, 'the shell opened the file');
  await waitReady(page, key);
  const host = page.locator(`[data-kova-writer]`).last();
  await host.locator('.kova-para', { hasText: '첫째 문단입니다.' }).waitFor();
  return { key, host };
}

async function saveWithCtrlS(page, host) {
  await host.locator('.kw-canvas').focus();
  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+s')]);
  const file = path.join(site.root, `${Date.now()}-${download.suggestedFilename()}`);
  await download.saveAs(file);
  return { file, name: download.suggestedFilename() };
}

test('a DOCX opens in the writer tab, takes typing and saves a DOCX with the new text', { skip, timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    const { key, host } = await openFixture(page, 'report.docx');
    const text = await host.locator('.kw-canvas').innerText();
    assert.match(text, /분기 보고서/);
    assert.match(text, /둘째 굵은 글/);
    assert.equal((await snapshot(page)).tabs.find((x) => x.key === key).dirty, false);

    const para = host.locator('.kova-para', { hasText: '첫째 문단입니다.' });
    await para.click();
    await page.keyboard.press('End');
    await page.keyboard.type(' 추가한 문장');
    await host.locator('.kova-para', { hasText: '첫째 문단입니다. 추가한 문장' }).waitFor();
    await page.waitForFunction((k) => window.KovaSuiteTabs.snapshot().tabs.find((x) => x.key === k)?.dirty === true, key);

    const saved = await saveWithCtrlS(page, host);
    assert.equal(saved.name, 'report.docx');
    assert.deepEqual(paragraphsOf(saved.file), ['분기 보고서', '첫째 문단입니다. 추가한 문장', '둘째 굵은 글']);
    await page.waitForFunction((k) => window.KovaSuiteTabs.snapshot().tabs.find((x) => x.key === k)?.dirty === false, key);
    await host.locator('.kw-savestate', { hasText: /^저장됨$/ }).waitFor();
  });
});

test('saving an unedited DOCX gives back the bytes it was opened from', { skip, timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    const { host } = await openFixture(page, 'report.docx');
    const saved = await saveWithCtrlS(page, host);
    assert.deepEqual(await readFile(saved.file), await readFile(site.fixture));
  });
});

test('Enter splits a paragraph; the save asks before a full rewrite and writes the new paragraph', { skip, timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    const { host } = await openFixture(page, 'report.docx');
    await host.locator('.kova-para', { hasText: '첫째 문단입니다.' }).click();
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    await page.keyboard.type('새 문단');
    await host.locator('.kova-para', { hasText: '새 문단' }).waitFor();
    await host.locator('.kw-canvas').focus();
    await page.keyboard.press('Control+s');
    const dialog = host.locator('dialog.kw-dialog', { hasText: '저장 확인' });
    await dialog.waitFor();
    const [download] = await Promise.all([page.waitForEvent('download'), dialog.locator('[data-dialog-button="save"]').click()]);
    const file = path.join(site.root, 'split.docx');
    await download.saveAs(file);
    assert.deepEqual(paragraphsOf(file), ['분기 보고서', '첫째 문단입니다.', '새 문단', '둘째 굵은 글']);

    // Undo twice takes back the typing and the split.
    await host.locator('.kw-canvas').focus();
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+z');
    await page.waitForFunction(() => ![...document.querySelectorAll('.kova-para')].some((p) => p.textContent === '새 문단'));
  });
});

test('bolding part of a paragraph: the save asks naming a formatting change, and the file has the bold run', { skip, timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    const { host } = await openFixture(page, 'report.docx');
    await host.locator('.kova-para', { hasText: '첫째 문단입니다.' }).click();
    await page.keyboard.press('Home');
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowRight');
    for (let i = 0; i < 2; i++) await page.keyboard.press('Shift+ArrowRight');
    await page.keyboard.press('Control+b');
    await host.locator('.kova-para', { hasText: '첫째 문단입니다.' }).locator('span.kova-run', { hasText: /^문단$/ }).waitFor();
    await page.keyboard.press('Control+s');
    const dialog = host.locator('dialog.kw-dialog', { hasText: '저장 확인' });
    await dialog.waitFor();
    await dialog.locator('summary').click();
    const text = await dialog.innerText();
    assert.match(text, /바뀐 내용: 글자 서식, 하이퍼링크 또는 추적된 변경 내용을 바꿨습니다\./);
    assert.doesNotMatch(text, /새 텍스트나 빈 단락/);
    const [download] = await Promise.all([page.waitForEvent('download'), dialog.locator('[data-dialog-button="save"]').click()]);
    const file = path.join(site.root, 'bold.docx');
    await download.saveAs(file);
    const runs = JSON.parse(execFileSync(PYTHON, ['-c', 'import sys, json, docx\nprint(json.dumps([[r.text, bool(r.bold)] for r in docx.Document(sys.argv[1]).paragraphs[1].runs], ensure_ascii=False))', file], { encoding: 'utf8' }));
    assert.deepEqual(runs.filter(([s]) => s), [['첫째 ', false], ['문단', true], ['입니다.', false]]);
  });
});

test('ribbon commands act at the caret: paragraph, table and row, font size, comment, replace all, page setup; python-docx reads them all', { skip, timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    const { host } = await openFixture(page, 'report.docx');
    const tab = (id) => host.locator(`[data-tab="${id}"]`).click();
    const command = (id) => host.locator(`[data-action="${id}"]`).click();
    const form = host.locator('dialog.kw-form');
    const fill = async (values) => {
      await form.waitFor();
      for (const [name, value] of Object.entries(values)) {
        const field = form.locator(`[name="${name}"]`);
        if (await field.evaluate((e) => e.tagName === 'SELECT')) await field.selectOption(value);
        else await field.fill(value);
      }
      await form.locator('[data-dialog-button="ok"]').click();
      await form.waitFor({ state: 'detached' });
    };

    // A new paragraph after the caret's, not at the end of the document.
    await host.locator('.kova-para', { hasText: '첫째 문단입니다.' }).click();
    await tab('insert');
    await command('insert-paragraph');
    await page.keyboard.type('사이 문단');
    await host.locator('.kova-para', { hasText: '사이 문단' }).waitFor();
    // A 2×2 table below it, then a row below the caret's row inside the table.
    await command('insert-table');
    await fill({ rows: '2', columns: '2' });
    await page.keyboard.type('셀 글');
    await command('row-below');
    await host.locator('table.kova-table tr[data-row="2"]').waitFor();
    // The font dialog on a selected word.
    await host.locator('.kova-para', { hasText: '둘째 굵은 글' }).click();
    await page.keyboard.press('Home');
    for (let i = 0; i < 2; i++) await page.keyboard.press('Shift+ArrowRight');
    await tab('home');
    await command('font-dialog');
    await fill({ size: '18' });
    // A comment on the same words shows in the comments pane.
    await tab('review');
    await command('comment-add');
    await fill({ text: '확인 필요' });
    await host.locator('.kw-pane[data-pane="comments"] .kw-comment-text', { hasText: '확인 필요' }).waitFor();
    // Replace all, from the find bar.
    await tab('home');
    await command('replace');
    await host.locator('.kw-find-input').fill('문단입니다');
    await host.locator('.kw-replace-input').fill('문장입니다');
    await host.locator('.kw-replace-all').click();
    await host.locator('.kova-para', { hasText: '첫째 문장입니다.' }).waitFor();
    // Landscape pages.
    await tab('layout');
    await command('page-setup');
    await fill({ orientation: 'landscape' });
    await page.waitForFunction(() => {
      const s = document.querySelector('[data-kova-writer] .kw-canvas > .page-sheet');
      return s && s.offsetWidth > s.offsetHeight;
    });

    await host.locator('.kw-canvas').focus();
    await page.keyboard.press('Control+s');
    const dialog = host.locator('dialog.kw-dialog', { hasText: '저장 확인' });
    await dialog.waitFor();
    const [download] = await Promise.all([page.waitForEvent('download'), dialog.locator('[data-dialog-button="save"]').click()]);
    const file = path.join(site.root, 'ribbon.docx');
    await download.saveAs(file);
    const READ_ALL = `
import sys, json, zipfile, docx
d = docx.Document(sys.argv[1])
s = d.sections[0]
print(json.dumps({
  'paragraphs': [p.text for p in d.paragraphs],
  'tables': [[[c.text for c in r.cells] for r in t.rows] for t in d.tables],
  'sized': [[r.text, r.font.size.pt] for p in d.paragraphs for r in p.runs if r.font.size],
  'landscape': s.page_width > s.page_height,
  'comments': '확인 필요' in zipfile.ZipFile(sys.argv[1]).read('word/comments.xml').decode('utf8'),
}, ensure_ascii=False))
`;
    const out = JSON.parse(execFileSync(PYTHON, ['-c', READ_ALL, file], { encoding: 'utf8' }));
    assert.deepEqual(out.paragraphs.filter((p) => p), ['분기 보고서', '첫째 문장입니다.', '사이 문단', '둘째 굵은 글']);
    assert.deepEqual(out.tables, [[['셀 글', ''], ['', ''], ['', '']]]);
    assert.deepEqual(out.sized, [['둘째', 18]]);
    assert.equal(out.landscape, true);
    assert.equal(out.comments, true);
  });
});

test('a paragraph split over two pages: typing and Backspace at the start of its second piece edit the paragraph there', { skip, timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  const long = path.join(site.root, 'long.docx');
  execFileSync(PYTHON, ['-c', `
import sys, docx
from docx.shared import Pt
d = docx.Document()
s = d.sections[0]
s.page_height = Pt(300); s.page_width = Pt(300)
for m in ('top_margin', 'bottom_margin', 'left_margin', 'right_margin'): setattr(s, m, Pt(36))
d.add_paragraph('첫째 문단입니다.')
d.add_paragraph(' '.join(f'낱말{i:03d}' for i in range(160)))
d.save(sys.argv[1])
`, long]);
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    const bytes = [...(await readFile(long))];
    const key = await page.evaluate(([b, n]) => window.KovaSuiteTabs.open(new File([new Uint8Array(b)], n)), [bytes, 'long.docx']);
    await waitReady(page, key);
    const host = page.locator('[data-kova-writer]').last();
    const second = host.locator('.page-sheet[data-page="2"] .page-content p.kova-para.continuation').first();
    await second.waitFor();
    const start = Number(await second.getAttribute('data-start-offset'));
    assert.ok(start > 0);
    const text = () => page.evaluate(() => {
      const ps = [...document.querySelectorAll('[data-kova-writer] .page-content p.kova-para')].filter((p) => p.textContent.includes('낱말000'));
      const id = ps[0].dataset.blockId;
      return [...document.querySelectorAll(`[data-kova-writer] .page-content p.kova-para[data-block-id="${id}"]`)].map((p) => p.textContent).join('');
    });
    const before = await text();
    // The caret at the first character of the second piece.
    await second.evaluate((p) => {
      const run = p.querySelector('.kova-run').firstChild;
      const r = document.createRange();
      r.setStart(run, 0);
      r.collapse(true);
      p.closest('.kw-canvas').focus();
      getSelection().removeAllRanges();
      getSelection().addRange(r);
    });
    await page.keyboard.type('@');
    await page.waitForFunction(([b, at]) => {
      const ps = [...document.querySelectorAll('[data-kova-writer] .page-content p.kova-para')].filter((p) => p.textContent.includes('낱말000'));
      const id = ps[0].dataset.blockId;
      const all = [...document.querySelectorAll(`[data-kova-writer] .page-content p.kova-para[data-block-id="${id}"]`)].map((p) => p.textContent).join('');
      return all === b.slice(0, at) + '@' + b.slice(at);
    }, [before, start]);
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await page.waitForFunction(([b, at]) => {
      const ps = [...document.querySelectorAll('[data-kova-writer] .page-content p.kova-para')].filter((p) => p.textContent.includes('낱말000'));
      const id = ps[0].dataset.blockId;
      const all = [...document.querySelectorAll(`[data-kova-writer] .page-content p.kova-para[data-block-id="${id}"]`)].map((p) => p.textContent).join('');
      return all === b.slice(0, at - 1) + b.slice(at);
    }, [before, start]);
    // Still two separate pieces, each within its page.
    const pieces = await page.evaluate(() => [...document.querySelectorAll('[data-kova-writer] .page-sheet')].map((s) => {
      const c = s.querySelector('.page-content');
      return { n: c.querySelectorAll('p.kova-para').length, over: c.getBoundingClientRect().height > s.querySelector('.page-body').getBoundingClientRect().height + 1 };
    }));
    assert.ok(pieces.length >= 2);
    assert.ok(pieces.every((p) => !p.over), JSON.stringify(pieces));
  });
});

test('save as asks for a name, downloads under it and keeps it as the document name', { skip, timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    const { host } = await openFixture(page, 'report.docx');
    await host.locator('.kw-ribbon [data-action="save-as"]').click();
    const dialog = host.locator('dialog.kw-dialog', { hasText: '다른 이름으로 저장' });
    await dialog.locator('input').fill('요약:본.docx');
    const [download] = await Promise.all([page.waitForEvent('download'), dialog.locator('[data-dialog-button="save"]').click()]);
    assert.equal(download.suggestedFilename(), '요약_본.docx');
    await host.locator('.kw-title', { hasText: '요약_본 - KOVA Writer' }).waitFor();
    const file = path.join(site.root, 'saved-as.docx');
    await download.saveAs(file);
    assert.deepEqual(await readFile(file), await readFile(site.fixture), 'an unedited document keeps its bytes under the new name');
  });
});

test('a text file opens in the writer as a converted document', { skip, timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    const key = await page.evaluate(() => window.KovaSuiteTabs.open(new File(['첫 줄\r\n둘째 줄'], 'memo.txt')));
    assert.ok(key);
    await waitReady(page, key);
    const host = page.locator('[data-kova-writer]').last();
    await host.locator('.kova-para', { hasText: '둘째 줄' }).waitFor();
    // Saved back as text under its own name.
    assert.equal(await host.locator('.kw-title').textContent(), 'memo.txt - KOVA Writer');
  });
});
