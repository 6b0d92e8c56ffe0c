// The HWP studio page in Chromium: opened on its own with a small HWPX file, typed into with the
// keyboard (Korean included), formatted and undone; and inside a frame, where the host's settings
// lock input, prefix storage and take downloads with their save intent.
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { readZip } from '../../kit/zip/read.js';
import { storedZip } from '../../kit/zip/stored.js';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { useSite } from '../support/site.mjs';
import { pageBlocks } from '../../editors/hwp/host/markdown.js';
import { compose } from '../../kit/markdown/compose.js';
import { addProtocolModule, buildStudioSite } from './hwp-studio-site.mjs';

const site = useSite(async () => {
  const studio = await buildStudioSite();
  const made = studio.engine.createBlankDocument();
  made.insertText({ section: 0, paragraph: 0, offset: 0 }, '첫 문단');
  const fixture = path.join(studio.root, 'fixture.hwpx');
  await writeFile(fixture, await made.exportHwpx());
  // The same kind of file with an equation, which the engine reads past but cannot write.
  const parts = await readZip(await made.exportHwpx());
  const note = '<hp:equation id="1" version="Equation Version 60"><hp:script>a over b</hp:script></hp:equation>';
  const section = new TextDecoder().decode(parts.get('Contents/section0.xml')).replace('<hp:t>첫 문단</hp:t>', `${note}<hp:t>첫 문단</hp:t>`);
  parts.set('Contents/section0.xml', new TextEncoder().encode(section));
  const withEquation = path.join(studio.root, 'equation.hwpx');
  await writeFile(withEquation, storedZip([...parts]));
  // A 2×2 table made by the engine, its bottom right cell empty.
  const table = studio.engine.createBlankDocument();
  table.insertText({ section: 0, paragraph: 0, offset: 0 }, '표 위');
  table.insertTable(0, 0, 2, 2, { texts: [['가', '나'], ['다', '']] });
  const tabled = path.join(studio.root, 'table.hwpx');
  await writeFile(tabled, await table.exportHwpx());
  const two = studio.engine.createBlankDocument();
  two.insertText({ section: 0, paragraph: 0, offset: 0 }, '보통 글');
  two.splitParagraph({ section: 0, paragraph: 0, offset: 4 });
  two.insertText({ section: 0, paragraph: 1, offset: 0 }, '굵은 글');
  two.setCharFormat({ section: 0, paragraph: 1, offset: 0 }, { section: 0, paragraph: 1, offset: 4 }, { bold: true });
  const marked = path.join(studio.root, 'marked.hwpx');
  await writeFile(marked, await two.exportHwpx());
  // A heading in the style "제목 1" (given through the model, as the engine has no style command),
  // a paragraph and a 2×2 table.
  const outline = studio.engine.createBlankDocument();
  outline.insertText({ section: 0, paragraph: 0, offset: 0 }, '과일 목록');
  outline.splitParagraph({ section: 0, paragraph: 0, offset: 5 });
  outline.insertText({ section: 0, paragraph: 1, offset: 0 }, '이번 주 주문');
  outline.model.sections[0].paragraphs[0] = { ...outline.model.sections[0].paragraphs[0], style: '제목 1' };
  outline.insertTable(0, 1, 2, 2, { texts: [['품목', '수량'], ['사과', '12']] });
  const outlined = path.join(studio.root, 'outlined.hwpx');
  await writeFile(outlined, await outline.exportHwpx());
  // Text, then a 3×2 table whose body rows are out of order by quantity.
  const sortable = studio.engine.createBlankDocument();
  sortable.insertText({ section: 0, paragraph: 0, offset: 0 }, '위 아래');
  sortable.insertTable(0, 0, 4, 2, { texts: [['품목', '수량'], ['사과', '12'], ['배', '8'], ['감', '']] });
  const sorted = path.join(studio.root, 'sortable.hwpx');
  await writeFile(sorted, await sortable.exportHwpx());
  // A line of text, a 2×3 table of figures and an empty 2×2 table.
  const figures = studio.engine.createBlankDocument();
  figures.insertText({ section: 0, paragraph: 0, offset: 0 }, '누리집 안내');
  figures.insertTable(0, 0, 2, 3, { texts: [['', '1분기', '2분기'], ['사과', '3', '5']] });
  figures.insertTable(0, 1, 2, 2);
  const objects = path.join(studio.root, 'objects.hwpx');
  await writeFile(objects, await figures.exportHwpx());
  return { ...studio, fixture, withEquation, tabled, marked, outlined, sorted, objects };
});

const opts = { timeout: PAGE_TEST_TIMEOUT_MS };
const run = (t, fn) => withPage(t, site, fn);

const pageText = (page) => page.evaluate(() => [...document.querySelectorAll('#scroll-content .hs-page svg')].map((s) => s.textContent).join('\n'));
// A request over the studio's legacy window channel, which an unframed studio serves to itself.
const legacyRequest = (page, method, params = {}) =>
  page.evaluate(
    ([m, p]) =>
      new Promise((resolve) => {
        const id = Math.floor(Math.random() * 1e9);
        addEventListener('message', function on(e) {
          if (e.data?.type !== 'rhwp-response' || e.data.id !== id) return;
          removeEventListener('message', on);
          resolve(e.data);
        });
        postMessage({ type: 'rhwp-request', id, method: m, params: p }, location.origin);
      }),
    [method, params],
  );
const compact = async (page) => (await pageText(page)).replace(/\s/g, '');

