// The app home, its recent list and the settings sheet, against the host double.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { notice } from './bridge-site.mjs';
import { callCount, homePage, sent, useShellSite } from './appshell-site.mjs';

const site = useShellSite();

// Local times: the page and this process share the machine's time zone.
const NOW = new Date(2026, 2, 10, 15, 0).getTime();
const RECENT = [
  { kind: 'writer', uri: '/home/u/docs/보고서.docx', name: '보고서.docx', source: 'docs', openedAt: new Date(2026, 2, 10, 14, 5).getTime() },
  { kind: 'spread', uri: '/home/u/docs/표.xlsx', name: '표.xlsx', source: 'docs', openedAt: new Date(2026, 2, 9, 23, 59).getTime() },
  { kind: 'pdf', uri: 'C:\\Users\\u\\old.pdf', name: 'old.pdf', source: '내 파일', openedAt: new Date(2026, 1, 3, 9, 0).getTime() },
];

const rows = (page) => page.locator('#ah-list > li').evaluateAll((lis) => lis.map((li) => [li.querySelector('.ah-name').textContent, li.querySelector('.ah-sub').textContent]));

test('the home replaces the site home', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await homePage(page, site, { plan: { recent: [] } });
    assert.equal(await page.locator('#site-home').isHidden(), true);
    // The site's language picker stays with the hidden site parts: the sheet has the app's own select.
    assert.equal(await page.locator('#view-home > .home-top').evaluate((el) => getComputedStyle(el).display), 'none');
    const tiles = await page.locator('.ah-tile').evaluateAll((els) => els.map((e) => [e.dataset.app, e.dataset.new ?? `pick:${e.dataset.pick}`, e.querySelector('.ah-pill').textContent]));
    assert.deepEqual(tiles, [
      ['writer', 'writer', '+ 새로'],
      ['spread', 'spread', '+ 새로'],
      ['present', 'present', '+ 새로'],
      ['pdf', 'pick:pdf', '열기'],
    ]);
    await page.locator('#ah-empty').waitFor();
    assert.match(await page.locator('#ah-empty').textContent(), /^아직 연 문서가 없습니다/);
    assert.equal(await page.locator('.ah-notes').isVisible(), false, 'the notes strip waits for note-ok');
    await page.evaluate(() => document.documentElement.classList.add('note-ok'));
    assert.equal(await page.locator('.ah-notes').isVisible(), true);
  });
});

test('recent rows: today, yesterday, older, in each language', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  const cases = [
    { lang: 'ko', want: ['docs · 오후 2:05', 'docs · 어제', '내 파일 · 2월 3일'] },
    { lang: 'en', want: ['docs · 2:05 PM', 'docs · Yesterday', 'My files · Feb 3'] },
    { lang: 'ja', want: ['docs · 14:05', 'docs · 昨日', 'マイ ファイル · 2月3日'] },
  ];
  for (const c of cases) {
    await t.test(c.lang, async (tt) => {
      await withPage(tt, site, async (page) => {
        await page.clock.setFixedTime(NOW);
        await homePage(page, site, { plan: { recent: RECENT } });
        await page.evaluate((lang) => {
          document.documentElement.lang = lang;
          document.dispatchEvent(new Event('kova-locale-change'));
        }, c.lang);
        await page.waitForFunction((first) => document.querySelector('#ah-list .ah-sub')?.textContent === first, c.want[0]);
        const got = await rows(page);
        assert.deepEqual(got.map((r) => r[0]), ['보고서.docx', '표.xlsx', 'old.pdf']);
        assert.deepEqual(got.map((r) => r[1]), c.want);
      });
    });
  }
});

test('recent entries: open, reveal, remove', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await page.clock.setFixedTime(NOW);
    await homePage(page, site, { plan: { recent: RECENT.map((e) => ({ ...e })), disk: { [RECENT[0].uri]: 'x' } } });
    await page.locator('#ah-list > li').nth(2).waitFor();
    const item = page.locator('#ah-list > li').first();
    assert.equal(await item.locator('[data-ah=reveal]').isVisible(), false, 'extra buttons wait for "more"');
    await item.locator('[data-ah=more]').click();
    assert.equal(await item.locator('[data-ah=reveal]').getAttribute('title'), RECENT[0].uri);
    let from = await callCount(page);
    await item.locator('[data-ah=reveal]').click();
    await page.waitForFunction((n) => window.__hostCalls.length > n, from);
    assert.deepEqual(await sent(page, 'plugin:kova-native|reveal', from), [{ payload: { uri: RECENT[0].uri } }]);

    from = await callCount(page);
    await item.locator('[data-ah=open]').click();
    await page.waitForFunction((n) => window.__hostCalls.slice(n).some((c) => c.cmd === 'open_paths'), from);
    assert.deepEqual(await sent(page, 'open_paths', from), [{ paths: [RECENT[0].uri], here: true }]);

    from = await callCount(page);
    await item.locator('[data-ah=remove]').click();
    await page.waitForFunction(() => document.querySelectorAll('#ah-list > li').length === 2);
    assert.deepEqual(await sent(page, 'recent_remove', from), [{ uri: RECENT[0].uri }]);
    assert.deepEqual(await notice(page), { text: '목록에서 뺐습니다. 파일은 그대로 있습니다.', error: false });
    assert.deepEqual((await rows(page)).map((r) => r[0]), ['표.xlsx', 'old.pdf']);
  });
});

