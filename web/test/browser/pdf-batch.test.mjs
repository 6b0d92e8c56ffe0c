// Editing several objects of a PDF page at once through the editor's automation handle: the real
// shell, the real PDF worker and its PDFium. A stale or changed selection is refused without a
// trace; moves under one merge key undo as one step.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { constants, inflateSync } from 'node:zlib';
import { PAGE_TEST_TIMEOUT_MS, pageUntil, withPage } from '../support/browser.mjs';
import { buildTree, probesExcept, useSite } from '../support/site.mjs';
import { tinyPdf } from '../unit/pdf-fixtures.mjs';
import { openShell, openText, snapshot, waitReady } from './shell-site.mjs';

const site = useSite((root) => buildTree(root, { extraProducts: probesExcept('pdf') }));

/** Runs handle calls of the tab's editor in the page, one after another; errors come back as {error}. */
function calls(page, key, list) {
  return page.evaluate(
    async ([k, list]) => {
      const shell = await import(document.querySelector('script[type="module"]').src);
      const handle = shell.handleOfKey(k);
      const out = [];
      for (const [what, ...args] of list) {
        try {
          const r = what === 'export' ? await handle.export(...args) : what === 'info' ? await handle.info() : await handle.call(...args);
          out.push(r instanceof Blob ? [...new Uint8Array(await r.arrayBuffer())] : r);
        } catch (e) {
          out.push({ error: e.message });
        }
      }
      return out;
    },
    [key, list],
  );
}
const one = async (page, key, ...call) => (await calls(page, key, [call]))[0];
const batch = (args) => ['call', 'pdf.command', { method: 'contentBatch', args: { page: 0, ...args } }];
const objectsOf = async (page, key) => (await one(page, key, 'call', 'pdf.pageData', { page: 0 })).objects;
const pick = (objects) => objects.map((o) => ({ index: o.objectIndex, type: o.type, text: o.text }));
const near = (a, b, what) => assert.ok(Math.abs(a - b) <= 1, `${what}: ${a} vs ${b}`);