test('opened on its own: a file opens, Korean typing shows on the page, keys edit and format, undo restores', opts, async (t) => {
  await run(t, async (page) => {
    await page.goto(`${site.server.origin}${site.studio}`);
    await page.waitForFunction(() => document.documentElement.getAttribute('data-hwp-studio') === 'ready');
    assert.equal(await page.textContent('#sb-message'), '새 문서.hwpx — 1페이지');
    for (const menu of ['file', 'edit', 'view', 'insert', 'format', 'page', 'table', 'review', 'tool']) {
      assert.ok(await page.$(`#menu-bar .menu-item[data-menu="${menu}"]`), menu);
    }

    await page.setInputFiles('#hs-file', site.fixture);
    await page.waitForFunction(() => document.getElementById('sb-message').textContent === 'fixture.hwpx — 1페이지');
    assert.match(await pageText(page), /첫 문단/);
    assert.equal(await page.getAttribute('html', 'data-kova-dirty'), 'false');

    // Click after the last glyph of the first line, then type.
    const end = await page.evaluate(() => {
      const texts = [...document.querySelectorAll('.hs-page svg text')];
      const box = texts[texts.length - 1].getBoundingClientRect();
      return { x: box.right + 2, y: box.top + box.height / 2 };
    });
    await page.mouse.click(end.x, end.y);
    await page.keyboard.type(' 안녕하세요');
    await page.waitForFunction(() => document.querySelector('.hs-page svg').textContent.replace(/\s/g, '').includes('첫문단안녕하세요'));
    assert.equal(await page.getAttribute('html', 'data-kova-dirty'), 'true');
    assert.equal(await page.textContent('#sb-message'), 'fixture.hwpx — 1페이지');

    // Korean composition through the browser's input method: the syllable shows at the caret while
    // it is composed, and only the finished text reaches the document, once.
    const ime = await page.context().newCDPSession(page);
    for (const step of ['ㅎ', '하', '한']) await ime.send('Input.imeSetComposition', { text: step, selectionStart: step.length, selectionEnd: step.length });
    assert.equal(await page.textContent('.selection-layer .hs-ime'), '한');
    assert.doesNotMatch(await compact(page), /요한/);
    await ime.send('Input.insertText', { text: '한' });
    for (const step of ['ㄱ', '그', '글']) await ime.send('Input.imeSetComposition', { text: step, selectionStart: step.length, selectionEnd: step.length });
    await ime.send('Input.insertText', { text: '글' });
    await page.waitForFunction(() => document.querySelector('.hs-page svg').textContent.replace(/\s/g, '').endsWith('안녕하세요한글'));

    // Backspace, Enter splits, arrows move.
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Enter');
    await page.keyboard.type('둘째');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.type('>');
    assert.equal((await page.evaluate(() => window.rhwpStudio.automation.context())).dirty, true);
    assert.match(await compact(page), /안녕하세요한>둘째/);

    // Shift+Home selects the second paragraph's text; Ctrl+B makes it bold and marks the button.
    await page.keyboard.press('End');
    await page.keyboard.press('Shift+Home');
    await page.keyboard.press('Control+b');
    await page.waitForFunction(() => document.getElementById('btn-bold').classList.contains('active'));
    assert.deepEqual(await page.evaluate(() => window.rhwpStudio.automation.list().find((c) => c.id === 'format:bold').enabled), true);

    // Ctrl+F finds text and selects it.
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Control+f');
    await page.keyboard.type('안녕');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Escape');
    assert.equal((await page.evaluate(() => window.rhwpStudio.automation.context())).collapsed, false);
    await page.keyboard.press('Control+End');
    await page.keyboard.press('Shift+Home');
    await page.waitForFunction(() => document.getElementById('btn-bold').classList.contains('active'));

    // Alt+Q finds a command by its name and runs it on the same selection.
    await page.keyboard.press('Alt+q');
    await page.waitForSelector('.hs-finder-input');
    await page.keyboard.type('기울임');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('btn-italic').classList.contains('active'));
    assert.equal(await page.$('.hs-finder'), null);

    // The context menu opens at the pointer, says so, and closes with Escape.
    await page.evaluate(() => {
      window.contextEvents = [];
      addEventListener('kova-context-menu', (e) => window.contextEvents.push(e.detail.open));
    });
    await page.mouse.click(end.x, end.y, { button: 'right' });
    assert.ok(await page.isVisible('.hs-context [data-cmd="edit:copy"]'));
    await page.keyboard.press('Escape');
    assert.deepEqual(await page.evaluate(() => window.contextEvents), [true, false]);

    // Undo takes back the formats, then the typing step by step; redo brings a step back.
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+z');
    await page.waitForFunction(() => !document.getElementById('btn-bold').classList.contains('active'));
    for (let i = 0; i < 40 && (await compact(page)) !== '첫문단'; i += 1) await page.keyboard.press('Control+z');
    assert.equal(await compact(page), '첫문단');
    await page.keyboard.press('Control+y');
    await page.keyboard.press('Control+y');
    assert.match(await compact(page), /^첫문단.+/);
    const served = await legacyRequest(page, 'getPageSvg', { page: 0 });
    assert.match(served.result, /<svg/);
    const refused = await legacyRequest(page, 'applyTextCommand', { command: {} });
    assert.ok(refused.error, 'the legacy channel never runs mutations');

    // The file menu lists the studio's commands and runs them from a click.
    await page.click('#menu-bar .menu-item[data-menu="file"] .menu-title');
    assert.ok(await page.isVisible('#menu-bar .menu-item[data-menu="file"] [data-cmd="file:save"]'));
    await page.keyboard.press('Escape');
  });
});