test('the list repaints when the home comes back', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await homePage(page, site, { plan: { recent: [], disk: { '/home/u/a.docx': 'a' } } });
    await page.locator('#ah-empty').waitFor();
    const key = await page.evaluate(() => window.KovaApp.openUri('/home/u/a.docx').then(() => window.KovaSuiteTabs.snapshot().activeKey));
    assert.ok(key);
    await page.evaluate(() => {
      window.__hostPlanLive.recent = [{ kind: 'writer', uri: '/home/u/a.docx', name: 'a.docx', source: 'u', openedAt: Date.now() }];
      window.KovaSuiteTabs.home();
    });
    await page.waitForFunction(() => document.querySelector('#ah-list .ah-name')?.textContent === 'a.docx');
    assert.equal(await page.locator('#ah-empty').isHidden(), true);
  });
});

test('the settings sheet', { timeout: PAGE_TEST_TIMEOUT_MS * 2 }, async (t) => {
  const update = { current: '0.2.4', phase: 'latest', version: null, progress: null, error: null, auto: true, channel: 'stable' };

  await t.test('its update check boxes send update_settings', async (tt) => {
    await withPage(tt, site, async (page) => {
      await homePage(page, site, { plan: { update: { ...update } } });
      await page.locator('[data-ah=settings]').click();
      const sheet = page.locator('#ah-settings');
      await sheet.waitFor();
      assert.equal(await page.locator('#ah-upd-text').textContent(), '최신 판입니다');
      assert.equal(await page.locator('#ah-ver').textContent(), '0.0.0-test');
      assert.equal(await page.locator('#ah-upd-auto').isChecked(), true);
      let from = await callCount(page);
      await page.locator('#ah-upd-auto').click();
      await page.waitForFunction((n) => window.__hostCalls.slice(n).some((c) => c.cmd === 'update_settings'), from);
      assert.deepEqual(await sent(page, 'update_settings', from), [{ auto: false, channel: 'stable' }]);
      from = await callCount(page);
      await page.locator('#ah-upd-preview').click();
      await page.waitForFunction((n) => window.__hostCalls.slice(n).some((c) => c.cmd === 'update_settings'), from);
      assert.deepEqual(await sent(page, 'update_settings', from), [{ auto: false, channel: 'preview' }]);
      await page.waitForFunction(() => document.getElementById('ah-upd-preview').checked && !document.getElementById('ah-upd-auto').checked);
    });
  });

  await t.test('recovery copies: on until turned off, and the choice outlives the page', async (tt) => {
    await withPage(tt, site, async (page) => {
      await homePage(page, site);
      await page.locator('[data-ah=settings]').click();
      const box = page.locator('#ah-recovery');
      assert.equal(await box.isChecked(), true);
      await box.click();
      assert.equal(await page.evaluate(() => localStorage.getItem('kova-recovery')), 'off');
      await page.reload();
      await page.waitForFunction(() => window.KovaAppShell && document.getElementById('kova-wc'));
      await page.locator('[data-ah=settings]').click();
      assert.equal(await page.locator('#ah-recovery').isChecked(), false);
    });
  });

  await t.test('a legal page opens in the overlay and one Back returns to the home', async (tt) => {
    await withPage(tt, site, async (page) => {
      await homePage(page, site);
      const length = await page.evaluate(() => history.length);
      await page.locator('[data-ah=settings]').click();
      await page.locator('[data-ah-page="/licenses.html"]').click();
      const overlay = page.locator('#kova-app-popup');
      await overlay.waitFor();
      assert.equal(await overlay.getAttribute('src'), `${site.server.origin}/licenses.html`);
      assert.equal(await page.locator('#ah-settings').evaluate((d) => d.open), false);
      assert.equal(await page.evaluate(() => history.length), length + 1, 'the page took the sheet\'s entry');
      await page.goBack({ waitUntil: 'commit' }).catch(() => {});
      await overlay.waitFor({ state: 'detached' });
      assert.equal(await page.locator('#ah-settings').evaluate((d) => d.open), false);
    });
  });

  await t.test('Back closes an overlay over the sheet, then the sheet', async (tt) => {
    await withPage(tt, site, async (page) => {
      await homePage(page, site);
      await page.locator('[data-ah=settings]').click();
      await page.evaluate(() => window.open('/licenses.html'));
      await page.locator('#kova-app-popup').waitFor();
      await page.evaluate(() => history.back());
      await page.locator('#kova-app-popup').waitFor({ state: 'detached' });
      assert.equal(await page.locator('#ah-settings').evaluate((d) => d.open), true, 'the sheet stays for the next Back');
      await page.evaluate(() => history.back());
      await page.waitForFunction(() => !document.getElementById('ah-settings').open);
    });
  });

  await t.test('Escape closes the sheet through its history entry; the theme chip cycles the theme', async (tt) => {
    await withPage(tt, site, async (page) => {
      await homePage(page, site);
      // The site's theme kit itself (the suite page's hand-over of it is shown by e2e-road-theme).
      await page.addScriptTag({ url: '/kova-theme.js' });
      await page.locator('[data-ah=settings]').click();
      await page.locator('#ah-settings .ah-theme-label').waitFor();
      await page.locator('#ah-settings [data-theme-toggle]').click();
      assert.equal(await page.locator('#ah-settings .ah-theme-label').textContent(), '어둡게');
      assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-theme')), 'dark');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.getElementById('ah-settings').open);
      assert.equal(await page.evaluate(() => history.state?.ahSheet ?? null), null);
    });
  });
});
