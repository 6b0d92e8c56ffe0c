// A deck's slide list: the thumbnails of a deck just opened are drawn after its first slide, their
// pictures made ready several slides at a time; every thumbnail shows its own slide's pictures (a
// picture, a picture fill, one inside a group, the layout's picture), byte for byte, and so does the
// slide in view.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, pageUntil, withPage } from '../support/browser.mjs';
import { rels } from '../../editors/slides/package/blank.js';
import { group, picture, png, pptx, shape, textBox } from '../unit/slides-fixture.mjs';
import { openDeck, useSlidesSite } from './slides-site.mjs';

const site = useSlidesSite({ width: 1400, height: 800 });
const sha = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

// Pictures of different sizes and content, so that a slice of the wrong place or length shows.
const PICTURES = Array.from({ length: 9 }, (_, i) => png(40 + i * 23, 30 + i * 11, (x, y) => [(x * (i + 2)) % 256, (y * (i + 7)) % 256, (i * 29) % 256]));
const rid = (i) => `rIdP${i}`;
const pictureFill = (xml, i) => xml.replace(/<a:solidFill>.*?<\/a:solidFill>/, `<a:blipFill><a:blip r:embed="${rid(i)}"/><a:stretch><a:fillRect/></a:stretch></a:blipFill>`);

// Slide k (0-6) holds pictures k and k+1; slide 2 has its second as a shape's picture fill and slide 4
// inside a group; slide 6 has none of its own. Picture 8 is on the layout, under every slide.
const SLIDES = [
  [[0, 1], (k) => [picture(3, '그림 가', rid(k), [60, 120, 300, 200]), picture(4, '그림 나', rid(k + 1), [400, 120, 300, 200])]],
  [[1, 2], (k) => [picture(3, '그림 가', rid(k), [60, 120, 300, 200]), picture(4, '그림 나', rid(k + 1), [400, 120, 300, 200])]],
  [[2, 3], (k) => [picture(3, '그림 가', rid(k), [60, 120, 300, 200]), pictureFill(shape(4, '채운 도형', 'ellipse', [400, 120, 300, 200]), k + 1)]],
  [[3, 4], (k) => [picture(3, '그림 가', rid(k), [60, 120, 300, 200]), picture(4, '그림 나', rid(k + 1), [400, 120, 300, 200])]],
  [[4, 5], (k) => [picture(3, '그림 가', rid(k), [60, 120, 300, 200]), group(5, '묶음', [400, 120, 300, 200], [0, 0, 300, 200], picture(6, '묶인 그림', rid(k + 1), [0, 0, 300, 200]))]],
  [[5, 6], (k) => [picture(3, '그림 가', rid(k), [60, 120, 300, 200]), picture(4, '그림 나', rid(k + 1), [400, 120, 300, 200])]],
  [[], () => []],
];
const LAYOUT = 8;

const deck = () => pptx({
  images: Object.fromEntries(PICTURES.map((bytes, i) => [rid(i), bytes])),
  layoutShapes: picture(20, '레이아웃 그림', rid(LAYOUT), [1100, 600, 120, 80]),
  extraParts: {
    'ppt/slideLayouts/_rels/slideLayout2.xml.rels': rels([['rId1', 'slideMaster', '../slideMasters/slideMaster1.xml'], [rid(LAYOUT), 'image', `../media/image${LAYOUT + 1}.png`]]),
  },
  slides: SLIDES.map(([, shapes], k) => [textBox(2, '제목', [60, 30, 800, 60], `슬라이드 ${k + 1}`), ...shapes(k)]),
});

// Every thumbnail's picture addresses, read back as bytes in the page (sha-256 per picture, in drawing order).
const thumbPictures = (page) => page.evaluate(async () => {
  const frames = [...document.querySelectorAll('.sl-thumbs .sl-thumb-frame')];
  if (!frames.every((f) => f.querySelector('svg g.slide-object'))) return null;
  const hex = async (url) => [...new Uint8Array(await crypto.subtle.digest('SHA-256', await (await fetch(url)).arrayBuffer()))].map((b) => b.toString(16).padStart(2, '0')).join('');
  return Promise.all(frames.map(async (f) => (await Promise.all([...f.querySelectorAll('image')].map((im) => hex(im.getAttribute('href'))))).sort()));
});

test('every thumbnail of a deck just opened shows its own pictures, and so does the slide in view', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await openDeck(page, site, deck(), 'pictures.pptx');
    const drawn = await pageUntil(page, () => {
      const frames = [...document.querySelectorAll('.sl-thumbs .sl-thumb-frame')];
      return frames.length === 7 && frames.every((f) => f.querySelector('svg g.slide-object'));
    }, undefined, { what: 'seven thumbnails drawn' });
    assert.ok(drawn);
    // The layout's picture and the slide's own (in any order).
    const want = SLIDES.map(([own]) => [LAYOUT, ...own].map((i) => sha(PICTURES[i])).sort());
    assert.deepEqual(await thumbPictures(page), want);

    // The slide in view takes the same pictures: the third slide, its picture fill included.
    await page.locator('.sl-app').focus();
    await page.keyboard.press('PageDown');
    await page.keyboard.press('PageDown');
    const canvas = await pageUntil(page, async () => {
      const svg = document.querySelector('#slide-svg');
      if (!svg?.textContent.includes('슬라이드 3')) return null;
      const hex = async (url) => [...new Uint8Array(await crypto.subtle.digest('SHA-256', await (await fetch(url)).arrayBuffer()))].map((b) => b.toString(16).padStart(2, '0')).join('');
      return (await Promise.all([...svg.querySelectorAll('image')].map((im) => hex(im.getAttribute('href'))))).sort();
    }, undefined, { what: 'the third slide in view' });
    assert.deepEqual(canvas, want[2]);
  });
});