test('typing in a table cell: a click puts the caret in the cell, the text lands there and undo takes it back', opts, async (t) => {
  await run(t, async (page) => {
    await page.goto(`${site.server.origin}${site.studio}`);
    await page.waitForFunction(() => document.documentElement.getAttribute('data-hwp-studio') === 'ready');
    await page.setInputFiles('#hs-file', site.tabled);
    await page.waitForFunction(() => document.getElementById('sb-message').textContent === 'table.hwpx — 1페이지');
    // Cell rules are drawn row by row: the fourth is row 1, column 1.
    const cellBox = () => page.evaluate(() => {
      const b = document.querySelectorAll('.hs-page svg rect[fill="none"]')[3].getBoundingClientRect();
      return { left: b.left, top: b.top, right: b.right, bottom: b.bottom };
    });
    const box = await cellBox();
    await page.mouse.click((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    const caret = await page.evaluate(() => document.querySelector('.hs-caret').getBoundingClientRect().toJSON());
    assert.ok(caret.left >= box.left && caret.left <= box.right && caret.top >= box.top && caret.top <= box.bottom, 'the caret is in the cell');
    await page.keyboard.type('셀');
    await page.waitForFunction(() => [...document.querySelectorAll('.hs-page svg text[data-cell="1"]')].some((e) => e.textContent === '셀'));
    const placed = await page.evaluate(() => {
      const e = [...document.querySelectorAll('.hs-page svg text[data-cell="1"]')].find((x) => x.textContent === '셀');
      const b = e.getBoundingClientRect();
      return { x: (b.left + b.right) / 2, y: (b.top + b.bottom) / 2 };
    });
    const now = await cellBox();
    assert.ok(placed.x > now.left && placed.x < now.right && placed.y > now.top && placed.y < now.bottom, 'the text is drawn in cell (1,1)');
    // The body paragraph and the other cells are untouched.
    assert.equal(await compact(page), '표위가나다셀');

    // Keys edit inside the cell: Home, typing, End, Backspace.
    await page.keyboard.press('Home');
    await page.keyboard.type('A');
    await page.keyboard.press('End');
    await page.keyboard.type('B');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('Delete');
    assert.equal(await compact(page), '표위가나다A');

    // Undo walks back one edit at a time until the typed syllable is gone.
    for (const want of ['표위가나다A셀', '표위가나다A셀B', '표위가나다A셀', '표위가나다셀', '표위가나다']) {
      await page.keyboard.press('Control+z');
      assert.equal(await compact(page), want);
    }
  });
});

test('a block of cells: a drag from one cell into another marks the block, copies it as rows and cells, pastes it elsewhere and Delete empties it in one step', opts, async (t) => {
  await run(t, async (page) => {
    await page.goto(`${site.server.origin}${site.studio}`);
    await page.waitForFunction(() => document.documentElement.getAttribute('data-hwp-studio') === 'ready');
    await page.setInputFiles('#hs-file', site.sorted);
    await page.waitForFunction(() => document.getElementById('sb-message').textContent === 'sortable.hwpx — 1페이지');
    await page.evaluate(() => window.addEventListener('copy', (e) => { window.copied = e.clipboardData.getData('text/plain'); }));
    // Cell rules row by row in the 4×2 table: 2 is (1,0) "사과", 5 is (2,1) "8", 6 is (3,0).
    const cellAt = (i) => page.evaluate((k) => {
      const b = document.querySelectorAll('.hs-page svg rect[fill="none"]')[k].getBoundingClientRect();
      return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
    }, i);
    const from = await cellAt(2), to = await cellAt(5);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 6 });
    await page.mouse.up();
    // Four cells marked, each inside its own rule.
    const marked = await page.evaluate(() => [...document.querySelectorAll('.selection-layer .hs-mark')].length);
    assert.ok(marked >= 4, `${marked} marks`);
    await page.keyboard.press('Control+c');
    await page.waitForFunction(() => typeof window.copied === 'string');
    assert.equal(await page.evaluate(() => window.copied), '사과\t12\n배\t8');

    // Pasted from (3,0): the block is cut at the table's last row.
    const below = await cellAt(6);
    await page.mouse.click(below.x, below.y);
    assert.deepEqual(await page.evaluate(() => window.rhwpStudio.automation.execute('table:paste-cells')), { ok: true, pasted: 2, rows: 1, cols: 2 });
    assert.equal(await compact(page), '위아래품목수량사과12배8사과12');

    // The same block again, emptied by Delete, and back by one undo.
    const again = [await cellAt(2), await cellAt(5)];
    await page.mouse.click(again[0].x, again[0].y);
    await page.keyboard.down('Shift');
    await page.mouse.click(again[1].x, again[1].y);
    await page.keyboard.up('Shift');
    await page.keyboard.press('Delete');
    assert.equal(await compact(page), '위아래품목수량사과12');
    await page.keyboard.press('Control+z');
    assert.equal(await compact(page), '위아래품목수량사과12배8사과12');
  });
});

test('section break by its key, a table sorted and filled down from its menu, a copy over both sections with formats and table', opts, async (t) => {
  await run(t, async (page) => {
    await page.goto(`${site.server.origin}${site.studio}`);
    await page.waitForFunction(() => document.documentElement.getAttribute('data-hwp-studio') === 'ready');
    await page.setInputFiles('#hs-file', site.sorted);
    await page.waitForFunction(() => document.getElementById('sb-message').textContent === 'sortable.hwpx — 1페이지');
    // The caret in the quantity of the first body row, then the table menu's sort.
    const cell = await page.evaluate(() => {
      const e = [...document.querySelectorAll('.hs-page svg text[data-cell="1"]')].find((x) => x.textContent === '12');
      const b = e.getBoundingClientRect();
      return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
    });
    await page.mouse.click(cell.x, cell.y);
    assert.deepEqual(await page.evaluate(() => window.rhwpStudio.automation.execute('table:sort')), { ok: true });
    assert.equal(await compact(page), '위아래품목수량배8사과12감');
    // From the 12 (now under the 8), filling down goes on with the step: 16.
    const twelve = await page.evaluate(() => {
      const e = [...document.querySelectorAll('.hs-page svg text[data-cell="1"]')].find((x) => x.textContent === '12');
      const b = e.getBoundingClientRect();
      return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
    });
    await page.mouse.click(twelve.x, twelve.y);
    assert.deepEqual(await page.evaluate(() => window.rhwpStudio.automation.execute('table:fill-down')), { ok: true });
    assert.equal(await compact(page), '위아래품목수량배8사과12감16');
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+z');
    assert.equal(await compact(page), '위아래품목수량사과12배8감');

    // Alt+Shift+Enter after "위 ": the rest starts a new section, on a new page.
    const word = await page.evaluate(() => {
      const e = [...document.querySelectorAll('.hs-page svg text[data-paragraph="0"]')][0];
      const b = e.getBoundingClientRect();
      return { x: b.left + 1, y: b.top + b.height / 2 };
    });
    await page.mouse.click(word.x, word.y);
    for (let i = 0; i < 2; i++) await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Alt+Shift+Enter');
    await page.waitForFunction(() => document.getElementById('sb-message').textContent === 'sortable.hwpx — 2페이지');
    assert.equal(await page.evaluate(() => document.querySelectorAll('#scroll-content .hs-page').length), 2);

    // Select all and copy: the text of both sections with the table's rows, and HTML with the table.
    await page.evaluate(() => window.addEventListener('copy', (e) => { window.copied = { text: e.clipboardData.getData('text/plain'), html: e.clipboardData.getData('text/html') }; }));
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Control+c');
    await page.waitForFunction(() => !!window.copied);
    const copied = await page.evaluate(() => window.copied);
    assert.equal(copied.text, '위 \n아래\n\n품목\t수량\n사과\t12\n배\t8\n감\t');
    assert.match(copied.html, /<table[^>]*>.*<td><p[^>]*><span[^>]*>사과<\/span><\/p><\/td>/);
    // The break is one undo step.
    await page.keyboard.press('Control+z');
    await page.waitForFunction(() => document.getElementById('sb-message').textContent === 'sortable.hwpx — 1페이지');
  });
});

