// The stored theme setting, and the contrast the light product colours must keep.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';
import { cleanSetting } from '../../kit/theme/theme.js';

describe('stored setting', () => {
  const cases = [
    ['nothing stored', null, { skin: 'simple', mode: 'light' }],
    ['a good value', '{"skin":"soft","mode":"system"}', { skin: 'soft', mode: 'system' }],
    ['unknown skin and mode', '{"skin":"glass","mode":"dim"}', { skin: 'simple', mode: 'light' }],
    ['one member good', '{"skin":"soft","mode":5}', { skin: 'soft', mode: 'light' }],
    ['not JSON', 'dark', { skin: 'simple', mode: 'light' }],
    ['JSON but not an object', '"dark"', { skin: 'simple', mode: 'light' }],
    ['an object given directly', { mode: 'dark' }, { skin: 'simple', mode: 'dark' }],
  ];
  for (const [name, value, want] of cases) test(name, () => assert.deepEqual(cleanSetting(value), want));
});

// The light product colours keep a text contrast of at least 4.6:1 on white, on their soft
// colour and on the title bar.
describe('product colour contrast', () => {
  const css = readFileSync(new URL('../../kit/kova-tokens.css', import.meta.url), 'utf8');
  const block = (selector) => {
    const at = css.indexOf(`${selector} {`);
    assert.ok(at >= 0, `no rule ${selector}`);
    return css.slice(at, css.indexOf('}', at));
  };
  const light = block(':root, [data-theme="light"]');
  const value = (name) => {
    const m = new RegExp(`\\n\\s*--${name}:\\s*(#[0-9a-f]{6})\\s*;`, 'i').exec(light);
    assert.ok(m, `no light value for --${name}`);
    return m[1];
  };
  const luminance = (hex) => {
    const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255).map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const contrast = (a, b) => {
    const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
    return (x + 0.05) / (y + 0.05);
  };
  // The title bar is drawn on --title-base, which the light theme sets to a surface colour.
  const titleBase = value(/--title-base:\s*var\(--([a-z0-9-]+)\)/.exec(light)[1]);
  for (const product of ['writer', 'spread', 'slides', 'pdf', 'convert']) {
    test(product, () => {
      const base = value(product);
      for (const [where, bg] of [['white', '#ffffff'], ['soft', value(`${product}-soft`)], ['title bar', titleBase]]) {
        assert.ok(contrast(base, bg) >= 4.6, `${product} ${base} on ${where} ${bg}: ${contrast(base, bg).toFixed(2)}:1`);
      }
    });
  }
});