test('contentBatch moves, resizes and deletes a selection in one undo step each; stale or changed selections leave no trace', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    await openText(page, 'batch.pdf', [...tinyPdf(['Alpha'])]);
    const key = (await snapshot(page)).tabs.find((x) => x.id === 'pdf').key;
    await waitReady(page, key);
    await one(page, key, 'call', 'pdf.command', { method: 'content', args: { page: 0, action: 'add', text: 'Beta', point: { x: 20, y: 100 } } });
    const start = await objectsOf(page, key);
    assert.deepEqual(start.map((o) => o.text), ['Alpha', 'Beta']);
    const both = pick(start);
    const opened = await one(page, key, 'export', 'pdf');
    assert.equal((await one(page, key, 'info')).revision, 1);

    // Refusals: the worker's own messages, and nothing changes.
    const refusals = [
      [{ expectedRevision: 0, action: 'move', objects: both, delta: { x: 5, y: 5 } }, /문서가 변경되었습니다\. 다시 선택해 주세요\./],
      [{ expectedRevision: 1, action: 'move', objects: [{ ...both[1], text: 'Gamma' }], delta: { x: 5, y: 5 } }, /개체가 바뀌었습니다\. 다시 선택해 주세요\./],
      [{ expectedRevision: 1, action: 'delete', objects: [{ ...both[0], type: 'image' }] }, /개체가 바뀌었습니다/],
      [{ expectedRevision: 1, action: 'delete', objects: [{ ...both[1], index: 7 }] }, /개체가 바뀌었습니다/],
      [{ expectedRevision: 1, action: 'resize', objects: both, rect: { x: 200, y: 20, width: 200, height: 50 } }, /영역을 페이지 안에 지정해 주세요/],
    ];
    for (const [args, message] of refusals) {
      const out = await one(page, key, ...batch(args));
      assert.match(out.error ?? '', message, JSON.stringify(args));
    }
    const after = await calls(page, key, [['info'], ['export', 'pdf']]);
    assert.equal(after[0].revision, 1);
    assert.equal(after[0].canUndo, true);
    assert.deepEqual(after[1], opened, 'a refused batch leaves the bytes as they were');

    // Two moves under one merge key make one step: one undo takes both back.
    const moved = await calls(page, key, [
      batch({ expectedRevision: 1, action: 'move', objects: both, delta: { x: 10, y: 5 }, mergeKey: 'drag' }),
      batch({ expectedRevision: 2, action: 'move', objects: both, delta: { x: 10, y: 5 }, mergeKey: 'drag' }),
    ]);
    assert.deepEqual(moved.map((r) => r.error), [undefined, undefined]);
    const shifted = await objectsOf(page, key);
    shifted.forEach((o, i) => {
      near(o.rect.x, start[i].rect.x + 20, `${o.text} x`);
      near(o.rect.y, start[i].rect.y + 10, `${o.text} y`);
    });
    await one(page, key, 'call', 'pdf.command', { method: 'undo' });
    (await objectsOf(page, key)).forEach((o, i) => near(o.rect.x, start[i].rect.x, `${o.text} x after undo`));
    assert.deepEqual(await one(page, key, 'export', 'pdf'), opened, 'one undo takes both moves back');

    // Resize: the selection's joint bounds land on the new rectangle.
    const rev = (await one(page, key, 'info')).revision;
    const target = { x: 30, y: 20, width: 120, height: 150 };
    const resized = await one(page, key, ...batch({ expectedRevision: rev, action: 'resize', objects: both, rect: target }));
    assert.equal(resized.error, undefined);
    const grown = await objectsOf(page, key);
    near(Math.min(...grown.map((o) => o.rect.x)), target.x, 'left');
    near(Math.min(...grown.map((o) => o.rect.y)), target.y, 'top');
    near(Math.max(...grown.map((o) => o.rect.x + o.rect.width)), target.x + target.width, 'right');
    near(Math.max(...grown.map((o) => o.rect.y + o.rect.height)), target.y + target.height, 'bottom');

    // Delete: the selected object goes; undo brings it back.
    const deleted = await one(page, key, ...batch({ expectedRevision: (await one(page, key, 'info')).revision, action: 'delete', objects: pick(grown).slice(1) }));
    assert.equal(deleted.error, undefined);
    assert.deepEqual((await objectsOf(page, key)).map((o) => o.text), ['Alpha']);
    assert.doesNotMatch((await one(page, key, 'call', 'pdf.extractText', {})).text, /Beta/);
    await one(page, key, 'call', 'pdf.command', { method: 'undo' });
    assert.deepEqual((await objectsOf(page, key)).map((o) => o.text), ['Alpha', 'Beta']);
  });
});

