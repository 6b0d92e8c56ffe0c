// The Markdown editor in Chromium, mounted through the kit's loader on a host page that records
// what a host receives: tools through the handle, saving through the host, text encodings,
// routing of other files and the sanitised preview.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { buildMdSite, openHost, studioFrame } from './md-site.mjs';
import { useSite } from '../support/site.mjs';

const site = useSite(buildMdSite);

const opts = { timeout: PAGE_TEST_TIMEOUT_MS };
const run = (t, fn) => withPage(t, site, fn);

test('tools through the handle read, edit and search the text; a CRLF counts as one character', opts, async (t) => {
  await run(t, async (page) => {
    await openHost(page, site.server);
    const out = await page.evaluate(async () => {
      const md = window.md;
      const bytes = new TextEncoder().encode('# One\r\nalpha\r\n## Two\r\nAlpha beta ALPHA\r\n');
      const opened = await md.open(bytes, 'notes.md');
      const got = { opened };
      got.lines = await md.call('md.read', { lines: [2, 3] });
      got.outline = await md.call('md.outline', {});
      got.replace = await md.call('md.replaceRange', { from: 6, to: 11, text: 'omega' });
      got.afterReplace = (await md.call('md.read', {})).text;
      got.search = await md.call('view.search', { query: 'alpha' });
      got.cleared = await md.call('view.search', { query: '' });
      got.insert = await md.call('md.insert', { text: '!' });
      got.view = await md.call('md.setView', { mode: 'source' });
      got.goTo = await md.call('md.goToLine', { line: 3 });
      got.selection = await md.getSelection();
      got.bad = await md.call('md.replaceRange', { from: 3, to: 1, text: '' }).catch((e) => e.code);
      got.badMode = await md.call('md.setView', { mode: 'wide' }).catch((e) => e.code);
      got.md = new TextDecoder().decode(await (await md.export('md')).arrayBuffer());
      got.original = new TextDecoder().decode(await (await md.export('original')).arrayBuffer());
      got.info = await md.info();
      got.tools = md.tools().map((x) => `${x.name}:${x.mutating}`).filter((x) => /^(md|view)\./.test(x));
      await md.call('md.setText', { text: 'new' });
      got.setText = (await md.read({})).text;
      return got;
    });
    assert.deepEqual(out.opened, { ok: true, chars: 36, encoding: 'UTF-8' });
    assert.deepEqual(out.lines, { text: 'alpha\n## Two' });
    assert.deepEqual(out.outline.headings, [{ level: 1, text: 'One', line: 1 }, { level: 2, text: 'Two', line: 3 }]);
    assert.equal(out.afterReplace, '# One\nomega\n## Two\nAlpha beta ALPHA\n');
    assert.deepEqual(out.search, { query: 'alpha', total: 2, count: 1, line: 4 });
    assert.deepEqual(out.cleared, { query: '', total: 0, count: 0, line: null });
    assert.deepEqual([out.insert, out.view, out.goTo], [{ ok: true }, { ok: true }, { ok: true }]);
    assert.equal(out.selection.line, 3);
    assert.deepEqual([out.bad, out.badMode], [-32602, -32602]);
    assert.equal(out.md, '# One\r\nomega\r\n## Two\r\nAlpha! beta ALPHA\r\n'); // the cleared search leaves the cursor after the match
    assert.equal(out.original, out.md);
    assert.equal(out.info.product, 'md');
    assert.equal(out.info.eol, 'CRLF');
    assert.equal(out.info.mode, 'source');
    assert.equal(out.info.dirty, true);
    assert.deepEqual(out.tools.sort(), [
      'md.goToLine:false', 'md.insert:true', 'md.outline:false', 'md.read:false', 'md.replaceRange:true', 'md.setText:true', 'md.setView:false', 'view.search:false',
    ]);
    assert.equal(out.setText, 'new');
  });
});

