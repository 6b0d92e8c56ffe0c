// Host-side semantics the oracle cannot check: functions LibreOffice 7.4 lacks,
// criteria and lookup matching, number text, the 1900 and 1904 date systems,
// format codes and the Korean number strings.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { engineWith, valueOf } from './helpers.mjs';
import { DATA, EXCEL_ONLY } from '../oracle/cases.mjs';
import { matchCriterion, lookupEquals, compareValues, textToNumber } from '../../js/compare.js';
import { numberText, err, K } from '../../js/values.js';
import { formatCode } from '../../js/format.js';
import { numberString } from '../../js/numberstring.js';
import { callScalar, SCALAR_NAMES } from '../../js/scalars.js';
import { convert } from '../../js/convert.js';

test('functions beyond LibreOffice 7.4 give the documented results', async () => {
  const cells = {};
  for (const [ref, v] of Object.entries(DATA)) cells[`Data!${ref}`] = v;
  EXCEL_ONLY.forEach(([f], i) => {
    cells[`Calc!A${i * 20 + 1}`] = f; // far apart so that no array is blocked
  });
  const { wb, engine } = await engineWith(cells, { sheets: ['Calc', 'Data'] });
  engine.recalculate();
  EXCEL_ONLY.forEach(([f, want], i) => assert.equal(valueOf(engine, wb, `Calc!A${i * 20 + 1}`), want, f));
});

test('criteria follow the COUNTIF rules', () => {
  const cases = [
    [5, '>4', 1], [5, '<=4', 0], [5, '5', 1], ['5', 5, 1], [5, '<>5', 0], ['x', '<>5', 1], [null, '', 1], ['', '', 1],
    [null, '=', 1], ['', '=', 0], [null, '<>', 0], ['a', '<>', 1], ['Apple', 'a*', 1], ['apple', 'a?ple', 1],
    ['a*b', 'a~*b', 1], ['axb', 'a~*b', 0], [true, 'TRUE', 1], [1, 'TRUE', 0], ['b', '>a', 1], [2, '>a', 0],
    [err(K.NA), '#N/A', 1], [0, null, 1], [null, 0, 0], [1.0000000000000002, 1, 1], ['1,000', 1000, 1],
  ];
  for (const [value, crit, want] of cases) assert.equal(matchCriterion(value, crit), want, `${value} ${crit}`);
});

test('lookup equality and comparison keep kinds apart', () => {
  assert.equal(lookupEquals(1, '1'), false);
  assert.equal(lookupEquals(null, 0), true);
  assert.equal(lookupEquals('A*', 'apple'), true);
  assert.equal(lookupEquals(0, null), false);
  const order = [[1, 'a', -1], ['a', true, -1], [null, '', 0], [null, false, 0], [0, '', -1], ['B', 'a', 1], [0.1 + 0.2, 0.3, 0]];
  for (const [a, b, want] of order) assert.equal(compareValues(a, b), want, `${a} ${b}`);
  const numbers = [['1,234.5', 1234.5], [' -2e3 ', -2000], ['50%', 0.5], ['.5', 0.5], ['1,23', NaN], ['', NaN], ['$5', NaN]];
  for (const [t, want] of numbers) assert.ok(Object.is(textToNumber(t), want), t);
});

test('numbers in text have at most 15 significant digits', () => {
  const cases = [[0.1 + 0.2, '0.3'], [1 / 3, '0.333333333333333'], [1e15, '1E+15'], [123456789012345, '123456789012345'],
    [2 ** 53, '9.00719925474099E+15'], [1e-5, '0.00001'], [1.5e-10, '0.00000000015'], [1.5e-20, '1.5E-20'], [-0.000123, '-0.000123'], [-1e20, '-1E+20'],
    [0, '0']];
  for (const [n, want] of cases) assert.equal(numberText(n), want, String(n));
});

test('dates: the 1900 system with its 29 February, and the 1904 system', async () => {
  const ctx = { date1904: false, now: () => new Date(2024, 0, 15, 18, 0, 0) };
  const id = (name) => SCALAR_NAMES.indexOf(name) + 1;
  const cases = [
    ['DATE', [1900, 1, 1], 1], ['DATE', [1900, 2, 28], 59], ['DATE', [1900, 3, 1], 61], ['DATE', [2024, 1, 15], 45306],
    ['DATE', [24, 1, 1], 8767], ['DAY', [60], 29], ['MONTH', [60], 2], ['WEEKDAY', [1], 1], ['YEAR', ['2024-03-15'], 2024],
    ['TODAY', [], 45306], ['NOW', [], 45306.75], ['DATE', [10000, 1, 1], err(K.NUM_ERR)],
  ];
  for (const [name, args, want] of cases) assert.equal(callScalar(id(name), args, ctx), want, `${name}(${args})`);
  const mac = { ...ctx, date1904: true };
  assert.equal(callScalar(id('DATE'), [1904, 1, 2], mac), 1);
  assert.equal(callScalar(id('YEAR'), [0], mac), 1904);
  assert.equal(callScalar(id('WEEKDAY'), [0], mac), 6);
});

test('format codes for TEXT', () => {
  const cases = [
    [1234.567, '#,##0.00', '1,234.57'], [0.5, '0%', '50%'], [-5, '0.0;(0.0)', '(5.0)'], [0, '0;-0;"zero"', 'zero'],
    [45306.75, 'yyyy-mm-dd hh:mm', '2024-01-15 18:00'], [45306, 'mmmm d, yyyy', 'January 15, 2024'], [45306, 'aaa', '월'],
    [0.75, 'h:mm AM/PM', '6:00 PM'], [1.25, '[h]:mm', '30:00'], [1.5, '# ?/?', '1 1/2'], [123456, '0.00E+00', '1.23E+05'],
    [5551234, '000-0000', '555-1234'], ['text', '@" !"', 'text !'], [1234567, '#,##0,', '1,235'],
  ];
  for (const [v, code, want] of cases) assert.equal(formatCode(v, code), want, code);
});

test('Korean number strings and unit conversions', () => {
  assert.equal(numberString(123, 1), '일백이십삼');
  assert.equal(numberString(10020003, 1), '일천이만삼');
  assert.equal(numberString(123, 2), '壹佰貳拾參');
  assert.equal(numberString(305, 3), '三〇五');
  assert.equal(numberString(-12.6, 1), '-일십삼');
  const conv = [[100, 'C', 'F', 212], [0, 'C', 'K', 273.15], [1, 'kbyte', 'bit', 8000], [1, 'kibyte', 'byte', 1024],
    [1, 'm2', 'cm2', 10000], [1, 'gal', 'l', 3.785411784], [1, 'ft', 'kg', null]];
  for (const [v, from, to, want] of conv) {
    const got = convert(v, from, to);
    if (want === null) assert.equal(got, null);
    else assert.ok(Math.abs(got - want) < 1e-9 * Math.abs(want), `${from}->${to}: ${got}`);
  }
});
