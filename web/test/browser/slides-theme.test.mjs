// An Office theme file (.thmx) opens as a new presentation carrying the file's theme part (its colours,
// fonts and effects) under the file's name; a package without a theme is refused with its reason.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { openDeck, useSlidesSite } from './slides-site.mjs';
import { ZipCore } from '../../editors/slides/package/core.js';
import { ZipPackage } from '../../editors/slides/package/zip-package.js';
import { pptx, zip } from '../unit/slides-fixture.mjs';

const site = useSlidesSite();

const A = 'http://schemas.openxmlformats.org/drawingml/2006/main';
const THEME = `<?xml version="1.0" encoding="UTF-8" standalone="yes"?><a:theme xmlns:a="${A}" name="Plum"><a:themeElements>` +
  '<a:clrScheme name="Plum"><a:dk1><a:srgbClr val="7030A0"/></a:dk1><a:lt1><a:srgbClr val="FFFFFF"/></a:lt1></a:clrScheme>' +
  '<a:fontScheme name="Plum"><a:majorFont><a:latin typeface="DejaVu Serif"/></a:majorFont><a:minorFont><a:latin typeface="DejaVu Serif"/></a:minorFont></a:fontScheme>' +
  '</a:themeElements></a:theme>';
const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument';
const rels = (target) => `<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="${REL}" Target="${target}"/></Relationships>`;
const thmx = (parts) => zip(Object.entries(parts).map(([name, data]) => ({ name, data: typeof data === 'string' ? new TextEncoder().encode(data) : data })));
const THMX = thmx({ '_rels/.rels': rels('theme/theme/theme1.xml'), 'theme/theme/theme1.xml': THEME });

test('a .thmx opens as a new presentation with the theme; a package without one is refused', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await openDeck(page, site, pptx(), 'first.pptx');
    const opened = await page.evaluate(async (b) => window.slides.open(new Uint8Array(b), '보고 테마.thmx'), [...THMX]);
    assert.deepEqual(opened, { converted: true, name: '보고 테마.pptx' });
    const saved = await page.evaluate(async () => [...new Uint8Array(await (await window.slides.export('pptx')).arrayBuffer())]);
    const pkg = new ZipPackage(ZipCore.create(), new Uint8Array(saved));
    await pkg.load();
    assert.equal(pkg.text('ppt/theme/theme1.xml'), THEME);
    assert.match(pkg.text('ppt/slides/slide1.xml'), /type="ctrTitle"/);

    const refused = [
      ['no relationships', { 'theme/theme/theme1.xml': THEME }],
      ['a missing target', { '_rels/.rels': rels('theme/theme/theme9.xml'), 'theme/theme/theme1.xml': THEME }],
      ['a presentation in place of a theme', { '_rels/.rels': rels('ppt/presentation.xml'), 'ppt/presentation.xml': `<p:presentation xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"/>` }],
      ['a document type declaration', { '_rels/.rels': rels('t.xml'), 't.xml': `<!DOCTYPE a [<!ENTITY x "y">]>${THEME.replace(/^<\?xml[^>]*>/, '')}` }],
      ['malformed XML', { '_rels/.rels': rels('t.xml'), 't.xml': '<a:theme' }],
    ];
    for (const [what, parts] of refused) {
      const error = await page.evaluate(async (b) => window.slides.open(new Uint8Array(b), 'x.thmx').then(() => null, (e) => e.message), [...thmx(parts)]);
      assert.equal(error, 'Office 테마 파일이 아닙니다.', what);
    }
  });
});