// The middle of the first piece of page text that `match` accepts, in page coordinates.
const textPoint = (page, source) => page.evaluate((src) => {
  const accept = new Function('e', `return (${src})(e)`);
  const e = [...document.querySelectorAll('.hs-page svg text')].find((x) => accept(x));
  const b = e.getBoundingClientRect();
  return { x: b.left + b.width / 2, y: b.top + b.height / 2, left: b.left + 1 };
}, String(source));
const dialogOpen = (page) => page.waitForFunction(() => document.getElementById('hs-dialog').open);
const statusIs = (page, re) => page.waitForFunction((src) => new RegExp(src).test(document.getElementById('sb-message').textContent), re.source);

test('a bookmark and a cross-reference to it from the 입력 tab: the status bar names the bookmark at the caret, the dialog gives it another, then removes it', opts, async (t) => {
  await run(t, async (page) => {
    await page.goto(`${site.server.origin}${site.studio}`);
    await page.waitForFunction(() => document.documentElement.getAttribute('data-hwp-studio') === 'ready');
    await page.setInputFiles('#hs-file', site.marked);
    await statusIs(page, /^marked\.hwpx — 1페이지$/);
    const enabled = (id) => page.evaluate((x) => window.rhwpStudio.automation.isEnabled(x), id);
    assert.equal(await enabled('insert:cross-reference'), false, 'no bookmark to refer to yet');
    // A bookmark at the start of each paragraph, named in the dialog.
    for (const [key, name] of [['Control+Home', '처음'], ['ArrowDown', '둘째']]) {
      await page.keyboard.press(key);
      await page.keyboard.press('Home');
      const made = page.evaluate(() => window.rhwpStudio.automation.execute('insert:bookmark', {}, { allowDialog: true }));
      await dialogOpen(page);
      await page.keyboard.type(name);
      await page.keyboard.press('Enter');
      assert.deepEqual(await made, { ok: true });
    }
    // At the end of the second paragraph: a cross-reference to the first bookmark, shown as its name.
    await page.keyboard.press('End');
    const ref = page.evaluate(() => window.rhwpStudio.automation.execute('insert:cross-reference', {}, { allowDialog: true }));
    await dialogOpen(page);
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#hs-dialog select.hs-field option')].map((o) => o.value)), ['처음', '둘째']);
    await page.keyboard.press('Enter');
    assert.deepEqual(await ref, { ok: true });
    assert.match(await pageText(page), /굵은 글처음/);
    await page.keyboard.press('ArrowLeft');
    await statusIs(page, /^상호 참조: 처음$/);
    // Given the other bookmark, then removed; the text stays.
    const again = page.evaluate(() => window.rhwpStudio.automation.execute('insert:cross-reference', {}, { allowDialog: true }));
    await dialogOpen(page);
    await page.selectOption('#hs-dialog select.hs-field', '둘째');
    await page.click('#hs-dialog-ok');
    assert.deepEqual(await again, { ok: true });
    await statusIs(page, /^상호 참조: 둘째$/);
    const gone = page.evaluate(() => window.rhwpStudio.automation.execute('insert:cross-reference', {}, { allowDialog: true }));
    await dialogOpen(page);
    await page.selectOption('#hs-dialog select.hs-field', '');
    await page.click('#hs-dialog-ok');
    assert.deepEqual(await gone, { ok: true });
    await page.keyboard.press('ArrowLeft');
    await statusIs(page, /^marked\.hwpx/);
    assert.match(await pageText(page), /굵은 글처음/);
  });
});

test('a dialog opened in the moment another closes keeps its own answer: the earlier close does not end it', opts, async (t) => {
  await run(t, async (page) => {
    await page.goto(`${site.server.origin}${site.studio}`);
    await page.waitForFunction(() => document.documentElement.getAttribute('data-hwp-studio') === 'ready');
    await page.setInputFiles('#hs-file', site.fixture);
    await statusIs(page, /^fixture\.hwpx — 1페이지$/);
    await page.evaluate(() => { window.first = window.rhwpStudio.automation.execute('page:master-page', {}, { allowDialog: true }); });
    await dialogOpen(page);
    // Cancelled, and in the same moment the form dialog asked for.
    await page.evaluate(() => {
      document.getElementById('hs-dialog').close();
      window.second = window.rhwpStudio.automation.execute('insert:form', {}, { allowDialog: true });
      window.second.then((v) => { window.secondDone = v; });
    });
    assert.deepEqual(await page.evaluate(() => window.first), { ok: false, reason: 'cancelled' });
    assert.equal(await page.evaluate(() => document.getElementById('hs-dialog-title').textContent), '양식 개체 넣기');
    assert.equal(await page.evaluate(() => document.getElementById('hs-dialog').open && window.secondDone === undefined), true, 'the form dialog was closed by the earlier close');
    await page.keyboard.type('동의함');
    await page.keyboard.press('Enter');
    assert.deepEqual(await page.evaluate(() => window.second), { ok: true });
    assert.match(await pageText(page), /☐ 동의함/);
  });
});

