// The word processor's converted families, each a file made by another program and opened from the
// command line: plain text in Windows-1252 and in Shift_JIS (iconv), RTF and HTML (pandoc) and ODT (LibreOffice). The
// converting dialog goes away, the text shows, typing (real key events) changes it, and Ctrl+S writes the
// file back in place in its own format, where the same tool reads the new word and every original one.
// An ODT with a table, a footnote and a header holds more than the ODT writer carries: its save asks for
// a place, proposing a DOCX of the document's name, which python-docx reads with all of that.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { waitFor, withProgram } from './lib/road.mjs';
import { encode, listFolder, marks, nextMark, windowTitle } from './lib/md.mjs';
import { officeFor, python, writerAppend, writerShows } from './lib/office-fixtures.mjs';

const office = officeFor('writer-formats');

const PANDOC = '/usr/bin/pandoc';
const pandoc = (args, input) => execFileSync(PANDOC, args, { input, encoding: 'utf8', timeout: 60000 });

// Opens, types " road" after `paragraph` and saves with Ctrl+S; answers how the save ended.
async function editAndSave(road, paragraph, title, ended = 'save:in-place') {
  const main = await road.window('main', 120000);
  await writerShows(road, main, paragraph);
  // The converting dialog is gone and holds the keyboard no longer.
  await road.until(main, 'no loading dialog', 'return !document.querySelector("dialog.kova-document-load")', 120000);
  assert.equal(await windowTitle(road, main), title);
  await writerAppend(road, main, paragraph, ' road');
  await waitFor('the dirty title', async () => (await windowTitle(road, main))?.includes('●'), { timeout: 120000 });
  const since = (await marks(road, main)).length;
  await road.keys(main, [{ key: 's', ctrl: true }]);
  const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], 120000);
  assert.equal(saved.what, ended, JSON.stringify(saved));
  await waitFor('the clean title', async () => !(await windowTitle(road, main))?.includes('●'), { timeout: 120000 });
}

const words = (text) => text.split(/\s+/).filter(Boolean);

// Plain text in a legacy encoding: the decoder tells them apart, and the save writes the file back in it.
const TEXTS = [
  ['notes.txt', 'WINDOWS-1252', 'Grüße, Ärger\ncafé résumé\n', 'Grüße, Ärger'],
  ['memo.txt', 'SHIFT_JIS', '会議のメモ\n来週の予定を確認する。\n', '会議のメモ'],
];
for (const [name, encoding, text, first] of TEXTS) {
  test(`${name} (${encoding}): text, typing, Ctrl+S in place in its own encoding`, async (t) => {
    await withProgram(t, `writer-txt-${encoding}`, (home, p) => [p.doc], async (road, home, p) => {
      await editAndSave(road, first, name);
      assert.deepEqual(fs.readFileSync(p.doc), encode(text.replace(first, `${first} road`), encoding));
      assert.deepEqual(listFolder(home.docs), [name]);
    }, {
      setup: (home) => {
        const doc = path.join(home.docs, name);
        fs.writeFileSync(doc, encode(text, encoding));
        return { doc };
      },
    });
  });
}

const MARKDOWN = '# 분기 보고서\n\n첫째 문단입니다.\n\n둘째 문단에는 *기울임*이 있습니다.\n';

for (const [kind, name] of [['rtf', 'report.rtf'], ['html', 'page.html']]) {
  test(`${name} (pandoc): text, typing, Ctrl+S in place, pandoc reads it`, async (t) => {
    await withProgram(t, `writer-${kind}`, (home, p) => [p.doc], async (road, home, p) => {
      await editAndSave(road, '첫째 문단입니다.', name);
      const back = pandoc(['-f', kind, '-t', 'plain', '--wrap=none', p.doc]);
      assert.ok(back.includes('첫째 문단입니다. road'), back);
      for (const word of words(pandoc(['-f', 'markdown', '-t', 'plain', '--wrap=none'], MARKDOWN))) assert.ok(back.includes(word), `${word} in ${back}`);
      assert.deepEqual(listFolder(home.docs), [name]);
    }, {
      setup: (home) => {
        const doc = path.join(home.docs, name);
        fs.writeFileSync(doc, pandoc(['-f', 'markdown', '-t', kind, '-s', '--metadata', 'title=report'], MARKDOWN));
        return { doc };
      },
    });
  });
}

