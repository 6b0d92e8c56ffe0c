// The tab bar: dragging and keyboard moves, dense mode and the name tip, tab titles, the colour
// taken from the editor's header, the menus and the touch preferences.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { openShell, openText, snapshot, useSuiteSite, waitReady } from './shell-site.mjs';

const site = useSuiteSite();
const opts = { timeout: PAGE_TEST_TIMEOUT_MS };

const newDoc = (page, target) => page.evaluate((x) => window.KovaSuiteTabs.newDocument(x), target);
const order = async (page) => (await snapshot(page)).tabs.map((x) => x.key);

async function drag(page, key, dx) {
  const box = await page.locator(`#tab-${key}`).boundingBox();
  const y = box.y + box.height / 2;
  const x = box.x + 40;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx, y, { steps: 6 });
  await page.mouse.up();
}

test('a 5 px drag selects a tab, 6 px and more reorder it; Ctrl+Shift+End moves the focused tab last', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await page.setViewportSize({ width: 1280, height: 800 });
    await openShell(page, site.server, '/');
    const [a, b, c] = [await newDoc(page, 'writer'), await newDoc(page, 'spread'), await newDoc(page, 'pdf')];
    assert.equal((await snapshot(page)).activeKey, c);

    await drag(page, a, 5);
    assert.equal((await snapshot(page)).activeKey, a, 'a short drag is a click');
    assert.deepEqual(await order(page), [a, b, c]);

    await drag(page, a, 530);
    assert.deepEqual(await order(page), [b, c, a]);
    await page.evaluate((k) => window.KovaSuiteTabs.activate(k), c);
    await drag(page, b, 6);
    assert.equal((await snapshot(page)).activeKey, c, 'a drag does not select');

    await page.locator(`#tab-${b}`).focus();
    await page.keyboard.press('Control+Shift+End');
    assert.deepEqual(await order(page), [c, a, b]);
    assert.equal(await page.evaluate(() => document.activeElement.id), `tab-${b}`);
    await page.keyboard.press('Home');
    assert.equal(await page.evaluate(() => document.activeElement.id), `tab-${c}`);
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.evaluate(() => document.activeElement.id), `tab-${b}`, 'arrows wrap');
    await page.keyboard.press('Enter');
    assert.equal((await snapshot(page)).activeKey, b);
  });
});

test('crowded tabs become icon cells with a name tip; editor suffixes leave tab titles', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await page.setViewportSize({ width: 900, height: 700 });
    await openShell(page, site.server, '/');
    const named = await openText(page, 'report.docx - KOVA Writer', 'x');
    assert.equal(await page.locator(`#tab-${named} .dtab-t`).textContent(), 'report.docx');
    assert.equal(await page.locator('#tabs.is-dense').count(), 0);
    for (let i = 0; i < 5; i++) await newDoc(page, 'spread');
    await page.locator('#tabs.is-dense').waitFor();
    const cell = await page.locator(`#tab-${named}`).boundingBox();
    assert.deepEqual([cell.width, cell.height], [48, 48]);
    await page.locator(`#tab-${named}`).hover();
    await page.locator('#tab-tip:not([hidden])').waitFor();
    assert.equal(await page.locator('#tab-tip').textContent(), 'report.docx');
    await page.mouse.move(600, 600);
    await page.locator('#tab-tip').waitFor({ state: 'hidden' });
  });
});

test('a dark editor header gives the selected tab its colour with white text', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    const key = await openText(page, 'dark.txt', 'x');
    await waitReady(page, key);
    await page.evaluate(async (k) => {
      const shell = await import(document.querySelector('script[type="module"]').src);
      shell.handleOfKey(k).native.addStyle('.probe-title { display: block; height: 48px; background: #004fc0; }');
    }, key);
    // Come back to the tab: the bar samples again after it repaints.
    const other = await newDoc(page, 'pdf');
    await waitReady(page, other);
    await page.evaluate((k) => window.KovaSuiteTabs.activate(k), key);
    await page.waitForFunction((k) => document.getElementById(`tab-${k}`)?.style.getPropertyValue('--tab-fg') === '#ffffff', key);
    const look = await page.locator(`#tab-${key}`).evaluate((el) => [el.style.getPropertyValue('--tab-bg'), getComputedStyle(el).color]);
    assert.deepEqual(look, ['rgb(0, 79, 192)', 'rgb(255, 255, 255)']);
  });
});

