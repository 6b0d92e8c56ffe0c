// Saving an editor's download through the host, and closing a window with unsaved tabs, against a
// host double that records commands and a stub suite shell.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { callsOf, markAfter, notice, openDoc, prepare, useBridgeSite } from './bridge-site.mjs';

const site = useBridgeSite();

const ENDS = ['save:in-place', 'save:as', 'save:cancel', 'save:error'];
const SAVE_CMDS = new Set(['write_temp', 'plugin:kova-native|export_to_uri', 'plugin:kova-native|save_as']);
const short = (cmd) => cmd.replace('plugin:kova-native|', '');
const DIR = '/home/u/docs';

// intent: "link" (data-kova-save on the link), "window" (the editor's window fields, fresh),
// "stale" (window fields eleven minutes old). origin: "same" or the uri the tab records after;
// the original file ends with the new text after an in-place save or a dialog that picked it.
const ROWS = [
  { title: 'same name, writable: in place', doc: 'report.docx', name: 'report.docx', cmds: ['write_temp', 'export_to_uri'], notice: '원래 파일에 저장했습니다', origin: 'same' },
  { title: 'other letter case: in place', doc: 'report.docx', name: 'Report.DOCX', cmds: ['write_temp', 'export_to_uri'], notice: '원래 파일에 저장했습니다', origin: 'same' },
  { title: 'decomposed Hangul: in place', doc: '보고서.docx', name: '보고서.docx'.normalize('NFD'), cmds: ['write_temp', 'export_to_uri'], notice: '원래 파일에 저장했습니다', origin: 'same' },
  { title: 'edit suffix _편집: in place', doc: '보고서.xlsx', name: '보고서_편집.xlsx', cmds: ['write_temp', 'export_to_uri'], notice: '원래 파일에 저장했습니다', origin: 'same' },
  { title: 'edit suffix _edit: in place', doc: '보고서.xlsx', name: '보고서_edit.xlsx', cmds: ['write_temp', 'export_to_uri'], notice: '원래 파일에 저장했습니다', origin: 'same' },
  { title: 'other name: dialog in the folder', doc: 'report.docx', name: 'summary.docx', cmds: ['write_temp', 'save_as'], dir: DIR, notice: '저장했습니다', origin: `${DIR}/summary.docx` },
  { title: 'save-as on the link: dialog', doc: 'report.docx', name: 'report.docx', intent: 'link', cmds: ['write_temp', 'save_as'], dir: DIR, notice: '저장했습니다', origin: `${DIR}/report.docx`, written: true },
  { title: 'save-as from the window: dialog', doc: 'report.docx', name: 'report.docx', intent: 'window', cmds: ['write_temp', 'save_as'], dir: DIR, notice: '저장했습니다', origin: `${DIR}/report.docx`, written: true },
  { title: 'stale window intent: in place', doc: 'report.docx', name: 'report.docx', intent: 'stale', cmds: ['write_temp', 'export_to_uri'], notice: '원래 파일에 저장했습니다', origin: 'same' },
  { title: 'read-only origin: dialog', doc: 'report.docx', readOnly: true, name: 'report.docx', cmds: ['write_temp', 'save_as'], dir: DIR, dialogUri: '/home/u/copy.docx', notice: '저장했습니다', origin: '/home/u/copy.docx' },
  { title: 'failed in-place write: dialog', doc: 'report.docx', exportFail: true, name: 'report.docx', cmds: ['write_temp', 'export_to_uri', 'save_as'], dir: DIR, dialogUri: '/home/u/copy.docx', notice: '저장했습니다', origin: '/home/u/copy.docx' },
  { title: 'failed write, dialog cancelled: the reason stays, unsaved', doc: 'report.docx', exportFail: true, dialog: 'cancel', name: 'report.docx', cmds: ['write_temp', 'export_to_uri', 'save_as'], dir: DIR, notice: '저장하지 못했습니다: Permission denied (os error 13)', error: true, origin: 'same', unsaved: true },
  { title: 'coded failure, dialog cancelled: the page words its code', doc: 'report.docx', exportFail: { code: 'disk-full', text: 'No space left on device' }, dialog: 'cancel', name: 'report.docx', cmds: ['write_temp', 'export_to_uri', 'save_as'], dir: DIR, notice: '저장하지 못했습니다: 디스크에 남은 공간이 없습니다', error: true, origin: 'same', unsaved: true },
  { title: 'uncoded failure, dialog cancelled: the host\'s text shown', doc: 'report.docx', exportFail: { code: 'write-failed', text: 'Input/output error' }, dialog: 'cancel', name: 'report.docx', cmds: ['write_temp', 'export_to_uri', 'save_as'], dir: DIR, notice: '저장하지 못했습니다: Input/output error', error: true, origin: 'same', unsaved: true },
  { title: 'other name, dialog cancelled: silent and unsaved', doc: 'report.docx', dialog: 'cancel', name: 'other.docx', cmds: ['write_temp', 'save_as'], dir: DIR, notice: null, origin: 'same', unsaved: true },
  { title: 'new document: dialog without a folder', doc: null, name: '새 문서.docx', cmds: ['write_temp', 'save_as'], dir: null, notice: '저장했습니다', origin: '/home/user/새 문서.docx' },
];