test('acknowledgeSaved takes the exported revision only; a stale one leaves the document dirty', opts, async (t) => {
  await run(t, async (page) => {
    await openHost(page, site.server);
    const out = await page.evaluate(async () => {
      const md = window.md;
      await md.open(new TextEncoder().encode('a'), 'a.md');
      await md.call('md.insert', { text: 'b' });
      const exported = (await md.automationInfo()).revision;
      await md.call('md.insert', { text: 'c' });
      const stale = await md.acknowledgeSaved(exported);
      const current = (await md.automationInfo()).revision;
      const fresh = await md.acknowledgeSaved(current);
      return { stale, fresh, dirty: md.isDirty() };
    });
    assert.deepEqual([out.stale.acknowledged, out.stale.dirty], [false, true]);
    assert.deepEqual([out.fresh.acknowledged, out.fresh.dirty, out.dirty], [true, false, false]);
  });
});

test('open, type, save in place: the dirty mark follows, and Save As carries its intent', opts, async (t) => {
  await run(t, async (page) => {
    await openHost(page, site.server);
    await page.evaluate(() => window.md.open(new TextEncoder().encode('# 제목\n'), '메모.md'));
    const frame = await studioFrame(page);
    await frame.click('.cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('본문');
    await page.waitForFunction(() => window.events.some(([type, d]) => type === 'dirtychange' && d.dirty === true));
    assert.equal(await frame.textContent('#doc-state'), '수정됨');
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => window.saved.length === 1 && window.md.isDirty() === false);
    await page.waitForFunction(() => window.events.at(-1)?.[0] === 'dirtychange' || window.events.some(([type, d], i) => type === 'dirtychange' && d.dirty === false && i > 0));
    const saved = await page.evaluate(() => window.saved[0]);
    assert.equal(saved.name, '메모.md');
    assert.equal(saved.product, 'md');
    assert.equal(saved.intent, null);
    assert.equal(new TextDecoder().decode(Uint8Array.from(saved.bytes)), '# 제목\n본문');
    assert.equal(await frame.textContent('#doc-state'), '저장됨');
    assert.match(await frame.textContent('#status-note'), /메모\.md 에 저장했습니다\./);

    await frame.click('.cm-content');
    await page.keyboard.type('!');
    await page.keyboard.press('Control+Shift+s');
    await page.waitForFunction(() => window.saved.length === 2);
    const events = await page.evaluate(() => window.events.filter(([type]) => type === 'download' || type === 'dirtychange').map(([type, d]) => `${type}:${d.dirty ?? `${d.handled}/${d.intent}`}`));
    assert.deepEqual(events, ['dirtychange:false', 'dirtychange:true', 'download:true/null', 'dirtychange:false', 'dirtychange:true', 'download:true/save-as', 'dirtychange:false']);
  });
});

test('an EUC-KR file saves back byte for byte; a character it cannot hold is asked about', opts, async (t) => {
  await run(t, async (page) => {
    await openHost(page, site.server);
    const euckr = [0xc7, 0xd1, 0xb1, 0xdb, 0x0d, 0x0a];
    const opened = await page.evaluate(async (b) => {
      const r = await window.md.open(Uint8Array.from(b), 'k.md');
      const same = [...new Uint8Array(await (await window.md.export('original')).arrayBuffer())];
      return { r, same };
    }, euckr);
    assert.equal(opened.r.encoding, 'EUC-KR');
    assert.deepEqual(opened.same, euckr);
    await page.evaluate(() => window.md.call('md.insert', { text: '😀' }));
    const frame = await studioFrame(page);
    await frame.evaluate(() => window.kovaWriterMd.execute('save'));
    await frame.waitForSelector('#ask[open]');
    assert.equal(await frame.textContent('#ask-text'), 'EUC-KR 로 쓸 수 없는 글자가 있습니다: 😀');
    await frame.click('#ask-yes');
    await page.waitForFunction(() => window.saved.length === 1);
    const bytes = await page.evaluate(() => window.saved[0].bytes);
    assert.equal(new TextDecoder('utf-8', { fatal: true }).decode(Uint8Array.from(bytes)), '😀한글\r\n');
    assert.equal((await page.evaluate(() => window.md.info())).encoding, 'UTF-8');
  });
});

