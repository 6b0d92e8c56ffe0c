// The word processor's reviewing, table, paragraph and page commands on a python-docx file, each through
// real pointer clicks on the ribbon and the panes and real keys: a comment, a reply and the thread
// resolved in the comments pane; tracked typing accepted and rejected all at once and one change at
// the caret, one by one in the changes pane, and kept (one insertion for a run of typing); a link; paragraph spacing; a table's rows,
// columns (a new one keeps the table inside the text width), a merge (the right cell's text joins the
// left one's) and a split, and a cell's fill, alignment and header flag; the left
// margin; a heading reached from the navigation pane. Ctrl+S writes the file, and the package as
// python-docx opens it and LibreOffice's reading of it both hold every change.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { waitFor, withProgram } from './lib/road.mjs';
import { START_MS, STEP_MS, shows } from './lib/editors.mjs';
import { PARA, click, fillField, press, saveInPlace, select } from './lib/writer-ribbon.mjs';
import { WRITER, convertWithOffice, handle, python } from './lib/office-fixtures.mjs';

const MAKE = `
import sys, docx
d = docx.Document()
d.add_heading('Review plan', 1)
d.add_paragraph('Budget line')
d.add_paragraph('Call the supplier')
d.add_paragraph('See the website')
d.add_paragraph('Spacing here')
t = d.add_table(rows=2, cols=2)
t.style = 'Table Grid'
for cell, text in zip(t._cells, ('A1', 'B1', 'A2', 'B2')):
    cell.text = text
d.add_paragraph('Closing words')
d.add_heading('Second heading', 1)
d.add_paragraph('Last line')
d.save(sys.argv[1])
`;

// The saved package as python-docx opens it: comments with their thread and resolved state, the tracked
// insertion, the link, the spacing, the table and the left margin.
const READ_DOCX = `
import sys, json, docx
from docx.oxml.ns import qn
W15 = '{http://schemas.microsoft.com/office/word/2012/wordml}'
d = docx.Document(sys.argv[1])
part = lambda name: next((p for p in d.part.package.iter_parts() if str(p.partname) == name), None)
from lxml import etree
xml = lambda p: etree.fromstring(p.blob) if p is not None else None
comments = xml(part('/word/comments.xml'))
texts = [''.join(t.text or '' for t in c.iter(qn('w:t'))) for c in comments.findall(qn('w:comment'))] if comments is not None else []
ext = xml(part('/word/commentsExtended.xml'))
done = [e.get(W15 + 'done') for e in ext.iter(W15 + 'commentEx')] if ext is not None else []
parents = [bool(e.get(W15 + 'paraIdParent')) for e in ext.iter(W15 + 'commentEx')] if ext is not None else []
body = d.element.body
ins = [''.join(t.text or '' for t in i.iter(qn('w:t'))) for i in body.iter(qn('w:ins'))]
text = lambda p: ''.join(t.text or '' for t in p.iter(qn('w:t')))
paras = {text(p): p for p in body.iter(qn('w:p'))}
links = []
for h in body.iter(qn('w:hyperlink')):
    rid = h.get(qn('r:id'))
    links.append([text(h), d.part.rels[rid].target_ref if rid else None])
sp = paras['Spacing here'].find(qn('w:pPr') + '/' + qn('w:spacing'))
table = d.tables[0]
first = table._tbl.tr_lst[0]
tc = first.tc_lst[0]
tcpr = tc.tcPr
shd = tcpr.find(qn('w:shd')) if tcpr is not None else None
va = tcpr.find(qn('w:vAlign')) if tcpr is not None else None
trpr = first.trPr
print(json.dumps({
  'comments': texts, 'done': done, 'replies': parents, 'ins': ins,
  'deleted': [text(x) for x in body.iter(qn('w:del'))],
  'supplier': [k for k in paras if k.startswith('Call the supplier')],
  'links': links, 'before': sp.get(qn('w:before')) if sp is not None else None,
  'table': [[''.join(t.text or '' for t in c.iter(qn('w:t'))) for c in r.tc_lst] for r in table._tbl.tr_lst],
  'fill': shd.get(qn('w:fill')) if shd is not None else None, 'valign': va.get(qn('w:val')) if va is not None else None,
  'header': trpr is not None and trpr.find(qn('w:tblHeader')) is not None,
  'left': d.sections[-1].left_margin.mm,
  'grid': [int(g.get(qn('w:w'))) for g in table._tbl.tblGrid.iter(qn('w:gridCol'))],
}))
`;

