// The bridge's start and the ways documents come into a window, against a host double.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { callsOf, markAfter, notice, openDoc, prepare, useBridgeSite } from './bridge-site.mjs';

const site = useBridgeSite();

const ready = (page) => page.waitForFunction(() => window.KovaApp && document.readyState === 'complete');
const cmdsOf = async (page, from) => (await callsOf(page, from)).map(([cmd]) => cmd);

test('activation: only the top window of a program window', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await t.test('a plain browser: nothing', async (tt) => {
    await withPage(tt, site, async (page) => {
      await page.goto(`${site.server.origin}/plain.html`);
      await page.waitForLoadState('load');
      assert.deepEqual(await page.evaluate(() => [typeof window.KovaApp, document.documentElement.className]), ['undefined', '']);
    });
  });
  await t.test('a frame stays passive; the top bridge patches it', async (tt) => {
    await withPage(tt, site, async (page) => {
      await prepare(page, { plan: { framesToo: true, dialog: 'cancel' }, win: null });
      await page.goto(`${site.server.origin}/plain.html`);
      await ready(page);
      assert.equal(await page.evaluate(() => document.documentElement.className), 'kova-app kova-desktop');
      const frame = page.frame({ url: /frame\.html$/ });
      await frame.waitForLoadState('load');
      assert.deepEqual(await frame.evaluate(() => [typeof window.KovaApp, typeof window.showSaveFilePicker]), ['undefined', 'undefined']);
      // A download inside the frame reaches the top bridge's save.
      await frame.evaluate(() => {
        const a = document.createElement('a');
        a.href = URL.createObjectURL(new Blob(['f']));
        a.download = 'inner.docx';
        a.click();
      });
      const start = await markAfter(page, ['save:start']);
      assert.equal(start.name, 'inner.docx');
    });
  });
});

test('the start-up record asks for a new document by the address', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  const cases = [
    { path: '/suite.html?x=1#top', want: '/suite.html?new=hwp' },
    { path: '/suite.html?a=1&new=md', want: '/suite.html?a=1&new=md' },
  ];
  await withPage(t, site, async (page) => {
    await prepare(page, { win: { solo: true, newDoc: 'hwp' } });
    for (const c of cases) {
      await page.goto(`${site.server.origin}${c.path}`);
      await ready(page);
      assert.equal(await page.evaluate(() => location.pathname + location.search), c.want);
    }
  });
});

test('documents handed over by the host', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  const paths = ['/home/u/a.docx', '/home/u/b.docx', '/home/u/c.xlsx'];
  const disk = Object.fromEntries(paths.map((p) => [p, p]));
  await t.test('the suite window opens every path here', async (tt) => {
    await withPage(tt, site, async (page) => {
      await prepare(page, { plan: { disk, opened: paths.slice(0, 2) } });
      await page.goto(`${site.server.origin}/suite.html`);
      await ready(page);
      await page.waitForFunction(() => window.KovaSuiteTabs.snapshot().tabs.length === 2);
      // Later hand-overs arrive with kova://opened.
      await page.evaluate((p) => {
        window.__hostPlanLive.opened = [p];
        window.__hostEmit('kova://opened');
      }, paths[2]);
      await page.waitForFunction(() => window.KovaSuiteTabs.snapshot().tabs.length === 3);
      assert.deepEqual(await page.evaluate(() => [...window.KovaApp.docs.values()].map((o) => o.uri)), paths);
      assert.ok(!(await cmdsOf(page)).includes('open_paths'));
    });
  });
  await t.test('a document window opens the first and hands the others back', async (tt) => {
    await withPage(tt, site, async (page) => {
      await prepare(page, { plan: { disk, opened: paths }, win: { solo: true } });
      await page.goto(`${site.server.origin}/suite.html`);
      await ready(page);
      await page.waitForFunction(() => window.KovaSuiteTabs.snapshot().tabs.length === 1);
      const calls = await callsOf(page);
      assert.deepEqual(calls.filter(([c]) => c === 'open_paths').map(([, a]) => a), [{ paths: paths.slice(1) }]);
      assert.equal(calls.filter(([c]) => c === 'plugin:kova-native|import_uri').length, 1);
    });
  });
});