test('the save table: commands, notice and origin', { timeout: PAGE_TEST_TIMEOUT_MS * 2 }, async (t) => {
  // One page for every row: each row opens its own document in a folder of its own.
  await withPage(t, site, async (page) => {
    await prepare(page);
    await page.goto(`${site.server.origin}/suite.html`);
    await page.waitForFunction(() => window.KovaSuiteTabs && window.KovaApp);
    for (const [i, row] of ROWS.entries()) {
      await t.test(row.title, async () => {
        const dir = `${DIR}${i}`;
        const uri = row.doc && `${dir}/${row.doc}`;
        const expected = (text) => (typeof text === 'string' ? text.replace(DIR, dir) : text);
        await page.evaluate(
          ({ uri, plan }) => {
            Object.assign(window.__hostPlanLive, plan);
            if (uri) window.__hostDisk[uri] = 'old';
            const shown = document.querySelector('body > div[role=status]');
            if (shown) shown.style.opacity = '0';
          },
          { uri, plan: { readOnly: row.readOnly ? [uri] : [], exportFail: row.exportFail ?? false, dialog: row.dialog ?? 'ok', dialogUri: row.dialogUri ?? null } },
        );
        const key = uri ? await openDoc(page, uri) : await page.evaluate(() => window.KovaSuiteTabs.newDocument('writer'));
        await page.evaluate((key) => window.__stub.edit(key, 'new'), key);
        const from = await page.evaluate(() => window.__hostCalls.length);
        const marksFrom = await page.evaluate(() => window.KovaApp.marks.length);
        await page.evaluate(
          ({ key, name, intent }) => {
            if (intent === 'window' || intent === 'stale') {
              window.__kovaSaveIntent = 'save-as';
              window.__kovaSaveIntentAt = Date.now() - (intent === 'stale' ? 660_000 : 0);
            }
            window.__stub.download(key, { name, mark: true, intent: intent === 'link' ? 'save-as' : undefined });
          },
          { key, name: row.name, intent: row.intent },
        );
        await markAfter(page, ENDS, marksFrom);
        const calls = (await callsOf(page, from)).filter(([cmd]) => SAVE_CMDS.has(cmd));
        assert.deepEqual(calls.map(([cmd]) => short(cmd)), row.cmds);
        assert.equal(calls[0][1].name, row.name, 'write_temp takes the download name');
        const dialog = calls.find(([cmd]) => cmd.endsWith('save_as'));
        if (dialog) {
          assert.equal(dialog[1].payload.dir, expected(row.dir));
          assert.equal(dialog[1].payload.name, row.name);
        }
        const shown = await notice(page);
        assert.equal(shown?.text ?? null, row.notice);
        if (row.error) assert.equal(shown.error, true, 'an error notice');
        const origin = await page.evaluate((key) => window.KovaApp.docs.get(key) ?? null, key);
        if (row.origin === 'same') assert.equal(origin?.uri, uri);
        else assert.deepEqual(origin, { uri: expected(row.origin), name: row.origin.split('/').pop(), writable: true });
        const disk = await page.evaluate(() => window.__hostDisk);
        const written = row.written || (row.cmds.includes('export_to_uri') && !row.exportFail);
        if (uri) assert.equal(disk[uri], written ? 'new' : 'old', 'the original file');
        // The outcome the shell hears, and the window's unsaved state while the tab is open.
        const heard = await page.evaluate((key) => window.__stub.saved.filter((d) => d.key === key).map((d) => d.ok), key);
        assert.deepEqual(heard, [!row.unsaved]);
        if (row.unsaved) {
          await page.waitForFunction((from) => window.__hostCalls.slice(from).some((c) => c.cmd === 'window_state' && c.args.dirty), from);
        }
        await page.evaluate((key) => window.KovaSuiteTabs.close(key, { force: true }), key);
        if (row.doc === null) {
          const recent = (await callsOf(page, from)).find(([cmd]) => cmd === 'recent_put');
          assert.equal(recent[1].entry.source, 'KOVA Suite에서 저장');
          assert.equal(recent[1].entry.uri, row.origin);
        }
      });
    }
  });
});