test('contentBatch replaceBlock wraps a new text into the selection\'s area, shrinks or refuses what does not fit; format sets size and colour', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    await openText(page, 'block.pdf', [...tinyPdf(['Alpha'])]);
    const key = (await snapshot(page)).tabs.find((x) => x.id === 'pdf').key;
    await waitReady(page, key);
    const [alpha] = await objectsOf(page, key);
    const area = { x: 20, y: 20, width: 90, height: 130 };
    const long = 'lorem ipsum dolor sit amet '.repeat(6).trim();

    // Refusals leave the document as opened.
    const refusals = [
      [{ text: long, rect: area, widthMode: 'manual', fitText: 'reject' }, /텍스트가 편집 영역을 넘습니다\. 내용을 줄이거나 글자 크기를 조절해 주세요\. 변경은 적용되지 않았습니다\./],
      [{ text: 'שלום עולם', rect: area }, /복잡한 조판이 필요한 문자는 묶음 재배치를 지원하지 않습니다/],
      [{ text: 'x'.repeat(10_001), rect: area }, /텍스트는 1~10,000자로/],
      [{ text: 'Hi', rect: area, fontSize: 300 }, /글자 크기는 4~200 pt로 지정해 주세요\./],
    ];
    for (const [args, message] of refusals) {
      const out = await one(page, key, ...batch({ expectedRevision: 0, action: 'replaceBlock', objects: pick([alpha]), ...args }));
      assert.match(out.error ?? '', message, args.text.slice(0, 20));
    }
    assert.equal((await one(page, key, 'info')).revision, 0);

    // Wrapped in a manual width: several lines, all inside the area, the words in order.
    const cases = [
      { args: { text: 'one two three four five six seven', widthMode: 'manual', fitText: 'reject' }, size: (s) => s === 18 },
      { args: { text: long, widthMode: 'manual', fitText: 'shrink' }, size: (s) => s < 18 && s >= 4 },
      { args: { text: '홍길동 첫 줄\n둘째 줄', widthMode: 'auto', fitText: 'reject' }, size: (s) => s === 18 },
    ];
    for (const { args, size } of cases) {
      const rev = (await one(page, key, 'info')).revision;
      const done = await one(page, key, ...batch({ expectedRevision: rev, action: 'replaceBlock', objects: pick([alpha]), rect: area, ...args }));
      assert.equal(done.error, undefined, args.text);
      const lines = await objectsOf(page, key);
      assert.ok(lines.length > 1, `${args.text}: wrapped into ${lines.length} lines`);
      for (const o of lines) {
        assert.ok(size(Math.round(o.fontSize)), `${args.text}: size ${o.fontSize}`);
        assert.ok(o.rect.x >= area.x - 1 && o.rect.y >= area.y - 1 && o.rect.y + o.rect.height <= area.y + area.height + 1, `${o.text} inside the area`);
        if (args.widthMode === 'manual') assert.ok(o.rect.x + o.rect.width <= area.x + area.width + 1, `${o.text} inside the width`);
      }
      assert.equal(lines.map((o) => o.text).join(' ').replace(/\s+/g, ' '), args.text.replace(/\s+/g, ' '));
      await one(page, key, 'call', 'pdf.command', { method: 'undo' });
      assert.deepEqual((await objectsOf(page, key)).map((o) => o.text), ['Alpha'], 'one undo gives the original back');
    }

    // Character settings on horizontal text.
    const formatted = await one(page, key, ...batch({ expectedRevision: (await one(page, key, 'info')).revision, action: 'format', objects: pick([alpha]), fontSize: 30, color: '#cc0000' }));
    assert.equal(formatted.error, undefined);
    const [big] = await objectsOf(page, key);
    assert.equal(Math.round(big.fontSize), 30);
    assert.ok(big.rect.height > alpha.rect.height * 1.4);
    // The fill colour is in the page's (compressed) content.
    const saved = Buffer.from(await one(page, key, 'export', 'pdf'));
    const content = [...saved.toString('latin1').matchAll(/stream\r?\n/g)]
      .map((hit) => saved.subarray(hit.index + hit[0].length))
      .map((rest) => {
        try {
          return inflateSync(rest, { finishFlush: constants.Z_SYNC_FLUSH }).toString('latin1');
        } catch {
          return rest.toString('latin1');
        }
      })
      .join('\n');
    assert.match(content, /(^|\s)0?\.8\d* 0 0 rg/);
  });
});

