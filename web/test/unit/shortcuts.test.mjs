// Keyboard profiles: key matching by physical key, file families and bindings.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { keyLabel, matches } from '../../kit/shortcuts/keys.js';
import { bindings, defaultProfile, family, profiles, titles } from '../../kit/shortcuts/profiles.js';

const ev = (code, mods = {}, key = '') => ({ code, key, ctrlKey: false, shiftKey: false, altKey: false, metaKey: false, ...mods });

test('keys match by physical code with exact modifiers', () => {
  const cases = [
    [ev('KeyB', { ctrlKey: true }, 'ㅠ'), 'Ctrl+B', true],
    [ev('KeyB', { metaKey: true }), 'Ctrl+B', true],
    [ev('KeyB', { ctrlKey: true, shiftKey: true }), 'Ctrl+B', false],
    [ev('KeyS', { altKey: true }, 'ß'), 'Alt+S', true],
    [ev('Digit2', { ctrlKey: true }, '"'), 'Ctrl+2', true],
    [ev('Period', { ctrlKey: true, shiftKey: true }, '>'), 'Ctrl+Shift+Period', true],
    [ev('IntlYen', { ctrlKey: true }), 'Ctrl+Backslash', true],
    [ev('IntlRo', { ctrlKey: true }), 'Ctrl+Backslash', true],
    [ev('F7'), 'F7', true],
    [ev('ArrowUp', { ctrlKey: true }), 'Ctrl+ArrowUp', true],
    [ev('', { ctrlKey: true }, 'B'), 'Ctrl+B', true],
    [ev('', { ctrlKey: true }, '='), 'Ctrl+Equal', true],
    [{ ...ev('KeyB', { ctrlKey: true, altKey: true }), getModifierState: (m) => m === 'AltGraph' }, 'Ctrl+Alt+B', false],
  ];
  for (const [event, shortcut, want] of cases) assert.equal(matches(event, shortcut), want, `${shortcut} ${JSON.stringify(event)}`);
});

test('file families and their default profiles', () => {
  const cases = [
    ['report.hwp', 'hwp', 'hancom'],
    ['a.HWPX', 'hwp', 'hancom'],
    ['b.hml', 'hwp', 'hancom'],
    ['c.jtd', 'jtd', 'ichitaro'],
    ['d.jttc', 'jtd', 'ichitaro'],
    ['e.xlsx', 'sheet', 'office'],
    ['f.csv', 'sheet', 'office'],
    ['g.ppsx', 'slides', 'office'],
    ['h.otp', 'slides', 'office'],
    ['i.md', 'markdown', 'office'],
    ['report.docx', 'word', 'office'],
    ['', 'word', 'office'],
  ];
  for (const [name, fam, profile] of cases) {
    assert.equal(family(name), fam, name);
    assert.equal(defaultProfile(name), profile, name);
  }
});

test('bindings cover only supplied commands, with common keys and overrides', () => {
  const commands = { save: 1, redo: 1, find: 1, paragraph: 1, strike: 1 };
  assert.deepEqual(bindings('office', commands), [
    { id: 'redo', key: 'Ctrl+Y' },
    { id: 'redo', key: 'Ctrl+Shift+Z' },
    { id: 'save', key: 'Ctrl+S' },
    { id: 'find', key: 'Ctrl+F' },
  ]);
  assert.deepEqual(
    bindings('ichitaro', commands).filter((b) => b.id === 'find' || b.id === 'paragraph'),
    [
      { id: 'find', key: 'Ctrl+Equal' },
      { id: 'paragraph', key: 'Ctrl+F' },
    ],
  );
  const over = { hancom: { save: 'Alt+S', strike: ['Alt+Shift+S'], redo: [] } };
  assert.deepEqual(bindings('hancom', commands, over), [
    { id: 'save', key: 'Alt+S' },
    { id: 'find', key: 'Ctrl+F' },
    { id: 'paragraph', key: 'Alt+T' },
    { id: 'strike', key: 'Alt+Shift+S' },
  ]);
  assert.deepEqual(bindings('nope', commands), []);
});

test('every bound command has a title, and labels show symbols', () => {
  for (const table of Object.values(profiles)) for (const id of Object.keys(table)) assert.ok(titles[id], id);
  assert.deepEqual(['Ctrl+Shift+Period', 'Ctrl+BracketLeft', 'Ctrl+ArrowDown', 'Ctrl+Backslash'].map(keyLabel), ['Ctrl+Shift+>', 'Ctrl+[', 'Ctrl+↓', 'Ctrl+\\']);
});