test('a hyperlink by Ctrl+K shown at the caret and under the pointer; a master page, a form object, a chart from the table and pasted cells from their commands; saving keeps them without a question', opts, async (t) => {
  await run(t, async (page) => {
    await page.goto(`${site.server.origin}${site.studio}`);
    await page.waitForFunction(() => document.documentElement.getAttribute('data-hwp-studio') === 'ready');
    await page.setInputFiles('#hs-file', site.objects);
    await statusIs(page, /^objects\.hwpx — 1페이지$/);
    // Select "누리집" with the keyboard, Ctrl+K, type the address, Enter.
    const word = await textPoint(page, (e) => e.dataset.paragraph === '0');
    await page.mouse.click(word.left, word.y);
    await page.keyboard.press('Home');
    for (let i = 0; i < 3; i++) await page.keyboard.press('Shift+ArrowRight');
    await page.keyboard.press('Control+k');
    await dialogOpen(page);
    await page.keyboard.press('Control+a');
    await page.keyboard.type('https://example.com/안내');
    await page.keyboard.press('Enter');
    await statusIs(page, /^하이퍼링크: https:\/\/example\.com\/안내$/);
    await page.keyboard.press('End');
    await statusIs(page, /^objects\.hwpx — 1페이지$/);
    await page.keyboard.press('Home');
    await statusIs(page, /^하이퍼링크: /);
    await page.mouse.move(word.left + 2, word.y);
    await page.mouse.move(word.left + 4, word.y);
    await page.waitForFunction(() => document.getElementById('scroll-container').title === 'https://example.com/안내');
    // Ctrl+K on the link offers its address; emptied, the link goes.
    await page.keyboard.press('Control+k');
    await dialogOpen(page);
    assert.equal(await page.evaluate(() => document.querySelector('#hs-dialog .hs-field').value), 'https://example.com/안내');
    // The next dialog opens only once this one has told its command it was closed.
    await page.evaluate(() => { window.dialogClosed = new Promise((r) => document.getElementById('hs-dialog').addEventListener('close', r, { once: true })); });
    await page.keyboard.press('Escape');
    await page.evaluate(() => window.dialogClosed);

    // Master page: its dialog, text typed, applied; drawn on the page.
    const master = page.evaluate(() => window.rhwpStudio.automation.execute('page:master-page', {}, { allowDialog: true }));
    await dialogOpen(page);
    await page.keyboard.type('대외비');
    await page.keyboard.press('Enter');
    assert.deepEqual(await master, { ok: true });
    assert.match(await pageText(page), /대외비/);

    // A check box with its caption at the caret.
    await page.keyboard.press('End');
    const form = page.evaluate(() => window.rhwpStudio.automation.execute('insert:form', {}, { allowDialog: true }));
    await dialogOpen(page);
    await page.keyboard.type('동의함');
    await page.keyboard.press('Enter');
    assert.deepEqual(await form, { ok: true });
    assert.match(await pageText(page), /☐ 동의함/);

    // In the figures table the chart dialog starts from the table; Enter puts the chart in.
    await page.mouse.click(...Object.values(await textPoint(page, (e) => e.textContent === '사과')).slice(0, 2));
    const chart = page.evaluate(() => window.rhwpStudio.automation.execute('insert:chart', {}, { allowDialog: true }));
    await dialogOpen(page);
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#hs-dialog .hs-field')].slice(2).map((f) => f.value)), ['1분기, 2분기', '사과: 3, 5']);
    await page.keyboard.press('Enter');
    assert.deepEqual(await chart, { ok: true });
    assert.equal(await page.evaluate(() => document.querySelectorAll('#scroll-content svg image').length), 1);
    assert.match(await pageText(page), /■ 사과/);

    // Select all and copy takes the first table's cells; pasted into the empty table's first cell.
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Control+c');
    // The empty table's top left cell: the last four cell borders, brought into view.
    const cell = await page.evaluate(() => {
      const borders = [...document.querySelectorAll('.hs-page svg rect[fill="none"]')].slice(-4);
      borders[0].scrollIntoView({ block: 'center' });
      const b = borders[0].getBoundingClientRect();
      return { x: b.left + 6, y: b.top + b.height / 2 };
    });
    await page.mouse.click(cell.x, cell.y);
    assert.deepEqual(await page.evaluate(() => window.rhwpStudio.automation.execute('table:paste-cells')), { ok: true, pasted: 4, rows: 2, cols: 2 });
    assert.match((await pageText(page)).replace(/\s/g, ''), /2분기사과35.*1분기사과3$/s);

    // Saving asks nothing: the file holds the master page and the form object, and reopens with them.
    const saved = page.waitForEvent('download');
    await page.keyboard.press('Control+s');
    const file = await saved;
    assert.equal(await page.evaluate(() => document.getElementById('hs-dialog').open), false);
    const back = await site.engine.openHwpDocument(new Uint8Array(await readFile(await file.path())), file.suggestedFilename());
    assert.equal(JSON.parse(back.kovaGetMasterPage(0, 'both')).text, '대외비');
    const forms = [...Array(back.paragraphCount(0)).keys()].flatMap((i) => JSON.parse(back.kovaListForms(0, i, null)));
    assert.deepEqual(forms.map((f) => [f.type, f.caption]), [['checkbox', '동의함']]);
  });
});

const HOST = `<!doctype html><html><head><meta charset="utf-8"><title>host</title><script type="module" src="/hwp-host.js"></script></head><body></body></html>`;
const hostScript = (studio) => `
window.blocked = [];
window.downloads = [];
window.lock = { on: false, chrome: 'viewer', touchNavigation: false };
const frame = document.createElement('iframe');
frame.style.width = '1100px';
frame.style.height = '700px';
frame.__kovaEmbed = {
  autosave: false,
  chrome: 'headerless',
  storage: 'local',
  storagePrefix: 'kova-embed:hwp:studio:',
  download: async ({ blob, name, intent }) => {
    window.downloads.push({ name, intent, size: blob.size });
    return true;
  },
  theme: () => ({ skin: 'simple', theme: 'dark' }),
  init: (w) => { window.studioWin = w; },
  interactionLock: () => window.lock,
  lockEvents: ['keydown', 'keyup', 'keypress', 'beforeinput', 'input', 'paste', 'cut', 'drop', 'dragstart', 'dragenter', 'dragover',
    'compositionstart', 'compositionupdate', 'compositionend', 'pointerdown', 'pointerup', 'mousedown', 'mouseup', 'click',
    'dblclick', 'auxclick', 'contextmenu', 'touchstart', 'touchend'],
  interactionBlocked: (type) => window.blocked.push(type),
};
window.opened = [];
window.openAnswer = { ok: true, pageCount: 1 };
addEventListener('message', async (e) => {
  if (e.data?.type !== 'kova-hwp-open-file' || e.source !== frame.contentWindow) return;
  const port = e.ports[0];
  window.opened.push({ name: e.data.name, size: e.data.file.size });
  port.postMessage({ progress: '한글 문서를 여는 중…' });
  port.postMessage(window.openAnswer);
});
frame.src = '${studio}?kovaLoadHost=1';
document.body.append(frame);
`;

