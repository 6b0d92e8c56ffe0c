// Host controls of a mounted editor in Chromium: input lock, permissions, print, downloads,
// watermark, route requests and host styling, on a probe product built by the real generator.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { PROBE_ID, buildKitSite } from './kit-site.mjs';
import { useSite } from '../support/site.mjs';

const site = useSite(buildKitSite);

const opts = { timeout: PAGE_TEST_TIMEOUT_MS };

/**
 * Opens the host page and mounts the probe with `options`; `onDownload` (a reply value) makes
 * the host answer downloads with it. Bus events are collected in window.events.
 */
async function mount(page, options = {}, { onDownload } = {}) {
  await page.goto(`${site.server.origin}/controls.html`);
  await page.locator('html[data-ready]').waitFor();
  await page.evaluate(
    async ([id, options, reply, hasReply]) => {
      window.events = [];
      window.received = [];
      if (hasReply) {
        options.onDownload = async (file) => {
          window.received.push({ name: file.name, intent: file.intent, product: file.product, text: await file.blob.text() });
          return reply === 'from window.reply' ? window.reply : reply;
        };
      }
      const handle = await window.kovaEmbed.mount(id, document.getElementById('a'), options);
      await handle.ready;
      for (const type of ['interactionblocked', 'permissiondenied', 'download', 'hostmessage']) {
        handle.on(type, (d) => window.events.push([type, type === 'download' ? { name: d.name, handled: d.handled } : d?.type === undefined || type === 'interactionblocked' ? d : { type: d.type }]));
      }
      window.handle = handle;
    },
    [PROBE_ID, options, onDownload, onDownload !== undefined],
  );
  await page.locator('#a > .kova-embed:not([data-kova-loading])').waitFor();
}

const events = (page, type) => page.evaluate((t) => window.events.filter(([k]) => k === t).map(([, d]) => d), type);
const productLog = (page) => page.evaluate(() => window.handle.native.log.slice());

test('the lock refuses the user but not script, and quiets the product first', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await mount(page);
    await page.evaluate(() => window.handle.native.openMenu());
    await page.click('.cp-input');
    const state = await page.evaluate(() => {
      const locked = window.handle.setInteractionLock(true, { navigation: '.cp-nav' });
      window.handle.native.log.length = 0;
      return { locked, menu: window.handle.native.menuOpen(), attr: window.handle.element.getAttribute('data-kova-interaction') };
    });
    assert.deepEqual(state, { locked: true, menu: false, attr: 'viewer' });
    assert.equal(await page.evaluate(() => document.activeElement === document.body), true);
    assert.equal(await page.locator('.cp-tools').isVisible(), false, 'viewer chrome hides the command area');
    assert.equal(await page.locator('.cp-title').isVisible(), true);

    await page.click('.cp-input');
    await page.keyboard.press('a');
    await page.mouse.wheel(0, 40);
    assert.deepEqual(await productLog(page), []);
    assert.deepEqual(await events(page, 'interactionblocked'), [{ type: 'pointerdown' }, { type: 'keydown' }]);

    await page.evaluate(() => window.handle.native.syntheticClick());
    await page.click('.cp-next');
    assert.deepEqual(await productLog(page), ['click', 'pointerdown', 'click']);

    await page.evaluate(() => window.handle.setInteractionLock(false));
    await page.click('.cp-input');
    assert.deepEqual((await productLog(page)).slice(3), ['pointerdown', 'click']);
  });
});

test('a denied copy is stopped and reported once, and the host page keeps its own keys', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await mount(page, { permissions: { copy: false } });
    await page.click('.cp-input');
    await page.keyboard.down('Control');
    await page.keyboard.down('KeyC');
    await page.keyboard.down('KeyC');
    await page.keyboard.up('KeyC');
    await page.keyboard.up('Control');
    assert.deepEqual(await events(page, 'permissiondenied'), [{ action: 'copy', via: 'keydown' }]);
    assert.ok(!(await productLog(page)).some((e) => e.startsWith('keydown:c') || e === 'copy'));

    await page.click('#outside');
    await page.evaluate(() => document.addEventListener('keydown', (e) => e.code === 'KeyC' && (window.hostKey = e.code)));
    await page.keyboard.press('Control+KeyC');
    assert.equal(await page.evaluate(() => window.hostKey), 'KeyC');
    assert.equal((await events(page, 'permissiondenied')).length, 1);
  });
});

