// Interop of the format adapters with independent readers: the DOCX files the importers write
// open in python-docx, and every written file (DOCX, the restored DOCM, ODT, ODS, ODP) passes
// LibreOffice's conversion to PDF in one batch with its text present.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, readdir, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { paragraphsToDocx } from '../../kit/formats/docx.js';
import { withPage } from '../support/browser.mjs';
import { docmFixture } from './office-fixtures.mjs';
import { fromPage, installFakeSession, useOfficeSite } from './office-site.mjs';

const run = promisify(execFile);
const PYTHON = process.env.KOVA_PYTHON || '/usr/bin/python3';
const SOFFICE = process.env.KOVA_SOFFICE || 'soffice';

const FLAT = String.raw`\trowd\trgaph108\trleft-108\clbrdrt\brdrs\clbrdrb\brdrs\cellx2500\cellx5000\pard\intbl 이름\cell 값\cell\row
\trowd\trgaph108\trleft-108\cellx2500\cellx5000\pard\intbl alpha\cell 42\cell\row`;
const INPUTS = {
  'euc-kr.txt': Buffer.from('c7d1b1db20b9aebcadc0d4b4cfb4d90ab5d1c2b020c1d9', 'hex'),
  'flat.rtf': `{\\rtf1\\ansi\\ansicpg949\\deff0{\\fonttbl{\\f0 Arial;}}\\pard\\qc {\\b Report}\\par ${FLAT}\\pard After \\u54620?\\par}`,
  'nested.rtf': String.raw`{\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}\trowd\cellx3000\cellx6000\pard\intbl outer\cell \itap2 inner cell\nestcell{\*\nesttableprops\trowd\cellx1000\nestrow}{\nonesttables\par}\itap1 right\cell\row\pard Tail\par}`,
  'page.html': '<html><head><script>alert(1)</script></head><body><h1>Heading</h1><p>Para <b>bold</b></p><ul><li>item</li></ul></body></html>',
  'notes.hml': '<?xml version="1.0" encoding="UTF-8"?><HWPML><BODY><SECTION><P><TEXT><CHAR>한컴 문단</CHAR></TEXT></P></SECTION></BODY></HWPML>',
};
const MODEL = { blocks: [{ type: 'paragraph', runs: [{ text: 'ODT export ', marks: { bold: true } }, { text: '한글', marks: {} }] }] };
const BOOK = { sheets: [{ name: 'Data', cells: { A1: { v: 2 }, B1: { v: 3 }, A2: { v: 'label' }, C1: { f: '=SUM(A1:B2,3)', calc: { v: 8 } } } }] };
const SLIDES = [{ shapes: [{ text: 'Slide title\nsecond line', x: 48, y: 48, w: 600, h: 120 }] }];

const site = useOfficeSite();

