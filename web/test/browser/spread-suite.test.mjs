// The spreadsheet in the suite: the real shell and spread product (the other engines are the
// probe). An XLSX made by openpyxl opens with its values, typing a value or a formula updates the
// cells that depend on it, saving gives a package openpyxl reads back with the new values, and
// saving an unedited workbook gives back the bytes it was opened from.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, pageUntil, withPage } from '../support/browser.mjs';
import { useSite } from '../support/site.mjs';
import { kernelSource, spreadHostSite } from './spread-site.mjs';
import { openShell, snapshot, waitReady } from './shell-site.mjs';

const PYTHON = '/usr/bin/python3';

const MAKE_BOOK = `
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = '매출'
ws['A1'] = 10
ws['A2'] = 20
ws['A3'] = '=A1+A2'
ws['B1'] = '이름'
ws['C1'] = 0.25
ws['C1'].number_format = '0%'
ws.column_dimensions['B'].width = 30
two = wb.create_sheet('둘째')
two['A1'] = '=매출!A3*2'
wb.save(sys.argv[1])
`;

const READ_BOOK = `
import sys, json, openpyxl
f = openpyxl.load_workbook(sys.argv[1])
v = openpyxl.load_workbook(sys.argv[1], data_only=True)
out = {}
for ws in f.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                out[ws.title + '!' + c.coordinate] = [c.value, v[ws.title][c.coordinate].value]
print(json.dumps(out, ensure_ascii=False))
`;

const kernel = await kernelSource();
const skip = kernel ? false : 'no formula kernel built (set KOVA_WEB_OUT or KOVA_FORMULA_DIR)';

let original;
const site = useSite(async (root) => {
  const book = path.join(root, 'book.xlsx');
  execFileSync(PYTHON, ['-c', MAKE_BOOK, book]);
  original = await readFile(book);
  return spreadHostSite(root);
});

const cellText = (page, ref) => page.evaluate((r) => document.querySelector(`.tv-cell[data-ref="${r}"]`)?.textContent ?? null, ref);
const waitCell = (page, ref, text) =>
  page.waitForFunction(([r, t]) => document.querySelector(`.tv-cell[data-ref="${r}"]`)?.textContent === t, [ref, text]);

async function openBook(page, bytes, name) {
  await openShell(page, site.server, '/');
  const key = await page.evaluate(([b, n]) => window.KovaSuiteTabs.open(new File([new Uint8Array(b)], n)), [[...bytes], name]);
  assert.ok(key, 'the suite opened the workbook');
  await waitReady(page, key);
  return key;
}

/** Saves with Ctrl+S on the grid and returns the downloaded bytes and name. */
async function saveByKeys(page) {
  await page.locator('.tv-grid').focus();
  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+s')]);
  const file = path.join(site.root, `saved-${Date.now()}-${download.suggestedFilename()}`);
  await download.saveAs(file);
  return { file, name: download.suggestedFilename(), bytes: await readFile(file) };
}

test('opens an XLSX with its values; typed values and formulas recalculate; the save reads back', { timeout: PAGE_TEST_TIMEOUT_MS, skip }, async (t) => {
  await withPage(t, site, async (page) => {
    const key = await openBook(page, original, 'book.xlsx');
    await waitCell(page, 'A3', '30');
    assert.equal(await cellText(page, 'A1'), '10');
    assert.equal(await cellText(page, 'B1'), '이름');
    assert.equal(await cellText(page, 'C1'), '25%');
    const tab = async () => (await snapshot(page)).tabs.find((x) => x.key === key);
    assert.equal((await tab()).dirty, false);

    // A value typed into A1 reaches the formula in A3.
    await page.click('.tv-cell[data-ref="A1"]');
    await page.keyboard.type('15');
    await page.keyboard.press('Enter');
    await waitCell(page, 'A3', '35');
    // A formula typed into an empty cell, over a cell that itself depends on A1.
    await page.locator('.tv-namebox').fill('B2');
    await page.locator('.tv-namebox').press('Enter');
    await page.keyboard.type('=A3*2');
    await page.keyboard.press('Enter');
    await waitCell(page, 'B2', '70');
    // Text committed by an input method (as Hangul is) starts an edit of the active cell.
    await page.keyboard.insertText('한글');
    await page.keyboard.press('Enter');
    await waitCell(page, 'B3', '한글');
    // The formula bar edits the active cell too.
    await page.click('.tv-cell[data-ref="B3"]');
    await page.keyboard.press('ArrowRight');
    await page.locator('.tv-formula').fill('=A1+1');
    await page.locator('.tv-formula').press('Enter');
    await waitCell(page, 'C3', '16');
    await page.waitForFunction((k) => window.KovaSuiteTabs.snapshot().tabs.find((x) => x.key === k)?.dirty === true, key);

    // The suite keeps recovery copies by default: the edits leave one behind.
    await pageUntil(page, async () => (await indexedDB.databases()).some((d) => d.name === 'tolvan-studio-recovery'));

    // The other sheet follows the first one.
    await page.click('.tv-sheet-tab >> text=둘째');
    await waitCell(page, 'A1', '70');

    const saved = await saveByKeys(page);
    assert.match(saved.name, /\.xlsx$/);
    await page.waitForFunction((k) => window.KovaSuiteTabs.snapshot().tabs.find((x) => x.key === k)?.dirty === false, key);
    const read = JSON.parse(execFileSync(PYTHON, ['-c', READ_BOOK, saved.file], { encoding: 'utf8' }));
    assert.deepEqual(read['매출!A1'], [15, 15]);
    assert.equal(read['매출!B2'][0], '=A3*2');
    assert.equal(read['매출!B1'][0], '이름');
    assert.equal(read['매출!A3'][0], '=A1+A2');
    assert.equal(read['매출!B3'][0], '한글');
    assert.equal(read['매출!C3'][0], '=A1+1');
    // Formula results are written for the recalculated formulas.
    assert.equal(read['매출!A3'][1], 35);
    assert.equal(read['매출!B2'][1], 70);
  });
});

