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
    assert.equal(await host.locator('.kw-title').textContent(), 'memo - KOVA Writer');
  });
});
