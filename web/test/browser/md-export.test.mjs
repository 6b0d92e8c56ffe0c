// The Markdown exporters against other readers: the DOCX in python-docx and LibreOffice, the
// PPTX converted to PDF by LibreOffice (one page per slide, the titles on them).
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, readFile, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { removeTree } from '../support/tree.mjs';
import { useSite } from '../support/site.mjs';
import { buildMdSite, openHost } from './md-site.mjs';

const run = promisify(execFile);
const PYTHON = '/usr/bin/python3';

const DOC = `---
title: 분기 보고서
author: 김하나
---
# 개요

본문 **굵게** 와 [링크](https://example.com/) 그리고 $E=mc^2$.

## 할 일

- 첫째 항목
- 둘째 항목
  - 안쪽 항목
1. 번호 하나

| 이름 | 값 |
| --- | --- |
| 알파 | 42 |

$$
\\frac{a}{b} + \\sqrt{x}
$$

::: warning 주의
경고 문단
:::

\`\`\`js
const x = 1;
\`\`\`

[[toc]]
`;

const SLIDES = `# 첫 장 제목

- 요점 하나
- **요점 둘**

<!-- 발표자 메모 -->

## 둘째 장 제목

| a | b |
| - | - |
| 1 | 2 |

# 셋째 장 제목

\`\`\`dot
digraph { a -> b }
\`\`\`
`;

const site = useSite(buildMdSite);
let dir;
const files = {};
before(async () => {
  dir = await mkdtemp(path.join(os.tmpdir(), 'kova-md-export-'));
});
after(async () => {
  if (dir && !process.env.KOVA_KEEP) await removeTree(dir);
});

const opts = { timeout: PAGE_TEST_TIMEOUT_MS };

async function exportAll(page, text, name, formats) {
  return page.evaluate(
    async ([text, name, formats]) => {
      await window.md.open(new TextEncoder().encode(text), name);
      const out = {};
      for (const f of formats) {
        const blob = await window.md.export(f);
        out[f] = { type: blob.type, bytes: [...new Uint8Array(await blob.arrayBuffer())] };
      }
      return out;
    },
    [text, name, formats],
  );
}

test('the exporters write DOCX, PPTX and standalone HTML in the studio', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openHost(page, site.server);
    const doc = await exportAll(page, DOC, '보고서.md', ['docx', 'html']);
    const deck = await exportAll(page, SLIDES, 'deck.md', ['pptx']);
    const none = await exportAll(page, 'just words\n', 'plain.md', ['pptx']);
    assert.equal(doc.docx.type, 'application/vnd.openxmlformats-officedocument.wordprocessingml.document');
    assert.equal(deck.pptx.type, 'application/vnd.openxmlformats-officedocument.presentationml.presentation');
    files.docx = path.join(dir, 'report.docx');
    files.pptx = path.join(dir, 'deck.pptx');
    files.plain = path.join(dir, 'plain.pptx');
    await writeFile(files.docx, Uint8Array.from(doc.docx.bytes));
    await writeFile(files.pptx, Uint8Array.from(deck.pptx.bytes));
    await writeFile(files.plain, Uint8Array.from(none.pptx.bytes));
    const html = new TextDecoder().decode(Uint8Array.from(doc.html.bytes));
    assert.match(html, /^<!doctype html>/);
    assert.match(html, /<math[\s>]/);
    assert.doesNotMatch(html, /<script|katex-html|data-line/);
  });
});

test('python-docx reads the headings, list items, table cells, formula text and properties', opts, async () => {
  assert.ok(files.docx, 'the export test ran first');
  const script = `
import docx, json, sys
d = docx.Document(sys.argv[1])
body = d.element.body
M = '{http://schemas.openxmlformats.org/officeDocument/2006/math}'
print(json.dumps({
  'headings': [(p.style.name, p.text) for p in d.paragraphs if p.style.name.startswith('Heading')],
  'lists': [p.text for p in d.paragraphs if p._p.pPr is not None and p._p.pPr.numPr is not None],
  'cells': [c.text for t in d.tables for r in t.rows for c in r.cells],
  'math': [''.join(x.text or '' for x in m.iter(M + 't')) for m in body.iter(M + 'oMath')],
  'styles': sorted({p.style.name for p in d.paragraphs}),
  'title': d.core_properties.title, 'author': d.core_properties.author,
  'page': [d.sections[0].page_width, d.sections[0].page_height, d.sections[0].left_margin],
}, ensure_ascii=False))
`;
  const { stdout } = await run(PYTHON, ['-c', script, files.docx]);
  const got = JSON.parse(stdout);
  assert.deepEqual(got.headings, [['Heading 1', '개요'], ['Heading 2', '할 일']]);
  assert.deepEqual(got.lists, ['첫째 항목', '둘째 항목', '안쪽 항목', '번호 하나']);
  assert.deepEqual(got.cells, ['이름', '값', '알파', '42']);
  assert.deepEqual(got.math, ['E=mc2', 'ab+x']);
  for (const s of ['Code', 'List Paragraph', 'TOC Heading']) assert.ok(got.styles.includes(s), s);
  assert.deepEqual([got.title, got.author], ['분기 보고서', '김하나']);
  assert.deepEqual(got.page, [11906 * 635, 16838 * 635, 1304 * 635]);
});

test('LibreOffice reads the DOCX (formulas included) and turns the PPTX into one PDF page per slide with the titles', { timeout: 240_000 }, async () => {
  assert.ok(files.pptx, 'the export test ran first');
  const profile = await mkdtemp(path.join(os.tmpdir(), 'kova-lo-'));
  try {
    await run(
      'soffice',
      [`-env:UserInstallation=file://${profile}`, '--headless', '--norestore', '--convert-to', 'pdf', '--outdir', dir, files.docx, files.pptx, files.plain],
      { timeout: 200_000 },
    );
  } finally {
    await removeTree(profile);
  }
  const info = async (name) => {
    const pdf = path.join(dir, name);
    const pages = Number(/Pages:\s+(\d+)/.exec((await run('pdfinfo', [pdf])).stdout)[1]);
    const text = (await run('pdftotext', [pdf, '-'])).stdout;
    return { pages, text };
  };
  // Compared without white space: the PDF's text layer spaces Hangul and formula parts freely.
  const squeeze = (s) => s.replace(/\s+/g, '');
  const doc = squeeze((await info('report.pdf')).text);
  for (const want of ['개요', '할일', '첫째항목', '안쪽항목', '알파', '42', '경고문단', 'constx=1;', 'E=mc', '√x']) assert.ok(doc.includes(want), want);
  const deck = await info('deck.pdf');
  assert.equal(deck.pages, 3);
  const pages = deck.text.split('\f');
  ['첫 장 제목', '둘째 장 제목', '셋째 장 제목'].forEach((title, i) => assert.ok(pages[i].includes(title), title));
  assert.ok(pages[0].includes('요점 하나'));
  assert.equal((await info('plain.pdf')).pages, 1);
  assert.ok((await readFile(path.join(dir, 'deck.pdf'))).length > 0);
});
