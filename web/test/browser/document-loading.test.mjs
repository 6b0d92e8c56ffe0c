// The document-loading kit, the opening router and the legacy client in Chromium, loaded as the
// page scripts the program serves: the ZIP pre-check in a real Worker, the loading dialog with
// its timings on a fake clock, Escape, and conversion with a stub converter worker.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { STUB, STUB_WORKER } from '../support/legacy-stub.mjs';
import { makeZip } from '../support/zip.mjs';
import { mismatch, zipCases } from '../support/zip-cases.mjs';
import { buildKitPages, page } from './kit-pages.mjs';
import { useSite } from '../support/site.mjs';

const site = useSite(() =>
  buildKitPages(({ kit }) => ({
    'loading.html': page({
      html: 'data-product="spread"',
      head: `<script src="${kit}document-loading.js"></script><script src="${kit}legacy-client.js"></script>`,
      body: '<input type="file" id="file-input" accept=".png"><div id="later"></div>',
    }),
  })),
);

const opts = { timeout: PAGE_TEST_TIMEOUT_MS };
const MiB = 1_048_576;

/** Opens the page with every Worker recorded in window.workers (ended once terminated). */
async function open(p, { clock = false } = {}) {
  await p.addInitScript(() => {
    const Real = window.Worker;
    window.workers = [];
    window.Worker = class extends Real {
      constructor(...args) {
        super(...args);
        this.ended = false;
        window.workers.push(this);
      }
      terminate() {
        this.ended = true;
        super.terminate();
      }
    };
  });
  if (clock) await p.clock.install({ time: 0 });
  await p.goto(`${site.server.origin}/loading.html`);
  await p.waitForFunction(() => window.KovaDocumentLoading && window.KovaOfficeOpening && window.KovaLegacyClient);
  if (clock) await p.clock.pauseAt(60_000); // time moves only through runFor from here
}

test('the ZIP pre-check cases in a real worker', opts, async (t) => {
  const cases = zipCases().map((c) => ({ ...c, bytes: Buffer.from(c.bytes).toString('base64') }));
  await withPage(t, site, async (p) => {
    await open(p);
    const outcomes = await p.evaluate(async (list) => {
      const { LoadSession } = window.KovaDocumentLoading;
      const run = async (c) => {
        const asks = [];
        const s = new LoadSession(c.kind, 'a', { headless: true, confirm: (_, i) => (asks.push(`${i.metric}:${i.level}`), true) });
        const bytes = Uint8Array.from(atob(c.bytes), (ch) => ch.charCodeAt(0));
        try {
          const r = await s.prepareZip(bytes, { retainParts: c.retainParts });
          return { summary: { parts: [...r.parts.keys()], counts: r.counts, damaged: r.damaged ?? null, records: r.records.length }, asks };
        } catch (err) {
          return { error: err.message, asks };
        } finally {
          s.close();
        }
      };
      const results = [];
      for (let i = 0; i < list.length; i += 6) results.push(...(await Promise.all(list.slice(i, i + 6).map(run))));
      return { results, live: window.workers.filter((w) => !w.ended).length, made: window.workers.length };
    }, cases);
    const failures = cases.map((c, i) => mismatch(c.want, outcomes.results[i]) && `${c.name}: ${mismatch(c.want, outcomes.results[i])}`).filter(Boolean);
    assert.deepEqual(failures, []);
    assert.deepEqual([outcomes.made, outcomes.live], [cases.length, 0], 'one worker per check, each ended');
  });
});

