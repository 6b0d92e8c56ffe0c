// The home's editor preview: scene order across the four editors and the sheet mock-up recipe.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ORDER, nextScene, sceneCount, sheetMarkup } from '../../app/home.js';

test('the preview steps through 17 scenes in product order and wraps to Writer', () => {
  assert.deepEqual(ORDER.map(sceneCount), [5, 4, 4, 4]);
  let at = { product: 'writer', index: 0 };
  const seen = [];
  for (let i = 0; i < 17; i++) {
    seen.push(`${at.product}-${at.index}`);
    at = nextScene(at.product, at.index);
  }
  assert.equal(new Set(seen).size, 17);
  assert.deepEqual(seen.slice(4, 6), ['writer-4', 'spread-0']);
  assert.deepEqual(at, { product: 'writer', index: 0 }, 'after PDF’s last scene comes Writer’s first');
});

test('sheet mock-up cells: selection, alignment, totals, grey bars and clamped data bars', () => {
  const html = sheetMarkup([['*#12', '=30', '~', '%40', '%250', '<b>']]);
  assert.equal((html.match(/<tr>/g) ?? []).length, 11, 'a header row and ten rows');
  assert.match(html, /<th>G<\/th><\/tr>/);
  assert.match(html, /<td class="sel num">12<\/td>/);
  assert.match(html, /<td class="num tot">30<\/td>/);
  assert.match(html, /<td><i class="pv-bar"><\/i><\/td>/);
  assert.match(html, /width:40%"><\/i><span>40%<\/span>/);
  assert.match(html, /width:100%"><\/i><span>100%<\/span>/);
  assert.match(html, /<td>&lt;b&gt;<\/td>/, 'cell text is escaped');
});
