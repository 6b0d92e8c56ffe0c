// The pointer-interaction and shortcut kits in Chromium, loaded as the page scripts they are.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { buildKitSite } from './kit-site.mjs';
import { useSite } from '../support/site.mjs';

const site = useSite(buildKitSite);

const opts = { timeout: PAGE_TEST_TIMEOUT_MS };

async function openKits(page) {
  await page.goto(`${site.server.origin}/kits.html`);
  await page.waitForFunction(() => window.KovaInteraction && window.KovaShortcuts);
}

/** Every press on #pad starts a drag bounded by the pad; callbacks are logged. */
async function armDrag(page) {
  await page.evaluate(() => {
    window.drags = [];
    const pad = document.getElementById('pad');
    pad.addEventListener('pointerdown', (e) => {
      const log = [];
      window.drags.push(log);
      const note = (name) => (s) => log.push([name, s.x, s.y, s.shift, s.releasedOutside]);
      KovaInteraction.startDrag(e, {
        bounds: pad,
        cursor: 'move',
        lazyBegin: true,
        onStart: note('start'),
        onMove: note('move'),
        onEnd: note('end'),
        onClick: note('click'),
        onCancel: note('cancel'),
      });
    });
  });
}
const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

test('a 2px press is a click, 3px starts a drag; release outside ends at the last inside point', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openKits(page);
    await armDrag(page);
    const press = async (path, { shiftAt } = {}) => {
      await page.mouse.move(150, 150);
      await page.mouse.down();
      for (const [i, [x, y]] of path.entries()) {
        if (i === shiftAt) {
          await page.keyboard.down('Shift');
          await frames(page);
        }
        await page.mouse.move(x, y);
        await frames(page);
      }
      await page.mouse.up();
      if (shiftAt !== undefined) await page.keyboard.up('Shift');
    };
    await press([[152, 150]]);
    await press([[153, 150]]);
    await press([[170, 150], [290, 150], [340, 150]]);
    await press([[170, 160], [170, 160]], { shiftAt: 1 });
    const drags = await page.evaluate(() => window.drags);
    assert.deepEqual(drags[0], [['click', 152, 150, false, false]]);
    assert.deepEqual(drags[1], [['start', 153, 150, false, false], ['move', 153, 150, false, false], ['end', 153, 150, false, false]]);
    assert.deepEqual(drags[2].at(-1), ['end', 290, 150, false, true]);
    assert.deepEqual(drags[3].filter(([k]) => k === 'move').map((m) => m[3]), [false, true]);
    assert.equal(await page.locator('.kova-drag-shield').count(), 0);
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('kova-dragging')), false);
  });
});

/** A shortcut runner over the textarea whose commands are logged; the file name is window.fileName. */
async function armShortcuts(page, fileName) {
  await page.evaluate((name) => {
    window.fileName = name;
    window.ran = [];
    window.passed = [];
    document.addEventListener('keydown', (e) => /^Key/.test(e.code) && window.passed.push(`${e.altKey ? 'Alt+' : ''}${e.ctrlKey ? 'Ctrl+' : ''}${e.code}`));
    const text = document.getElementById('text');
    const command = (id) => () => window.ran.push([id, text.value, window.composing]);
    window.composing = false;
    text.addEventListener('compositionstart', () => (window.composing = true));
    text.addEventListener('compositionend', () => (window.composing = false));
    window.shortcuts = KovaShortcuts.create({
      root: document.getElementById('editor'),
      getFileName: () => window.fileName,
      isEditorTarget: (t) => t === text,
      commands: { save: command('save'), bold: command('bold'), alignLeft: command('alignLeft') },
      commitComposition: () => {
        text.blur();
        text.focus();
      },
    });
  }, fileName);
  await page.focus('#text');
}

test('Alt+S saves in an HWP document and is swallowed in a DOCX document', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openKits(page);
    await armShortcuts(page, 'report.hwp');
    await page.keyboard.press('Alt+KeyS');
    await page.evaluate(() => (window.fileName = 'report.docx'));
    await page.keyboard.press('Alt+KeyS');
    await page.keyboard.press('Control+KeyL');
    const facts = await page.evaluate(() => ({ ran: window.ran.map(([id]) => id), passed: window.passed }));
    assert.deepEqual(facts.ran, ['save', 'alignLeft']);
    assert.deepEqual(facts.passed, [], 'a key taken or swallowed goes no further');

    const modes = await page.evaluate(() => {
      const s = window.shortcuts;
      window.fileName = 'a.hwp';
      s.setMode('office');
      const out = [];
      for (const f of ['b.hwpx', 'c.docx', 'a.hwp']) {
        window.fileName = f;
        out.push(s.state());
      }
      return out;
    });
    assert.deepEqual(modes, [
      { mode: 'office', profile: 'office', family: 'hwp' },
      { mode: 'auto', profile: 'office', family: 'word' },
      { mode: 'office', profile: 'office', family: 'hwp' },
    ]);
  });
});

test('Ctrl+B during a Korean composition commits it and then applies bold once', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openKits(page);
    await armShortcuts(page, 'memo.docx');
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Input.imeSetComposition', { text: '한', selectionStart: 1, selectionEnd: 1 });
    assert.equal(await page.evaluate(() => window.composing), true);
    await page.keyboard.press('Control+KeyB');
    await page.waitForFunction(() => window.ran.length > 0);
    await page.waitForTimeout(50);
    const ran = await page.evaluate(() => window.ran);
    assert.deepEqual(ran, [['bold', '한', false]]);
  });
});

test('the 단축키 방식 dialog lists the supplied commands and stores a choice', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openKits(page);
    await armShortcuts(page, 'report.hwp');
    await page.evaluate(() => window.shortcuts.mount(document.body));
    assert.equal(await page.locator('.kova-shortcut-trigger').textContent(), '단축키: 자동 · 한컴식');
    await page.click('.kova-shortcut-trigger');
    const rows = await page.locator('.kova-shortcut-list [data-command]').allTextContents();
    assert.deepEqual(rows, ['저장Ctrl+S, Alt+S', '굵게Ctrl+B', '왼쪽 맞춤Ctrl+Shift+L']);
    await page.selectOption('.kova-shortcut-mode', 'ichitaro');
    assert.equal(await page.evaluate(() => localStorage.getItem('kova.shortcuts.v1.writer.hwp')), 'ichitaro');
    assert.equal(await page.locator('.kova-shortcut-trigger').textContent(), '단축키: 一太郎식');
    await page.mouse.click(5, 5);
    assert.equal(await page.locator('dialog.kova-shortcut-dialog').count(), 0);
  });
});