// LibreOffice's flat ODF of the saved file: comments, tracked insertions, links, the table and the page's left margin.
const READ_FODT = `
import sys, json
import xml.etree.ElementTree as ET
NS = {'office': 'urn:oasis:names:tc:opendocument:xmlns:office:1.0', 'text': 'urn:oasis:names:tc:opendocument:xmlns:text:1.0',
      'table': 'urn:oasis:names:tc:opendocument:xmlns:table:1.0', 'style': 'urn:oasis:names:tc:opendocument:xmlns:style:1.0',
      'fo': 'urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0', 'xlink': 'http://www.w3.org/1999/xlink'}
q = lambda p, n: '{%s}%s' % (NS[p], n)
root = ET.parse(sys.argv[1]).getroot()
notes = [''.join(p.itertext()) for a in root.iter(q('office', 'annotation')) for p in a.iter(q('text', 'p'))]
changes = [c.find(q('text', 'insertion')) is not None for c in root.iter(q('text', 'changed-region'))]
links = [[''.join(a.itertext()), a.get(q('xlink', 'href'))] for a in root.iter(q('text', 'a'))]
cell = lambda c: ''.join(''.join(p.itertext()) for p in c.iter(q('text', 'p')))
rows = [[cell(c) for c in r.iter(q('table', 'table-cell'))] for t in root.iter(q('table', 'table')) for r in t.iter(q('table', 'table-row'))]
margins = [pl.find(q('style', 'page-layout-properties')).get(q('fo', 'margin-left')) for pl in root.iter(q('style', 'page-layout'))]
print(json.dumps({'notes': notes, 'insertions': changes.count(True), 'links': links, 'rows': rows, 'margins': margins}))
`;

const PANE = "const pane = w.querySelector('.kw-pane');";
const THREAD = `${PANE} const thread = pane && !pane.hidden ? pane.querySelector('.kw-thread') : null;`;
// Page code: the blue, underlined runs that show tracked insertions, by their text.
const TRACKED = "const tracked = [...w.querySelectorAll('.page-content .kova-run')].filter((r) => getComputedStyle(r).color === 'rgb(26, 95, 180)').map((r) => r.textContent);";
// Page code: the texts of the changes the changes pane lists, in its order.
const CHANGES = "const changes = [...w.querySelectorAll('.kw-pane:not([hidden]) .kw-change-text')].map((c) => c.textContent);";
// The pane's button `action` of the change that shows `text`.
const changeButton = (text, action) => `(w) => [...w.querySelectorAll('.kw-pane .kw-change')].find((c) => c.querySelector('.kw-change-text').textContent === ${JSON.stringify(text)})?.querySelector('[data-change-action="${action}"]')`;
const FIRST_ROW = "const table = w.querySelector('.page-content table'); const row = table?.querySelector('tr'); const cells = row ? [...row.cells] : [];";

const ok = (road, win) => click(road, win, 'the dialog\'s OK button', '(w) => w.querySelector(\'dialog.kw-form [data-dialog-button="ok"]\')');

// A dialog's text typed into its focused first field and confirmed.
async function writeIn(road, win, name, text, confirm) {
  await fillField(road, win, name, text);
  await confirm();
}

async function typeAt(road, win, paragraph, offset, text, shown) {
  await select(road, win, [paragraph, offset, paragraph, offset]);
  await road.keys(win, [], text);
  await road.until(win, `${text} typed`, `${WRITER} ${PARA} return !!para(${JSON.stringify(shown)})`, STEP_MS);
}

