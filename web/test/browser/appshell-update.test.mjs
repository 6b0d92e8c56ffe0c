// The update banner and restart, and the default-apps sheet and first-run card, against the
// host double with a fake clock.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { notice } from './bridge-site.mjs';
import { callCount, homePage, sent, useShellSite } from './appshell-site.mjs';

const site = useShellSite();

const status = (phase, more = {}) => ({ current: '0.2.4', phase, version: null, progress: null, error: null, auto: true, channel: 'stable', ...more });
const emit = (page, s) => page.evaluate((s) => window.__hostEmit('kova://update', s), s);
const banner = (page) => page.evaluate(() => document.getElementById('kova-app-update')?.querySelector('.ah-upd-title').textContent ?? null);
const line = (page) => page.evaluate(() => [document.getElementById('ah-upd-text').textContent, document.querySelector('[data-ah=upd]').textContent, document.querySelector('[data-ah=upd]').disabled]);

test('update statuses: the settings line and the banner', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await homePage(page, site, { plan: { update: status('idle') } });
    const seen = await page.evaluate(() => {
      const got = [];
      document.addEventListener('kova-app-update', (e) => got.push(e.detail.phase));
      window.__seen = got;
      return window.__kovaUpdate === window.KovaApp.update;
    });
    assert.ok(seen, 'KovaApp.update is the update interface');
    const steps = [
      { s: status('idle'), want: ['', '확인', false], banner: null },
      { s: status('checking'), want: ['확인 중…', '확인', true], banner: null },
      { s: status('downloading', { progress: 37.4, version: '0.2.5' }), want: ['받는 중… 37%', '확인', true], banner: null },
      { s: status('ready', { version: '0.2.5' }), want: ['0.2.5 준비됨', '다시 시작', false], banner: '새 판이 준비되었습니다 · 0.2.5' },
    ];
    for (const step of steps) {
      await emit(page, step.s);
      assert.deepEqual(await line(page), step.want, step.s.phase);
      assert.equal(await banner(page), step.banner, step.s.phase);
    }
    assert.equal(await page.evaluate(() => window.__kovaUpdate.last.version), '0.2.5');
    await page.locator('#kova-app-update').getByRole('button', { name: '나중에' }).click();
    assert.equal(await banner(page), null);
    await emit(page, status('ready', { version: '0.2.5' }));
    assert.equal(await banner(page), null, 'a version put off stays hidden');
    await emit(page, status('ready', { version: '0.2.6' }));
    assert.equal(await banner(page), '새 판이 준비되었습니다 · 0.2.6');
    await emit(page, status('error', { error: 'timeout' }));
    assert.equal(await banner(page), null, 'leaving ready removes the banner');
    assert.equal(await page.locator('#ah-upd-text').getAttribute('title'), 'timeout');
    assert.deepEqual(await page.evaluate(() => window.__seen), ['idle', 'checking', 'downloading', 'ready', 'ready', 'ready', 'error']);
  });
});

test('restarting', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  const cases = [
    { what: 'refused while a window has unsaved changes', applyError: 'dirty', text: '저장하지 않은 문서가 있습니다. 저장한 뒤 다시 시작하세요.' },
    { what: 'nothing downloaded', applyError: '받아 둔 새 판이 없습니다', text: '업데이트하지 못했습니다: 받아 둔 새 판이 없습니다' },
  ];
  for (const c of cases) {
    await t.test(c.what, async (tt) => {
      await withPage(tt, site, async (page) => {
        await homePage(page, site, { plan: { update: status('ready', { version: '0.2.5' }), applyError: c.applyError } });
        await page.locator('#kova-app-update').waitFor();
        const from = await callCount(page);
        await page.locator('#kova-app-update').getByRole('button', { name: '다시 시작' }).click();
        await page.waitForFunction(() => document.querySelector('body > div[role=status]:not(#kova-app-update)')?.style.opacity === '1');
        assert.deepEqual(await notice(page), { text: c.text, error: true });
        assert.equal((await sent(page, 'update_apply', from)).length, 1);
        assert.deepEqual(await page.evaluate(() => window.KovaApp.marks.filter((m) => m.what === 'update:apply').map((m) => m.version)), ['0.2.5']);
      });
    });
  }
});

const ALL = ['hwp', 'hwpx', 'docx', 'doc', 'xlsx', 'xls', 'cell', 'pptx', 'ppt', 'show', 'pdf'];
const defaults = (ours, { installed = true, apps = {} } = {}) => ({
  installed,
  items: ALL.map((ext) => ({ ext, ours: ours.includes(ext), app: ours.includes(ext) ? 'KOVA Suite' : apps[ext] ?? null })),
});