test('opening a path this window already shows brings its tab forward', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  // Windows forms fold slashes and letter case; POSIX paths differ by case on Linux.
  const cases = [
    { open: 'C:\\Docs\\Plan.docx', again: 'c:/docs/plan.DOCX', same: true },
    { open: '/home/u/Plan.docx', again: '/home/u/plan.docx', same: false },
  ];
  await withPage(t, site, async (page) => {
    const disk = Object.fromEntries(cases.flatMap((c) => [[c.open, '1'], [c.again, '2']]));
    await prepare(page, { plan: { disk } });
    await page.goto(`${site.server.origin}/suite.html`);
    await ready(page);
    for (const c of cases) {
      const key = await openDoc(page, c.open);
      await page.evaluate(() => window.KovaSuiteTabs.home());
      const from = await page.evaluate(() => window.__hostCalls.length);
      assert.equal(await page.evaluate((u) => window.KovaApp.openUri(u), c.again), true);
      const read = (await cmdsOf(page, from)).includes('read_temp');
      assert.equal(read, !c.same, c.again);
      if (c.same) assert.equal(await page.evaluate(() => window.KovaSuiteTabs.snapshot().activeKey), key);
    }
  });
});

test('failures while opening', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await prepare(page, { plan: { disk: { '/home/u/here.docx': 'h' } } });
    await page.goto(`${site.server.origin}/suite.html`);
    await ready(page);
    const from = await page.evaluate(() => window.__hostCalls.length);
    assert.equal(await page.evaluate(() => window.KovaApp.openUri('/home/u/gone.docx', { quiet: true })), false);
    assert.equal(await notice(page), null, 'quiet');
    assert.equal(await page.evaluate(() => window.KovaApp.openUri('/home/u/gone.docx')), false);
    assert.deepEqual(await notice(page), { text: '파일을 열지 못했습니다: No such file or directory (os error 2)', error: true });
    assert.ok(!(await cmdsOf(page, from)).includes('recent_put'));

    // A recent entry whose file is gone leaves the list; one still there is routed by the host.
    assert.equal(await page.evaluate(() => window.KovaApp.openRecent({ uri: '/home/u/gone.docx' })), false);
    assert.deepEqual(await notice(page), { text: '파일을 찾을 수 없습니다. 옮겨졌거나 지워졌을 수 있습니다.', error: true });
    assert.equal(await page.evaluate(() => window.KovaApp.openRecent({ uri: '/home/u/here.docx' })), true);
    const calls = (await callsOf(page, from)).filter(([c]) => c === 'recent_remove' || c === 'open_paths');
    assert.deepEqual(calls, [['recent_remove', { uri: '/home/u/gone.docx' }], ['open_paths', { paths: ['/home/u/here.docx'], here: true }]]);
  });
});

test("the page's open input reaches the host's dialog", { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  const cases = [
    { pick: null, calls: [['plugin:kova-native|pick_file', { payload: { accept: '.docx,.xlsx' } }]] },
    {
      pick: '/home/u/picked.docx',
      calls: [['plugin:kova-native|pick_file', { payload: { accept: '.docx,.xlsx' } }], ['open_paths', { paths: ['/home/u/picked.docx'], here: true }]],
    },
  ];
  for (const c of cases) {
    await withPage(t, site, async (page) => {
      await prepare(page, { plan: { pick: c.pick } });
      await page.goto(`${site.server.origin}/suite.html`);
      await ready(page);
      const from = await page.evaluate(() => window.__hostCalls.length);
      const chooser = page.waitForEvent('filechooser', { timeout: 500 }).then(() => true, () => false);
      await page.evaluate(() => document.getElementById('file-input').click());
      assert.equal(await chooser, false, "the browser's dialog stays shut");
      await page.waitForFunction((n) => window.__hostCalls.length >= n, from + c.calls.length);
      assert.deepEqual((await callsOf(page, from)).filter(([cmd]) => !cmd.startsWith('window_state')), c.calls);
      assert.equal(await notice(page), null, 'a cancelled dialog is silent');
    });
  }
});

