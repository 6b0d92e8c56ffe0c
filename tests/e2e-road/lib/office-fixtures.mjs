// Office documents made by other programs for the main-road flows (openpyxl, LibreOffice), and a way
// to reach the tab's editor handle from the test, as an automation host would.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

import { createBlankDocument } from '../../../web/editors/hwp/engine/index.js';
import { marks, nextMark } from './md.mjs';
import { OUT, waitFor } from './road.mjs';

export const PYTHON = '/usr/bin/python3';
const SOFFICE = '/usr/bin/soffice';

export const python = (script, args = []) => execFileSync(PYTHON, ['-c', script, ...args], { encoding: 'utf8', timeout: 60000 });

// Converts `source` with LibreOffice headless into `format` beside it; answers the new file's path.
// The user profile is kept in the build folder for the flow file that runs (each file runs in a process
// of its own, its flows one after another), so no other LibreOffice run shares it and only the file's
// first conversion ever pays for LibreOffice's first start, which takes minutes on a busy machine.
const FLOW_FILE = path.basename(process.argv[1] ?? 'flows', '.test.mjs');
export function convertWithOffice(home, source, format, opts) {
  return convertAllWithOffice(home, [source], format, opts)[0];
}

// As convertWithOffice for several files in one LibreOffice start (a start costs far more than a
// conversion on a busy machine). Files that share a name are converted from numbered copies.
export function convertAllWithOffice(home, sources, format, { profile = path.join(OUT, 'libreoffice', FLOW_FILE, 'profile'), timeout = 300000 } = {}) {
  const out = fs.mkdtempSync(path.join(home.root, 'lo-out-'));
  const names = sources.map((s) => path.basename(s, path.extname(s)));
  const inputs = new Set(names).size === names.length ? sources : sources.map((s, i) => {
    const copy = path.join(out, `in-${i}-${path.basename(s)}`);
    fs.copyFileSync(s, copy);
    return copy;
  });
  execFileSync(SOFFICE, [`-env:UserInstallation=file://${profile}`, '--headless', '--norestore', '--nolockcheck',
    '--convert-to', format, '--outdir', out, ...inputs], {
    env: { ...process.env, HOME: home.env.HOME, TMPDIR: home.env.TMPDIR },
    stdio: ['ignore', 'pipe', 'pipe'],
    timeout,
  });
  // A format may name its filter and options ("pdf:writer_pdf_Export:{...}"): the file takes the first part.
  return inputs.map((source) => {
    const made = path.join(out, `${path.basename(source, path.extname(source))}.${format.split(':')[0]}`);
    if (!fs.existsSync(made)) throw new Error(`LibreOffice made no ${format} from ${source}`);
    return made;
  });
}

// LibreOffice for one file of flows: a profile kept in the build folder between runs, so that only
// the first run pays for LibreOffice's first start (minutes on a busy machine), and the documents it
// makes kept there too, once per source (`key` names the source's content).
export function officeFor(tag) {
  const base = path.join(OUT, 'libreoffice', tag);
  const profile = path.join(base, 'profile');
  const convert = (home, source, format) => convertWithOffice(home, source, format, { profile, timeout: 300000 });
  return {
    convert,
    convertAll: (home, sources, format) => convertAllWithOffice(home, sources, format, { profile, timeout: 300000 }),
    made(home, key, makeSource, format) {
      const hash = crypto.createHash('sha256').update(`${format}\0${key}`).digest('hex').slice(0, 16);
      const kept = path.join(base, 'made', `${hash}.${format.split(':')[0]}`);
      if (!fs.existsSync(kept)) {
        const made = convert(home, makeSource(), format);
        fs.mkdirSync(path.dirname(kept), { recursive: true });
        fs.copyFileSync(made, `${kept}.part`);
        fs.renameSync(`${kept}.part`, kept);
      }
      return kept;
    },
  };
}

const xml = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

const NS = 'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" ' +
  'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" ' +
  'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" ' +
  'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"';

// A short report for LibreOffice to write in each word-processing kind: a heading and two paragraphs.
export const REPORT_FIRST = '첫째 문단입니다.';
export const REPORT_WORDS = ['분기 보고서', REPORT_FIRST, '둘째 문단에는', '기울임이', '있습니다.'];
export const REPORT = { flat: 'fodt', source: `<?xml version="1.0" encoding="UTF-8"?>
<office:document ${NS} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:body><office:text>
  <text:h text:outline-level="1">분기 보고서</text:h>
  <text:p>${REPORT_FIRST}</text:p>
  <text:p>둘째 문단에는 기울임이 있습니다.</text:p>
 </office:text></office:body>
</office:document>
` };

