// The pure parts of the host controls: which action an event performs, the save intent, the
// watermark tile, accent values, the loading text and the chrome rules.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { readSaveIntent } from '../../kit/runtime/controls.js';
import { accentValues, normaliseAccent } from '../../kit/runtime/controls/accent.js';
import { hidingRule, viewerChromeRule } from '../../kit/runtime/controls/host-style.js';
import { loadingConfig, loadingText } from '../../kit/runtime/controls/loading.js';
import { permissionAction } from '../../kit/runtime/controls/permissions.js';
import { normaliseWatermark, watermarkLines, watermarkParams, watermarkTile } from '../../kit/runtime/controls/watermark.js';

test('the permission an event needs', () => {
  const key = (code, key, mods = {}) => ({ type: 'keydown', code, key, ctrlKey: true, ...mods });
  const files = (type, types) => ({ type, dataTransfer: { types } });
  const cases = [
    [key('KeyP', 'p'), 'print'],
    [key('KeyS', 's'), 'download'],
    [key('KeyO', 'o'), 'open'],
    [key('KeyC', 'c'), 'copy'],
    [key('KeyX', 'x'), 'copy'],
    [key('Insert', 'Insert'), 'copy'],
    [key('KeyC', 'ㅊ', { ctrlKey: false, metaKey: true }), 'copy'],
    [key('', 'S'), 'download'],
    [key('KeyC', 'c', { altKey: true }), null],
    [key('KeyC', 'c', { ctrlKey: false }), null],
    [key('KeyV', 'v'), null],
    [{ type: 'copy' }, 'copy'],
    [{ type: 'cut' }, 'copy'],
    [{ type: 'dragstart' }, null],
    [files('dragover', ['Files']), 'open'],
    [files('drop', ['text/plain']), null],
  ];
  for (const [event, want] of cases) assert.equal(permissionAction(event), want, JSON.stringify(event));
  assert.equal(permissionAction({ type: 'dragstart' }, true), 'copy', 'dragging out counts as copying in the viewer');
});

test('a save-as intent is read once and expires after 10 minutes unless untimed', () => {
  const now = 1_000_000_000;
  const cases = [
    [{ __kovaSaveIntent: 'save-as' }, 'save-as'],
    [{ __kovaSaveIntent: 'save-as', __kovaSaveIntentAt: now - 9 * 60_000 }, 'save-as'],
    [{ __kovaSaveIntent: 'save-as', __kovaSaveIntentAt: now - 11 * 60_000 }, null],
    [{ __kovaSaveIntent: 'save' }, null],
    [{}, null],
  ];
  for (const [holder, want] of cases) {
    assert.equal(readSaveIntent(holder, now), want);
    assert.deepEqual(Object.keys(holder), [], 'the marker is cleared');
  }
  const foreign = new Proxy({}, { get() { throw new Error('cross-origin'); } });
  assert.equal(readSaveIntent(foreign, now), null);
});

describe('watermark', () => {
  test('values and lines', () => {
    assert.equal(normaliseWatermark(null), null);
    assert.equal(normaliseWatermark(''), null);
    assert.equal(normaliseWatermark(false), null);
    assert.deepEqual(watermarkLines(normaliseWatermark(' A \n\n B ')), ['A', 'B']);
    assert.deepEqual(watermarkLines(normaliseWatermark(['x', ' ', 'y'])), ['x', 'y']);
    const p = watermarkParams({ fontSize: 2, opacity: 3, gap: [10, ''], angle: 'x', color: '' });
    assert.deepEqual([p.fontSize, p.opacity, p.gap, p.angle, p.color], [6, 1, [10, 96], -24, '#7a7a7a']);
  });

  test('two lines with the defaults make a tile of the stated size', () => {
    const p = watermarkParams({});
    const { width, height, svg } = watermarkTile(['KOVA', '대외비 <A&B>'], p, (_font, line) => line.length * 10);
    const a = (24 * Math.PI) / 180;
    const tw = 90;
    const th = 16 * 1.35 * 2;
    assert.equal(width, Math.ceil(tw * Math.cos(a) + th * Math.sin(a) + 96));
    assert.equal(height, Math.ceil(tw * Math.sin(a) + th * Math.cos(a) + 96));
    assert.match(svg, new RegExp(`width="${width}" height="${2 * height}"`));
    assert.equal(svg.match(/<text /g).length, 3, 'a brick pattern of three blocks');
    assert.match(svg, /대외비 &lt;A&amp;B&gt;/);
    assert.match(svg, /fill-opacity="0.16"/);
    const noCanvas = watermarkTile(['abc'], p, null);
    assert.equal(noCanvas.textWidth, 3 * 16);
  });
});

test('accent values follow the theme', () => {
  assert.equal(normaliseAccent(''), null);
  assert.equal(normaliseAccent(42), null);
  assert.deepEqual(normaliseAccent({ light: '#111', x: 1 }), { light: '#111', dark: undefined, onAccent: undefined });
  const light = accentValues('#123456', false);
  assert.equal(light['--accent-strong'], 'color-mix(in srgb, #123456 84%, #000)');
  assert.equal(light['--slides-soft'], 'color-mix(in srgb, #123456 12%, #fff)');
  assert.equal(light['--pdf-ink'], '#123456');
  assert.equal('--on-accent' in light, false);
  const dark = accentValues({ light: '#111111', dark: '#eeeeee', onAccent: '#000' }, true);
  assert.deepEqual([dark['--accent'], dark['--accent-ink'], dark['--on-accent']], ['#eeeeee', 'color-mix(in srgb, #eeeeee 72%, #fff)', '#000']);
  assert.equal(accentValues({ light: '#111111' }, true)['--accent'], '#111111', 'no dark colour: the light one');
});

test('loading screen setting and text', () => {
  assert.deepEqual(loadingConfig(true), {});
  assert.equal(loadingConfig(undefined), null);
  assert.deepEqual(loadingConfig('wait'), { text: 'wait' });
  assert.deepEqual(
    ['ja-JP', 'zh-CN', 'zh-TW', 'en', 'fr', undefined].map(loadingText),
    ['文書を読み込んでいます…', '正在加载文档…', '문서를 불러오는 중…', 'Loading document…', '문서를 불러오는 중…', '문서를 불러오는 중…'],
  );
});

test('chrome rules scope each selector', () => {
  assert.equal(hidingRule(['.a', '.b'], [':where(R)']), ':where(R) .a,:where(R) .b{display:none!important}');
  assert.equal(hidingRule([], [':where(R)']), '');
  const rule = viewerChromeRule(['.tools'], '[data-kova-embed="x"]');
  const state = ':where([data-kova-embed="x"][data-kova-interaction="viewer"],[data-kova-embed="x"][data-kova-view="viewer"])';
  assert.equal(rule, `${state} .tools,${state}>:where(.kova-embed-body) .tools{display:none!important}`);
});
