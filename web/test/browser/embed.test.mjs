// The editor loader and instance runtime in Chromium, on the probe product built by the real
// generator, under the program's page policy.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { buildProbeSite } from '../support/probe-site.mjs';
import { useSite } from '../support/site.mjs';

const site = useSite(buildProbeSite);

const opts = { timeout: PAGE_TEST_TIMEOUT_MS };

async function openHost(page) {
  await page.goto(`${site.server.origin}/probe.html`);
  await page.locator('html[data-ready]').waitFor();
}

/** Mounts the probe into #id and waits until it is ready and shown. */
async function mountProbe(page, id, options = {}, product = 'writer') {
  await page.evaluate(
    async ([id, options, product]) => {
      const handle = await window.kovaEmbed.mount(product, document.getElementById(id), options);
      await handle.ready;
      window.handles[id] = handle;
    },
    [id, options, product],
  );
  await page.locator(`#${id} > .kova-embed:not([data-kova-loading])`).waitFor();
}

const logOf = (page, id, prefix = '') =>
  page.evaluate(([id, prefix]) => window.handles[id].native.log.filter((e) => e.startsWith(prefix)), [id, prefix]);

const bundleRequests = (product) => site.server.requests.filter((r) => r.key.endsWith(`/${product}/${product}.embed.js`)).length;

test('two mounts import the bundle once and stay apart', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openHost(page);
    const before = bundleRequests('writer');
    await Promise.all([mountProbe(page, 'a'), mountProbe(page, 'b')]);
    assert.equal(bundleRequests('writer') - before, 1);

    const facts = await page.evaluate(() => {
      const { a, b } = window.handles;
      const titles = [];
      a.on('titlechange', (d) => titles.push(d.title));
      a.native.ping();
      a.native.setTitle('inner title');
      return {
        values: [a.native.value(), b.native.value(), 'probeValue' in window],
        pings: [a.native.log.includes('ping'), b.native.log.includes('ping')],
        loads: [a.native.log.filter((e) => e === 'load').length, b.native.log.filter((e) => e === 'load').length],
        titles,
        pageTitle: document.title,
        pageStyles: ['#kova-embed-base', '#kova-embed-custom', '#kova-ribbon-polish', 'link[data-kova-embed]'].map(
          (s) => document.querySelectorAll(s).length,
        ),
        rootAttrs: [a.element.getAttribute('data-probe'), a.element.lang, a.element.getAttribute('data-product')],
      };
    });
    assert.notEqual(facts.values[0], facts.values[1]);
    assert.equal(facts.values[2], false, 'a product global leaked onto the page');
    assert.deepEqual(facts.pings, [true, false]);
    assert.deepEqual(facts.loads, [1, 1], 'a late load listener runs once');
    assert.deepEqual(facts.titles, ['inner title']);
    assert.equal(facts.pageTitle, 'probe host');
    assert.deepEqual(facts.pageStyles, [1, 1, 1, 1]);
    assert.deepEqual(facts.rootAttrs, ['1', 'ko', 'writer']);
  });
});

test('a failed import is tried again', opts, async (t) => {
  await withPage(
    t,
    site,
    async (page) => {
      let failures = 1;
      await page.route('**/md/md.embed.js', (route) =>
        failures-- > 0 ? route.fulfill({ status: 503, body: 'busy' }) : route.continue(),
      );
      await openHost(page);
      const first = await page.evaluate(() =>
        window.kovaEmbed.mount('md', document.getElementById('a')).then(
          () => 'mounted',
          (e) => e.message,
        ),
      );
      assert.match(first, /^KOVA md 편집기를 불러오지 못했습니다: http:\/\/[^\n]+\/md\/md\.embed\.js\n/);
      await mountProbe(page, 'a', {}, 'md');
    },
    { allowConsole: [/status of 503/] },
  );
});

test('disposing while the style sheet loads fails the mount and leaves the host empty', opts, async (t) => {
  await withPage(t, site, async (page) => {
    const held = [];
    await page.route('**/writer/writer.embed.*.css', (route) => held.push(route));
    await openHost(page);
    await page.evaluate(() => {
      window.abort = new AbortController();
      window.result = window.kovaEmbed
        .mount('writer', document.getElementById('a'), { signal: window.abort.signal })
        .then(() => 'mounted', (e) => e.message);
    });
    // The style sheet request is held, so the mount waits on it.
    while (held.length === 0) await page.waitForTimeout(20);
    const outcome = await page.evaluate(async () => {
      window.abort.abort();
      const message = await window.result;
      const host = document.getElementById('a');
      return { message, html: host.innerHTML, hostClass: host.className };
    });
    await held[0].continue();
    assert.deepEqual(outcome, { message: '편집기를 띄우기 전에 해제되었습니다.', html: '', hostClass: 'host' });
  });
});

test('a keydown reaches only the instance in use', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openHost(page);
    await mountProbe(page, 'a');
    await mountProbe(page, 'b');
    await page.click('#a .probe-input');
    await page.keyboard.press('x');
    await page.click('#b .probe-input');
    await page.keyboard.press('y');
    await page.click('#outside');
    await page.keyboard.press('z');
    // Nothing focused: the last press decides.
    await page.click('#a .probe-wide');
    await page.keyboard.press('w');
    assert.deepEqual(await logOf(page, 'a', 'keydown'), ['keydown:x', 'keydown:w']);
    assert.deepEqual(await logOf(page, 'b', 'keydown'), ['keydown:y']);
  });
});

