// The task palette as a keyboard combo box, the task search on the page, the drop veil and the
// home view's keys.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { openShell, openText, snapshot, useSuiteSite, waitReady } from './shell-site.mjs';

const site = useSuiteSite();
const opts = { timeout: PAGE_TEST_TIMEOUT_MS };

const options = (page) => page.locator('#results [role="option"]').evaluateAll((els) => els.map((el) => el.dataset.task));
const selectedCat = (page) => page.locator('#cats [aria-selected="true"]').getAttribute('data-cat');

/** Waits for the next file chooser; the round trip lets the page's chooser interception start first. */
async function nextChooser(page) {
  const chooser = page.waitForEvent('filechooser');
  await page.evaluate(() => 0);
  return { chooser };
}

async function search(page, query) {
  await page.locator('#q').fill(query);
  return options(page);
}

test('the palette: popular tasks, search, categories by Tab, Enter runs, Escape gives the focus back', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    await page.locator('[data-action="pick"]').first().focus();
    await page.keyboard.press('/');
    await page.locator('#palette:not([hidden])').waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('pal-open')), true);
    assert.equal(await page.locator('#pal-head').textContent(), '자주 찾는 할 일');
    assert.deepEqual(await options(page), ['hwp', 'sign', 'excel', 'merge', 'new-doc']);
    assert.equal(await page.locator('#q').getAttribute('aria-activedescendant'), 'opt-hwp');

    const pdf = await search(page, 'pdf');
    assert.equal(pdf.length, 8);
    assert.equal(pdf.includes('to-pdf'), false);
    assert.deepEqual(await search(page, 'pdf 서명'), ['sign']);
    assert.equal(await page.locator('#opt-sign mark').first().textContent(), 'PDF');
    assert.deepEqual(await search(page, 'ppt'), ['ppt', 'new-deck', 'show']);
    assert.deepEqual(await search(page, 'combine'), []);
    assert.match(await page.locator('#results').textContent(), /찾는 할 일이 없어요/);

    await page.locator('#q').fill('');
    await page.keyboard.press('Tab');
    assert.equal(await selectedCat(page), 'open');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await selectedCat(page), 'out');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await selectedCat(page), 'pdf');
    assert.equal((await options(page)).length, 7);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'q', 'the field keeps the focus');
    await page.keyboard.press('ArrowUp');
    assert.equal(await page.locator('#q').getAttribute('aria-activedescendant'), 'opt-lock', 'wraps to the last');

    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#palette').isHidden(), true);
    assert.equal(await page.evaluate(() => document.activeElement.matches('[data-action="pick"]')), true);
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('pal-open')), false);

    await page.keyboard.press('Control+k');
    await page.locator('#q').fill('새 표');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.KovaSuiteTabs.snapshot().tabs.some((x) => x.id === 'spread'));
    assert.equal(await page.locator('#palette').isHidden(), true);
  });
});

test('a task that needs a file opens the picker for its product with the remaining steps', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    await page.keyboard.press('Control+k');
    await page.locator('#q').fill('한글');
    const { chooser } = await nextChooser(page);
    await page.keyboard.press('Enter');
    await chooser;
    const accept = await page.locator('#file-input').getAttribute('accept');
    assert.ok(accept.split(',').includes('.hwpx') && !accept.includes('.pdf'), accept);
    const note = page.locator('.toast').last();
    assert.equal(await note.locator('b').textContent(), '한글 문서 고치기');
    assert.match(await note.locator('small').textContent(), /^글자·표·그림을 고칩니다\. \[파일\] › 저장으로/);
  });
});

test('with English, synonyms find tasks', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await page.addInitScript(() => localStorage.setItem('kova-office-locale', 'en'));
    await openShell(page, site.server, '/');
    await page.waitForFunction(() => window.KovaI18n?.locale === 'en');
    await page.keyboard.press('Control+k');
    assert.deepEqual(await search(page, 'combine'), ['merge']);
    assert.deepEqual(await search(page, 'merge'), ['merge']);
  });
});

/** Drags files over the window (and drops them on the veil); answers whether the veil showed. */
function dragFiles(page, files, { drop = false } = {}) {
  return page.evaluate(
    ([files, drop]) => {
      const dt = new DataTransfer();
      for (const [name, type] of files) dt.items.add(new File(['%PDF-1.7 x'], name, { type }));
      document.body.dispatchEvent(new DragEvent('dragenter', { dataTransfer: dt, bubbles: true, cancelable: true }));
      const veil = document.getElementById('veil');
      const shown = !veil.hidden;
      if (drop && shown) veil.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
      return shown;
    },
    [files, drop],
  );
}

test('the veil shows for a PDF drag, not for images over an editor, and opens what is dropped', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    const images = [
      ['a.png', 'image/png'],
      ['b.jpg', 'image/jpeg'],
    ];
    assert.equal(await dragFiles(page, images), true, 'on the home view even images');
    // A host that takes the drop hides the veil through its hidden attribute.
    await page.evaluate(() => {
      document.getElementById('veil').hidden = true;
    });
    const key = await openText(page, 'open.txt', 'x');
    await waitReady(page, key);
    assert.equal(await dragFiles(page, images), false);
    assert.equal(await dragFiles(page, [['scan.pdf', 'application/pdf']], { drop: true }), true);
    await page.waitForFunction(() => window.KovaSuiteTabs.snapshot().tabs.some((x) => x.id === 'pdf'));
    assert.equal(await page.locator('#veil').isHidden(), true);
    // A drag that leaves the window without an end hides the veil by itself.
    await dragFiles(page, [['x.pdf', 'application/pdf']]);
    await page.locator('#veil').waitFor({ state: 'hidden', timeout: 3_000 });
    assert.equal((await snapshot(page)).active, 'pdf');
  });
});

test('Ctrl+O opens the picker for every format on the home view only', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    const { chooser } = await nextChooser(page);
    await page.keyboard.press('Control+o');
    await chooser;
    assert.ok((await page.locator('#file-input').getAttribute('accept')).includes('.pdf'));
  });
});