test('two tabs with the same file name each save to their own file', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  const a = '/home/u/a/report.docx';
  const b = '/home/u/b/report.docx';
  await withPage(t, site, async (page) => {
    await prepare(page, { plan: { disk: { [a]: 'A', [b]: 'B' }, dialog: 'cancel' } });
    await page.goto(`${site.server.origin}/suite.html`);
    await page.waitForFunction(() => window.KovaSuiteTabs && window.KovaApp);
    const ka = await openDoc(page, a);
    const kb = await openDoc(page, b);
    await page.evaluate(([ka, kb]) => {
      window.__stub.edit(ka, 'A2');
      window.__stub.edit(kb, 'B2');
      window.KovaSuiteTabs.activate(ka);
    }, [ka, kb]);

    const cases = [
      // The shell closes a background tab with "save and close": the download carries its key.
      { what: 'marked download of the background tab', run: (kb) => window.__stub.download(kb, { mark: true, inside: false }), expect: { [a]: 'A', [b]: 'B2' } },
      // The front editor's own Save button: the link lies inside its host.
      { what: "front editor's Save button", run: () => document.querySelector('.editor-host:not([inert]) button').click(), expect: { [a]: 'A2', [b]: 'B2' } },
    ];
    for (const c of cases) {
      const from = await page.evaluate(() => window.KovaApp.marks.length);
      await page.evaluate(c.run, kb);
      const end = await markAfter(page, ENDS, from);
      assert.equal(end.what, 'save:in-place', c.what);
      const disk = await page.evaluate(() => window.__hostDisk);
      assert.deepEqual({ [a]: disk[a], [b]: disk[b] }, c.expect, c.what);
    }

    // A download that names no tab, under a name two tabs carry, never goes in place.
    await page.evaluate(([ka, kb]) => {
      window.__stub.edit(ka, 'A3');
      window.__stub.edit(kb, 'B3');
    }, [ka, kb]);
    const from = await page.evaluate(() => window.KovaApp.marks.length);
    const callsFrom = await page.evaluate(() => window.__hostCalls.length);
    await page.evaluate((kb) => window.__stub.download(kb, { inside: false }), kb);
    assert.equal((await markAfter(page, ENDS, from)).what, 'save:cancel');
    assert.deepEqual(
      (await callsOf(page, callsFrom)).filter(([cmd]) => SAVE_CMDS.has(cmd)).map(([cmd]) => short(cmd)),
      ['write_temp', 'save_as'],
    );
    const disk = await page.evaluate(() => window.__hostDisk);
    assert.deepEqual([disk[a], disk[b]], ['A2', 'B2']);
  });
});