// A flat ODF text with one paragraph per page (or, with `onePage`, every paragraph on the first page).
export const flatText = (pages, { onePage = false } = {}) => `<?xml version="1.0" encoding="UTF-8"?>
<office:document ${NS} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles><style:style style:name="Next" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/></style:style></office:automatic-styles>
 <office:body><office:text>
${pages.map((p, i) => `  <text:p${i && !onePage ? ' text:style-name="Next"' : ''}>${xml(p)}</text:p>`).join('\n')}
 </office:text></office:body>
</office:document>
`;

// A flat ODF presentation with one title frame per slide.
export const flatPresentation = (titles) => `<?xml version="1.0" encoding="UTF-8"?>
<office:document ${NS} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation>
${titles.map((t, i) => `  <draw:page draw:name="page${i + 1}"><draw:frame presentation:class="title" svg:x="2cm" svg:y="1.5cm" svg:width="24cm" svg:height="3cm"><draw:text-box><text:p>${xml(t)}</text:p></draw:text-box></draw:frame></draw:page>`).join('\n')}
 </office:presentation></office:body>
</office:document>
`;

// LibreOffice writes a title frame that has no master behind it as a plain text box; PowerPoint's own
// files carry titles as title placeholders, so the slides are rewritten to that form.
const TITLE_PLACEHOLDERS = `
import sys, zipfile, re
src, dst = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED) as zout:
    for item in zin.infolist():
        data = zin.read(item.filename)
        if re.fullmatch(r'ppt/slides/slide\\d+\\.xml', item.filename):
            text = data.decode('utf-8')
            text, n = re.subn(r'<p:cNvSpPr txBox="1"/><p:nvPr/>', '<p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr><p:nvPr><p:ph type="title"/></p:nvPr>', text, count=1)
            if n != 1:
                sys.exit('no title frame in ' + item.filename)
            data = text.encode('utf-8')
        zout.writestr(item, data)
`;

// A PPTX of one titled slide per entry of `titles`, written by LibreOffice, at `dest`.
export function presentation(home, titles, dest) {
  const source = path.join(home.root, 'deck-source.fodp');
  fs.writeFileSync(source, flatPresentation(titles));
  python(TITLE_PLACEHOLDERS, [convertWithOffice(home, source, 'pptx'), dest]);
  return dest;
}

// A PDF of one page per entry of `pages` (with `onePage`, one paragraph each on one page), written by
// LibreOffice, at `dest` (`timeout`: LibreOffice's
// first start on a busy machine may take minutes).
export function pdf(home, pages, dest, { timeout = 300000, onePage = false } = {}) {
  const source = path.join(home.root, 'text-source.fodt');
  fs.writeFileSync(source, flatText(pages, { onePage }));
  fs.copyFileSync(convertWithOffice(home, source, 'pdf', { timeout }), dest);
  return dest;
}

// Page code that binds `h` to the editor handle of the window's active tab, through the shell's own
// module (the one an automation host talks to).
export const HANDLE = `const shell = await import(document.querySelector('script[type="module"]').src);
  const h = shell.handleOfKey(window.KovaSuiteTabs.snapshot().activeKey);
  if (!h) throw new Error('no editor handle for the active tab');`;

// A call waits on the editor, which on a loaded machine may still be busy with the document it just showed.
export const handle = (road, win, body, timeout = 120000) => road.eval(win, `${HANDLE}\n${body}`, timeout);

// The word processor of a window, its text, and an edit as a person makes it: the caret put at the end of
// the paragraph `paragraph`, ` road` typed with real key events, the title marked unsaved.
export const WRITER = "const w = document.querySelector('.editor-host:not([inert]) [data-kova-writer]') || document.querySelector('[data-kova-writer]');";
export const writerShows = (road, win, text, timeout = 180000) =>
  road.until(win, `the writer showing ${JSON.stringify(text)}`, `${WRITER} return !!w && w.querySelector('.kw-canvas')?.textContent.includes(${JSON.stringify(text)})`, timeout);