test('the dialog: hidden for 300 ms, wide after 2 s, gone at close', opts, async (t) => {
  await withPage(t, site, async (p) => {
    await open(p, { clock: true });
    const state = () =>
      p.evaluate(() => {
        const d = document.querySelector('dialog.kova-document-load');
        return d && { hidden: d.classList.contains('sdl-hidden'), wide: d.classList.contains('sdl-wide'), modal: d.matches(':modal') };
      });
    await p.evaluate(() => {
      window.quick = new KovaDocumentLoading.LoadSession('xlsx', '빠른.xlsx');
      window.shown = false;
      new MutationObserver(() => {
        const d = document.querySelector('dialog.kova-document-load');
        if (d && !d.classList.contains('sdl-hidden')) window.shown = true;
      }).observe(document.body, { subtree: true, attributes: true, childList: true });
    });
    assert.deepEqual(await state(), { hidden: true, wide: false, modal: true });
    await p.clock.runFor(250);
    await p.evaluate(() => window.quick.close());
    await p.clock.runFor(3_000);
    assert.equal(await state(), null);
    assert.equal(await p.evaluate(() => window.shown), false, 'a quick open never shows the card');

    await p.evaluate(() => {
      window.slow = new KovaDocumentLoading.LoadSession('docx', '보고서.docx', { title: '문서 열기' });
      window.slow.setSize(3 * 1_048_576);
    });
    await p.clock.runFor(299);
    assert.deepEqual(await state(), { hidden: true, wide: false, modal: true });
    await p.clock.runFor(2);
    assert.deepEqual(await state(), { hidden: false, wide: false, modal: true });
    await p.clock.runFor(1_700);
    assert.deepEqual(await state(), { hidden: false, wide: true, modal: true });

    const shape = await p.evaluate(() => {
      const d = document.querySelector('dialog.kova-document-load');
      window.slow.progress('압축 해제·검사 3 / 4');
      const status = d.querySelector('p[role="status"]');
      const warn = d.querySelector('p.sdl-warn');
      return {
        count: document.querySelectorAll('dialog').length,
        root: d.classList.contains('sdl-root'),
        live: status.getAttribute('aria-live'),
        status: status.textContent,
        order: [warn.nextElementSibling.className, warn.nextElementSibling.nextElementSibling.className],
        cancel: [...d.querySelectorAll('button')].filter((b) => b.textContent === '열기 취소').length,
        warnHidden: warn.hidden,
        continueHidden: d.querySelector('.sdl-continue').hidden,
        name: d.querySelector('[data-i18n-ignore]').textContent,
        sub: d.querySelector('.sdl-sub').textContent,
        steps: [...d.querySelectorAll('.sdl-steps li')].map((li) => `${li.textContent}:${li.className}`),
        pct: d.querySelector('.sdl-pct').textContent,
        mark: d.querySelector('svg').getAttribute('class'),
      };
    });
    assert.deepEqual(shape, {
      count: 1,
      root: true,
      live: 'polite',
      status: '압축 해제·검사 3 / 4',
      order: ['sdl-continue', 'sdl-cancel'],
      cancel: 1,
      warnHidden: true,
      continueHidden: true,
      name: '보고서.docx',
      sub: 'Word 문서 · 3.0 MB',
      steps: ['확인:sdl-done', '읽기:sdl-done', '분석:sdl-on', '화면 준비:'],
      pct: '66%',
      mark: 'sdl-mark sdl-mark--writer',
    });
    await p.evaluate(() => window.slow.close());
    assert.equal(await state(), null);
    await p.clock.resume(); // the page guard's last round trip waits on a timer
  });
});