test('after "save as" under a new name, the next save goes to the new file in place', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  const first = '/home/u/c/report.docx';
  const copy = '/home/u/c/copy.docx';
  await withPage(t, site, async (page) => {
    await prepare(page, { plan: { disk: { [first]: 'A' }, dialogUri: copy } });
    await page.goto(`${site.server.origin}/suite.html`);
    await page.waitForFunction(() => window.KovaSuiteTabs && window.KovaApp);
    const key = await openDoc(page, first);
    const saveOnce = async (text, intent) => {
      await page.evaluate(([key, text]) => window.__stub.edit(key, text), [key, text]);
      const from = await page.evaluate(() => window.KovaApp.marks.length);
      await page.evaluate(([key, intent]) => window.__stub.download(key, { name: 'report.docx', mark: true, intent }), [key, intent]);
      return (await markAfter(page, ENDS, from)).what;
    };
    assert.equal(await saveOnce('A2', 'save-as'), 'save:as');
    // The editor still offers its old name: the save goes over the new file, the first stays as it was.
    assert.equal(await saveOnce('A3', undefined), 'save:in-place');
    const disk = await page.evaluate(() => window.__hostDisk);
    assert.deepEqual([disk[first], disk[copy]], ['A', 'A3']);
  });
});

/** Emits the host's close request and answers each question in turn; answers the questions' texts. */
async function closeWith(page, answers) {
  await page.evaluate(() => window.__hostEmit('kova://close-request'));
  const asked = [];
  for (const label of answers) {
    const dialog = page.locator('#kova-app-ask');
    await dialog.waitFor();
    asked.push(await dialog.locator('p').textContent());
    const shown = await dialog.elementHandle();
    await dialog.getByRole('button', { name: label, exact: true }).click();
    await page.waitForFunction((el) => !el.isConnected, shown);
  }
  return asked;
}

const closeCalls = (page) => page.evaluate(() => window.__hostCalls.filter((c) => c.cmd === 'close_window').length);