test('a page without tabs: its own input receives the document', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await prepare(page, { plan: { disk: { '/home/u/loose.docx': 'loose text' } } });
    await page.goto(`${site.server.origin}/plain.html`);
    await ready(page);
    assert.equal(await page.evaluate(() => window.KovaApp.openUri('/home/u/loose.docx')), true);
    await page.waitForFunction(() => window.__fed.length === 1);
    assert.deepEqual(await page.evaluate(() => window.__fed), [{ name: 'loose.docx', text: 'loose text' }]);
    assert.deepEqual(await page.evaluate(() => window.KovaApp.current), { uri: '/home/u/loose.docx', name: 'loose.docx', writable: true });
    // Unsaved changes are read from the site's rail.
    await page.evaluate(() => document.getElementById('ri-writer').classList.add('is-dirty'));
    await page.waitForFunction(() => window.__hostCalls.some((c) => c.cmd === 'window_state' && c.args.dirty && c.args.busy), null, { timeout: 5000 });
    // The question names the document from the page's title when asked without a name.
    const asked = page.evaluate(() => window.KovaApp.askSave());
    await page.locator('#kova-app-ask').waitFor();
    assert.equal(await page.locator('#kova-app-ask p').textContent(), 'loose.docx — 닫기 전에 저장할까요?');
    await page.keyboard.press('Escape');
    assert.equal(await asked, 'cancel');
  });
});

test('dropped documents go to the host; other files stay with the page', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await prepare(page);
    await page.addInitScript(() => {
      window.__posted = [];
      window.__pageDrops = [];
      window.chrome = { webview: { postMessageWithAdditionalObjects: (text, files) => window.__posted.push([text, files.map((f) => f.name)]) } };
      addEventListener('drop', (e) => window.__pageDrops.push([...e.dataTransfer.files].map((f) => f.name)));
    });
    await page.goto(`${site.server.origin}/suite.html`);
    await ready(page);
    await page.waitForFunction(() => window.__hostCalls.some((c) => c.cmd === 'assoc_exts'));
    const drop = (names) =>
      page.evaluate((names) => {
        const dt = new DataTransfer();
        for (const n of names) dt.items.add(new File(['x'], n));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
      }, names);
    await drop(['a.docx', 'b.png']);
    await drop(['c.png']);
    assert.deepEqual(await page.evaluate(() => [window.__posted, window.__pageDrops]), [[['kova-drop', ['a.docx']]], [['c.png']]]);
  });
});

test('the phone view follows the window size', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await prepare(page);
    await page.addInitScript(() => {
      window.KovaSuiteMobile = {
        choice: null,
        active: false,
        sets: [],
        set(on) {
          this.active = on;
          this.sets.push(on);
        },
      };
    });
    await page.setViewportSize({ width: 900, height: 580 });
    await page.goto(`${site.server.origin}/suite.html`);
    await ready(page);
    const sets = () => page.evaluate(() => window.KovaSuiteMobile.sets);
    assert.deepEqual(await sets(), [true]);
    await page.setViewportSize({ width: 900, height: 700 });
    await page.waitForTimeout(500);
    assert.deepEqual(await sets(), [true], 'a change of height alone keeps the view');
    await page.setViewportSize({ width: 1000, height: 700 });
    await page.waitForFunction(() => window.KovaSuiteMobile.sets.length === 2);
    assert.deepEqual(await sets(), [true, false]);
  });
});

test('translation, paths and the notes store', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await prepare(page);
    await page.goto(`${site.server.origin}/suite.html`);
    await ready(page);
    const result = await page.evaluate(async () => {
      const app = window.KovaApp;
      const phrases = ['저장했습니다', '저장하지 못했습니다: ', '없는 말'];
      const by = {};
      for (const locale of ['en-US', 'ja', 'ko']) {
        window.KovaI18n = { locale };
        by[locale] = [app.locale, ...phrases.map((p) => app.t(p))];
      }
      const from = window.__hostCalls.length;
      return {
        by,
        revealed: await app.reveal('relative/x.docx'),
        asked: window.__hostCalls.length - from,
        note: await app.notes.readBytes('missing/note.json'),
        flags: [app.desktop, app.mac, app.ios, app.solo, app.keyboardUp(), app.stylus.buttonDown()],
        local: ['C:\\a.docx', 'c:/a', '\\\\server\\share\\a', '/home/a', 'a.docx', 'file:///a'].map(app.localPath),
      };
    });
    assert.deepEqual(result.by, {
      'en-US': ['en', 'Saved', "Couldn't save: ", '없는 말'],
      ja: ['ja', '保存しました', '保存できませんでした: ', '없는 말'],
      ko: ['ko', '저장했습니다', '저장하지 못했습니다: ', '없는 말'],
    });
    assert.equal(result.revealed, false);
    assert.equal(result.asked, 0, 'reveal of a path that is not a file path asks nothing');
    assert.equal(result.note, null);
    assert.deepEqual(result.flags, [true, false, false, false, false, false]);
    assert.deepEqual(result.local, [true, true, true, true, false, false]);
  });
});
