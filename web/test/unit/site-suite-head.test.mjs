// The suite page template carries the same site header as the download and legal pages, and the
// editor preview's markup has what the preview script drives.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { siteHeader } from '../../build/lib/pages.mjs';
import { ORDER, sceneCount } from '../../app/home.js';

const html = readFileSync(new URL('../../index.html', import.meta.url), 'utf8');

test('the suite pages hold the shared site header once, inside the home view', () => {
  const at = html.indexOf(siteHeader());
  assert.ok(at > 0, 'index.html has the header the build writes into the site pages');
  assert.equal(html.indexOf(siteHeader(), at + 1), -1);
  assert.ok(at > html.indexOf('<div id="view-home">') && at < html.indexOf('<main id="content"'));
});

test('the preview markup: one panel per product with a scene button per scene', () => {
  for (const product of ORDER) {
    const panel = new RegExp(`<div class="ed-panel" data-for="${product}"[^>]*>([\\s\\S]*?)</ol>`).exec(html);
    assert.ok(panel, product);
    assert.equal((panel[1].match(/data-scene="/g) ?? []).length, sceneCount(product), product);
    assert.match(html, new RegExp(`role="tab" data-ed="${product}"`));
  }
  assert.match(html, /<section id="editors" class="mkt[^"]*"[\s\S]*id="ed"[\s\S]*id="ed-scene"/);
});