test('the first-run card', { timeout: PAGE_TEST_TIMEOUT_MS * 2 }, async (t) => {
  const cases = [
    { what: 'an installed copy with formats to pick', plan: { defaults: defaults(['pdf']) }, shows: true },
    { what: 'a portable copy', plan: { defaults: defaults([], { installed: false }) }, shows: false },
    { what: 'every format already ours', plan: { defaults: defaults(ALL) }, shows: false },
    { what: 'the host cannot tell', plan: {}, shows: false },
    { what: 'the update banner showing', plan: { defaults: defaults([]), update: status('ready', { version: '0.2.5' }) }, shows: false },
    { what: 'asked before', plan: { defaults: defaults([]) }, asked: true, shows: false },
  ];
  for (const c of cases) {
    await t.test(c.what, async (tt) => {
      await withPage(tt, site, async (page) => {
        // Paused: the page's own timers move only with runFor.
        const t0 = Date.now();
        await page.clock.install({ time: t0 });
        await page.clock.pauseAt(t0 + 1000);
        if (c.asked) await page.addInitScript(() => localStorage.setItem('kova-default-apps-asked', 'x'));
        await homePage(page, site, { plan: c.plan });
        await page.clock.runFor(3500);
        assert.equal(await page.locator('#ah-ask').count(), 0, 'not before 4 s');
        await page.clock.runFor(1000);
        await page.clock.resume();
        await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
        if (c.shows) await page.locator('#ah-ask').waitFor();
        assert.equal(await page.locator('#ah-ask').count(), c.shows ? 1 : 0);
        const key = await page.evaluate(() => localStorage.getItem('kova-default-apps-asked'));
        assert.equal(key, c.asked ? 'x' : c.shows ? '1' : null, 'only a card shown marks the question asked');
        if (c.shows) {
          await page.locator('#ah-ask').getByRole('button', { name: '고르기' }).click();
          assert.equal(await page.locator('#ah-ask').count(), 0);
          await page.locator('#ah-defaults').waitFor();
        }
      });
    });
  }
});

test('the default-apps sheet follows Windows', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await page.clock.install({ time: Date.now() });
    await page.addInitScript(() => localStorage.setItem('kova-default-apps-asked', '1'));
    await homePage(page, site, { plan: { defaults: defaults(['pdf'], { apps: { hwp: '한컴오피스' } }) } });
    await page.evaluate(() => window.KovaApp.openDefaults());
    const rows = () => page.locator('#ah-d-list > li').evaluateAll((lis) => lis.map((li) => [li.classList.contains('ah-done'), li.querySelector('small').textContent]));
    await page.waitForFunction(() => document.querySelector('#ah-d-list li:last-child')?.classList.contains('ah-done'));
    assert.deepEqual(await rows(page), [
      [false, '.hwp 한컴오피스.hwpx지정 안 됨'],
      [false, '.docx지정 안 됨.doc지정 안 됨'],
      [false, '.xlsx지정 안 됨.xls지정 안 됨.cell지정 안 됨'],
      [false, '.pptx지정 안 됨.ppt지정 안 됨.show지정 안 됨'],
      [true, 'KOVA Suite'],
    ]);
    assert.deepEqual(await sent(page, 'default_apps'), [{ exts: ALL }]);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'ah-defaults');
    // The user picks the program for the Word formats in Windows Settings.
    await page.evaluate(() => {
      for (const item of window.__hostPlanLive.defaults.items) if (item.ext === 'docx' || item.ext === 'doc') Object.assign(item, { ours: true, app: 'KOVA Suite' });
    });
    await page.clock.runFor(2000);
    await page.waitForFunction(() => document.querySelectorAll('#ah-d-list li.ah-done').length === 2);
    let from = await callCount(page);
    await page.locator('[data-ah=d-settings]').click();
    await page.waitForFunction((n) => window.__hostCalls.slice(n).some((c) => c.cmd === 'plugin:kova-native|open_url'), from);
    assert.deepEqual(await sent(page, 'plugin:kova-native|open_url', from), [{ payload: { url: 'ms-settings:defaultapps?registeredAppUser=KOVA%20Suite' } }]);
    await page.locator('#ah-defaults [data-ah=close]').click();
    from = await callCount(page);
    await page.clock.runFor(6000);
    assert.deepEqual(await sent(page, 'default_apps', from), [], 'no polling once closed');
  });
});