test('consent in the dialog: the button texts, continue, and Escape ending the worker', opts, async (t) => {
  const manyEntries = Buffer.from(makeZip(Array.from({ length: 3_001 }, (_, i) => ({ name: `e/${i}`, data: '', method: 0 })))).toString('base64');
  await withPage(t, site, async (p) => {
    await open(p);
    await p.evaluate(() => {
      window.big = new KovaDocumentLoading.LoadSession('xlsx', 'a.xlsx');
      window.bigCheck = window.big.check('file', 130 * 1_048_576).then(() => 'passed');
    });
    const cont = p.locator('.sdl-continue');
    await cont.waitFor();
    assert.equal(await cont.textContent(), '그래도 열기');
    assert.equal(await p.evaluate(() => document.activeElement?.className), 'sdl-continue');
    assert.match(await p.locator('.sdl-warn').textContent(), /권장 상한\(120\.0 MiB\)/);
    assert.equal(await p.evaluate(() => document.querySelector('dialog').classList.contains('sdl-wide')), true);
    await cont.click();
    assert.equal(await p.evaluate(() => window.bigCheck), 'passed');
    assert.deepEqual(await p.evaluate(() => [window.big.beyondCeiling, window.big.allowance('file')]), [true, Infinity]);
    assert.equal(await cont.isHidden(), true);
    await p.evaluate(() => window.big.close());

    await p.evaluate((b64) => {
      const bytes = Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
      window.s = new KovaDocumentLoading.LoadSession('xlsx', 'many.xlsx');
      window.outcome = window.s.prepareZip(bytes).then(
        (r) => `records ${r.records.length}`,
        (e) => `${e.name}: ${e.message}`,
      );
    }, manyEntries);
    await cont.waitFor();
    assert.equal(await cont.textContent(), '계속 열기');
    assert.match(await p.locator('.sdl-warn').textContent(), /^내부 항목 수가 기본 허용량\(3,000개\)을 넘습니다: 3,001개\./);
    await p.keyboard.press('Escape');
    assert.equal(await p.evaluate(() => window.outcome), 'AbortError: 문서 열기를 취소했습니다.');
    assert.deepEqual(await p.evaluate(() => window.workers.map((w) => w.ended)), [true]);
    assert.equal(await p.evaluate(() => window.s.signal.aborted), true);
    await p.evaluate(() => window.s.close());
  });
});

test('old Word files: conversion with a stub converter, and Escape resetting it', opts, async (t) => {
  await withPage(t, site, async (p) => {
    await open(p);
    const result = await p.evaluate(
      async ({ source, hang }) => {
        window.made = [];
        window.KOVA_OFFICE_LEGACY = async () => {
          const client = new KovaLegacyClient({ workerSource: source, wasmBytes: new Uint8Array([0]) });
          window.made.push(client);
          await client.init();
          return client;
        };
        const done = await KovaOfficeOpening.convertLegacy(new File(['DOC bytes'], '보고서.doc'), 'docx');
        const stuck = KovaOfficeOpening.convertLegacy(new File([new Uint8Array([hang])], 'stuck.doc'), 'docx').then(
          () => 'converted',
          (e) => e.name,
        );
        return { name: done.name, text: new TextDecoder().decode(done.bytes), report: done.report, stuck: await Promise.race([stuck.then((v) => v), new Promise((r) => setTimeout(() => r('waiting'), 300))]) };
      },
      { source: STUB_WORKER, hang: STUB.HANG },
    );
    assert.deepEqual(result, {
      name: '보고서-converted.docx',
      text: 'DOC bytes',
      report: { options: { mode: 'best-effort', filename: '보고서.doc' } },
      stuck: 'waiting',
    });
    await p.locator('dialog.kova-document-load').waitFor();
    await p.keyboard.press('Escape');
    await p.waitForFunction(() => !document.querySelector('dialog.kova-document-load'));
    const after = await p.evaluate(async () => {
      const first = window.made[0];
      const again = await KovaOfficeOpening.convertLegacy(new File(['next'], 'next.doc'), 'docx');
      return { reset: first.generation, worker: first.worker, made: window.made.length, name: again.name };
    });
    assert.deepEqual(after, { reset: 1, worker: null, made: 2, name: 'next-converted.docx' });
  });
});

test('open pickers get the suite filter, also ones made later', opts, async (t) => {
  await withPage(t, site, async (p) => {
    await open(p);
    const accept = await p.evaluate(() => KovaOfficeOpening.accept);
    assert.equal(await p.locator('#file-input').getAttribute('accept'), accept);
    const later = await p.evaluate(() => {
      document.getElementById('file-input').remove();
      const input = document.createElement('input');
      input.type = 'file';
      input.className = 'tv-file';
      input.accept = '.xlsx';
      const image = document.createElement('input');
      image.type = 'file';
      image.id = 'image-input';
      image.accept = 'image/*';
      document.getElementById('later').append(image, input);
      input.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
      return [input.accept, image.accept];
    });
    assert.deepEqual(later, [accept, 'image/*']);
  });
});