test('files of other products go to the host; a file no editor takes is refused', opts, async (t) => {
  await run(t, async (page) => {
    await openHost(page, site.server);
    const out = await page.evaluate(async () => {
      const studio = window.md.native;
      const routed = await studio.open(new Uint8Array([1, 2, 3]), 'report.docx');
      const refused = await studio.open(new Uint8Array([1]), 'data.xyz').catch((e) => e.message);
      window.hostAnswer.route = { ok: false, error: 'no room' };
      const failed = await studio.open(new Uint8Array([1]), 'sheet.xlsx').catch((e) => e.message);
      return { routed, refused, failed, log: window.routed, text: studio.text() };
    });
    assert.deepEqual(out.routed, { ok: true, routed: true });
    assert.equal(out.refused, 'data.xyz 은(는) Markdown 문서가 아닙니다.');
    assert.equal(out.failed, 'no room');
    assert.deepEqual(out.log, [{ name: 'report.docx', size: 3 }, { name: 'sheet.xlsx', size: 1 }]);
    assert.equal(out.text, '');
  });
});

test('the preview of hostile HTML runs no script, keeps no handler and drops javascript: links', opts, async (t) => {
  await run(t, async (page) => {
    await openHost(page, site.server);
    const text = [
      '# Safe',
      '<script>window.parent.__pwned = "script"</script>',
      '<img src="x.png" onerror="window.parent.__pwned = \'onerror\'">',
      '[click](javascript:window.parent.__pwned=\'link\') [web](https://example.com/) [mail](mailto:a@b.c) [top](#safe)',
      '<a href="JaVaScRiPt:window.parent.__pwned=1">raw</a> <iframe src="javascript:1"></iframe> <form action="/x"><button>go</button></form>',
      '<svg><a xlink:href="javascript:1"><text>t</text></a></svg>',
    ].join('\n\n');
    await page.evaluate((t) => window.md.open(new TextEncoder().encode(t), 'evil.md'), text);
    const frame = await studioFrame(page);
    await frame.waitForSelector('.md-preview h1#safe');
    // markdown-it leaves a javascript: link as text; the sanitiser strips the raw one.
    await frame.click('text=click');
    await frame.click('text=raw');
    const out = await frame.evaluate(() => {
      const p = document.getElementById('preview');
      return {
        pwned: window.__pwned ?? window.parent.__pwned ?? null,
        scripts: p.querySelectorAll('script,iframe,form,button').length,
        handlers: [...p.querySelectorAll('*')].filter((el) => [...el.attributes].some((a) => a.name.startsWith('on'))).length,
        hrefs: [...p.querySelectorAll('a')].map((a) => `${a.textContent}=${a.getAttribute('href')}`),
      };
    });
    assert.deepEqual(out, { pwned: null, scripts: 0, handlers: 0, hrefs: ['web=https://example.com/', 'mail=mailto:a@b.c', 'top=#safe', 'raw=null', 't=null'] });
  });
});

test('read-only refuses edits and saves; the viewer chrome follows the instance view', opts, async (t) => {
  await run(t, async (page) => {
    await openHost(page, site.server, { readOnly: true });
    const out = await page.evaluate(async () => {
      await window.md.open(new TextEncoder().encode('x'), 'r.md');
      const insert = await window.md.call('md.insert', { text: 'y' });
      window.md.element.setAttribute('data-kova-view', 'viewer');
      await new Promise((r) => setTimeout(r, 50));
      const studio = window.md.native;
      return { insert, text: studio.text(), readOnly: studio.info().readOnly, chrome: document.querySelector('iframe').contentDocument.documentElement.hasAttribute('data-viewer-chrome') };
    });
    assert.deepEqual(out, { insert: { ok: false }, text: 'x', readOnly: true, chrome: true });
    const frame = await studioFrame(page);
    await frame.evaluate(() => window.kovaWriterMd.execute('save'));
    assert.equal(await frame.textContent('#status-note'), '읽기 전용 문서입니다.');
    assert.equal(await page.evaluate(() => window.saved.length), 0);
  });
});