test('an equation is saved back in its own format without a question; a save as HWP, which cannot hold it, asks first and declining writes nothing', opts, async (t) => {
  await run(t, async (page) => {
    await page.goto(`${site.server.origin}${site.studio}`);
    await page.waitForFunction(() => document.documentElement.getAttribute('data-hwp-studio') === 'ready');
    await page.setInputFiles('#hs-file', site.withEquation);
    await page.waitForFunction(() => document.getElementById('sb-message').textContent === 'equation.hwpx — 1페이지');
    await page.focus('#hs-input');
    await page.keyboard.type('x');
    await page.waitForFunction(() => document.documentElement.getAttribute('data-kova-dirty') === 'true');
    let downloads = 0;
    page.on('download', () => downloads++);

    const own = page.waitForEvent('download');
    await page.keyboard.press('Control+S');
    const ownFile = await own;
    assert.equal(ownFile.suggestedFilename(), 'equation.hwpx');
    const section = new TextDecoder().decode((await readZip(await readFile(await ownFile.path()))).get('Contents/section0.xml'));
    assert.match(section, /<hp:equation id="1" version="Equation Version 60"><hp:script>a over b<\/hp:script><\/hp:equation>/);
    assert.equal(downloads, 1);

    // Save as HWP: the name first, then the question naming what HWP would leave out.
    const asked = page.evaluate(() => window.rhwpStudio.automation.execute('file:save-as-hwp')).catch((e) => e.message);
    await page.waitForFunction(() => document.getElementById('hs-dialog').open && !!document.querySelector('#hs-dialog .hs-field'));
    await page.click('#hs-dialog-ok');
    await page.waitForFunction(() => document.getElementById('hs-dialog').open && /수식 1개/.test(document.getElementById('hs-dialog-body').textContent));
    await page.click('#hs-dialog-cancel');
    assert.match(await asked, /저장을 취소했습니다/);
    assert.equal(downloads, 1, 'a declined save wrote a file');

    const saved = page.waitForEvent('download');
    const again = page.evaluate(() => window.rhwpStudio.automation.execute('file:save-as-hwp')).catch((e) => e.message);
    await page.waitForFunction(() => document.getElementById('hs-dialog').open && !!document.querySelector('#hs-dialog .hs-field'));
    await page.click('#hs-dialog-ok');
    await page.waitForFunction(() => document.getElementById('hs-dialog').open && /수식 1개/.test(document.getElementById('hs-dialog-body').textContent));
    await page.click('#hs-dialog-ok');
    assert.equal((await saved).suggestedFilename(), 'equation.hwp');
    assert.deepEqual(await again, { ok: true });
  });
});

test('in a frame: the settings bridge locks trusted input, prefixes storage and hands downloads over with their intent', opts, async (t) => {
  await writeFile(path.join(site.out, 'hwp-host.html'), HOST);
  await writeFile(path.join(site.out, 'hwp-host.js'), hostScript(site.studio));
  await run(t, async (page) => {
    await page.goto(`${site.server.origin}/hwp-host.html`);
    await page.waitForFunction(() => window.studioWin?.document.documentElement.getAttribute('data-hwp-studio') === 'ready');
    const frame = page.frames().find((f) => f.url().includes('/studio/index.html'));

    const setup = await frame.evaluate(() => {
      localStorage.setItem('probe', '1');
      sessionStorage.setItem('s', '1');
      const root = document.documentElement;
      return {
        chrome: root.getAttribute('data-kova-chrome'),
        theme: [root.getAttribute('data-skin'), root.getAttribute('data-theme')],
        settings: JSON.parse(localStorage.getItem('rhwp-settings')),
        idb: typeof indexedDB,
        picker: typeof window.showSaveFilePicker,
      };
    });
    assert.equal(setup.chrome, 'headerless');
    assert.deepEqual(setup.theme, ['simple', 'dark']);
    assert.deepEqual(setup.settings.autosave, { recoveryIntervalMinutes: 10, idleDelaySeconds: 10, recoveryEnabled: false, idleSaveEnabled: false });
    assert.equal(setup.settings.theme.skinChosen, true);
    assert.equal(setup.idb, 'undefined');
    assert.equal(setup.picker, 'undefined');
    const real = await page.evaluate(() => ({ probe: localStorage.getItem('kova-embed:hwp:studio:probe'), bare: localStorage.getItem('probe'), session: sessionStorage.getItem('s') }));
    assert.deepEqual(real, { probe: '1', bare: null, session: null });

    // Locked: a real click and key press do not reach the studio and are reported.
    await page.evaluate(() => {
      window.lock.on = true;
      window.studioWin.__kovaEmbedApplyLock();
    });
    assert.equal(await frame.getAttribute('html', 'data-kova-interaction'), 'viewer');
    const before = await frame.evaluate(() => document.querySelector('.hs-page svg').textContent);
    const box = await (await frame.$('.hs-page')).boundingBox();
    await page.mouse.click(box.x + 100, box.y + 80);
    await page.keyboard.type('x');
    assert.equal(await frame.evaluate(() => document.querySelector('.hs-page svg').textContent), before);
    const blocked = await page.evaluate(() => window.blocked);
    assert.ok(blocked.includes('pointerdown'), blocked.join());
    // Remote calls still work while locked.
    assert.equal(await frame.evaluate(() => window.rhwpStudio.pageCount()), 1);

    await page.evaluate(() => {
      window.lock.on = false;
      window.studioWin.__kovaEmbedApplyLock();
    });
    assert.equal(await frame.getAttribute('html', 'data-kova-interaction'), null);

    // Downloads: a save-as mark younger than ten minutes travels with the file; an old one does not.
    await frame.evaluate(async () => {
      window.__kovaSaveIntent = 'save-as';
      window.__kovaSaveIntentAt = Date.now();
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob(['abc']));
      a.download = 'a.hwpx';
      a.click();
      window.__kovaSaveIntent = 'save-as';
      window.__kovaSaveIntentAt = Date.now() - 600_001;
      const b = document.createElement('a');
      b.href = 'data:application/octet-stream,xy';
      b.download = 'b.hwp';
      document.body.append(b);
      b.click();
    });
    await page.waitForFunction(() => window.downloads.length === 2);
    const downloads = await page.evaluate(() => window.downloads.sort((x, y) => x.name.localeCompare(y.name)));
    assert.deepEqual(downloads, [
      { name: 'a.hwpx', intent: 'save-as', size: 3 },
      { name: 'b.hwp', intent: null, size: 2 },
    ]);
    assert.equal(await frame.evaluate(() => window.__kovaSaveIntent), undefined);

    // With kovaLoadHost a file opened inside the studio goes to the host, which replaces the studio;
    // a refusal shows its error and keeps the document.
    await frame.setInputFiles('#hs-file', site.fixture);
    await page.waitForFunction(() => window.opened.length === 1);
    assert.deepEqual(await page.evaluate(() => window.opened[0].name), 'fixture.hwpx');
    assert.equal(await frame.textContent('#sb-message'), '새 문서.hwpx — 1페이지');
    await page.evaluate(() => {
      window.openAnswer = { ok: false, error: '열 수 없는 문서입니다.' };
    });
    await frame.setInputFiles('#hs-file', site.fixture);
    await frame.waitForFunction(() => document.getElementById('sb-message').textContent === '열 수 없는 문서입니다.');
  });
});

