// The word processor's automation tools in the real program, on a python-docx file: an agent connects
// through the page's own agent channel (kova-agent/1, JSON-RPC), the person opens the AI pane (Alt+I),
// types a request and sends it with a real click, and the agent reads the document (text, tables, a page
// picture, the body with its evidence) and changes it with every changing tool inside that request. A
// changing call outside the request and stale evidence are refused without a change. The person keeps the
// result (a real click); one Ctrl+Z takes the whole request back and Ctrl+Y brings it again. Ctrl+S writes
// the file, and python-docx and LibreOffice read every change.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { waitFor, withProgram } from './lib/road.mjs';
import { marks, nextMark } from './lib/md.mjs';
import { START_MS, STEP_MS, cleanTitle, clickShown, shows, showsNow } from './lib/editors.mjs';
import { HANDLE, WRITER, convertWithOffice, python } from './lib/office-fixtures.mjs';
import { rgbPng } from './lib/png.mjs';

const MAKE = `
import sys, docx
d = docx.Document()
d.add_heading('Plan', 1)
d.add_paragraph('Alpha line')
d.add_paragraph('Beta line')
d.add_paragraph('Gamma line')
t = d.add_table(rows=3, cols=3)
t.style = 'Table Grid'
for r, row in enumerate([['Item', 'Qty', 'Note'], ['Pen', '2', 'blue'], ['Ink', '1', 'black']]):
    for c, text in enumerate(row):
        t.rows[r].cells[c].text = text
d.add_paragraph('End line')
d.save(sys.argv[1])
`;

const READ = `
import sys, json, docx
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
body = []
for el in d.element.body.iterchildren():
    if el.tag == qn('w:p'):
        body.append(''.join(t.text or '' for t in el.iter(qn('w:t'))))
    elif el.tag == qn('w:tbl'):
        body.append([[''.join(t.text or '' for t in tc.iter(qn('w:t'))) for tc in tr.findall(qn('w:tc'))] for tr in el.findall(qn('w:tr'))])
paras = {p.text: p for p in d.paragraphs}
beta = [[r.text, bool(r.bold), str(r.font.color.rgb) if r.font.color is not None and r.font.color.type is not None else None] for r in paras['Beta line'].runs]
t0 = [t for t in d.tables if t.rows[0].cells[0].text == 'Item'][0]._tbl
fill = t0.findall(qn('w:tr'))[1].findall(qn('w:tc'))[0].find(qn('w:tcPr')).find(qn('w:shd'))
print(json.dumps({
  'body': body,
  'beta': beta,
  'gammaAlign': str(paras['Gamma line'].alignment),
  'endStyle': paras['End line'].style.name,
  'pictures': len(d.inline_shapes),
  'leftMarginMm': round(d.sections[0].left_margin.mm),
  'headerRow': t0.findall(qn('w:tr'))[0].find(qn('w:trPr')) is not None and t0.findall(qn('w:tr'))[0].find(qn('w:trPr')).find(qn('w:tblHeader')) is not None,
  'fill': fill.get(qn('w:fill')) if fill is not None else None,
}))
`;

// The agent's end of a direct channel, kept in the page: what the editor sends lands in `inbox`, pings are
// answered as an agent does.
const CONNECT = `${HANDLE}
  const ch = h.native.agentChannel;
  const road = (window.__roadAgent = { inbox: [], handlers: [], next: 1 });
  road.post = (m) => road.handlers.forEach((fn) => fn(m));
  ch.connect({
    send(m) {
      if (m.method === 'kova.ping') return road.post({ jsonrpc: '2.0', id: m.id, result: { pong: true } });
      road.inbox.push(JSON.parse(JSON.stringify(m)));
    },
    onMessage: (fn) => road.handlers.push(fn),
    close() {},
  });
  return true;`;

