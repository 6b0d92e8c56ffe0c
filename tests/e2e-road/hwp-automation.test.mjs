// An HWPX opened from the command line, changed by the suite's automation as an embedding program or an
// agent drives it: the page's layout audit measures the drawn glyphs; the body read with its evidence,
// then composed (a paragraph and a table after the last paragraph, one step), stale evidence refused
// before anything changes; the hwpctrl plugin (its allow-list refusing another id) inserts text as one
// batch, and its whole-text search finds a word in the composed table's cell; the studio announces its 17
// capabilities; the renderer diagnostics and the font decision trace describe the page. The person sees each
// change on the page, takes both back with Ctrl+Z and brings them again with Ctrl+Y (real keys), one step
// each, and Ctrl+S writes the file that the engine reads with every change.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { createBlankDocument, openHwpDocument } from '../../web/editors/hwp/engine/index.js';
import { withProgram } from './lib/road.mjs';
import { marks, nextMark } from './lib/md.mjs';
import { STEP_MS, clickInStudio } from './lib/editors.mjs';
import { handle } from './lib/office-fixtures.mjs';

const CAPABILITIES = ['transferable-array-buffer', 'hml-export', 'renderer-diagnostics-v1', 'font-decision-trace-v1', 'notify-saved-v1',
  'document-status-v1', 'document-state-v1', 'paragraph-evidence-v1', 'office-document-tools-v1', 'selection-context-v1',
  'document-agent-command-v1', 'target-navigation-v1', 'document-change-events-v1', 'automation-v1', 'plugin-loader-v1', 'hwpctrl-v1', 'chrome-v1'];
const STUDIO = "const f = document.querySelector('iframe[data-kova-hwp-studio]'); const d = f && f.contentDocument;";
const pageShows = (text) => `${STUDIO} return !!d && (d.querySelector('.hs-page[data-page="0"]')?.textContent ?? '').includes(${JSON.stringify(text)})`;
const pageLacks = (text) => `${STUDIO} return !!d?.querySelector('.hs-page[data-page="0"] svg text') && !d.querySelector('.hs-page[data-page="0"]').textContent.includes(${JSON.stringify(text)})`;