test('printing: the product is refused without permission, the host prints the editor alone', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await mount(page, { permissions: { print: false } });
    await page.evaluate(() => {
      window.prints = [];
      window.print = () =>
        window.prints.push({
          path: document.querySelectorAll('[data-kova-print-path]').length,
          hidden: [...document.querySelectorAll('[data-kova-print-hide]')].map((e) => e.id || e.className),
        });
    });
    await page.click('.cp-print');
    assert.deepEqual(await events(page, 'permissiondenied'), [{ action: 'print', via: 'print' }]);
    assert.deepEqual(await page.evaluate(() => window.prints), []);

    await page.evaluate(() => window.handle.print());
    const prints = await page.evaluate(() => window.prints);
    assert.equal(prints.length, 1);
    // body of the instance, root, host, page body and html
    assert.equal(prints[0].path, 5);
    assert.ok(prints[0].hidden.includes('outside') && prints[0].hidden.includes('kova-embed-head'), prints[0].hidden.join());
    const left = await page.evaluate(() => {
      window.dispatchEvent(new Event('afterprint'));
      return document.querySelectorAll('[data-kova-print-path],[data-kova-print-hide]').length;
    });
    assert.equal(left, 0);
    await page.click('.cp-print');
    assert.equal((await events(page, 'permissiondenied')).length, 2, 'the host pass was used up');
  });
});

test('downloads reach onDownload and are saved by the browser unless it returns exactly true', opts, async (t) => {
  await t.test('the reply decides', async (t) => {
    await withPage(t, site, async (page) => {
      await mount(page, {}, { onDownload: 'from window.reply' });
      const downloads = [];
      page.on('download', (d) => downloads.push(d.suggestedFilename()));
      const cases = [
        [true, 'a.txt', false],
        ['yes', 'b.txt', true],
      ];
      for (const [reply, name, saved] of cases) {
        const got = await page.evaluate(
          async ([reply, name]) => {
            window.reply = reply;
            window.received.length = 0;
            window.events.length = 0;
            window.handle.native.download(name, 'hello', Date.now());
            while (!window.events.some(([k]) => k === 'download')) await new Promise((r) => setTimeout(r, 10));
            const [, detail] = window.events.find(([k]) => k === 'download');
            return { received: window.received, save: window.handle.native.anchorSave(), handled: detail.handled };
          },
          [reply, name],
        );
        assert.deepEqual(got.received, [{ name, intent: 'save-as', product: 'spread', text: 'hello' }]);
        assert.equal(got.save, 'save-as');
        assert.equal(got.handled, !saved);
      }
      await page.waitForTimeout(300);
      assert.deepEqual(downloads, ['b.txt']);
    });
  });
  await t.test('denied: reported, nothing saved; a stale save-as intent is dropped', async (t) => {
    await withPage(t, site, async (page) => {
      await mount(page, { permissions: { download: false } });
      const downloads = [];
      page.on('download', (d) => downloads.push(d));
      await page.evaluate(() => window.handle.native.download('b.txt', 'x'));
      assert.deepEqual(await events(page, 'permissiondenied'), [{ action: 'download', via: 'download' }]);
      assert.equal(await page.evaluate(async () => (await (await window.handle.export('txt')).text())), 'exported');

      await page.evaluate(() => window.handle.setPermissions({ download: true }));
      await page.evaluate(() => window.handle.native.download('c.txt', 'x', Date.now() - 11 * 60 * 1000));
      const facts = await page.evaluate(() => [window.handle.native.anchorSave(), window.handle.native.intentLeft()]);
      assert.deepEqual(facts, [null, false]);
      await page.waitForTimeout(100);
      assert.deepEqual(downloads.map((d) => d.suggestedFilename()), ['c.txt']);
    });
  });
});

