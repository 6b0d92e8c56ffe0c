// Documents for the phone tests, made by independent tools (python-docx, openpyxl) or, for HWPX, by
// the HWP editor itself, and the 390 × 844 touch phone they are read on.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { servedEditors } from '../support/site.mjs';
import { waitReady } from './shell-site.mjs';

export const PYTHON = '/usr/bin/python3';
export const PHONE = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true };
export const phoneSkip = !servedEditors()?.engines.writer ? 'the served tree has no writer engine' : !existsSync(PYTHON) ? 'no python3' : false;

const MAKE = `
import sys, docx, openpyxl
d = docx.Document()
for i in range(12): d.add_paragraph('키위 문단입니다. 화면 폭에 맞춰 읽습니다. ' * 2)
d.save(sys.argv[1])
w = openpyxl.Workbook()
s = w.active
for r in range(1, 30):
    for c in range(1, 12): s.cell(r, c, r * c)
s['A1'] = '키위'
w.save(sys.argv[2])
`;

/** A DOCX of twelve paragraphs and an XLSX of 29 × 11 numbers, both with the word 키위: their bytes. */
export async function officeFiles(root) {
  const docxFile = path.join(root, 'a.docx');
  const xlsxFile = path.join(root, 'a.xlsx');
  execFileSync(PYTHON, ['-c', MAKE, docxFile, xlsxFile]);
  return { docx: [...(await readFile(docxFile))], xlsx: [...(await readFile(xlsxFile))] };
}

/** The HWPX the HWP editor itself writes for a new document typed into. */
export async function hwpxBytes(page) {
  const key = await page.evaluate(() => window.KovaSuiteTabs.newDocument('hwp'));
  await waitReady(page, key);
  const frame = page.frameLocator('.editor-host:not([hidden]) iframe');
  await frame.locator('.hs-page').first().click();
  await page.keyboard.type('키위 한글 문단');
  await frame.locator('.hs-page', { hasText: '키위' }).first().waitFor().catch(() => {});
  return page.evaluate(async (k) => {
    const shell = await import(document.querySelector('script[type="module"]').src);
    const blob = await shell.handleOfKey(k).export('hwpx');
    return [...new Uint8Array(await blob.arrayBuffer())];
  }, key);
}
