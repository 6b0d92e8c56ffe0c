// The phone view's page-free decisions: when it is wanted, the shown name, the pager text,
// slide swipes and the "more" menu's items.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { docName, menuItems, pageText, swipeOf, wantsPhone } from '../../app/mobile-menus.js';

test('the choice decides first; otherwise only a coarse primary pointer on a small screen', () => {
  for (const [choice, coarse, shortSide, want] of [
    [true, false, 1440, true],
    [false, true, 390, false],
    [null, true, 390, true],
    [null, true, 600, true],
    [null, true, 601, false],
    [null, false, 320, false], // a narrow window with a mouse stays PC
    [null, true, 0, false],
  ]) {
    assert.equal(wantsPhone({ choice, coarse, shortSide }), want, JSON.stringify({ choice, coarse, shortSide }));
  }
});

test('the shown name drops the unsaved mark and a product suffix, else falls back to the product', () => {
  for (const [title, shown] of [
    ['report.docx ●', 'report.docx'],
    ['report.docx•', 'report.docx'],
    ['budget.xlsx - KOVA Spread', 'budget.xlsx'],
    ['deck.pptx  —  kova present ●', 'deck.pptx'],
    ['a - b.docx', 'a - b.docx'],
    ['KOVA-Spread.xlsx', 'KOVA-Spread.xlsx'],
    [' ● ', 'KOVA Writer'],
    ['', 'KOVA Writer'],
  ]) {
    assert.equal(docName(title, 'KOVA Writer'), shown, title);
  }
});

test('the pager text is "position / count", the count alone, or nothing', () => {
  assert.equal(pageText(3, 12), '3 / 12');
  assert.equal(pageText(null, 12), '12');
  assert.equal(pageText(undefined, undefined), '');
  assert.equal(pageText(1, 0), '');
});

test('a swipe needs more than 56 px across, less than 48 px down, within 0.7 s', () => {
  for (const [dx, dy, ms, dir] of [
    [-50, 0, 100, null],
    [-60, 10, 300, 'next'],
    [60, -10, 300, 'prev'],
    [-60, 48, 300, null],
    [-60, 0, 700, null],
    [-200, 47, 699, 'next'],
  ]) {
    assert.equal(swipeOf({ dx, dy, ms }), dir, JSON.stringify({ dx, dy, ms }));
  }
});

test('the "more" menu offers only what fits the document in front, in a fixed order', () => {
  const acts = (state) => menuItems(state).map((i) => i.act);
  const tail = ['fold', 'new', 'open', 'theme', 'home', 'pc'];
  assert.deepEqual(acts({ engine: 'writer', mode: 'read', flow: true, ribbonFold: false }), ['style', 'print', 'fit', 'edit', ...tail]);
  assert.deepEqual(acts({ engine: 'pdf', mode: 'edit', flow: true, ribbonFold: false }), ['save', 'print', 'fit', 'read', ...tail]);
  assert.deepEqual(acts({ engine: null, mode: 'edit', flow: true, ribbonFold: true }), tail);
  // A bar too narrow for its save button leaves saving to the menu.
  assert.deepEqual(acts({ engine: 'slides', mode: 'read', flow: true, ribbonFold: false, saveHidden: true }), ['save', 'print', 'fit', 'edit', ...tail]);
  const label = (state, act) => menuItems(state).find((i) => i.act === act).label;
  assert.equal(label({ engine: 'writer', mode: 'read', flow: true, ribbonFold: false }, 'style'), '종이 모양으로 읽기');
  assert.equal(label({ engine: 'writer', mode: 'read', flow: false, ribbonFold: false }, 'style'), '화면 맞춤으로 읽기');
  assert.equal(label({ engine: null, mode: 'read', flow: true, ribbonFold: true }, 'fold'), '리본 자동 접기 끄기');
});