test('kova-suite report.hwpx: automation composes, audits and drives hwpctrl; Ctrl+Z, Ctrl+Y and Ctrl+S as a person presses them', async (t) => {
  await withProgram(t, 'hwp-automation', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await road.until(main, 'the document', pageShows('분기 보고서'), STEP_MS);
    // The suite hands out the tab's handle once its editor is ready, which may be after the page shows.
    await road.until(main, 'the editor handle', `const shell = await import(document.querySelector('script[type="module"]').src);
      return !!shell.handleOfKey(window.KovaSuiteTabs.snapshot().activeKey)`, STEP_MS);
    const call = async (name, args) => handle(road, main, `try { return { ok: await h.call(${JSON.stringify(name)}, ${JSON.stringify(args)}) }; }
      catch (e) { return { error: { message: String(e.message), code: e.code ?? null, data: e.data ?? null } }; }`);

    // The layout audit of the page measures its glyphs.
    const read = await call('doc.read', { page: 0 });
    assert.ok(read.ok, JSON.stringify(read.error));
    assert.ok(read.ok.text.includes('분기 보고서'));
    assert.equal(read.ok.layoutAudit.ok, true, JSON.stringify(read.ok.layoutAudit));
    assert.ok(read.ok.layoutAudit.measuredGlyphs >= 2, JSON.stringify(read.ok.layoutAudit)); // both lines' text

    // Body composition: stale evidence changes nothing; with the body's evidence, one change.
    const body = (await call('hwp.readBody', { section: 0, offset: 0, limit: 10 })).ok;
    const last = body.paragraphs[body.paragraphs.length - 1];
    const blocks = [{ kind: 'paragraph', text: '합성한 문단' }, { kind: 'table', cells: [['품목', '수량'], ['사과', '12']] }];
    const target = { after: { section: 0, paragraph: last.paragraph } };
    const stale = await call('hwp.composeBody', { target, expectedParagraphs: [{ paragraph: last.paragraph, paragraphSha256: '0'.repeat(64) }], blocks });
    assert.ok(stale.error, 'stale evidence was refused');
    assert.equal(stale.error.data?.nativeMutationProof?.nativeExecutionStarted, false, JSON.stringify(stale.error));
    const composed = await call('hwp.composeBody', { target, expectedParagraphs: [{ paragraph: last.paragraph, paragraphSha256: last.paragraphSha256 }], blocks });
    assert.ok(composed.ok, JSON.stringify(composed.error));
    await road.until(main, 'the composed paragraph and table on the page', `${STUDIO} const t = d.querySelector('.hs-page[data-page="0"]').textContent; return t.includes('합성한 문단') && t.includes('사과')`, STEP_MS);

    // The plugin loader: only the allow-listed hwpctrl; its batch is one change.
    const plugins = await handle(road, main, `const ed = h.native;
      const refused = await ed.plugins.load('elsewhere').then(() => null, (e) => String(e.message));
      await ed.plugins.load('hwpctrl');
      const list = await ed.plugins.list();
      await ed.hwpctrl.batch((c) => c.insertText({ section: 0, paragraph: 0, offset: 0 }, '자동 '));
      return { refused, list, text: await ed.hwpctrl.call('paragraphText', [0, 0]), hits: await ed.hwpctrl.call('searchAllText', ['사과']) };`);
    assert.match(plugins.refused, /(허용되지 않은 플러그인|Plug-in not allowed): elsewhere/); // in the program's language
    assert.deepEqual(plugins.list, [{ id: 'hwpctrl', loaded: true }]);
    assert.equal(plugins.text, '자동 분기 보고서');
    await road.until(main, 'the plugin\'s text on the page', pageShows('자동 분기 보고서'), STEP_MS);
    // The whole-text search reaches into the composed table's cell.
    assert.equal(plugins.hits.length, 1, JSON.stringify(plugins.hits));
    assert.ok(Number.isInteger(plugins.hits[0].cell) && plugins.hits[0].length === 2, JSON.stringify(plugins.hits));

    // The studio announces its 17 capabilities to the host.
    const missing = await handle(road, main, `const ed = h.native; return ${JSON.stringify(CAPABILITIES)}.filter((c) => !ed.supports(c));`);
    assert.deepEqual(missing, []);

    // What the renderer drew and which fonts it chose, for the page as it is now.
    const diag = await handle(road, main, `const ed = h.native; return { d: await ed.getRendererDiagnostics(0), trace: await ed.getFontDecisionTrace(0) };`);
    assert.equal(diag.d.page.index, 0);
    assert.ok(diag.d.page.textRuns >= 4 && diag.d.page.rules >= 4, JSON.stringify(diag.d.page));
    assert.ok(diag.d.fonts.length >= 1, JSON.stringify(diag.d.fonts));
    const traced = diag.trace.records.map((r) => r.text).join('');
    assert.ok(traced.includes('자동분기보고서') && traced.includes('사과'), traced);

    // The person: one Ctrl+Z for the plugin's batch, one for the composition; Ctrl+Y brings each back.
    await clickInStudio(road, main, 'the page text', '.hs-page[data-page="0"] svg text');
    await road.until(main, 'the studio taking keys', `${STUDIO} return d.hasFocus() && d.activeElement?.id === 'hs-input'`, STEP_MS);
    await road.keys(main, [{ key: 'z', ctrl: true }]);
    await road.until(main, 'the plugin\'s text taken back', pageLacks('자동'), STEP_MS);
    assert.ok(await road.eval(main, pageShows('합성한 문단')), 'one Ctrl+Z took back the batch alone');
    await road.keys(main, [{ key: 'z', ctrl: true }]);
    await road.until(main, 'the composition taken back', `${STUDIO} const t = d.querySelector('.hs-page[data-page="0"]').textContent; return t.includes('분기 보고서') && !t.includes('합성한 문단') && !t.includes('사과')`, STEP_MS);
    await road.keys(main, [{ key: 'y', ctrl: true }]);
    await road.until(main, 'the composition again', pageShows('사과'), STEP_MS);
    await road.keys(main, [{ key: 'y', ctrl: true }]);
    await road.until(main, 'the plugin\'s text again', pageShows('자동 분기 보고서'), STEP_MS);

    const since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], STEP_MS);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
    const back = await openHwpDocument(new Uint8Array(fs.readFileSync(p.doc)), 'report.hwpx');
    const texts = back.paragraphs(0).map((q) => q.text);
    assert.equal(texts[0], '자동 분기 보고서');
    assert.ok(texts.includes('합성한 문단'), JSON.stringify(texts));
    const holder = texts.findIndex((_, i) => back.tableCount(0, i) > 0);
    assert.ok(holder > 0, 'the composed table was saved');
    assert.deepEqual(back.table(0, holder).cells.map((c) => c.paragraphs.map((q) => q.text ?? q).join('')), ['품목', '수량', '사과', '12']);
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'report.hwpx');
      const made = createBlankDocument();
      made.insertText({ section: 0, paragraph: 0, offset: 0 }, '분기 보고서');
      made.insertParagraphs(0, 0, ['매출은 늘었다.']);
      fs.writeFileSync(doc, made.exportHwpx());
      return { doc };
    },
  });
});