// Each command: how it is given, and what the page then shows.
const COMMANDS = [
  {
    name: 'a comment',
    run: async (road, win) => {
      await select(road, win, ['Budget line', 0, 'Budget line', 6]);
      await press(road, win, 'review', 'comment-add');
      await writeIn(road, win, 'text', 'Check the total', () => ok(road, win));
    },
    shows: `${THREAD} return !!thread && thread.querySelectorAll('.kw-comment').length === 1 && thread.textContent.includes('Check the total')`,
  },
  {
    name: 'a reply',
    run: async (road, win) => {
      await click(road, win, 'the reply button', '(w) => w.querySelector(\'.kw-thread [data-comment-action="reply"]\')');
      await writeIn(road, win, 'text', 'Total checked', () => ok(road, win));
    },
    shows: `${THREAD} return !!thread && thread.querySelectorAll('.kw-comment').length === 2 && thread.textContent.includes('Total checked')`,
  },
  {
    name: 'the thread resolved',
    run: (road, win) => click(road, win, 'the resolve button', '(w) => w.querySelector(\'.kw-thread [data-comment-action="resolve"]\')'),
    shows: `${THREAD} return !!thread?.classList.contains('is-resolved')`,
  },
  {
    name: 'tracking on, typing accepted',
    run: async (road, win) => {
      await press(road, win, 'review', 'track-changes');
      await road.until(win, 'tracking shown on', `${WRITER} return w.querySelector('[data-action="track-changes"]').getAttribute('aria-pressed') === 'true'`, STEP_MS);
      await typeAt(road, win, 'Call the supplier', 17, ' today', 'Call the supplier today');
      await road.until(win, 'the insertion marked', `${WRITER} ${TRACKED} return tracked.join('') === ' today'`, STEP_MS);
      await press(road, win, 'review', 'accept-all');
    },
    shows: `${TRACKED} ${PARA} return tracked.length === 0 && !!para('Call the supplier today')`,
  },
  {
    name: 'one of two changes rejected at the caret',
    run: async (road, win) => {
      await typeAt(road, win, 'Last line', 9, ' here', 'Last line here');
      await typeAt(road, win, 'Call the supplier today', 23, ' maybe', 'Call the supplier today maybe');
      await road.until(win, 'both insertions marked', `${WRITER} ${TRACKED} return tracked.join('') === ' maybe here'`, STEP_MS);
      await press(road, win, 'review', 'reject-change');
    },
    shows: `${TRACKED} ${PARA} return tracked.join('') === ' here' && !!para('Call the supplier today') && !!para('Last line here')`,
  },
  {
    name: 'the other accepted at the caret',
    run: async (road, win) => {
      await select(road, win, ['Last line here', 12, 'Last line here', 12]);
      await press(road, win, 'review', 'accept-change');
    },
    shows: `${TRACKED} ${PARA} return tracked.length === 0 && !!para('Last line here')`,
  },
  {
    name: 'each change listed in the changes pane, one rejected and one accepted there',
    run: async (road, win) => {
      await typeAt(road, win, 'Budget line', 11, ' twice', 'Budget line twice');
      await typeAt(road, win, 'Call the supplier today', 23, ' maybe', 'Call the supplier today maybe');
      await press(road, win, 'review', 'changes-pane');
      await road.until(win, 'both changes listed', `${WRITER} ${CHANGES} return changes.join('|') === ' twice| maybe'`, STEP_MS);
      await click(road, win, 'reject on the second change', changeButton(' maybe', 'reject'));
      await road.until(win, 'one change left', `${WRITER} ${CHANGES} ${TRACKED} return changes.join('|') === ' twice' && tracked.join('') === ' twice'`, STEP_MS);
      await click(road, win, 'accept on the change left', changeButton(' twice', 'accept'));
    },
    shows: `${CHANGES} ${TRACKED} ${PARA} return changes.length === 0 && tracked.length === 0 && !!w.querySelector('.kw-pane .kw-pane-empty')
      && !!para('Budget line twice') && !!para('Call the supplier today')`,
  },
  {
    name: 'tracked typing rejected',
    run: async (road, win) => {
      await typeAt(road, win, 'Call the supplier today', 23, ' maybe', 'Call the supplier today maybe');
      await road.until(win, 'the insertion marked', `${WRITER} ${TRACKED} return tracked.join('') === ' maybe'`, STEP_MS);
      await press(road, win, 'review', 'reject-all');
    },
    shows: `${TRACKED} ${PARA} return tracked.length === 0 && !!para('Call the supplier today')`,
  },
  {
    name: 'tracked typing kept, tracking off',
    run: async (road, win) => {
      await typeAt(road, win, 'Call the supplier today', 23, ' soon', 'Call the supplier today soon');
      await press(road, win, 'review', 'track-changes');
    },
    shows: `${TRACKED} return tracked.join('') === ' soon' && w.querySelector('[data-action="track-changes"]').getAttribute('aria-pressed') === 'false'`,
  },
  {
    name: 'a link',
    run: async (road, win) => {
      await select(road, win, ['See the website', 8, 'See the website', 15]);
      await road.keys(win, [{ key: 'k', ctrl: true }]);
      await writeIn(road, win, 'href', 'https://example.com/plan', () => road.keys(win, [{ key: 'Return' }]));
    },
    shows: "const a = w.querySelector('.page-content a[href=\"https://example.com/plan\"]'); return a?.textContent === 'website'",
  },
  {
    name: 'spacing before a paragraph',
    run: async (road, win) => {
      await select(road, win, ['Spacing here', 3, 'Spacing here', 3]);
      await press(road, win, 'home', 'paragraph-dialog');
      await writeIn(road, win, 'before', '24', () => road.keys(win, [{ key: 'Return' }]));
    },
    shows: `${PARA} const p = para('Spacing here'); return !!p && Math.abs(parseFloat(getComputedStyle(p).paddingTop) - 32) < 0.5`,
  },
  {
    name: 'a row below',
    run: async (road, win) => {
      await select(road, win, ['A1', 1, 'A1', 1]);
      await press(road, win, 'insert', 'row-below');
    },
    shows: `${FIRST_ROW} return table?.querySelectorAll('tr').length === 3`,
  },
  {
    name: 'a column on the right',
    run: async (road, win) => {
      await select(road, win, ['B1', 1, 'B1', 1]);
      await press(road, win, 'insert', 'column-right');
    },
    // Three columns, and the table no wider than the text.
    shows: `${FIRST_ROW} const body = table?.closest('.page-content').getBoundingClientRect();
      return cells.length === 3 && [...table.querySelectorAll('tr')].every((r) => r.cells.length === 3) && table.getBoundingClientRect().right <= body.right + 1`,
  },
  {
    name: 'cells merged',
    run: async (road, win) => {
      await select(road, win, ['A1', 1, 'A1', 1]);
      await press(road, win, 'insert', 'cell-merge');
    },
    shows: `${FIRST_ROW} return cells.length === 2 && cells[0].colSpan === 2`,
  },
  {
    name: 'the cell split',
    run: async (road, win) => {
      await select(road, win, ['A1', 1, 'A1', 1]);
      await press(road, win, 'insert', 'cell-split');
    },
    shows: `${FIRST_ROW} return cells.length === 3 && cells[0].colSpan === 1`,
  },
  {
    name: 'the cell formatted',
    run: async (road, win) => {
      await select(road, win, ['A1', 1, 'A1', 1]);
      await press(road, win, 'insert', 'cell-format');
      // Each choice one step down its list: grey fill, centred, a header row.
      for (const [name, value] of [['fill', 'D9D9D9'], ['valign', 'center'], ['header', 'yes']]) {
        await road.until(win, `the ${name} list`, `${WRITER} return document.activeElement === w.querySelector('dialog.kw-form [name="${name}"]')`, STEP_MS);
        await road.keys(win, [{ key: 'Down' }]);
        await road.until(win, `${name} chosen`, `${WRITER} return w.querySelector('dialog.kw-form [name="${name}"]').value === '${value}'`, STEP_MS);
        if (name !== 'header') await road.keys(win, [{ key: 'Tab' }]);
      }
      await ok(road, win);
    },
    shows: `${FIRST_ROW} const s = cells[0] && getComputedStyle(cells[0]); return !!s && s.backgroundColor === 'rgb(217, 217, 217)' && s.verticalAlign === 'middle'`,
  },
  {
    name: 'the left margin',
    run: async (road, win) => {
      await select(road, win, ['Closing words', 0, 'Closing words', 0]);
      await press(road, win, 'layout', 'page-setup');
      await road.until(win, 'the page dialog', `${WRITER} return document.activeElement === w.querySelector('dialog.kw-form [name="size"]')`, STEP_MS);
      await road.keys(win, [{ key: 'Tab' }, { key: 'Tab' }, { key: 'Tab' }, { key: 'Tab' }]);
      await writeIn(road, win, 'left', '30', () => road.keys(win, [{ key: 'Return' }]));
    },
    shows: `const sheet = w.querySelector('.kw-canvas > .page-sheet'); const zoom = Number(w.querySelector('.kw-canvas').dataset.zoom || 1);
      const left = (sheet.querySelector('.page-content').getBoundingClientRect().left - sheet.getBoundingClientRect().left) / zoom;
      return Math.abs(left - 30 / 25.4 * 96) < 1`,
  },
  {
    name: 'a heading from the navigation pane',
    run: async (road, win) => {
      await press(road, win, 'view', 'nav-pane');
      await click(road, win, 'the second heading in the pane', "(w) => [...w.querySelectorAll('.kw-pane .kw-nav-link')].find((b) => b.textContent === 'Second heading')");
    },
    shows: `${PARA} const s = getSelection(); return s.rangeCount > 0 && !!para('Second heading')?.contains(s.anchorNode)`,
  },
];

