// The word processor's everyday commands on a python-docx file, each through real pointer clicks on
// the ribbon and real keys: a bulleted and a numbered list, a font size typed in the font dialog, a
// text colour, a highlight, a paragraph indented, a table inserted at the caret in the middle of a
// paragraph, a heading style from the ribbon and one by its key, a page break by its key, find and
// replace. The pages shown are then the pages a fresh layout gives. Ctrl+S writes the file, and
// python-docx and LibreOffice both read every change back.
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
d.add_heading('Project plan', 1)
d.add_paragraph('Apples')
d.add_paragraph('Pears')
d.add_paragraph('Summary')
d.add_paragraph('Step one')
d.add_paragraph('Step two')
d.add_paragraph('Total due soon')
d.add_paragraph('Before after')
d.add_paragraph('Next steps')
d.add_paragraph('Status: draft, still a draft.')
d.save(sys.argv[1])
`;

// Body order, the list format of each listed paragraph, and each run's size and colour, as python-docx reads them.
const READ_DOCX = `
import sys, json, docx
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
order = []
for el in d.element.body.iterchildren():
    if el.tag == qn('w:p'):
        order.append(['p', ''.join(t.text or '' for t in el.iter(qn('w:t')))])
    elif el.tag == qn('w:tbl'):
        rows = el.findall(qn('w:tr'))
        order.append(['table', len(rows), len(rows[0].findall(qn('w:tc')))])
numbering = d.part.numbering_part.element
def level_format(num_id):
    num = [n for n in numbering.findall(qn('w:num')) if n.get(qn('w:numId')) == num_id][0]
    aid = num.find(qn('w:abstractNumId')).get(qn('w:val'))
    ab = [a for a in numbering.findall(qn('w:abstractNum')) if a.get(qn('w:abstractNumId')) == aid][0]
    lvl = [l for l in ab.findall(qn('w:lvl')) if l.get(qn('w:ilvl')) == '0'][0]
    return lvl.find(qn('w:numFmt')).get(qn('w:val'))
lists = {}
for p in d.paragraphs:
    ppr = p._p.pPr
    if ppr is not None and ppr.numPr is not None and ppr.numPr.numId is not None:
        lists[p.text] = [level_format(str(ppr.numPr.numId.val)), str(ppr.numPr.numId.val)]
runs = {}
for p in d.paragraphs:
    for r in p.runs:
        if r.text:
            runs[r.text] = [r.font.size.pt if r.font.size else None, str(r.font.color.rgb) if r.font.color is not None and r.font.color.type is not None else None]
styles = {p.text: p.style.name for p in d.paragraphs}
breaks = [p.text for p in d.paragraphs if p.paragraph_format.page_break_before]
marked = {r.text: r._r.rPr.find(qn('w:highlight')).get(qn('w:val')) for p in d.paragraphs for r in p.runs
          if r.text and r._r.rPr is not None and r._r.rPr.find(qn('w:highlight')) is not None}
indents = {p.text: p.paragraph_format.left_indent.pt for p in d.paragraphs if p.paragraph_format.left_indent}
print(json.dumps({'order': order, 'lists': lists, 'runs': runs, 'styles': styles, 'breaks': breaks, 'marked': marked, 'indents': indents}))
`;

// The same from LibreOffice's flat ODF of the saved file: list kinds, span sizes and colours, tables.
const READ_FODT = `
import sys, json
import xml.etree.ElementTree as ET
NS = {'text': 'urn:oasis:names:tc:opendocument:xmlns:text:1.0', 'style': 'urn:oasis:names:tc:opendocument:xmlns:style:1.0',
      'fo': 'urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0', 'table': 'urn:oasis:names:tc:opendocument:xmlns:table:1.0'}