test('saving an unedited workbook, and one edited then undone, gives back the original bytes', { timeout: PAGE_TEST_TIMEOUT_MS, skip }, async (t) => {
  await withPage(t, site, async (page) => {
    await openBook(page, original, 'book.xlsx');
    await waitCell(page, 'A3', '30');
    const first = await saveByKeys(page);
    assert.ok(first.bytes.equals(original), 'an unedited save is byte for byte the source');

    await page.click('.tv-cell[data-ref="A2"]');
    await page.keyboard.type('99');
    await page.keyboard.press('Enter');
    await waitCell(page, 'A3', '109');
    await page.locator('.tv-grid').focus();
    await page.keyboard.press('Control+z');
    await waitCell(page, 'A3', '30');
    const second = await saveByKeys(page);
    assert.ok(second.bytes.equals(original), 'edited and undone: still the source bytes');
  });
});

test('automation through the tab’s handle: revision checks, reads, host save acknowledgement', { timeout: PAGE_TEST_TIMEOUT_MS, skip }, async (t) => {
  await withPage(t, site, async (page) => {
    const key = await openBook(page, original, 'book.xlsx');
    await waitCell(page, 'A3', '30');
    const out = await page.evaluate(async (k) => {
      const shell = await import(document.querySelector('script[type="module"]').src);
      const h = shell.handleOfKey(k);
      const fail = async (job) => {
        try {
          await job;
          return null;
        } catch (err) {
          return { code: err.code, message: err.message, data: err.data ?? null };
        }
      };
      const r = {};
      const info = await h.call('doc.info', {});
      r.info = info;
      r.set = await h.call('spread.setCells', { expectedRevision: info.revision, cells: [{ cell: 'a1', input: 100 }, { cell: 'D4', input: '=SUM(A1:A3)' }] });
      r.stale = await fail(h.call('spread.setCells', { expectedRevision: info.revision, cells: [{ cell: 'A1', input: 1 }] }));
      r.unknown = await fail(h.call('spread.nothing', {}));
      r.badRange = await fail(h.call('doc.read', { range: 'A1-B2' }));
      r.read = await h.call('doc.read', { range: 'A1:D4' });
      // Export, then edit: the fence of the export no longer matches and the tab stays unsaved.
      const fence = (await h.automationInfo()).revision;
      await h.export();
      await h.call('spread.setCells', { cells: [{ cell: 'B5', input: '뒤' }] });
      r.lateAck = await h.acknowledgeSaved(fence);
      const now = (await h.automationInfo()).revision;
      r.ack = await h.acknowledgeSaved(now);
      const status = h.native.getDocumentStatus();
      r.oldEpoch = h.native.acknowledgeSaved({ revision: status.revision, documentEpoch: status.documentEpoch - 1 });
      r.tools = h.tools().map((x) => x.name);
      // The host's lock: tools are refused, the document stays as it was.
      await h.setReadOnly(true);
      r.locked = await fail(h.call('spread.setCells', { cells: [{ cell: 'A1', input: 5 }] }));
      r.lockedInfo = await h.call('doc.info', {});
      return r;
    }, key);
    assert.equal(out.info.product, 'spread');
    assert.equal(out.info.dirty, false);
    assert.deepEqual(out.info.sheets.map((s) => s.name), ['매출', '둘째']);
    assert.equal(out.set.revision, out.info.revision + 1);
    assert.equal(out.set.changed, 2);
    assert.equal(out.stale.code, -32030);
    assert.deepEqual(out.stale.data, { revision: out.info.revision + 1 });
    assert.equal(out.unknown.code, -32601);
    assert.equal(out.badRange.code, -32602);
    assert.equal(out.read.cells.A3.formula, '=A1+A2');
    assert.equal(out.read.cells.A3.value, 120);
    assert.equal(out.read.cells.D4.value, 240);
    assert.equal(out.read.cells.A1.display, '100');
    assert.equal(out.lateAck.acknowledged, false);
    assert.equal(out.lateAck.dirty, true);
    assert.equal(out.ack.acknowledged, true);
    assert.equal(out.ack.dirty, false);
    assert.equal(out.oldEpoch, false, 'the right revision of an older document is refused');
    for (const name of ['spread.setCells', 'spread.edit', 'spread.command', 'spread.createChart', 'spread.copyRange', 'doc.reveal']) {
      assert.ok(out.tools.includes(name), name);
    }
    assert.match(out.locked.message, /읽기 전용/);
    assert.equal(out.lockedInfo.readOnly, true);
    await waitCell(page, 'A3', '120');
    await page.waitForFunction((k) => window.KovaSuiteTabs.snapshot().tabs.find((x) => x.key === k)?.dirty === false, key);
    // Typing under the lock changes nothing; unlocking allows edits again.
    await page.click('.tv-cell[data-ref="A1"]');
    await page.keyboard.type('7');
    await page.keyboard.press('Enter');
    assert.equal(await cellText(page, 'A1'), '100');
    await page.evaluate(async (k) => {
      const shell = await import(document.querySelector('script[type="module"]').src);
      await shell.handleOfKey(k).setReadOnly(false);
    }, key);
    await page.click('.tv-cell[data-ref="A1"]');
    await page.keyboard.type('7');
    await page.keyboard.press('Enter');
    await waitCell(page, 'A3', '27');
  });
});