test('the objects tool: click and Shift+click choose, a drag moves the choice in one step, the size field and Delete act on it, Escape lets go', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    await openText(page, 'tool.pdf', [...tinyPdf(['Alpha'], { width: 400, height: 300 })]);
    const key = (await snapshot(page)).tabs.find((x) => x.id === 'pdf').key;
    await waitReady(page, key);
    for (const [text, y] of [['Beta', 120], ['Gamma', 200]]) {
      await one(page, key, 'call', 'pdf.command', { method: 'content', args: { page: 0, action: 'add', text, point: { x: 20, y } } });
    }
    const root = '.editor-host:not([inert]) [data-product="pdf"]';
    const frame = (text) => page.locator(`${root} .kpdf-page[data-page="0"] .kpdf-obj[title="${text}"]`);
    const chosen = () => page.$$eval(`${root} .kpdf-obj[data-selected]`, (list) => list.map((f) => f.title).sort());
    const revision = async () => (await one(page, key, 'info')).revision;
    const waitRevision = (n) => pageUntil(page, async ([k, n]) => {
      const shell = await import(document.querySelector('script[type="module"]').src);
      return (await shell.handleOfKey(k).info()).revision === n;
    }, [key, n]);

    await page.locator(`${root} button[data-action="tool-objects"]`).click();
    await frame('Gamma').waitFor();
    assert.equal(await page.locator(`${root} .kpdf-objbar`).isHidden(), true, 'no bar without a choice');
    await frame('Alpha').click();
    await frame('Beta').click({ modifiers: ['Shift'] });
    assert.deepEqual(await chosen(), ['Alpha', 'Beta']);
    await frame('Beta').click({ modifiers: ['Shift'] });
    assert.deepEqual(await chosen(), ['Alpha'], 'Shift+click on a chosen object lets it go');
    await frame('Beta').click({ modifiers: ['Control'] });
    assert.deepEqual(await chosen(), ['Alpha', 'Beta']);

    // A drag of one chosen frame moves both, as one undo step; Gamma stays.
    const before = await objectsOf(page, key);
    const b = await frame('Beta').boundingBox();
    const k = await page.evaluate(([r]) => {
      const box = document.querySelector(`${r} .kpdf-page[data-page="0"]`);
      return box.getBoundingClientRect().width / 400;
    }, [root]);
    await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
    await page.mouse.down();
    await page.mouse.move(b.x + b.width / 2 + 30 * k, b.y + b.height / 2 + 20 * k, { steps: 6 });
    await page.mouse.up();
    await waitRevision(3);
    const after = await objectsOf(page, key);
    for (const o of after) {
      const was = before.find((x) => x.text === o.text);
      const moved = o.text !== 'Gamma';
      near(o.rect.x, was.rect.x + (moved ? 30 : 0), `${o.text} x`);
      near(o.rect.y, was.rect.y + (moved ? 20 : 0), `${o.text} y`);
    }
    assert.deepEqual(await chosen(), ['Alpha', 'Beta'], 'the choice stays after the move');

    // The size field shows the first text's size and sets the choice's.
    const size = page.locator(`${root} .kpdf-objsize`);
    assert.equal(await size.inputValue(), '18');
    await size.fill('26');
    await size.press('Enter');
    await waitRevision(4);
    const sized = await objectsOf(page, key);
    assert.deepEqual(sized.map((o) => Math.round(o.fontSize)), [26, 26, 12]);

    // Enter gave the keys back to the page: Delete removes the choice; one undo brings it back.
    await page.keyboard.press('Delete');
    await waitRevision(5);
    assert.deepEqual((await objectsOf(page, key)).map((o) => o.text), ['Gamma']);
    assert.equal(await page.locator(`${root} .kpdf-objbar`).isHidden(), true, 'nothing left chosen');
    await one(page, key, 'call', 'pdf.command', { method: 'undo' });
    assert.deepEqual((await objectsOf(page, key)).map((o) => o.text), ['Alpha', 'Beta', 'Gamma']);

    // A band around Beta and Gamma chooses both; Escape lets go.
    await frame('Gamma').waitFor();
    const g = await frame('Gamma').boundingBox();
    const bb = await frame('Beta').boundingBox();
    await page.mouse.move(bb.x - 8, bb.y - 8);
    await page.mouse.down();
    await page.mouse.move(g.x + g.width + 8, g.y + g.height + 8, { steps: 5 });
    await page.mouse.up();
    assert.deepEqual(await chosen(), ['Beta', 'Gamma']);
    // A click without a drag on one of them chooses it alone.
    await frame('Gamma').click();
    assert.deepEqual(await chosen(), ['Gamma']);
    await page.keyboard.press('Escape');
    assert.deepEqual(await chosen(), []);
    assert.equal(await revision(), 4);
  });
});