q = lambda p, n: '{%s}%s' % (NS[p], n)
root = ET.parse(sys.argv[1]).getroot()
props = {}
backgrounds = {}
margins = {}
for st in root.iter(q('style', 'style')):
    tp = st.find(q('style', 'text-properties'))
    if tp is not None:
        props[st.get(q('style', 'name'))] = [tp.get(q('fo', 'font-size')), tp.get(q('fo', 'color'))]
        backgrounds[st.get(q('style', 'name'))] = tp.get(q('fo', 'background-color'))
    pp = st.find(q('style', 'paragraph-properties'))
    if pp is not None and pp.get(q('fo', 'margin-left')):
        margins[st.get(q('style', 'name'))] = pp.get(q('fo', 'margin-left'))
kinds = {}
for ls in root.iter(q('text', 'list-style')):
    levels = list(ls)
    kinds[ls.get(q('style', 'name'))] = levels[0].tag.split('}')[1] if levels else None
spans = {}
marked = {}
for sp in root.iter(q('text', 'span')):
    t = ''.join(sp.itertext())
    if t:
        spans[t] = props.get(sp.get(q('text', 'style-name')), [None, None])
        marked[t] = backgrounds.get(sp.get(q('text', 'style-name')))
# Left margins in points, whatever unit LibreOffice writes.
PT = {'pt': 1, 'in': 72, 'cm': 72 / 2.54, 'mm': 72 / 25.4}
unit = lambda v: round(float(v[:-2]) * PT[v[-2:]], 1)
indents = {''.join(p.itertext()): unit(margins[p.get(q('text', 'style-name'))]) for p in root.iter(q('text', 'p')) if p.get(q('text', 'style-name')) in margins}
lists = {}
for l in root.iter(q('text', 'list')):
    for p in l.iter(q('text', 'p')):
        lists[''.join(p.itertext())] = kinds.get(l.get(q('text', 'style-name')))