test('the watermark comes back after removal and leaves only when unset', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await mount(page, { watermark: 'KOVA\n  \nconfidential' });
    const mark = '#a .kova-embed > .kova-embed-watermark';
    const first = await page.evaluate(() => window.handle.element.querySelector('.kova-embed-watermark').style.backgroundImage);
    assert.match(first, /^url\("data:image\/svg\+xml;charset=utf-8,/);
    assert.match(decodeURIComponent(first), /<tspan[^>]*>KOVA<\/tspan><tspan[^>]*>confidential<\/tspan>/);
    await page.evaluate(() => window.handle.element.querySelector('.kova-embed-watermark').remove());
    await page.locator(mark).waitFor({ state: 'attached' });
    await page.evaluate(() => window.handle.element.querySelector('.kova-embed-watermark').setAttribute('style', 'display:none'));
    await page.waitForFunction(() => window.handle.element.querySelector('.kova-embed-watermark')?.style.backgroundImage.startsWith('url('));
    const layer = await page.evaluate(() => {
      const s = getComputedStyle(window.handle.element.querySelector('.kova-embed-watermark'));
      return [s.position, s.pointerEvents, s.zIndex];
    });
    assert.deepEqual(layer, ['absolute', 'none', '2147483000']);
    await page.click('.cp-input', { position: { x: 5, y: 5 } });
    assert.ok((await productLog(page)).includes('click'), 'clicks pass through the watermark');
    assert.equal(await page.evaluate(() => window.handle.setWatermark(null)), false);
    await page.waitForTimeout(50);
    assert.equal(await page.locator(mark).count(), 0);
  });
});

test('route requests settle on the host answer', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await mount(page);
    const answers = await page.evaluate(async () => {
      const replies = [{ ok: false }, { ok: false, error: '열 수 없는 형식입니다.' }, { ok: true }];
      const seen = [];
      window.handle.on('hostmessage', (m) => {
        if (m?.type !== 'kova-writer-route-file') return;
        seen.push([m.name, new TextDecoder().decode(m.bytes)]);
        m.port.postMessage(replies.shift());
      });
      const out = [];
      for (const name of ['a.xlsx', 'b.xlsx', 'c.xlsx']) out.push(await window.handle.native.route(name));
      window.handle.native.postToHost({ hello: 1 });
      return { out, seen };
    });
    assert.deepEqual(answers.out, ['문서를 열지 못했습니다.', '열 수 없는 형식입니다.', 'ok']);
    assert.deepEqual(answers.seen[0], ['a.xlsx', 'routed']);
  });
});

test('host styles, hidden parts, headerless chrome, accent and the loading screen', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await page.goto(`${site.server.origin}/controls.html`);
    await page.locator('html[data-ready]').waitFor();
    const seenLoading = await page.evaluate(async (id) => {
      const host = document.getElementById('a');
      let loading = null;
      new MutationObserver(() => (loading ??= host.querySelector('.kova-embed-loading')?.textContent ?? null)).observe(host, { childList: true });
      const mounting = window.kovaEmbed.mount(id, host, {
        ui: { css: '.cp-pages{color:rgb(1,2,3)} @media (max-width: 900px){.cp-input{color:rgb(4,5,6)}}', hide: ['.cp-nav'], chrome: 'headerless', loading: 'wait' },
        theme: { accent: { light: '#123456', dark: '#abcdef', onAccent: '#fff' } },
      });
      window.handle = await mounting;
      await window.handle.ready;
      return loading;
    }, PROBE_ID);
    assert.equal(seenLoading, 'wait');
    await page.locator('#a .kova-embed-loading').waitFor({ state: 'detached' });
    const facts = await page.evaluate(() => {
      const root = window.handle.element;
      const q = (s) => root.querySelector(s);
      const before = root.style.getPropertyValue('--accent-strong');
      root.setAttribute('data-theme', 'dark');
      return new Promise((r) =>
        setTimeout(() =>
          r({
            colors: [getComputedStyle(q('.cp-pages')).color, getComputedStyle(q('.cp-input')).color],
            hidden: [getComputedStyle(q('.cp-nav')).display, getComputedStyle(q('.cp-title')).display, getComputedStyle(q('.cp-tools')).display],
            chrome: root.getAttribute('data-kova-chrome'),
            accent: [root.style.getPropertyValue('--accent'), before, root.style.getPropertyValue('--accent-strong'), root.style.getPropertyValue('--on-accent')],
          }),
        ),
      );
    });
    assert.deepEqual(facts.colors, ['rgb(1, 2, 3)', 'rgb(4, 5, 6)']);
    assert.deepEqual(facts.hidden, ['none', 'none', 'block']);
    assert.equal(facts.chrome, 'headerless');
    assert.deepEqual(facts.accent, [
      '#abcdef',
      'color-mix(in srgb, #123456 84%, #000)',
      'color-mix(in srgb, #abcdef 80%, #fff)',
      '#fff',
    ]);
  });
});
