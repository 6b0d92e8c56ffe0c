// Touch preferences over a storage stand-in, and which exported revision a host's answer confirms.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { takeRevision } from '../../app/host-saves.js';
import { tabTitle, tabColours, moveTarget } from '../../app/tab-look.js';

function stubPage(stored, { failWrites = false } = {}) {
  const data = new Map(Object.entries(stored));
  const classes = new Set();
  const events = [];
  globalThis.localStorage = {
    getItem: (k) => (data.has(k) ? data.get(k) : null),
    setItem: (k, v) => {
      if (failWrites) throw new Error('quota');
      data.set(k, String(v));
    },
  };
  globalThis.document = {
    documentElement: { classList: { toggle: (c, on) => (on ? classes.add(c) : classes.delete(c)) } },
    dispatchEvent: (e) => events.push([e.type, e.detail]),
  };
  globalThis.window = globalThis;
  return { data, classes, events };
}

test('preferences: defaults, normalised values, storage and the m-pin class', async () => {
  const page = stubPage({ 'kova-suite-ribbon-fold': 'on', 'kova-suite-open-mode': 'EDIT' });
  const prefs = await import(`../../app/prefs.js?case=stored`);
  assert.equal(prefs.getPref('ribbonFold'), true);
  assert.equal(prefs.getPref('openMode'), 'read', 'anything but "edit" is read');
  assert.equal(prefs.getPref('nope'), undefined);
  prefs.publishPrefs();
  assert.equal(page.classes.has('m-pin'), false, 'folding on: the ribbon is not pinned');
  assert.equal(typeof globalThis.KovaSuitePrefs.get, 'function');

  prefs.setPref('ribbonFold', false);
  prefs.setPref('ribbonFold', 'off');
  prefs.setPref('openMode', 'edit');
  prefs.setPref('unknown', 1);
  assert.deepEqual(page.events, [
    ['kova-prefs-change', { name: 'ribbonFold', value: false }],
    ['kova-prefs-change', { name: 'openMode', value: 'edit' }],
  ]);
  assert.equal(page.classes.has('m-pin'), true);
  assert.deepEqual([page.data.get('kova-suite-ribbon-fold'), page.data.get('kova-suite-open-mode')], ['off', 'edit']);
});

test('preferences: writes that fail keep the value for this page', async () => {
  const page = stubPage({}, { failWrites: true });
  const prefs = await import(`../../app/prefs.js?case=failing`);
  assert.equal(prefs.getPref('ribbonFold'), false);
  prefs.setPref('ribbonFold', true);
  assert.equal(prefs.getPref('ribbonFold'), true);
  assert.equal(page.data.size, 0);
});

test('a host answer confirms a revision only when every waiting export had that state', () => {
  for (const [list, want, left] of [
    [['r1'], { revision: 'r1', sure: true }, []],
    [['r1', 'r1'], { revision: 'r1', sure: true }, ['r1']],
    [['r1', 'r2'], { revision: 'r1', sure: false }, ['r2']],
    [[null], { revision: null, sure: false }, []],
    [[], { revision: null, sure: false }, []],
  ]) {
    const copy = [...list];
    assert.deepEqual(takeRevision(copy), want, JSON.stringify(list));
    assert.deepEqual(copy, left);
  }
});

test('tab titles, colours and keyboard moves', () => {
  for (const [name, title] of [
    ['report.docx - KOVA Writer', 'report.docx'],
    ['plan.xlsx — KOVA Spread', 'plan.xlsx'],
    ['a | KOVA PDF', 'a'],
    ['KOVA Writer', 'KOVA Writer'],
    ['x-KOVA Writer', 'x-KOVA Writer'],
    ['a - KOVA Writer - b', 'a - KOVA Writer - b'],
  ]) {
    assert.equal(tabTitle(name), title, name);
  }
  assert.deepEqual(tabColours({ r: 0, g: 0x4f, b: 0xc0 }, 'writer'), { bg: 'rgb(0, 79, 192)', fg: '#ffffff' });
  assert.deepEqual(tabColours({ r: 238, g: 244, b: 254 }, 'spread').fg, '#04592a');
  assert.deepEqual(['End', 'Home', 'ArrowRight', 'ArrowLeft', 'Delete'].map((k) => moveTarget(k, 0, 3)), [2, 0, 1, 0, null]);
});
