// Brand marks, interface icons and the file-tile sprite: names, fallbacks, and the drawing
// rules every piece of artwork keeps.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';
import { fileTilesSvg, EXTENSIONS } from '../../build/lib/file-tiles.mjs';
import { letterPath } from '../../kit/brand/letters.js';
import * as brand from '../../kit/brand/brand.js';
import { DEFINITIONS } from '../../kit/icons/defs.js';
import { body, makeIcons, markup, resolve } from '../../kit/icons/icons.js';
import { MAPS } from '../../kit/icons/maps.js';

const attr = (svg, name) => new RegExp(`<svg[^>]* ${name}="([^"]*)"`).exec(svg)?.[1];

describe('brand marks', () => {
  const resolves = [
    ['hwpx', 'writer'], ['DOCX', 'writer'], ['slides', 'present'], ['slide', 'present'], ['legacy', 'convert'],
    ['ai', 'assist'], ['agent', 'assist'], ['sdk', 'embed'], ['home', 'suite'], ['m-office', 'suite'], ['m-spread', 'spread'],
    ['pdf', 'pdf'],
  ];
  for (const [name, want] of resolves) test(`${name} → ${want}`, () => assert.equal(brand.resolve(name), want));
  test('an unknown name is an error', () => assert.throws(() => brand.resolve('word'), { message: 'Unknown KOVA brand mark: word' }));

  const variants = [
    ['present', 'symbol', 'glyph'],
    ['convert', 'dark', 'tile'],
    ['suite', 'black', 'dark'],
    ['writer', 'white', 'tile'],
    ['spread', 'action', 'tile'],
    ['suite', 'default', 'symbol'],
    ['embed', undefined, 'tile'],
  ];
  for (const [name, asked, want] of variants) {
    test(`${name} asked for ${asked} draws ${want}`, () => {
      assert.match(attr(brand.svg(name, { variant: asked }), 'class'), new RegExp(`^kova-mark kova-mark--${brand.resolve(name)} kova-mark--${want}$`));
    });
  }

  test('bleed crops to the variant box; size and class go on the element', () => {
    assert.equal(attr(brand.svg('writer', { bleed: true }), 'viewBox'), '3.25 3.25 41.5 41.5');
    assert.equal(attr(brand.svg('suite', { bleed: true, variant: 'tile' }), 'viewBox'), '3.5 3.5 41 41');
    const s = brand.svg('spread', { size: 40, className: 'big' });
    assert.deepEqual([attr(s, 'viewBox'), attr(s, 'width'), attr(s, 'height')], ['0 0 48 48', '40', '40']);
    assert.match(attr(s, 'class'), / big$/);
  });

  test('a title makes an image with that label; without one the mark is hidden', () => {
    const titled = brand.svg('pdf', { title: 'PDF <열기>' });
    assert.equal(attr(titled, 'role'), 'img');
    assert.equal(attr(titled, 'aria-label'), 'PDF &#60;열기&#62;');
    assert.match(titled, /<title>PDF &#60;열기&#62;<\/title>/);
    assert.equal(attr(brand.svg('pdf'), 'aria-hidden'), 'true');
  });

  test('gradient ids are unique per drawing unless fixed', () => {
    const ids = (s) => [...s.matchAll(/ id="([^"]+)"/g)].map((m) => m[1]);
    const a = ids(brand.svg('writer'));
    const b = ids(brand.svg('writer'));
    assert.equal(a.length, 1);
    assert.notDeepEqual(a, b);
    assert.equal(brand.svg('writer', { uid: 'x' }), brand.svg('writer', { uid: 'x' }));
  });

  test('the data URL is the cropped mark, or the whole box without bleed', () => {
    const decode = (url) => decodeURIComponent(url.replace(/^data:image\/svg\+xml,/, ''));
    assert.equal(attr(decode(brand.dataUrl('hwp')), 'viewBox'), '3.25 3.25 41.5 41.5');
    assert.equal(attr(decode(brand.dataUrl('suite', { bleed: false })), 'viewBox'), '0 0 48 48');
    assert.match(decode(brand.dataUrl('suite')), /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg"/);
  });

  test('the logo and the wordmark keep their aspect ratio; the letters use the text colour', () => {
    for (const svg of [brand.logo({ height: 32 }), brand.logo({ height: 20, full: false }), brand.wordmark({ height: 18 })]) {
      const [, , w, h] = attr(svg, 'viewBox').split(' ').map(Number);
      assert.ok(Math.abs(Number(attr(svg, 'width')) / Number(attr(svg, 'height')) - w / h) < 0.01, svg.slice(0, 120));
      assert.match(svg, /stroke="currentColor"/);
    }
    assert.ok(Number(attr(brand.logo({ full: false }), 'width')) < Number(attr(brand.logo(), 'width')));
  });
});

describe('icons', () => {
  test('a product map comes first, then the name itself', () => {
    assert.equal(resolve('open', 'spread'), 'folder');
    assert.equal(resolve('open', 'writer'), 'open');
    assert.equal(resolve('merge', 'pdf'), 'merge-files');
    assert.equal(resolve('merge', 'spread'), 'merge');
    assert.equal(resolve('bold', 'nowhere'), 'bold');
    assert.equal(resolve('no-such-icon', 'spread'), null);
    assert.equal(resolve('toString'), null);
  });
  test('an unknown icon is an error naming product and name', () => {
    assert.throws(() => body('no-such-icon', 'spread'), { message: 'Unknown KOVA icon: spread:no-such-icon' });
  });
  test('every map entry names a definition', () => {
    for (const [product, map] of Object.entries(MAPS)) {
      for (const [name, id] of Object.entries(map)) assert.ok(Object.hasOwn(DEFINITIONS, id), `${product}:${name} → ${id}`);
    }
  });
  test('every definition is a line drawing: known shapes, no fills, strokes or styles of its own, inside 24 × 24', () => {
    for (const [name, drawing] of Object.entries(DEFINITIONS)) {
      const tags = [...drawing.matchAll(/<(\w+)([^>]*)\/>/g)];
      assert.ok(tags.length > 0, name);
      assert.equal(drawing.replace(/<(\w+)([^>]*)\/>/g, ''), '', `${name}: stray markup`);
      for (const [, tag, attrs] of tags) {
        assert.ok(['path', 'circle', 'rect', 'ellipse', 'line', 'polyline'].includes(tag), `${name}: <${tag}>`);
        assert.doesNotMatch(attrs, /\b(fill|stroke|style|class|id|transform)=/, `${name}: ${attrs}`);
        for (const n of attrs.matchAll(/\b(?:x|y|cx|cy)="(-?[\d.]+)"/g)) assert.ok(n[1] >= 0 && n[1] <= 24, `${name}: ${n[0]}`);
      }
    }
  });
  test('markup carries the stroke both as attributes and as style', () => {
    const svg = markup('open', 'spread', 'tool');
    assert.match(svg, /^<svg [^>]*class="kova-icon tool" data-kova-icon="folder" viewBox="0 0 24 24"/);
    assert.match(svg, / stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/);
    assert.match(svg, / style="fill:none;stroke:currentColor;stroke-width:1.6px;stroke-linecap:round;stroke-linejoin:round"/);
    assert.match(svg, / aria-hidden="true"/);
  });
  test('the interface is frozen', () => {
    const icons = makeIcons();
    assert.ok(Object.isFrozen(icons) && Object.isFrozen(icons.definitions) && Object.isFrozen(icons.maps.spread));
    assert.equal(icons.version, '1.0.4');
  });
});

describe('file tiles', () => {
  test('the sprite in kit/ is the generated one', () => {
    assert.equal(readFileSync(new URL('../../kit/file-tiles.svg', import.meta.url), 'utf8'), fileTilesSvg());
  });
  test('five kinds and one label for every extension, each once', () => {
    const ids = [...fileTilesSvg().matchAll(/<symbol id="([^"]+)"/g)].map((m) => m[1]);
    const exts = Object.values(EXTENSIONS).flat();
    assert.equal(new Set(exts).size, exts.length);
    assert.deepEqual(ids.sort(), [...['document', 'text', 'spread', 'present', 'pdf'].map((k) => `k-${k}`), ...exts.map((e) => `l-${e}`)].sort());
  });
  test('lettering refuses a character it cannot draw', () => {
    assert.throws(() => letterPath('Q9'), /no drawn letter for "Q"/);
    assert.ok(letterPath('XLSX').width > letterPath('XLS').width);
  });
});