test('files the adapters write open in python-docx and LibreOffice with their text', { timeout: 240_000 }, async (t) => {
  const saved = paragraphsToDocx([[{ text: 'macro body text', marks: {} }]], new Uint8Array([1]), 'x.txt');
  const docm = await docmFixture();
  let written;
  await withPage(t, site, async (page) => {
    await installFakeSession(page);
    await page.goto(`${site.server.origin}/office.html`);
    await page.waitForFunction(() => window.KovaOfficeFormats && window.__testReadZip);
    written = await page.evaluate(
      async ({ inputs, model, book, slides, saved, docm }) => {
        const F = window.KovaOfficeFormats;
        const out = {};
        const imp = async (name, data) => {
          const bytes = typeof data === 'string' ? new TextEncoder().encode(data) : new Uint8Array(data);
          const r = await F.wordImport(new File([bytes], name), window.fakeSession('docx', name));
          out[r.name] = window.bytesOf(r.bytes);
        };
        for (const [name, data] of Object.entries(inputs)) await imp(name, data);
        const odt = F.odtExport(model, new Uint8Array([1, 2]));
        out['model.odt'] = window.bytesOf(odt.bytes);
        await imp('model.odt', window.bytesOf(odt.bytes));
        out['book.ods'] = window.bytesOf(F.odsExport(book, null).bytes);
        out['deck.odp'] = window.bytesOf(F.odpExport(slides, 960, 540, null).bytes);
        out['macro.docm'] = window.bytesOf((await F.restoreWordPackage(new Uint8Array(saved), new Uint8Array(docm), 'docm')).bytes);
        return out;
      },
      {
        inputs: Object.fromEntries(Object.entries(INPUTS).map(([k, v]) => [k, typeof v === 'string' ? v : Array.from(v)])),
        model: MODEL, book: BOOK, slides: SLIDES, saved: Array.from(saved), docm: Array.from(docm),
      },
    );
  });
  for (const [name, bytes] of Object.entries(written)) await writeFile(path.join(site.root, name), fromPage(bytes));

  // python-docx: paragraphs and tables of every converted DOCX.
  const docxNames = Object.keys(written).filter((n) => n.endsWith('.docx')).sort();
  const script =
    'import docx, json, sys\nout = {}\nfor f in sys.argv[1:]:\n    d = docx.Document(f)\n' +
    '    out[f.rsplit("/", 1)[1]] = {"p": [p.text for p in d.paragraphs], "t": [[[c.text for c in r.cells] for r in t.rows] for t in d.tables]}\nprint(json.dumps(out))\n';
  const read = JSON.parse((await run(PYTHON, ['-c', script, ...docxNames.map((n) => path.join(site.root, n))])).stdout);
  assert.deepEqual(read['euc-kr-converted.docx'].p, ['한글 문서입니다', '둘째 줄']);
  assert.deepEqual(read['flat-converted.docx'].t, [[['이름', '값'], ['alpha', '42']]]);
  assert.deepEqual(read['flat-converted.docx'].p, ['Report', 'After 한']);
  assert.deepEqual(read['nested-converted.docx'].t, [], 'a nested table falls back to paragraphs');
  assert.ok(read['nested-converted.docx'].p.join('\n').includes('outer') && read['nested-converted.docx'].p.join('\n').includes('Tail'));
  assert.deepEqual(read['page-converted.docx'].p, ['Heading', 'Para bold', '• item']);
  assert.deepEqual(read['notes-converted.docx'].p, ['한컴 문단']);
  assert.deepEqual(read['model-converted.docx'].p, ['ODT export 한글']);

  // LibreOffice: every file to PDF in one run, under a profile of its own.
  const profile = path.join(process.env.KOVA_TEST_ARTIFACTS || os.tmpdir(), 'libreoffice-profile');
  await mkdir(profile, { recursive: true });
  const pdfDir = path.join(site.root, 'pdf');
  const names = Object.keys(written).sort();
  const started = Date.now();
  await run(SOFFICE, [`-env:UserInstallation=file://${profile}`, '--headless', '--norestore', '--convert-to', 'pdf', '--outdir', pdfDir, ...names.map((n) => path.join(site.root, n))], { timeout: 180_000 });
  t.diagnostic(`LibreOffice converted ${names.length} files in ${Date.now() - started} ms`);
  const pdfs = new Set(await readdir(pdfDir));
  const expect = {
    'euc-kr-converted': ['한글 문서입니다', '둘째 줄'],
    'flat-converted': ['Report', '이름', 'alpha', '42', 'After 한'],
    'nested-converted': ['outer', 'right', 'Tail'],
    'page-converted': ['Heading', 'Para bold', 'item'],
    'notes-converted': ['한컴 문단'],
    'model-converted': ['ODT export 한글'],
    model: ['ODT export 한글'],
    book: ['label', '8'],
    deck: ['Slide title', 'second line'],
    macro: ['macro body text'],
  };
  for (const [base, words] of Object.entries(expect)) {
    assert.ok(pdfs.has(`${base}.pdf`), `${base} was converted`);
    const { stdout } = await run('pdftotext', [path.join(pdfDir, `${base}.pdf`), '-']);
    const flat = stdout.replace(/\s+/g, ' ');
    for (const w of words) assert.ok(flat.includes(w), `${base}: "${w}" in ${JSON.stringify(flat.slice(0, 200))}`);
  }
});