export async function writerAppend(road, win, paragraph, words) {
  await writerShows(road, win, paragraph);
  await road.until(win, 'no loading dialog', 'return !document.querySelector("dialog.kova-document-load")', 120000);
  await road.eval(win, `${WRITER}
    const para = [...w.querySelectorAll('.kova-para')].find((x) => x.textContent === ${JSON.stringify(paragraph)});
    if (!para) throw new Error('no paragraph ' + ${JSON.stringify(paragraph)});
    w.querySelector('.kw-canvas').focus();
    const runs = para.querySelectorAll('.kova-run');
    const range = document.createRange();
    range.selectNodeContents(runs[runs.length - 1]);
    range.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    return true`);
  await road.keys(win, [], words);
  await writerShows(road, win, paragraph + words, 120000);
}

const windowTitle = async (road, win) => (await road.request({ op: 'windows' })).find((w) => w.id === win.id)?.title ?? null;
const waitTitle = async (road, win, dirty) => {
  const end = Date.now() + 120000;
  for (;;) {
    const title = await windowTitle(road, win);
    if (title !== null && title.includes('●') === dirty) return title;
    if (Date.now() > end) throw new Error(`timed out waiting for the title ${dirty ? 'with' : 'without'} the unsaved mark (last: ${title})`);
    await new Promise((r) => setTimeout(r, 100));
  }
};

// Ctrl+S in `win` once the title marks the edit; answers how the save ended ('save:in-place', 'save:as', …)
// once the title is clean again (or the save ended otherwise).
export async function saveWithKeys(road, win) {
  await waitTitle(road, win, true);
  const since = await road.eval(win, 'return (window.KovaApp?.marks ?? []).length');
  await road.keys(win, [{ key: 's', ctrl: true }]);
  const saved = await road.until(win, 'the save to end', `return (window.KovaApp?.marks ?? []).slice(${since}).find((m) => ['save:in-place', 'save:as', 'save:error', 'save:cancel'].includes(m.what)) ?? null`, 120000);
  if (saved.what === 'save:in-place' || saved.what === 'save:as') await waitTitle(road, win, false);
  return saved;
}

// A folder of answers for the program's file dialogs: every save dialog is answered with `saveAs`.
export function dialogsAnswering(home, saveAs) {
  const dialogs = path.join(home.root, 'dialogs');
  fs.mkdirSync(dialogs);
  fs.writeFileSync(path.join(dialogs, 'save-answer'), saveAs + '\n');
  return dialogs;
}
// The dialogs the program asked for, as [kind, proposed name, folder].
export const askedDialogs = (dialogs) => {
  const file = path.join(dialogs, 'asked.jsonl');
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, 'utf8').trim().split('\n').map((l) => JSON.parse(l)).map((a) => [a.kind, a.fileName, a.startFolder]);
};

// The text LibreOffice reads from the text document `file`, one paragraph a line; officeTexts for several
// files in one LibreOffice start.
export const officeTexts = (office, home, files) => office.convertAll(home, files, 'txt').map((f) => fs.readFileSync(f, 'utf8'));
export const officeText = (office, home, file) => officeTexts(office, home, [file])[0];
// The next save dialog is answered with `saveAs`.
export const answerSaves = (dialogs, saveAs) => fs.writeFileSync(path.join(dialogs, 'save-answer'), saveAs + '\n');

// Rewrites the main part's content type of the OOXML package `file` from `from` to `to`, as Office labels
// the package kinds LibreOffice writes under a plainer type (a .dotm as a template without macros, a .ppsx
// as a presentation).
const RETYPE = `
import sys, zipfile, shutil
src, old, new = sys.argv[1], sys.argv[2], sys.argv[3]
tmp = src + '.retype'
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(tmp, 'w', zipfile.ZIP_DEFLATED) as zout:
    for item in zin.infolist():
        data = zin.read(item.filename)
        if item.filename == '[Content_Types].xml':
            text = data.decode('utf-8')
            if ('ContentType="%s"' % old) not in text:
                sys.exit('no main part of type ' + old)
            data = text.replace('ContentType="%s"' % old, 'ContentType="%s"' % new, 1).encode('utf-8')
        zout.writestr(item, data)
shutil.move(tmp, src)
`;
export const retype = (file, from, to) => python(RETYPE, [file, from, to]);

