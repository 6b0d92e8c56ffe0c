import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { FAMILIES, RAILS } from '../../app/formats.js';
import { fillHome, formatCounts, formatsMarkup, keepNewsFor } from '../../build/lib/home-formats.mjs';

const WEB = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

test('the formats list counts and marks what the format table says', () => {
  const all = FAMILIES.flatMap((f) => [...f.keep, ...f.convert]);
  const { total, perRail } = formatCounts(RAILS, FAMILIES);
  assert.equal(total, all.length);
  assert.deepEqual(Object.keys(perRail), RAILS.map((r) => r.id));
  const html = formatsMarkup(RAILS, FAMILIES);
  assert.equal(html.match(/class="fmt-chip( cv)?"/g).length, all.length);
  for (const f of FAMILIES) {
    for (const e of f.convert) assert.ok(html.includes(`<li class="fmt-chip cv" data-ext="${e}">`), e);
    for (const e of f.keep) assert.ok(html.includes(`<li class="fmt-chip" data-ext="${e}">`), e);
  }
  // Table texts are escaped where they are placed.
  const odd = [{ ...FAMILIES[0], name: '<b>', note: '"x"', more: '' }];
  assert.match(formatsMarkup(RAILS, odd), /&lt;b&gt;.*&quot;x&quot;/s);
});

test('news cards stay only for editors the tree holds', async () => {
  const page = [
    '<div>',
    '  <article class="news-card">always</article>',
    '  <article class="news-card" data-needs="md">md</article>',
    '  <article class="news-card" data-needs="nope">gone</article>',
    '</div>',
  ].join('\n');
  assert.equal(keepNewsFor(page, (id) => id === 'md'), page.replace(/ {2}<article[^\n]*nope[^\n]*\n/, ''));
  const filled = await fillHome('<b class="fmt-n" data-home-total data-i18n-ignore></b><div class="fmt-groups" data-home-formats></div>\n' + page, WEB);
  assert.match(filled, new RegExp(`data-home-total data-i18n-ignore>${formatCounts(RAILS, FAMILIES).total}</b>`));
  assert.match(filled, /data-rail="pdf"/);
  assert.doesNotMatch(filled, /gone/);
});