test('instance storage is private by default and prefixed in local mode', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openHost(page);
    await page.evaluate(() => localStorage.setItem('host-key', 'h'));
    await mountProbe(page, 'a', { theme: { mode: 'dark' } });
    await mountProbe(page, 'b', { storage: 'local', storagePrefix: 'p:' });
    const facts = await page.evaluate(() => {
      const { a, b } = window.handles;
      a.native.store('k', 1);
      b.native.store('k', 1);
      return {
        seeded: a.native.load('kova-office-theme'),
        page: Object.fromEntries(Object.entries(localStorage)),
        bLength: b.native.storageLength(),
      };
    });
    assert.equal(facts.seeded, '{"skin":"simple","mode":"dark"}');
    assert.deepEqual(facts.page, { 'host-key': 'h', 'p:k': '1' });
    assert.equal(facts.bLength, 1);
  });
});

test('disposal stops pending timers and workers and empties the host', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openHost(page);
    await mountProbe(page, 'a');
    await page.evaluate(() => window.handles.a.native.startWorker());
    await page.waitForFunction(() => window.handles.a.native.workerTicks() > 2);
    const atDispose = await page.evaluate(() => {
      window.handles.a.native.later(100);
      window.handles.a.dispose();
      return window.handles.a.native.workerTicks();
    });
    await page.waitForTimeout(250);
    const facts = await page.evaluate(() => ({
      ticks: window.handles.a.native.workerTicks(),
      log: window.handles.a.native.log,
      host: document.getElementById('a').outerHTML,
    }));
    assert.ok(facts.ticks <= atDispose + 1, `worker still ran: ${atDispose} → ${facts.ticks}`);
    assert.deepEqual(facts.log, ['load']);
    assert.equal(facts.host, '<div id="a" class="host"></div>');
  });
});

test('width classes follow the editor width, not the page', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openHost(page);
    await mountProbe(page, 'a');
    const at = async (width, display = 'block') => {
      await page.evaluate(
        ([w, d]) => {
          const host = document.getElementById('a');
          host.style.width = `${w}px`;
          host.style.display = d;
        },
        [width, display],
      );
      // Two frames: the resize observer runs after layout.
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      return page.evaluate(() => {
        const root = document.querySelector('#a > .kova-embed');
        return [root.classList.contains('kova-mq-max-820'), getComputedStyle(root.querySelector('.probe-wide')).width];
      });
    };
    assert.deepEqual(await at(820), [true, '50px']);
    assert.deepEqual(await at(821), [false, '100px']);
    assert.deepEqual(await at(700), [true, '50px']);
    assert.deepEqual((await at(1300, 'none'))[0], true, 'a hidden editor keeps its classes');
  });
});

test('styles a product adds are scoped to it; its files come from its own folder', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openHost(page);
    await mountProbe(page, 'a');
    await mountProbe(page, 'b');
    const facts = await page.evaluate(async () => {
      const { a } = window.handles;
      const style = a.native.addStyle('body{background:rgb(255,0,0)} div{color:rgb(0,128,0)}');
      await new Promise((r) => setTimeout(r, 0));
      const color = (sel) => getComputedStyle(document.querySelector(sel)).color;
      return {
        marked: style.getAttribute('data-kova-scoped'),
        pageBackground: getComputedStyle(document.body).backgroundColor,
        colors: [color('#a .probe-wide'), color('#b .probe-wide'), color('#outside')],
        query: a.native.query('body, .probe-input'),
        sample: await a.native.fetchText('sample.txt'),
        compiled: await a.native.compile('engine.wasm'),
        assetUrl: a.native.assetUrl('engine.wasm'),
      };
    });
    assert.equal(facts.marked, '1');
    assert.equal(facts.pageBackground, 'rgba(0, 0, 0, 0)');
    assert.deepEqual(facts.colors, ['rgb(0, 128, 0)', 'rgb(1, 2, 3)', 'rgb(0, 0, 0)']);
    assert.deepEqual(facts.query, ['kova-embed-body probe-body', 'probe-input']);
    assert.equal(facts.sample, 'probe sample\n');
    assert.equal(facts.compiled, true);
    assert.match(facts.assetUrl, new RegExp(`/v/${site.names.editors}/editors/writer/engine\\.[0-9a-f]{10}\\.wasm$`));
  });
});

test('a first file that fails to open rejects ready and still shows the editor', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openHost(page);
    const outcome = await page.evaluate(async () => {
      const handle = await window.kovaEmbed.mount('writer', document.getElementById('a'), {
        file: { data: new TextEncoder().encode('x'), name: 'broken.txt' },
        ui: { ribbonPolish: false },
      });
      const ready = await handle.ready.then(() => 'ready', (e) => [e.message, e.cause?.message, e.document]);
      return [ready, document.querySelectorAll('#kova-ribbon-polish').length];
    });
    // The product's own English is no message for a person: the reason says the content cannot be read.
    assert.deepEqual(outcome, [['파일의 내용을 읽을 수 없습니다. 파일이 손상되었거나 확장자와 다른 형식입니다.', 'probe cannot open this', true], 0]);
    await page.locator('#a > .kova-embed:not([data-kova-loading])').waitFor();
  });
});