const PROTOCOL_HOST = `<!doctype html><html><head><meta charset="utf-8"><title>protocol host</title><script type="module" src="/hwp-protocol-host.js"></script></head><body></body></html>`;
const PROTOCOL_SCRIPT = `import * as P from '/hwp-test-protocol.js'; window.P = P; document.documentElement.dataset.ready = '1';`;

test('over the protocol: records the host checks, an exact text command with its event, and the automation answers', opts, async (t) => {
  if (!(await addProtocolModule(site.out, site.root))) {
    t.skip('the protocol modules are not in the tree');
    return;
  }
  await writeFile(path.join(site.out, 'hwp-protocol-host.html'), PROTOCOL_HOST);
  await writeFile(path.join(site.out, 'hwp-protocol-host.js'), PROTOCOL_SCRIPT);
  await run(t, async (page) => {
    await page.goto(`${site.server.origin}/hwp-protocol-host.html`);
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    const out = await page.evaluate(async (studio) => {
      const { P } = window;
      const frame = document.createElement('iframe');
      frame.src = studio;
      document.body.append(frame);
      await new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
      const tr = new P.EditorTransport(frame, frame.src, {});
      await tr.connect();
      while (!(await tr.request('ready', {}))) await new Promise((r) => setTimeout(r, 100));
      const events = [];
      tr.on('documentChanged', (payload) => events.push(payload));
      const got = { legacy: tr.legacy, supports: tr.supports('document-agent-command-v1') };
      const state = await tr.request('getDocumentState', {});
      P.checkDocumentState(state);
      const fences = { expectedDocumentEpoch: state.documentEpoch, expectedChangeSeq: state.changeSeq, expectedDocumentSha256: state.documentSha256 };
      got.inserted = await tr.request('insertParagraphs', { command: { after: { section: 0, paragraph: 0 }, paragraphs: ['가나다', '라마'], ...fences } });
      const read = await tr.request('getParagraphs', { section: 0, offset: 0, limit: 10 });
      const p = read.paragraphs[1];
      const now = await tr.request('getDocumentState', {});
      const command = {
        schemaVersion: 1,
        commandId: 'c1',
        expectedDocumentEpoch: now.documentEpoch,
        expectedChangeSeq: now.changeSeq,
        expectedDocumentSha256: now.documentSha256,
        target: p.target,
        expectedBeforeSha256: p.expectedBeforeSha256,
        expectedFormatSha256: p.expectedFormatSha256,
        expectedAdjacentContextSha256: p.expectedAdjacentContextSha256,
        replacement: '바뀐 글',
      };
      P.checkApplyTextCommand(command);
      const receipt = await tr.request('applyTextCommand', { command });
      P.checkReceipt(receipt);
      got.receipt = { op: receipt.operation, before: receipt.beforeChangeSeq, after: receipt.afterChangeSeq };
      // The studio sends its change event with the command's effect; wait for it rather than a while.
      while (events.length === 0) await new Promise((r) => setTimeout(r, 10));
      got.events = events;
      got.text = (await tr.request('getParagraphs', { section: 0, offset: 1, limit: 1 })).paragraphs[0].text;
      const status = await tr.request('getDocumentStatus', {});
      P.checkDocumentStatus(status);
      got.status = { dirty: status.dirty, changeSeq: status.changeSeq };
      P.checkSelectionContext(await tr.request('getSelectionContext', {}));
      const focus = await tr.request('focusTarget', { target: p.target });
      P.checkFocusResult(focus);
      got.focus = focus;
      got.svg = /<svg/.test(await tr.request('getPageSvg', { page: 0 }));
      got.bytes = (await tr.request('exportHwpx', {})) instanceof Uint8Array;
      got.saved = await tr.request('notifySaved', { fileName: '보고서.hwpx' });
      got.unknown = await tr.request('nope', {}).catch((e) => e.message);
      got.dialog = await tr.request('automation.execute', { id: 'file:save-as' });
      got.list = (await tr.request('automation.list', {})).some((c) => c.id === 'format:bold' && c.label && c.enabled);
      got.chrome = await tr.request('chrome.set', { visibility: { statusbar: false } });
      got.statusHidden = frame.contentDocument.getElementById('status-bar').hidden;
      got.message = frame.contentDocument.getElementById('sb-message').textContent;
      return got;
    }, site.studio);
    assert.deepEqual([out.legacy, out.supports], [false, true]);
    assert.equal(out.inserted.inserted, 2);
    assert.deepEqual(out.receipt, { op: 'apply', before: 1, after: 2 });
    assert.deepEqual(out.events, [{ schemaVersion: 1, reason: 'agent_apply', documentEpoch: 1, changeSeq: 2, commandId: 'c1' }]);
    assert.equal(out.text, '바뀐 글');
    assert.deepEqual(out.status, { dirty: true, changeSeq: 2 });
    assert.deepEqual(out.focus, { focused: true, page: 1 });
    assert.deepEqual([out.svg, out.bytes], [true, true]);
    assert.deepEqual(out.saved, { ok: true, wasDirty: true });
    assert.equal(out.unknown, 'Unknown method: nope');
    assert.equal(out.dialog.reason, 'needs-dialog');
    assert.equal(out.dialog.message, '대화상자를 여는 커맨드입니다. 띄우려면 allowDialog 를 지정하세요: file:save-as');
    assert.equal(out.list, true);
    assert.deepEqual(out.chrome, { menu: true, toolbar: true, statusbar: false });
    assert.equal(out.statusHidden, true);
    assert.equal(out.message, '보고서.hwpx — 1페이지');
  });
});