test('HTML pasted into the source arrives as Markdown; the view mode is kept in the settings', opts, async (t) => {
  await run(t, async (page) => {
    await openHost(page, site.server);
    const frame = await studioFrame(page);
    await frame.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/html', '<h2>Title</h2><p><b>bold</b> and <a href="https://example.com/">link</a></p><script>x()</script>');
      data.setData('text/plain', 'Title bold and link');
      document.querySelector('.cm-content').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await frame.waitForFunction(() => window.kovaWriterMd.text().includes('## Title'));
    assert.equal(await frame.evaluate(() => window.kovaWriterMd.text()), '## Title\n\n**bold** and [link](https://example.com/)');
    await page.evaluate(() => window.md.call('md.setView', { mode: 'split' }));
    const saved = await frame.evaluate(() => JSON.parse(localStorage.getItem('kova-md-settings')));
    assert.equal(saved.lastMode, 'split');
    assert.equal(saved.preset, 'rec');
  });
});

test('the studio ribbon fits a narrow frame; the title keeps the extension; a hidden pane leaves the others in place', opts, async (t) => {
  await run(t, async (page) => {
    await openHost(page, site.server);
    const frame = await studioFrame(page);
    await page.evaluate(() => window.md.open(new TextEncoder().encode('# A\n\ntext\n'), '아주 긴 이름의 문서 파일 이름입니다.md'));
    const title = () =>
      frame.evaluate(() => ({
        base: document.querySelector('.sro-docname-base').textContent,
        ext: document.querySelector('.sro-docname-ext').textContent,
        bar: document.querySelector('.sro-titletabs').className,
        fitted: document.getElementById('ribbon').classList.contains('sro-fit-on'),
        folded: [...document.querySelectorAll('.sro-group.sro-folded')].map((g) => g.getAttribute('data-sro-name')),
      }));
    const wide = await title();
    assert.deepEqual([wide.base, wide.ext, wide.fitted, wide.folded], ['아주 긴 이름의 문서 파일 이름입니다', '.md', true, []]);

    await page.evaluate(() => (document.getElementById('host').style.width = '520px'));
    await frame.waitForFunction(() => document.querySelector('.sro-group.sro-folded') && document.querySelector('.sro-titletabs.sro-title-n1'));
    const narrow = await title();
    // The least important groups fold first; the file group ("keep") never does.
    assert.ok(narrow.folded.includes('편집'), narrow.folded.join());
    assert.ok(!narrow.folded.includes('파일'));
    // A folded group opens as a panel and its commands still run.
    await frame.click('.sro-fold-btn:not([hidden]) >> nth=-1');
    assert.equal(await frame.locator('.sro-group.sro-fold-open').count(), 1);
    await page.keyboard.press('Escape');
    assert.equal(await frame.locator('.sro-group.sro-fold-open').count(), 0);

    // Without the outline, and in reading mode, the remaining panes keep their columns.
    await page.evaluate(() => (document.getElementById('host').style.width = '1200px'));
    const widths = () => frame.evaluate(() => ['source', 'preview'].map((id) => Math.round(document.getElementById(id).getBoundingClientRect().width)));
    await page.evaluate(() => window.md.execute('toggle:nav'));
    const [source, preview] = await widths();
    assert.ok(source > 300 && preview > 300, `${source} ${preview}`);
    await page.evaluate(() => window.md.native.setMode('read'));
    assert.ok((await widths())[1] > 800);
  });
});