test('kova-suite plan.docx: an agent reads and changes it through the agent channel inside a person\'s request', { timeout: 900_000 }, async (t) => {
  await withProgram(t, 'writer-agent', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await shows(road, main, 'writer', 'End line', START_MS);
    await road.until(main, 'no loading dialog', 'return !document.querySelector("dialog.kova-document-load")', STEP_MS);

    const post = async (method, params, notify = false) => road.eval(main, `const r = window.__roadAgent;
      const id = ${notify ? 'undefined' : "'t-' + r.next++"};
      r.post({ jsonrpc: '2.0', ${notify ? '' : 'id, '}method: ${JSON.stringify(method)}, params: ${JSON.stringify(params)} });
      return id ?? null;`);
    const answer = (id) => road.until(main, `the answer to ${id}`, `return window.__roadAgent.inbox.find((m) => m.id === ${JSON.stringify(id)}) ?? null`, STEP_MS);
    const rpc = async (method, params = {}) => {
      const reply = await answer(await post(method, params));
      if (reply.error) throw Object.assign(new Error(`${method}: ${reply.error.message}`), reply.error);
      return reply.result;
    };
    const notified = (method) => road.until(main, `the editor's ${method}`, `return window.__roadAgent.inbox.find((m) => m.method === ${JSON.stringify(method)}) ?? null`, STEP_MS);

    await road.eval(main, CONNECT);
    const hello = await rpc('kova.hello', { protocol: 'kova-agent/1', agent: { name: 'Road agent', location: 'local' } });
    assert.equal(hello.product, 'writer');
    assert.equal(hello.consentRequired, false);
    const listed = hello.tools.map((x) => x.name);
    for (const name of ['doc.info', 'doc.read', 'doc.selection', 'doc.capture', 'doc.reveal', 'writer.readTable', 'writer.formatTableCell',
      'writer.formatTableRow', 'writer.mergeTableCellsRight', 'writer.splitTableCell', 'writer.replaceText', 'writer.replaceTextBoxText',
      'writer.setParagraphStyle', 'writer.formatParagraph', 'writer.formatText', 'writer.insertTable', 'writer.insertObject',
      'writer.setPageLayout', 'writer.insertParagraphs', 'writer.readBody', 'writer.composeBody']) assert.ok(listed.includes(name), name);

    const pane = { code: WRITER, name: 'w' };
    // The person asks: Alt+I opens the pane with the keyboard in its box, the text is typed, 보내기 clicked.
    await road.until(main, 'the AI button', `${WRITER} return !!w.querySelector('.kw-ai button')`, STEP_MS);
    await road.eval(main, `${WRITER} w.querySelector('.kw-canvas').focus(); return true`);
    await road.keys(main, [{ key: 'i', alt: true }]);
    await road.until(main, 'the pane open with its box focused', `${WRITER} const i = w.querySelector('[data-agent-pane] .kw-agent-input'); return !!i && document.activeElement === i || i?.getRootNode?.().activeElement === i`, STEP_MS);
    await road.keys(main, [], 'Tidy the plan');
    await clickShown(road, main, 'the send button', pane, '(w) => w.querySelector("[data-agent-pane] .kw-agent-row .is-primary")');
    const request = (await notified('ui.request')).params;
    assert.equal(request.text, 'Tidy the plan');
    const requestId = request.requestId;

    // Reading.
    const info = await rpc('doc.info');
    assert.deepEqual([info.product, info.name, info.saved, info.readOnly], ['writer', 'plan.docx', true, false]);
    assert.ok(info.pages >= 1);
    const read = await rpc('doc.read', { limit: 50 });
    const id = Object.fromEntries(read.paragraphs.filter((x) => !x.inTable).map((x) => [x.text, x.id]));
    for (const text of ['Plan', 'Alpha line', 'Beta line', 'Gamma line', 'End line']) assert.ok(id[text], text);
    assert.equal(read.tables.length, 1);
    assert.deepEqual(read.tables[0].cells.map((row) => row.map((c) => c.text)), [['Item', 'Qty', 'Note'], ['Pen', '2', 'blue'], ['Ink', '1', 'black']]);
    const tableId = read.tables[0].id;
    assert.ok(read.styles.some((s) => s.id === 'Heading2'), JSON.stringify(read.styles));
    const shot = await rpc('doc.capture', { page: 0, scale: 0.5 });
    const png = Buffer.from(shot.base64, 'base64');
    assert.equal(png.subarray(1, 4).toString(), 'PNG');
    assert.equal(png.readUInt32BE(16), shot.width);
    assert.ok(shot.width > 100 && shot.height > shot.width, `${shot.width}×${shot.height}`);
    assert.deepEqual(await rpc('doc.reveal', { target: { kind: 'paragraph', id: id['Beta line'] } }), { revealed: true });
    // The person selects the paragraph (the caret at its start, Shift+End); the agent reads the selection.
    await road.eval(main, `${WRITER}
      const para = [...w.querySelectorAll('.kw-canvas .kova-para')].find((x) => x.textContent === 'Beta line');
      w.querySelector('.kw-canvas').focus();
      const range = document.createRange();
      range.setStart(para.querySelector('.kova-run').firstChild, 0);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      return true`);
    await road.keys(main, [{ key: 'End', shift: true }]);
    const selected = await waitFor('the selection the agent reads', async () => {
      const s = await rpc('doc.selection');
      return s?.text === 'Beta line' ? s : null;
    }, { timeout: STEP_MS });
    assert.equal(selected.paragraphs[0].id, id['Beta line']);

    // A changing call outside the person's request changes nothing.
    const outside = await answer(await post('writer.replaceText', { requestId: 'r-999', paragraphId: id['Alpha line'], expectedText: 'Alpha line', replacement: 'x' }));
    assert.equal(outside.error?.code, -32020, JSON.stringify(outside));

    // Changing, inside the request.
    const change = (method, params) => rpc(method, { requestId, ...params });
    await change('writer.replaceText', { paragraphId: id['Alpha line'], expectedText: 'Alpha line', from: 6, to: 10, replacement: 'revised' });
    await change('writer.formatText', { paragraphId: id['Beta line'], expectedText: 'Beta', from: 0, to: 4, marks: { bold: true, color: '#C00000' } });
    await change('writer.formatParagraph', { paragraphId: id['Gamma line'], expectedText: 'Gamma line', format: { align: 'center' } });
    await change('writer.setParagraphStyle', { paragraphId: id['End line'], expectedText: 'End line', styleId: 'Heading2' });
    const inserted = await change('writer.insertParagraphs', { afterParagraphId: id['Gamma line'], expectedText: 'Gamma line', paragraphs: [{ text: 'Inserted note' }] });
    await change('writer.insertTable', { afterParagraphId: inserted.paragraphIds[0], expectedText: 'Inserted note', cells: [['Name', 'When'], ['Kim', 'Monday']] });
    const picture = `data:image/png;base64,${rgbPng(40, 20, (x) => (x < 20 ? [200, 30, 30] : [30, 30, 200])).toString('base64')}`;
    await change('writer.insertObject', { afterParagraphId: id['Alpha line'], expectedText: 'Alpha revised', type: 'image', alt: 'Red and blue', width: 80, height: 40, src: picture });

    const rows = await rpc('writer.readTable', { tableId, limit: 3 });
    assert.equal(rows.rowCount, 3);
    const cellOf = (r, c) => rows.rows[r].cells[c].preimage;
    await change('writer.formatTableCell', { tableId, rowIndex: 1, cellIndex: 0, expectedCell: cellOf(1, 0), format: { fill: '#FFEE00' } });
    await change('writer.formatTableRow', { tableId, rowIndex: 0, expectedRow: rows.rows[0].preimage, format: { header: true } });
    await change('writer.mergeTableCellsRight', { tableId, rowIndex: 2, cellIndex: 1, expectedLeft: cellOf(2, 1), expectedRight: cellOf(2, 2) });
    const merged = await rpc('writer.readTable', { tableId, rowIndex: 2 });
    assert.equal(merged.rows[0].cells.length, 2, 'the row has two cells after the merge');
    await change('writer.splitTableCell', { tableId, rowIndex: 2, cellIndex: 1, expectedCell: merged.rows[0].cells[1].preimage });
    const page = (await rpc('doc.read', { limit: 1 })).page;
    await change('writer.setPageLayout', { expectedPage: page, marginsMm: { left: 30, right: 30 } });

    // Body composition with its evidence; stale evidence is refused before anything runs.
    const body = await rpc('writer.readBody', {});
    const endBlock = body.blocks.find((b) => b.text === 'End line');
    const stale = await answer(await post('writer.composeBody', { requestId, target: { afterBlockId: endBlock.id }, expectedBlocks: [{ id: endBlock.id, blockSha256: '0'.repeat(64) }], blocks: [{ kind: 'paragraph', text: 'never' }] }));
    assert.equal(stale.error?.code, -32030, JSON.stringify(stale));
    assert.deepEqual(stale.error.data?.nativeMutationProof, { version: 1, phase: 'preflight', nativeTool: 'writer.composeBody', nativeExecutionStarted: false, sideEffects: false });
    const composed = await change('writer.composeBody', {
      target: { afterBlockId: endBlock.id },
      expectedBlocks: [{ id: endBlock.id, blockSha256: endBlock.blockSha256 }],
      blocks: [{ kind: 'paragraph', text: 'Composed ending' }, { kind: 'table', cells: [['Key', 'Value'], ['k1', 'v1']] }],
    });
    assert.deepEqual(composed.createdBlocks.filter((b) => !b.separator).map((b) => b.kind), ['paragraph', 'table']);

    // The editor shows the changes.
    for (const text of ['Alpha revised', 'Inserted note', 'Composed ending', 'Monday']) assert.ok(await showsNow(road, main, 'writer', text), text);

    // The agent ends; the person keeps the result.
    await post('ui.done', { requestId, status: 'ok' }, true);
    await clickShown(road, main, 'the keep button', pane, '(w) => w.querySelector("[data-agent-pane] .kw-decision .is-primary")');
    assert.equal((await notified('ui.decision')).params.decision, 'keep');

    // The whole request is one undo step.
    await road.eval(main, `${WRITER} w.querySelector('.kw-canvas').focus(); return true`);
    await road.keys(main, [{ key: 'z', ctrl: true }]);
    await shows(road, main, 'writer', 'Alpha line', STEP_MS);
    for (const text of ['Alpha revised', 'Inserted note', 'Composed ending', 'Monday']) assert.equal(await showsNow(road, main, 'writer', text), false, text);
    await road.keys(main, [{ key: 'y', ctrl: true }]);
    await shows(road, main, 'writer', 'Composed ending', STEP_MS);

    // Saving writes the whole document (the person agrees in the editor's question).
    const since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    await road.until(main, 'the save button focused', `return document.activeElement?.getAttribute('data-dialog-button') === 'save'`, STEP_MS);
    await road.keys(main, [{ key: 'Return' }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], 120000);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
    await cleanTitle(road, main, 120000);

    const back = JSON.parse(python(READ, [p.doc]));
    assert.deepEqual(back.body, [
      'Plan', 'Alpha revised', '', 'Beta line', 'Gamma line', 'Inserted note', [['Name', 'When'], ['Kim', 'Monday']],
      [['Item', 'Qty', 'Note'], ['Pen', '2', 'blue'], ['Ink', '1black', '']],
      'End line', 'Composed ending', [['Key', 'Value'], ['k1', 'v1']], '',
    ]);
    assert.deepEqual(back.beta, [['Beta', true, 'C00000'], [' line', false, null]]);
    assert.equal(back.gammaAlign, 'CENTER (1)');
    assert.equal(back.endStyle, 'Heading 2');
    assert.equal(back.pictures, 1);
    assert.equal(back.leftMarginMm, 30);
    assert.equal(back.headerRow, true);
    assert.equal(back.fill?.toUpperCase(), 'FFEE00');
    const text = fs.readFileSync(convertWithOffice(home, p.doc, 'txt'), 'utf8');
    for (const words of ['Alpha revised', 'Inserted note', 'Monday', 'Composed ending', 'k1']) assert.ok(text.includes(words), `${words} in ${text}`);
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'plan.docx');
      python(MAKE, [doc]);
      return { doc };
    },
  });
});