test('pasting and copying text, a number format, a column width and Save As reach the saved file', { timeout: PAGE_TEST_TIMEOUT_MS, skip }, async (t) => {
  await withPage(t, site, async (page) => {
    await openBook(page, original, 'book.xlsx');
    await waitCell(page, 'A3', '30');
    // Paste two rows of tab-separated text at D1: numbers stay numbers, "007" stays text.
    await page.locator('.tv-namebox').fill('D1');
    await page.locator('.tv-namebox').press('Enter');
    await page.evaluate(() => {
      const dt = new DataTransfer();
      dt.setData('text/plain', '5\t007\r\n"줄\n바꿈"\t=D1*3\r\n');
      document.querySelector('.tv-grid').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
    });
    await waitCell(page, 'E2', '15');
    assert.equal(await cellText(page, 'E1'), '007');
    assert.equal(await cellText(page, 'D2'), '줄\n바꿈');
    // The pasted block is selected; copying it gives the displayed texts back as rows.
    const copied = await page.evaluate(() => {
      const dt = new DataTransfer();
      document.querySelector('.tv-grid').dispatchEvent(new ClipboardEvent('copy', { clipboardData: dt, bubbles: true, cancelable: true }));
      return dt.getData('text/plain');
    });
    assert.equal(copied, '5\t007\r\n"줄\n바꿈"\t15');

    // Percent format on A1, shown at once.
    await page.click('.tv-cell[data-ref="A1"]');
    await openFolded(page, '.tv-fmt-select');
    await page.selectOption('.tv-fmt-select', 'percent');
    await waitCell(page, 'A1', '1000%');

    // Widen column C by dragging the boundary between the C and D headers.
    const head = await page.locator('.tv-colhead[data-col="3"]').boundingBox();
    await page.mouse.move(head.x + head.width - 1, head.y + head.height / 2);
    await page.mouse.down();
    await page.mouse.move(head.x + head.width + 79, head.y + head.height / 2, { steps: 4 });
    await page.mouse.up();
    await page.waitForFunction(() => parseFloat(document.querySelector('.tv-colhead[data-col="3"]')?.style.width) > 140);

    // Save As: the download carries the save-as mark for a hosting bridge.
    await page.evaluate(() => {
      const click = HTMLAnchorElement.prototype.click;
      HTMLAnchorElement.prototype.click = function marked() {
        (window.__saveMarks ??= []).push(this.getAttribute('data-kova-save'));
        return click.call(this);
      };
    });
    await page.locator('.tv-grid').focus();
    const [download] = await Promise.all([page.waitForEvent('download'), clickRibbon(page, '.tv-btn[data-action="save-as"]')]);
    const file = path.join(site.root, `as-${download.suggestedFilename()}`);
    await download.saveAs(file);
    assert.deepEqual(await page.evaluate(() => window.__saveMarks), ['save-as']);
    const check = `
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])['매출']
print(json.dumps({'fmt': ws['A1'].number_format, 'width': ws.column_dimensions['C'].width, 'd1': ws['D1'].value, 'e1': ws['E1'].value, 'e2': ws['E2'].value, 'd2': ws['D2'].value}, ensure_ascii=False))
`;
    const got = JSON.parse(execFileSync(PYTHON, ['-c', check, file], { encoding: 'utf8' }));
    assert.match(got.fmt, /%/);
    assert.ok(got.width > 15, `column C is wider: ${got.width}`);
    assert.equal(got.d1, 5);
    assert.equal(got.e1, '007');
    assert.equal(got.e2, '=D1*3');
    assert.equal(got.d2, '줄\n바꿈');
  });
});