test('the new-tab menu and the Writer format dialog; menus close on Escape and outside presses', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/writer');
    await page.waitForFunction(() => window.KovaSuiteTabs.snapshot().tabs.length === 1);
    await page.locator('#tab-add').click();
    assert.equal(await page.evaluate(() => document.activeElement.matches('#add-menu [data-add-writer]')), true);
    await page.keyboard.press('ArrowUp');
    assert.equal(await page.evaluate(() => document.activeElement.hasAttribute('data-add-pick')), true, 'wraps to the last item');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#add-menu').isHidden(), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'tab-add');

    await page.locator('#tab-add').click();
    await page.locator('#add-menu [data-add-writer]').click();
    await page.locator('#writer-create[open]').waitFor();
    await page.locator('#writer-create button[value="md"]').click();
    await page.waitForFunction(() => window.KovaSuiteTabs.snapshot().tabs.some((x) => x.id === 'md'));
    assert.equal((await snapshot(page)).active, 'md');

    await page.locator('#tab-gear').click();
    await page.locator('#rail-menu:not([hidden])').waitFor();
    assert.equal(await page.locator('#rail-menu').getAttribute('data-app'), 'writer');
    await page.locator('#rail-menu .sel-btn[data-sel="theme"]').click();
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#rail-menu').isVisible(), true, 'Escape closes the open list first');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.sel), 'theme');
    await page.mouse.click(640, 500);
    assert.equal(await page.locator('#rail-menu').isHidden(), true);
  });
});

test('the ribbon-folding preference follows storage and drives the m-pin class', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await page.addInitScript(() => {
      if (!sessionStorage.getItem('seeded')) {
        sessionStorage.setItem('seeded', '1');
        localStorage.setItem('kova-suite-ribbon-fold', 'on');
      }
    });
    await openShell(page, site.server, '/');
    const state = () =>
      page.evaluate(() => [document.documentElement.classList.contains('m-pin'), window.KovaSuitePrefs.get('ribbonFold'), localStorage.getItem('kova-suite-ribbon-fold')]);
    assert.deepEqual(await state(), [false, true, 'on']);
    await page.evaluate(() => window.KovaSuitePrefs.set('ribbonFold', 'off'));
    assert.deepEqual(await state(), [true, false, 'off']);
    await page.reload();
    await page.locator('html[data-kova-app="ready"]').waitFor();
    assert.deepEqual(await state(), [true, false, 'off']);
    // A mouse-only computer: the preference buttons are hidden, the getter still answers.
    await page.evaluate(() => window.KovaSuiteTabs.newDocument('spread'));
    await page.locator('#tab-gear').click();
    assert.equal(await page.locator('#pref-rows').isHidden(), true);
  });
});

test('the settings menu sets the theme; the word processor\'s own "new" card opens the format dialog', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/writer');
    await page.waitForFunction(() => window.KovaSuiteTabs.snapshot().tabs.length === 1);
    const key = (await snapshot(page)).tabs[0].key;
    await page.locator('#tab-gear').click();
    await page.locator('#rail-menu .sel-btn[data-sel="theme"]').click();
    await page.locator('#rail-menu .sel-list[data-sel="theme"] [data-value="dark"]').click();
    await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'dark');
    assert.match(await page.locator('#rail-menu .sel-btn[data-sel="theme"]').textContent(), /어둡게/);
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#rail-menu').isHidden(), true);

    // A file screen of the editor's own: its "new" card is taken over, the screen closed first.
    await page.evaluate((k) => {
      const screen = document.createElement('div');
      screen.id = 'backstage';
      const card = document.createElement('button');
      card.setAttribute('data-backstage-new', '');
      const close = document.createElement('button');
      close.setAttribute('data-backstage', 'close');
      close.addEventListener('click', () => {
        window.__closedScreen = (window.__closedScreen ?? 0) + 1;
        screen.hidden = true;
      });
      card.addEventListener('click', () => {
        window.__editorNew = true;
      });
      screen.append(card, close);
      document.querySelector(`#editor-${k} .mount`).append(screen);
    }, key);
    await page.evaluate(() => document.querySelector('[data-backstage-new]').click());
    await page.locator('#writer-create[open]').waitFor();
    assert.deepEqual(await page.evaluate(() => [window.__closedScreen, window.__editorNew ?? false]), [1, false]);
    await page.keyboard.press('Escape');
    assert.equal((await snapshot(page)).tabs.length, 1, 'Escape creates nothing');
  });
});