test('the edit tab at 1280 px: no group folded and the format bar two rows high; narrower windows fold others first', opts, async (t) => {
  await run(t, async (page) => {
    await page.setViewportSize({ width: 1280, height: 820 });
    await page.goto(`${site.server.origin}${site.studio}`);
    await page.waitForFunction(() => document.documentElement.getAttribute('data-hwp-studio') === 'ready');
    const look = () =>
      page.evaluate(
        () =>
          new Promise((resolve) =>
            requestAnimationFrame(() =>
              requestAnimationFrame(() => {
                const bar = document.getElementById('style-bar');
                // Rows: the controls' vertical centres, grouped where they lie within 8 px.
                const centres = [...bar.querySelectorAll('select, input, button, label')]
                  .map((el) => el.getBoundingClientRect())
                  .filter((r) => r.height > 0)
                  .map((r) => r.top + r.height / 2)
                  .sort((a, b) => a - b);
                resolve({
                  folded: [...document.querySelectorAll('.sro-group.sro-folded')].map((g) => g.dataset.sroName),
                  rows: centres.filter((c, i) => i === 0 || c - centres[i - 1] > 8).length,
                  inRibbon: bar.getBoundingClientRect().bottom <= document.querySelector('.sro-ribbon').getBoundingClientRect().bottom,
                });
              }),
            ),
          ),
      );
    assert.deepEqual(await look(), { folded: [], rows: 2, inRibbon: true });
    await page.setViewportSize({ width: 760, height: 820 });
    const narrow = await look();
    assert.ok(narrow.folded.length > 0 && !narrow.folded.includes('글꼴'), JSON.stringify(narrow));
    assert.equal(narrow.rows, 2);
  });
});

/** Blocks of the first page of a file (marked.hwpx), from page data the studio makes over the protocol, as the editor's host asks for it when it exports Markdown. */
async function markdownBlocks(t, file = site.marked) {
  if (!(await addProtocolModule(site.out, site.root))) return null;
  await writeFile(path.join(site.out, 'hwp-protocol-host.html'), PROTOCOL_HOST);
  await writeFile(path.join(site.out, 'hwp-protocol-host.js'), PROTOCOL_SCRIPT);
  const bytes = [...(await readFile(file))];
  let page;
  await run(t, async (p) => {
    await p.goto(`${site.server.origin}/hwp-protocol-host.html`);
    await p.waitForFunction(() => document.documentElement.dataset.ready === '1');
    const data = await p.evaluate(
      async ([studio, file, name]) => {
        const frame = document.createElement('iframe');
        frame.src = studio;
        document.body.append(frame);
        await new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
        const tr = new window.P.EditorTransport(frame, frame.src, {});
        await tr.connect();
        while (!(await tr.request('ready', {}))) await new Promise((r) => requestAnimationFrame(r));
        await tr.request('loadFile', { data: new Uint8Array(file), fileName: name });
        return tr.request('getMarkdownPage', { index: 0 });
      },
      [site.studio, bytes, path.basename(file)],
    );
    page = pageBlocks(data);
  });
  return page;
}

test('Markdown pages: the page data the studio makes walks into paragraphs with their marks and sources', opts, async (t) => {
  const page = await markdownBlocks(t);
  if (!page) return t.skip('the protocol modules are not in the tree');
  assert.equal(page.unit, 'css-px');
  const words = (b) => b.inlines.map((r) => r.text).join('').replace(/\s+/g, ' ').trim();
  assert.deepEqual(page.blocks.map((b) => [b.type, b.role, b.id, words(b)]), [
    ['paragraph', 'body', 'body:0:0', '보통 글'],
    ['paragraph', 'body', 'body:0:1', '굵은 글'],
  ]);
  assert.ok(page.blocks[1].inlines.every((r) => r.marks.bold), 'the bold run lost its mark');
  assert.ok(page.blocks[0].inlines.every((r) => !r.marks.bold));
});

test('Markdown pages: a "제목 1" paragraph is a heading and a table keeps its rows and cells', opts, async (t) => {
  const page = await markdownBlocks(t, site.outlined);
  if (!page) return t.skip('the protocol modules are not in the tree');
  const words = (b) => (b.inlines ?? []).map((r) => r.text).join('').trim();
  assert.deepEqual(page.blocks.map((b) => [b.type, b.level ?? null, words(b)]), [
    ['heading', 1, '과일 목록'],
    ['paragraph', null, '이번 주 주문'],
    ['table', null, ''],
  ]);
  const cells = page.blocks[2].rows.map((row) => row.map((cell) => cell.blocks.map(words).join(' ')));
  assert.deepEqual(cells, [['품목', '수량'], ['사과', '12']]);
  const md = compose([page]);
  assert.match(md, /^# 과일 목록$/m);
  assert.match(md, /^\|\s*품목\s*\|\s*수량\s*\|$/m);
  assert.match(md, /^\|\s*사과\s*\|\s*12\s*\|$/m);
});

test('Markdown pages: every block keeps its size on the page', { ...opts, todo: "the studio's page lines carry no width or height" }, async (t) => {
  const page = await markdownBlocks(t);
  if (!page) return t.skip('the protocol modules are not in the tree');
  for (const b of page.blocks) assert.ok(b.bbox.w > 0 && b.bbox.h > 0, `${b.id}: ${JSON.stringify(b.bbox)}`);
});
