// An HWPX document opened from the command line: a word selected with real keys gets a hyperlink by
// Ctrl+K and the address typed into the dialog; the status bar names the link while the caret is in it;
// a bookmark and a cross-reference to it come from the 입력 tab, the status bar naming the bookmark; the
// editor handle switches the studio to English and reports it; Ctrl+S writes the file back in place
// with the link and the cross-reference, which the engine finds again in the saved file.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { createBlankDocument, openHwpDocument } from '../../web/editors/hwp/engine/index.js';
import { waitFor, withProgram } from './lib/road.mjs';
import { listFolder, marks, nextMark, windowTitle } from './lib/md.mjs';
import { clickInStudio } from './lib/editors.mjs';
import { handle } from './lib/office-fixtures.mjs';

const STUDIO = "const f = document.querySelector('iframe[data-kova-hwp-studio]'); const d = f && f.contentDocument;";
const URL_TEXT = 'https://example.com/guide';
const status = `${STUDIO} return (d?.getElementById('sb-message')?.textContent ?? '')`;


test('kova-suite guide.hwpx: Ctrl+K links a selected word, a cross-reference to a bookmark from the ribbon, the status bar names both, English through the handle, Ctrl+S keeps them', async (t) => {
  await withProgram(t, 'hwp-link', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 90000);
    await road.until(main, 'the studio showing the text', `${STUDIO} return !!d && /누리집 안내/.test(d.querySelector('#scroll-content')?.textContent ?? '')`, 90000);
    await road.eval(main, `${STUDIO} d.querySelector('textarea').focus(); return true`);
    // The caret starts the document; three Shift+Right select "누리집".
    await road.keys(main, [{ key: 'Home', ctrl: true }, { key: 'Right', shift: true }, { key: 'Right', shift: true }, { key: 'Right', shift: true }]);
    await road.until(main, 'the word selected', `${STUDIO} return d.querySelectorAll('.selection-layer > *').length > 0`, 30000);
    await road.keys(main, [{ key: 'k', ctrl: true }]);
    await road.until(main, 'the hyperlink dialog', `${STUDIO} return d.getElementById('hs-dialog').open && d.activeElement?.classList.contains('hs-field')`, 30000);
    await road.keys(main, [{ key: 'a', ctrl: true }], URL_TEXT);
    await road.until(main, 'the address typed', `${STUDIO} return d.activeElement?.value === ${JSON.stringify(URL_TEXT)}`, 30000);
    await road.keys(main, [{ key: 'Return' }]);
    await road.until(main, 'the link named in the status bar', `${status}.includes(${JSON.stringify(URL_TEXT)})`, 30000);
    // The caret leaving the link gives the status bar back; coming back names it again.
    await road.keys(main, [{ key: 'End' }]);
    await road.until(main, 'the file name in the status bar', `${status}.startsWith('guide.hwpx')`, 30000);
    await road.keys(main, [{ key: 'Home' }]);
    await road.until(main, 'the link named again', `${status}.includes(${JSON.stringify(URL_TEXT)})`, 30000);
    await waitFor('the dirty title', async () => (await windowTitle(road, main))?.includes('●'), { timeout: 60000 });

    // A bookmark at the start from the 입력 tab's 책갈피, then at the end a cross-reference to it
    // from 상호 참조: the status bar names the bookmark while the caret is in it.
    await road.keys(main, [{ key: 'Home', ctrl: true }]);
    await clickInStudio(road, main, 'the 입력 tab', '#menu-bar .menu-item[data-menu="insert"] .sro-tab');
    await clickInStudio(road, main, 'the 책갈피 button', '[data-cmd="insert:bookmark"]');
    await road.until(main, 'the bookmark dialog', `${STUDIO} return d.getElementById('hs-dialog').open && d.activeElement?.classList.contains('hs-field')`, 30000);
    await road.keys(main, [], '처음');
    await road.keys(main, [{ key: 'Return' }]);
    await road.until(main, 'the bookmark dialog closed', `${STUDIO} return !d.getElementById('hs-dialog').open`, 30000);
    await road.keys(main, [{ key: 'End', ctrl: true }]);
    await clickInStudio(road, main, 'the 상호 참조 button', '[data-cmd="insert:cross-reference"]');
    await road.until(main, 'the cross-reference dialog', `${STUDIO} return d.getElementById('hs-dialog').open && d.querySelector('#hs-dialog select.hs-field')?.value === '처음'`, 30000);
    await road.keys(main, [{ key: 'Return' }]);
    await road.until(main, 'the cross-reference shown', `${STUDIO} return d.querySelector('#scroll-content').textContent.includes('누리집 안내처음')`, 30000);
    await road.keys(main, [{ key: 'Left' }]);
    await road.until(main, 'the bookmark named in the status bar', `${status} === (f.contentWindow.KovaI18n?.format('상호 참조: {{0}}', ['처음']) ?? '상호 참조: 처음')`, 30000);

    // English through the editor handle: the studio's menus follow and the handle reports it.
    await handle(road, main, "h.setLocale('en'); return true;");
    await road.until(main, 'the studio in English', `${STUDIO} return d.querySelector('#menu-bar .menu-item[data-menu="insert"] .menu-title')?.textContent === 'Insert'`, 60000);
    assert.equal(await handle(road, main, 'return h.locale;'), 'en');

    const since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], 120000);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
    await waitFor('the clean title', async () => !(await windowTitle(road, main))?.includes('●'), { timeout: 60000 });
    const back = await openHwpDocument(new Uint8Array(fs.readFileSync(p.doc)), 'guide.hwpx');
    assert.equal(back.format, 'hwpx');
    assert.deepEqual(JSON.parse(back.kovaLinkAt(0, 0, 1)), { url: URL_TEXT, start: 0, end: 3 });
    assert.equal(back.kovaLinkAt(0, 0, 5), 'null');
    assert.deepEqual(back.bookmarkNames(), ['처음']);
    assert.deepEqual(back.referenceAt(0, 0, 7), { type: 'crossref', target: '처음', start: 6, end: 8 });
    assert.deepEqual(listFolder(home.docs), ['guide.hwpx'], 'a temporary file was left beside the document');
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'guide.hwpx');
      const made = createBlankDocument();
      made.insertText({ section: 0, paragraph: 0, offset: 0 }, '누리집 안내');
      fs.writeFileSync(doc, made.exportHwpx());
      return { doc };
    },
  });
});