const FODT = `<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles><style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="2cm" fo:margin-bottom="2cm" fo:margin-left="2cm" fo:margin-right="2cm"/></style:page-layout></office:automatic-styles>
 <office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"><style:header><text:p>머리말 줄</text:p></style:header></style:master-page></office:master-styles>
 <office:body><office:text>
  <text:h text:outline-level="1">회의록</text:h>
  <text:p>첫째 문단입니다.</text:p>
  <table:table table:name="표1"><table:table-column table:number-columns-repeated="2"/>
   <table:table-row><table:table-cell><text:p>항목</text:p></table:table-cell><table:table-cell><text:p>담당</text:p></table:table-cell></table:table-row>
   <table:table-row><table:table-cell><text:p>예산</text:p></table:table-cell><table:table-cell><text:p>김철수</text:p></table:table-cell></table:table-row>
  </table:table>
  <text:p>끝맺음 문단.<text:note text:id="n1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>각주 내용</text:p></text:note-body></text:note></text:p>
 </office:text></office:body>
</office:document>
`;
const READ_DOCX = `
import sys, json, docx
d = docx.Document(sys.argv[1])
body = d.element.body.xml
print(json.dumps({
  'paragraphs': [p.text for p in d.paragraphs],
  'tables': [[[c.text for c in r.cells] for r in t.rows] for t in d.tables],
  'header': [p.text for p in d.sections[0].header.paragraphs],
  'footnoteRefs': body.count('w:footnoteReference'),
}, ensure_ascii=False))
`;

test('minutes.odt (LibreOffice: a table, a footnote, a header): text, typing, Ctrl+S proposes minutes.docx', async (t) => {
  await withProgram(t, 'writer-odt', (home, p) => [p.doc], async (road, home, p) => {
    await editAndSave(road, '첫째 문단입니다.', 'minutes.odt', 'save:as');
    const asked = fs.readFileSync(path.join(p.dialogs, 'asked.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
    assert.deepEqual(asked.map((a) => [a.kind, a.fileName, a.startFolder]), [['save', 'minutes.docx', home.docs]]);
    const back = JSON.parse(python(READ_DOCX, [p.copy]));
    assert.ok(back.paragraphs.includes('첫째 문단입니다. road'), JSON.stringify(back));
    for (const word of ['회의록', '끝맺음 문단.']) assert.ok(back.paragraphs.includes(word), word);
    assert.deepEqual(back.tables, [[['항목', '담당'], ['예산', '김철수']]]);
    assert.deepEqual(back.header, ['머리말 줄']);
    assert.equal(back.footnoteRefs, 1);
    assert.ok(!back.paragraphs.some((x) => x.includes('각주 내용')), 'the footnote is not inlined in the text');
    // The original stays as it was.
    assert.deepEqual(fs.readFileSync(p.doc), p.original);
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => {
      const doc = path.join(home.docs, 'minutes.odt');
      fs.copyFileSync(office.made(home, FODT, () => {
        const source = path.join(home.root, 'minutes.fodt');
        fs.writeFileSync(source, FODT);
        return source;
      }, 'odt'), doc);
      const dialogs = path.join(home.root, 'dialogs');
      fs.mkdirSync(dialogs);
      const copy = path.join(home.docs, 'minutes.docx');
      fs.writeFileSync(path.join(dialogs, 'save-answer'), copy + '\n');
      return { doc, copy, dialogs, original: fs.readFileSync(doc) };
    },
  });
});