test('a protected workbook opens read-only, saves as its source, and can be edited anyway after asking', { timeout: PAGE_TEST_TIMEOUT_MS, skip }, async (t) => {
  const file = path.join(site.root, 'locked.xlsx');
  execFileSync(PYTHON, ['-c', `
import sys, openpyxl
wb = openpyxl.Workbook()
wb.active['A1'] = 1
wb.active['A2'] = '=A1*10'
wb.security.lockStructure = True
wb.save(sys.argv[1])
`, file]);
  const locked = await readFile(file);
  await withPage(t, site, async (page) => {
    const key = await openBook(page, locked, 'locked.xlsx');
    await waitCell(page, 'A1', '1');
    await page.waitForFunction(() => !document.querySelector('.tv-ro-mark').hidden);
    // Read-only formulas show the result saved in the file; openpyxl saved none.
    assert.notEqual(await cellText(page, 'A2'), '10');
    await page.click('.tv-cell[data-ref="A1"]');
    await page.keyboard.type('5');
    await page.keyboard.press('Enter');
    assert.equal(await cellText(page, 'A1'), '1', 'a read-only workbook takes no edits');
    const saved = await saveByKeys(page);
    assert.ok(saved.bytes.equals(locked), 'a read-only workbook saves as its source bytes');

    await page.click('.tv-notice-action');
    await page.click('dialog.tv-dialog button[data-value="ok"]');
    await page.waitForFunction(() => document.querySelector('.tv-ro-mark').hidden);
    await waitCell(page, 'A2', '10');
    await page.click('.tv-cell[data-ref="A1"]');
    await page.keyboard.type('5');
    await page.keyboard.press('Enter');
    await waitCell(page, 'A2', '50');
    await page.waitForFunction((k) => window.KovaSuiteTabs.snapshot().tabs.find((x) => x.key === k)?.dirty === true, key);
  });
});

/**
 * Brings a ribbon control into view: its ribbon tab when another is shown, then its group's fold
 * button when the window is too narrow for the group.
 */
async function openFolded(page, selector) {
  const tab = await page.evaluate((sel) => {
    const p = document.querySelector(sel)?.closest('[role=tabpanel]');
    return p?.hidden ? p.dataset.tab : null;
  }, selector);
  if (tab) {
    await page.click(`.tv-ribbon-tabs [data-tab="${tab}"]`);
    // The ribbon fits itself to the tab's groups in the next frame.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  }
  const folded = await page.evaluate((sel) => !!document.querySelector(sel)?.closest('.sro-group')?.classList.contains('sro-folded'), selector);
  if (folded) await page.click(`.sro-fold-btn:has(+ .sro-group ${selector})`);
}

/** A ribbon button, through its group's fold button when the window is too narrow for the group. */
async function clickRibbon(page, selector) {
  await openFolded(page, selector);
  await page.click(selector);
}

test('a new workbook: typed values and formulas save as a fresh XLSX that openpyxl reads', { timeout: PAGE_TEST_TIMEOUT_MS, skip }, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    const key = await page.evaluate(() => window.KovaSuiteTabs.newDocument('spread'));
    assert.ok(key);
    await waitReady(page, key);
    await page.waitForSelector('.tv-sheet-tab');
    await page.click('.tv-grid .tv-viewport', { position: { x: 10, y: 8 } });
    await page.keyboard.type('2');
    await page.keyboard.press('Enter');
    await page.keyboard.type('=A1^10');
    await page.keyboard.press('Enter');
    await waitCell(page, 'A2', '1024');
    // A row inserted above moves both cells down and the formula follows its reference.
    await page.click('.tv-cell[data-ref="A1"]');
    await clickRibbon(page, '.tv-btn[data-value="row-insert"]');
    await waitCell(page, 'A3', '1024');
    assert.equal(await cellText(page, 'A2'), '2');
    assert.equal(await cellText(page, 'A1'), null);
    const saved = await saveByKeys(page);
    assert.match(saved.name, /\.xlsx$/);
    const read = JSON.parse(execFileSync(PYTHON, ['-c', READ_BOOK, saved.file], { encoding: 'utf8' }));
    assert.deepEqual(read['Sheet1!A2'], [2, 2]);
    assert.equal(read['Sheet1!A3'][0], '=A2^10');
    assert.equal(read['Sheet1!A1'], undefined);
  });
});