cell = lambda c: '|'.join(''.join(p.itertext()) for p in c.iter(q('text', 'p')))
tables = [[[cell(c) for c in r.iter(q('table', 'table-cell'))] for r in t.iter(q('table', 'table-row'))] for t in root.iter(q('table', 'table'))]
paras = [''.join(p.itertext()) for p in root.iter(q('text', 'p'))]
print(json.dumps({'spans': spans, 'lists': lists, 'tables': tables, 'paras': paras, 'marked': marked, 'indents': indents}))
`;

// Each command: what is selected first, how it is given, and what the page then shows.
const COMMANDS = [
  {
    name: 'bullets',
    select: ['Apples', 0, 'Pears', 5],
    run: (road, win) => press(road, win, 'home', 'list-bullet'),
    shows: `${PARA} return ['Apples', 'Pears'].every((t) => para(t)?.querySelector('.kova-list-marker')?.textContent.includes('•'))`,
  },
  {
    name: 'numbers',
    select: ['Step one', 0, 'Step two', 8],
    run: (road, win) => press(road, win, 'home', 'list-number'),
    shows: `${PARA} return para('Step one')?.querySelector('.kova-list-marker')?.textContent.includes('1.') && para('Step two')?.querySelector('.kova-list-marker')?.textContent.includes('2.')`,
  },
  {
    name: 'font size',
    select: ['Total due soon', 0, 'Total due soon', 5],
    run: async (road, win) => {
      await press(road, win, 'home', 'font-dialog');
      await fillField(road, win, 'size', '20', { from: 'font' });
      await road.keys(win, [{ key: 'Return' }]);
    },
    shows: `const run = [...w.querySelectorAll('.page-content .kova-run')].find((x) => x.textContent === 'Total');
      return !!run && !w.querySelector('dialog.kw-form') && Math.abs(parseFloat(getComputedStyle(run).fontSize) - 20 * 4 / 3) < 0.1`,
  },
  {
    name: 'text colour',
    select: ['Pears', 0, 'Pears', 5],
    run: (road, win) => press(road, win, 'home', 'font-color'),
    shows: `const run = [...w.querySelectorAll('.page-content .kova-run')].find((x) => x.textContent === 'Pears');
      return !!run && getComputedStyle(run).color === 'rgb(255, 0, 0)'`,
  },
  {
    name: 'highlight',
    select: ['Apples', 0, 'Apples', 6],
    run: (road, win) => press(road, win, 'home', 'highlight'),
    shows: `const run = [...w.querySelectorAll('.page-content .kova-run')].find((x) => x.textContent === 'Apples');
      return !!run && getComputedStyle(run).backgroundColor === 'rgb(255, 255, 0)'`,
  },
  {
    name: 'indent',
    select: ['Total due soon', 6, 'Total due soon', 6],
    run: (road, win) => press(road, win, 'home', 'indent-more'),
    shows: `${PARA} const p = para('Total due soon'); return !!p && Math.abs(parseFloat(getComputedStyle(p).paddingLeft) - 24) < 0.5`,
  },
  {
    name: 'table at the caret',
    select: ['Before after', 7, 'Before after', 7],
    run: async (road, win) => {
      await press(road, win, 'insert', 'insert-table');
      await fillField(road, win, 'rows', '2');
      await fillField(road, win, 'columns', '2', { from: 'rows' });
      await road.keys(win, [{ key: 'Return' }]);
    },
    shows: `${PARA} const a = para('Before '); const b = para('after'); const table = w.querySelector('.page-content table');
      return !!a && !!b && !!table && table.querySelectorAll('tr').length === 2
        && !!(a.compareDocumentPosition(table) & Node.DOCUMENT_POSITION_FOLLOWING) && !!(table.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING)`,
  },
  {
    name: 'heading',
    select: ['Next steps', 0, 'Next steps', 4],
    run: (road, win) => press(road, win, 'home', 'heading-2'),
    shows: `const run = [...w.querySelectorAll('.page-content .kova-run')].find((x) => x.textContent === 'Next steps');
      return !!run && Number(getComputedStyle(run).fontWeight) >= 600`,
  },
  {
    name: 'heading by its key',
    select: ['Summary', 0, 'Summary', 7],
    run: (road, win) => road.keys(win, [{ key: '1', ctrl: true, alt: true }]),
    shows: `const run = [...w.querySelectorAll('.page-content .kova-run')].find((x) => x.textContent === 'Summary');
      return !!run && Number(getComputedStyle(run).fontWeight) >= 600`,
  },
  {
    name: 'page break by its key',
    select: ['Status: draft, still a draft.', 0, 'Status: draft, still a draft.', 0],
    run: (road, win) => road.keys(win, [{ key: 'Return', ctrl: true }]),
    shows: `${PARA} const page = (t) => Number(para(t)?.closest('.page-sheet')?.dataset.page);
      return page('Status: draft, still a draft.') === page('Next steps') + 1`,
  },
  {
    name: 'find and replace',
    select: ['Status: draft, still a draft.', 0, 'Status: draft, still a draft.', 0],
    run: async (road, win) => {
      await road.keys(win, [{ key: 'h', ctrl: true }]);
      await road.until(win, 'the find field', `${WRITER} return document.activeElement === w.querySelector('.kw-find-input') && !w.querySelector('.kw-replace-input').hidden`);
      await road.keys(win, [], 'draft');
      await road.until(win, 'two hits counted', `${WRITER} return w.querySelector('.kw-find-count').textContent.startsWith('2')`);
      await road.keys(win, [{ key: 'Tab' }], 'final');
      await road.until(win, 'the replacement typed', `${WRITER} return w.querySelector('.kw-replace-input').value === 'final'`);
      await click(road, win, 'the replace-all button', '(w) => w.querySelector(".kw-replace-all")');
    },
    shows: `const text = w.querySelector('.kw-canvas').textContent; return text.includes('Status: final, still a final.') && !text.includes('draft')`,
  },
];

test('kova-suite commands.docx: lists, a font size, a colour, a highlight, an indent, a table at the caret and find-and-replace are saved; python-docx and LibreOffice read them', async (t) => {
  await withProgram(t, 'writer-commands', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await shows(road, main, 'writer', 'Status: draft, still a draft.', START_MS);
    for (const command of COMMANDS) {
      await select(road, main, command.select);
      await command.run(road, main);
      await road.until(main, `the page after ${command.name}`, `${WRITER} ${command.shows}`, STEP_MS);
    }

    // The pages shown after these edits are the pages a fresh layout gives, each within its height.
    await waitFor('the layout settled', () => handle(road, main, 'return document.fonts.status === "loaded" && !h.native.layoutPending();'), { timeout: STEP_MS });
    assert.equal(await handle(road, main, 'return h.native.verifyLayout();'), true);

    // The caret back in the text, as a click there leaves it, then Ctrl+S and the rewrite agreed to.
    await select(road, main, ['Project plan', 0, 'Project plan', 0]);
    await saveInPlace(road, main);

    const docx = JSON.parse(python(READ_DOCX, [p.doc]));
    assert.deepEqual(docx.order, [
      ['p', 'Project plan'], ['p', 'Apples'], ['p', 'Pears'], ['p', 'Summary'], ['p', 'Step one'], ['p', 'Step two'], ['p', 'Total due soon'],
      ['p', 'Before '], ['table', 2, 2], ['p', 'after'], ['p', 'Next steps'], ['p', 'Status: final, still a final.'],
    ]);
    assert.equal(docx.styles['Next steps'], 'Heading 2');
    assert.equal(docx.styles.Summary, 'Heading 1');
    assert.deepEqual(docx.breaks, ['Status: final, still a final.']);
    assert.deepEqual(Object.keys(docx.lists).sort(), ['Apples', 'Pears', 'Step one', 'Step two']);
    assert.deepEqual(['Apples', 'Pears', 'Step one', 'Step two'].map((k) => docx.lists[k][0]), ['bullet', 'bullet', 'decimal', 'decimal']);
    assert.equal(docx.lists.Apples[1], docx.lists.Pears[1], 'one bulleted list');
    assert.equal(docx.lists['Step one'][1], docx.lists['Step two'][1], 'one numbered list');
    assert.deepEqual(docx.runs.Total, [20, null]);
    assert.deepEqual(docx.runs.Pears, [null, 'FF0000']);
    assert.notEqual(docx.runs[' due soon']?.[0], 20);
    assert.deepEqual(docx.marked, { Apples: 'yellow' });
    assert.equal(docx.indents['Total due soon'], 18, JSON.stringify(docx.indents));

    const flat = JSON.parse(python(READ_FODT, [convertWithOffice(home, p.doc, 'fodt')]));
    assert.deepEqual(['Apples', 'Pears', 'Step one', 'Step two'].map((k) => flat.lists[k]),
      ['list-level-style-bullet', 'list-level-style-bullet', 'list-level-style-number', 'list-level-style-number'], JSON.stringify(flat.lists));
    assert.equal(flat.spans.Total?.[0], '20pt', JSON.stringify(flat.spans));
    assert.equal(flat.spans.Pears?.[1]?.toLowerCase(), '#ff0000', JSON.stringify(flat.spans));
    assert.deepEqual(flat.tables, [[['', ''], ['', '']]]);
    assert.equal(flat.marked.Apples?.toLowerCase(), '#ffff00', JSON.stringify(flat.marked));
    assert.equal(flat.indents['Total due soon'], 18, JSON.stringify(flat.indents));
    assert.ok(flat.paras.includes('Before ') && flat.paras.includes('after') && flat.paras.includes('Status: final, still a final.'), JSON.stringify(flat.paras));
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'commands.docx');
      python(MAKE, [doc]);
      return { doc };
    },
  });
});
