// Form calculations are computed from the standard Acrobat calls, never run as code.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { calculate, parseCalculate, parseFormat } from '../../editors/pdf/worker/calc.js';

const values = { a: '1,200', b: '34.5', c: 'x', n: '-3' };
const field = (name) => values[name] ?? '';

test('calculate scripts: the simple functions and the arithmetic subset; anything else is refused', () => {
  const cases = [
    ['AFSimple_Calculate("SUM", new Array ("a", "b"));', 1234.5],
    ['AFSimple_Calculate("AVG", ["a", "b", "c"])', 411.5],
    ['AFSimple_Calculate("PRD", "a, n")', -3600],
    ['AFSimple_Calculate("MIN", new Array("a", "n"))', -3],
    ['AFSimple_Calculate("MAX", new Array("a", "n"))', 1200],
    ['var x = this.getField("a").value; let y = getField("b").value;\nevent.value = (x - y) * 2 % 7 / -1;', -((1200 - 34.5) * 2 % 7)],
    ['event.value = Math.round(AFMakeNumber(getField("b").value)) + Math.max(1, 2, Number("3")) + parseFloat(".5")', 38.5],
    ['/* total */ event.value = -this.getField("n").value; // sign', 3],
  ];
  for (const [script, want] of cases) {
    const c = parseCalculate(script);
    assert.ok(c, script);
    assert.ok(Math.abs(c.run(field) - want) < 1e-9, `${script} → ${c.run(field)}`);
  }
  assert.deepEqual(parseCalculate('AFSimple_Calculate("SUM", new Array ("a", "b"));').depends, ['a', 'b']);
  for (const bad of ['app.alert("x")', 'event.value = eval("1")', 'event.value = this.getField("a").valueAsString', 'AFSimple_Calculate("POW", ["a"])', 'event.value = 1; app.launchURL("x")', 'event.value = `1`']) {
    assert.equal(parseCalculate(bad), null, bad);
  }
});

test('number and percent formats in every separator and negative style', () => {
  const cases = [
    ['AFNumber_Format(2, 0, 0, 0, "", true);', 1234567.891, '1,234,567.89'],
    ['AFNumber_Format(1, 1, 0, 0, "", true)', 1234.56, '1234.6'],
    ['AFNumber_Format(2, 2, 0, 0, "€", false)', 1234.5, '1.234,50€'],
    ['AFNumber_Format(0, 3, 0, 0, "", true)', 1234.5, '1235'],
    ['AFNumber_Format(0, 0, 2, 0, "₩", true)', -1500, '(₩1,500)'],
    ['AFNumber_Format(1, 0, 1, 0, "", true)', -2, '-2.0'],
    ['AFPercent_Format(1, 0)', 0.1234, '12.3%'],
  ];
  for (const [script, n, want] of cases) assert.equal(parseFormat(script)(n), want, script);
  assert.equal(parseFormat('AFDate_FormatEx("yyyy-mm-dd")'), null);
});

test('calculation order, two passes, formats and unsupported scripts', () => {
  const fields = [
    // Listed before what it depends on: the order puts its inputs first.
    { name: 'grand', text: true, value: '', calculate: 'event.value = this.getField("total").value * 2', format: 'AFNumber_Format(0, 0, 0, 0, "", true)' },
    { name: 'a', text: true, value: '1200' },
    { name: 'b', text: true, value: '34.5' },
    { name: 'total', text: true, value: '', calculate: 'AFSimple_Calculate("SUM", new Array ("a", "b"));', format: 'AFNumber_Format(2, 0, 0, 0, "", true);' },
    { name: 'ratio', text: true, value: 'old', calculate: 'event.value = 1 / 0' },
    { name: 'odd', text: true, value: 'kept', calculate: 'app.alert(1)' },
  ];
  const { updates, unsupported } = calculate(fields);
  assert.deepEqual(Object.fromEntries(updates), { total: '1,234.50', grand: '2,469', ratio: '' });
  assert.equal(unsupported, 1);
  // Nothing changes when the values already hold the results.
  const again = calculate(fields.map((f) => ({ ...f, value: updates.get(f.name) ?? f.value })));
  assert.equal(again.updates.size, 0);
});