test('an XLS file opens as a converted XLSX copy with its values and saves as XLSX', { timeout: PAGE_TEST_TIMEOUT_MS, skip }, async (t) => {
  if (!site.legacy) {
    t.skip('the legacy converter is not built into this tree');
    return;
  }
  const file = path.join(site.root, 'old.xls');
  execFileSync(PYTHON, ['-c', `
import sys, xlwt
wb = xlwt.Workbook()
ws = wb.add_sheet('옛 시트')
ws.write(0, 0, 6)
ws.write(1, 0, 7)
ws.write(2, 0, xlwt.Formula('A1*A2'))
ws.write(0, 1, '한글')
wb.save(sys.argv[1])
`, file]);
  await withPage(t, site, async (page) => {
    await openBook(page, await readFile(file), 'old.xls');
    await waitCell(page, 'A3', '42');
    assert.equal(await cellText(page, 'B1'), '한글');
    await page.click('.tv-cell[data-ref="A1"]');
    await page.keyboard.type('10');
    await page.keyboard.press('Enter');
    await waitCell(page, 'A3', '70');
    const saved = await saveByKeys(page);
    assert.match(saved.name, /\.xlsx$/);
    const read = JSON.parse(execFileSync(PYTHON, ['-c', READ_BOOK, saved.file], { encoding: 'utf8' }));
    assert.equal(read['옛 시트!A1'][0], 10);
    assert.equal(read['옛 시트!B1'][0], '한글');
  });
});

test('mounted with autosave, edits leave a recovery copy that a save removes; the title follows', { timeout: PAGE_TEST_TIMEOUT_MS, skip }, async (t) => {
  await withPage(t, site, async (page) => {
    await page.goto(`${site.server.origin}/spread-host.html`);
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    await page.evaluate(() => window.mountSpread({ autosave: true, storage: 'local' }));
    await page.evaluate(async (b) => window.spread.open(new Uint8Array(b), 'book.xlsx'), [...original]);
    await waitCell(page, 'A3', '30');
    await page.evaluate(() => window.spread.call('spread.setCells', { cells: [{ cell: 'A1', input: 11 }] }));
    await waitCell(page, 'A3', '31');
    const record = () =>
      page.evaluate(
        () =>
          new Promise((resolve) => {
            const req = indexedDB.open('tolvan-studio-recovery', 1);
            req.onupgradeneeded = () => req.result.createObjectStore('drafts');
            req.onsuccess = () => {
              const get = req.result.transaction('drafts').objectStore('drafts').get('latest');
              get.onsuccess = () => {
                const r = get.result;
                req.result.close();
                resolve(r ? { schema: r.schema, name: r.displayName, a1: r.workbook?.sheets?.[0]?.cells?.A1?.v, original: r.original?.byteLength ?? r.original?.length ?? null } : null);
              };
            };
          }),
      );
    // The copy is written about 1.2 s after the last change.
    let saved = null;
    for (let i = 0; !saved && i < 100; i++) {
      await page.waitForTimeout(100);
      saved = await record();
    }
    assert.equal(saved.schema, 1);
    assert.equal(saved.name, 'book.xlsx');
    assert.equal(saved.a1, 11);
    assert.equal(saved.original, original.length);

    const titles = await page.evaluate(() => window.events.filter(([type]) => type === 'titlechange').map(([, d]) => d.title));
    assert.ok(titles.includes('● book.xlsx - KOVA Spread'), titles.join(' | '));
    await saveByKeys(page);
    await page.waitForFunction(() => window.events.some(([type, d]) => type === 'dirtychange' && d.dirty === false) && !window.spread.isDirty());
    let gone = await record();
    for (let i = 0; gone && i < 20; i++) {
      await page.waitForTimeout(100);
      gone = await record();
    }
    assert.equal(gone, null, 'the save removed the recovery copy');
  });
});