test('closing a window with unsaved tabs', { timeout: PAGE_TEST_TIMEOUT_MS * 2 }, async (t) => {
  const one = '/home/u/one.docx';
  const two = '/home/u/two.docx';
  const setUp = async (page, plan, dirty) => {
    await prepare(page, { plan: { disk: { [one]: '1', [two]: '2' }, ...plan } });
    await page.goto(`${site.server.origin}/suite.html`);
    await page.waitForFunction(() => window.KovaSuiteTabs && window.KovaApp);
    const keys = [await openDoc(page, one), await openDoc(page, two)];
    await page.evaluate((keys) => keys.forEach((k) => window.__stub.edit(k, 'x')), keys.slice(0, dirty));
    return keys;
  };

  await t.test('nothing unsaved: closes at once', async (tt) => {
    await withPage(tt, site, async (page) => {
      await setUp(page, {}, 0);
      await page.evaluate(() => window.__hostEmit('kova://close-request'));
      await page.waitForFunction(() => window.__hostCalls.some((c) => c.cmd === 'close_window'));
      assert.equal(await page.locator('#kova-app-ask').count(), 0);
    });
  });

  await t.test('"don\'t save" then "cancel": the window stays', async (tt) => {
    await withPage(tt, site, async (page) => {
      const keys = await setUp(page, {}, 2);
      const asked = await closeWith(page, ['저장 안 함', '취소']);
      assert.deepEqual(asked, ['one.docx — 닫기 전에 저장할까요?', 'two.docx — 닫기 전에 저장할까요?']);
      const activated = await page.evaluate(() => window.__stub.log.filter((l) => l[0] === 'activate').map((l) => l[1]));
      assert.deepEqual(activated, keys, 'each tab comes forward before its question');
      await new Promise((r) => setTimeout(r, 200));
      assert.equal(await closeCalls(page), 0);
    });
  });

  await t.test('"save": the editor saves in place, then the window closes', async (tt) => {
    await withPage(tt, site, async (page) => {
      await setUp(page, {}, 1);
      await closeWith(page, ['저장']);
      await page.waitForFunction(() => window.__hostCalls.some((c) => c.cmd === 'close_window'));
      assert.equal(await page.evaluate((one) => window.__hostDisk[one], one), 'x');
    });
  });

  await t.test('a save whose write fails and whose dialog is cancelled leaves the tab unsaved', async (tt) => {
    await withPage(tt, site, async (page) => {
      const [k1] = await setUp(page, { readOnly: [one], dialog: 'cancel' }, 1);
      // The user saves; the editor calls itself saved as it hands out the file.
      const from = await page.evaluate(() => window.KovaApp.marks.length);
      await page.evaluate((k) => window.KovaSuiteTabs.activate(k), k1);
      await page.locator('.editor-host:not([inert]) button').click();
      assert.equal((await markAfter(page, ENDS, from)).what, 'save:cancel');
      assert.equal(await page.evaluate(() => window.KovaSuiteTabs.snapshot().tabs[0].dirty), false, 'the stub editor calls itself saved');
      // Closing still asks, and "save" that is cancelled again keeps the window.
      const asked = await closeWith(page, ['저장']);
      assert.deepEqual(asked, ['one.docx — 닫기 전에 저장할까요?']);
      await markAfter(page, ['save:cancel'], from + 3);
      await new Promise((r) => setTimeout(r, 300));
      assert.equal(await closeCalls(page), 0);
      assert.equal(await page.evaluate((one) => window.__hostDisk[one], one), '1', 'the file is untouched');
    });
  });

  await t.test('a second close request while one is asked is ignored', async (tt) => {
    await withPage(tt, site, async (page) => {
      await setUp(page, {}, 1);
      await page.evaluate(() => window.__hostEmit('kova://close-request'));
      await page.locator('#kova-app-ask').waitFor();
      await page.evaluate(() => window.__hostEmit('kova://close-request'));
      await page.waitForTimeout(100);
      assert.equal(await page.locator('#kova-app-ask').count(), 1);
      await page.getByRole('button', { name: '저장 안 함' }).click();
      await page.waitForFunction(() => window.__hostCalls.some((c) => c.cmd === 'close_window'));
    });
  });
});

test('sharing from the phone bar ends in the desktop host\'s refusal', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await prepare(page);
    await page.goto(`${site.server.origin}/suite.html`);
    await page.waitForFunction(() => window.KovaSuiteTabs && window.KovaApp);
    await page.evaluate(() => window.KovaApp.shareCurrent());
    assert.deepEqual(await notice(page), { text: '공유할 문서가 없습니다', error: true });
    // The phone bar's Save button downloads; that one download goes to sharing, not saving.
    await page.evaluate(() => {
      const bar = document.body.appendChild(Object.assign(document.createElement('div'), { id: 'm-bar' }));
      const b = bar.appendChild(document.createElement('button'));
      b.dataset.m = 'save';
      b.addEventListener('click', () => {
        const a = document.createElement('a');
        a.href = URL.createObjectURL(new Blob(['s']));
        a.download = 'shared.docx';
        a.click();
      });
      window.KovaApp.shareCurrent();
    });
    const end = await markAfter(page, ['share:done', 'share:error', 'save:start']);
    assert.deepEqual(end.what, 'share:error');
    assert.deepEqual(await notice(page), { text: '공유하지 못했습니다: share: 데스크톱에서는 쓰지 않습니다', error: true });
    const share = (await callsOf(page)).find(([cmd]) => cmd === 'plugin:kova-native|share');
    assert.deepEqual(share[1].payload, { path: '/tmp/kova-out/1/shared.docx', name: 'shared.docx', mime: null });
  });
});