// The spreadsheet grid of the tab in front.
export const GRID = `const root = document.querySelector('.editor-host:not([inert]) [data-product="spread"]') || document;`;
export const showsCell = (road, win, ref, text, timeout = 180000) =>
  road.until(win, `${ref} showing ${JSON.stringify(text)}`, `${GRID} return root.querySelector('.tv-cell[data-ref="${ref}"]')?.textContent === ${JSON.stringify(text)}`, timeout);

// Types `word` into A`row` (the grid takes the keyboard with A1 active, as after a click) and waits for it.
export async function typeIntoColumnA(road, win, row, word) {
  await road.eval(win, `${GRID} root.querySelector('.tv-grid').focus(); return true`);
  await road.until(win, 'A1 active', `${GRID} return root.querySelector('.tv-namebox').value === 'A1'`, 120000);
  for (let r = 1; r < row; r++) await road.keys(win, [{ key: 'Down' }]);
  await road.until(win, `A${row} active`, `${GRID} return root.querySelector('.tv-namebox').value === 'A${row}'`, 120000);
  await road.keys(win, [], word);
  await road.keys(win, [{ key: 'Return' }]);
  await showsCell(road, win, `A${row}`, word);
}

// The PDF editor of the window's active tab, as `root`.
export const PDF_VIEW = `const root = document.querySelector('.editor-host:not([inert]) [data-product="pdf"]') || document;`;

// Ctrl+S on the PDF editor's page column (as after a click on a page): the save is in place, the title
// comes back clean and qpdf finds the file sound.
export async function savePdfInPlace(road, win, file) {
  await road.eval(win, `${PDF_VIEW} root.querySelector('.kpdf-pages').focus(); return true`);
  const since = (await marks(road, win)).length;
  await road.keys(win, [{ key: 's', ctrl: true }]);
  const saved = await nextMark(road, win, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], 60000);
  assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
  await waitFor('the clean title', async () => !(await windowTitle(road, win))?.includes('●'), { timeout: 60000 });
  execFileSync('qpdf', ['--check', file]);
}

// A workbook made by openpyxl at `dest`: `rows` × `cols` cells holding row × column, and `word` in B2.
export function gridWorkbook(dest, { rows = 39, cols = 9, word = '키위' } = {}) {
  python(`import sys, openpyxl
w = openpyxl.Workbook()
s = w.active
for r in range(1, ${rows + 1}):
    for c in range(1, ${cols + 1}): s.cell(r, c, r * c)
s['B2'] = sys.argv[2]
w.save(sys.argv[1])`, [dest, word]);
  return dest;
}

// An HWPX of one paragraph, written by our HWP engine, at `dest`.
export function hwpx(dest, text) {
  const doc = createBlankDocument();
  doc.insertText({ section: 0, paragraph: 0, offset: 0 }, text);
  fs.writeFileSync(dest, doc.exportHwpx());
  return dest;
}

/**
 * An HWPX of `pages` pages made by our HWP engine: numbered paragraphs of Korean and Latin text ("<n>번째
 * 문단: …"), a 3 × 3 table every 300 paragraphs. → {bytes, pages, paragraphs}.
 */
export function longHwpx(pages) {
  const line = (i) => `${i}번째 문단: 다람쥐 헌 쳇바퀴에 타고파. The quick brown fox jumps over the lazy dog ${i}.`;
  const make = (count) => {
    const doc = createBlankDocument();
    const texts = Array.from({ length: count }, (_, i) => line(i + 1));
    doc.insertText({ section: 0, paragraph: 0, offset: 0 }, texts[0]);
    doc.insertParagraphs(0, 0, texts.slice(1));
    for (let p = count - 300; p > 0; p -= 300) doc.insertTable(0, p, 3, 3, { texts: [['품목', '수량', '비고'], ['사과', '12', ''], ['배', '8', '']] });
    return doc;
  };
  let count = pages * 32;
  let doc = make(count);
  // Fewer paragraphs in proportion until it fits, then more in small steps while it still does.
  while (doc.pageCount() > pages) doc = make(count = Math.min(count - 1, Math.floor((count * pages) / doc.pageCount())));
  for (let next = make(count + 25); next.pageCount() <= pages; next = make(count + 25)) {
    doc = next;
    count += 25;
  }
  return { bytes: doc.exportHwpx(), pages: doc.pageCount(), paragraphs: doc.paragraphCount(0) };
}
