// The word processor's converted families, each a file made by another program and opened from the
// command line: plain text in Windows-1252 and in Shift_JIS (iconv), RTF and HTML (pandoc) and ODT (LibreOffice). The
// converting dialog goes away, the text shows, typing (real key events) changes it, and Ctrl+S writes the
// file back in place in its own format, where the same tool reads the new word and every original one.
// An ODT with a table, a footnote, a header and a comment holds more than the ODT writer carries: the
// comment is shown in the comments pane and answered there (real clicks and keys), and the save asks for
// a place, proposing a DOCX of the document's name, which python-docx reads with the table, footnote and
// header, and LibreOffice with the comment and its answer.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, waitFor, withProgram } from './lib/road.mjs';
import { encode, listFolder, marks, nextMark, windowTitle } from './lib/md.mjs';
import { STEP_MS } from './lib/editors.mjs';
import { WRITER, askedDialogs, dialogsAnswering, officeFor, python, writerAppend, writerShows } from './lib/office-fixtures.mjs';
import { fromOffice } from './lib/variants.mjs';
import { click, fillField, press } from './lib/writer-ribbon.mjs';

const office = officeFor('writer-formats');

const PANDOC = '/usr/bin/pandoc';
const pandoc = (args, input) => execFileSync(PANDOC, args, { input, encoding: 'utf8', timeout: 60000 });

// Opens, runs `review` (if any), types " road" after `paragraph` and saves with Ctrl+S, which ends as
// `ended`; with `rewrite`, the save first asks to write the whole document anew, agreed with Return.
async function editAndSave(road, paragraph, title, { ended = 'save:in-place', review = null, rewrite = false } = {}) {
  const main = await road.window('main', 120000);
  await writerShows(road, main, paragraph);
  // The converting dialog is gone and holds the keyboard no longer.
  await road.until(main, 'no loading dialog', 'return !document.querySelector("dialog.kova-document-load")', 120000);
  assert.equal(await windowTitle(road, main), title);
  if (review) await review(road, main);
  await writerAppend(road, main, paragraph, ' road');
  await waitFor('the dirty title', async () => (await windowTitle(road, main))?.includes('●'), { timeout: 120000 });
  const since = (await marks(road, main)).length;
  await road.keys(main, [{ key: 's', ctrl: true }]);
  if (rewrite) {
    await road.until(main, 'the save button focused', `return document.activeElement?.getAttribute('data-dialog-button') === 'save'`, 120000);
    await road.keys(main, [{ key: 'Return' }]);
  }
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

const NOTE = '예산을 다시 확인해 주세요.';
const ANSWER = '확인했습니다.';
const FODT = `<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles><style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="2cm" fo:margin-bottom="2cm" fo:margin-left="2cm" fo:margin-right="2cm"/></style:page-layout></office:automatic-styles>
 <office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"><style:header><text:p>머리말 줄</text:p></style:header></style:master-page></office:master-styles>
 <office:body><office:text>
  <text:h text:outline-level="1">회의록<office:annotation><dc:creator>김영희</dc:creator><dc:date>2026-12-01T09:00:00</dc:date><text:p>${NOTE}</text:p></office:annotation></text:h>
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

// LibreOffice's comments in its flat ODF of a file: [author, text] each.
const READ_NOTES = `
import sys, json
import xml.etree.ElementTree as ET
O, T, DC = 'urn:oasis:names:tc:opendocument:xmlns:office:1.0', 'urn:oasis:names:tc:opendocument:xmlns:text:1.0', 'http://purl.org/dc/elements/1.1/'
root = ET.parse(sys.argv[1]).getroot()
print(json.dumps([[a.findtext('{%s}creator' % DC), ''.join(''.join(p.itertext()) for p in a.iter('{%s}p' % T))] for a in root.iter('{%s}annotation' % O)], ensure_ascii=False))
`;

// The comments pane opened from the ribbon shows the file's comment, which is answered there.
const THREAD = "const pane = w.querySelector('.kw-pane'); const thread = pane && !pane.hidden ? pane.querySelector('.kw-thread') : null;";
async function answerComment(road, win) {
  await press(road, win, 'review', 'comments-pane');
  await road.until(win, 'the comment in its pane', `${WRITER} ${THREAD}
    return !!thread && thread.querySelectorAll('.kw-comment').length === 1 && thread.querySelector('.kw-comment-author').textContent === '김영희'
      && thread.querySelector('.kw-comment-text').textContent === ${JSON.stringify(NOTE)}`, STEP_MS);
  await click(road, win, 'the reply button', '(w) => w.querySelector(\'.kw-thread [data-comment-action="reply"]\')');
  await fillField(road, win, 'text', ANSWER);
  await click(road, win, 'the dialog\'s OK button', '(w) => w.querySelector(\'dialog.kw-form [data-dialog-button="ok"]\')');
  await road.until(win, 'the answer in the thread', `${WRITER} ${THREAD}
    return !!thread && [...thread.querySelectorAll('.kw-comment-text')].map((c) => c.textContent).join('|') === ${JSON.stringify(`${NOTE}|${ANSWER}`)}`, STEP_MS);
  await road.shot(win, path.join(OUT, 'writer-odt-comment.png'));
}

test('minutes.odt (LibreOffice: a table, a footnote, a header, a comment): text, the comment answered, typing, Ctrl+S proposes minutes.docx', async (t) => {
  await withProgram(t, 'writer-odt', (home, p) => [p.doc], async (road, home, p) => {
    // An answered comment is more than typing: the whole document is written anew.
    await editAndSave(road, '첫째 문단입니다.', 'minutes.odt', { ended: 'save:as', review: answerComment, rewrite: true });
    assert.deepEqual(askedDialogs(p.dialogs), [['save', 'minutes.docx', home.docs]]);
    const back = JSON.parse(python(READ_DOCX, [p.copy]));
    assert.ok(back.paragraphs.includes('첫째 문단입니다. road'), JSON.stringify(back));
    for (const word of ['회의록', '끝맺음 문단.']) assert.ok(back.paragraphs.includes(word), word);
    assert.deepEqual(back.tables, [[['항목', '담당'], ['예산', '김철수']]]);
    assert.deepEqual(back.header, ['머리말 줄']);
    assert.equal(back.footnoteRefs, 1);
    assert.ok(!back.paragraphs.some((x) => x.includes('각주 내용')), 'the footnote is not inlined in the text');
    const notes = JSON.parse(python(READ_NOTES, [office.convert(home, p.copy, 'fodt')]));
    // LibreOffice lists the answer first: the order is not compared.
    assert.deepEqual(notes.map(([, text]) => text).sort(), [NOTE, ANSWER].sort(), JSON.stringify(notes));
    assert.equal(notes.find(([, text]) => text === NOTE)[0], '김영희');
    // The original stays as it was.
    assert.deepEqual(fs.readFileSync(p.doc), p.original);
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => {
      const doc = fromOffice(office, home, { flat: 'fodt', source: FODT }, 'odt', path.join(home.docs, 'minutes.odt'));
      const copy = path.join(home.docs, 'minutes.docx');
      return { doc, copy, dialogs: dialogsAnswering(home, copy), original: fs.readFileSync(doc) };
    },
  });
});