test('kova-suite review.docx: comments, tracked changes, a link, spacing, table structure and cell format, margins and navigation are saved; python-docx and LibreOffice read them', { timeout: 900_000 }, async (t) => {
  await withProgram(t, 'writer-review', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await shows(road, main, 'writer', 'Last line', START_MS);
    for (const command of COMMANDS) {
      await command.run(road, main);
      await road.until(main, `the page after ${command.name}`, `${WRITER} ${command.shows}`, STEP_MS);
    }

    await waitFor('the layout settled', () => handle(road, main, 'return document.fonts.status === "loaded" && !h.native.layoutPending();'), { timeout: STEP_MS });
    assert.equal(await handle(road, main, 'return h.native.verifyLayout();'), true);

    await saveInPlace(road, main);

    const docx = JSON.parse(python(READ_DOCX, [p.doc]));
    assert.deepEqual(docx.comments, ['Check the total', 'Total checked']);
    assert.deepEqual(docx.done, ['1', '1'], 'the thread is not saved as resolved');
    assert.deepEqual(docx.replies, [false, true], 'the reply is not saved in its thread');
    // A run of typing is one insertion.
    assert.deepEqual(docx.ins, [' soon']);
    assert.deepEqual(docx.deleted, []);
    assert.deepEqual(docx.supplier, ['Call the supplier today soon']);
    assert.deepEqual(docx.links, [['website', 'https://example.com/plan']]);
    assert.equal(docx.before, '480');
    assert.deepEqual(docx.table, [['A1B1', '', ''], ['', '', ''], ['A2', 'B2', '']]);
    assert.deepEqual([docx.fill, docx.valign, docx.header], ['D9D9D9', 'center', true]);
    // python-docx made the table 6 inches wide, the text's width: three columns share it.
    assert.equal(docx.grid.length, 3);
    assert.ok(docx.grid.reduce((a, v) => a + v) <= 8640 + 3, JSON.stringify(docx.grid));
    assert.ok(Math.abs(docx.left - 30) < 0.1, `left margin ${docx.left} mm`);

    const flat = JSON.parse(python(READ_FODT, [convertWithOffice(home, p.doc, 'fodt')]));
    assert.deepEqual([...flat.notes].sort(), ['Check the total', 'Total checked']);
    assert.equal(flat.insertions, 1, 'LibreOffice reads one tracked insertion');
    assert.deepEqual(flat.links, [['website', 'https://example.com/plan']]);
    assert.deepEqual(flat.rows, [['A1B1', '', ''], ['', '', ''], ['A2', 'B2', '']]);
    assert.ok(flat.margins.some((m) => /^(3cm|1\.181\d*in|30mm)$/.test(m)), JSON.stringify(flat.margins));
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'review.docx');
      python(MAKE, [doc]);
      return { doc };
    },
  });
});
