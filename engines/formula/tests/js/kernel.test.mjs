// The module as the worker instantiates it: its exact interface, the text area
// above __heap_base, nested evaluations through the cell import, and the check
// entry point that reads no cells.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { WASM } from './helpers.mjs';
import { loadKernel } from '../../js/kernel.js';

const IMPORTS = ['cell', 'cell_kind', 'visibility', 'text', 'number', 'logical', 'compare', 'match', 'concat', 'scalar',
  'sequence', 'array', 'pow'];

test('the module exports and imports exactly the fixed interface', () => {
  const module = new WebAssembly.Module(WASM);
  const exports = WebAssembly.Module.exports(module).map((e) => `${e.name}:${e.kind}`).sort();
  assert.deepEqual(exports, ['__heap_base:global', 'abi_version:function', 'evaluate:function', 'kind:function',
    'memory:memory', 'validate:function'].sort());
  const imports = WebAssembly.Module.imports(module);
  assert.ok(imports.every((i) => i.module === 'env' && i.kind === 'function'));
  assert.deepEqual(imports.map((i) => i.name).sort(), [...IMPORTS].sort());
});

/** A host of formula cells in column A (row n holds formulas[n-1]) evaluated through the kernel again. */
function chainHost(formulas, log) {
  const host = {
    date1904: false,
    depth: 0,
    maxDepth: 0,
    cell(name, row) {
      const f = formulas[row - 1];
      if (f === undefined) return null;
      if (typeof f !== 'string') return f;
      host.depth++;
      host.maxDepth = Math.max(host.maxDepth, host.depth);
      log?.push(row);
      const v = host.kernel.evaluate(f);
      host.depth--;
      return v;
    },
    visibility: () => 0,
    scalar: () => null,
    sequence: () => null,
    array: () => null,
  };
  return host;
}

test('abi_version answers 3 and evaluation accepts text with or without "="', async () => {
  const host = chainHost([]);
  const k = await loadKernel(WASM, host);
  host.kernel = k;
  assert.equal(k.abi, 3);
  assert.equal(k.evaluate('=1+2'), 3);
  assert.equal(k.evaluate('2*3'), 6);
  assert.equal(k.evaluate('"a"&"b"'), 'ab');
});

test('formulas nest eighty deep through the cell import and the text area is a stack', async () => {
  // A1 = A2 + 1, ..., A79 = A80 + 1, A80 = 1: each nested text is written above the outer one.
  const formulas = Array.from({ length: 79 }, (_, i) => `=A${i + 2}+1`);
  formulas.push('=1');
  const host = chainHost(formulas);
  const k = await loadKernel(WASM, host);
  host.kernel = k;
  assert.equal(k.evaluate('=A1'), 80);
  assert.equal(host.maxDepth, 80);
  assert.equal(k.offset, 0);
  // Long formulas at every level still fit: the outer texts stay intact under the inner ones.
  const padded = Array.from({ length: 79 }, (_, i) => `=A${i + 2}+1${' '.repeat(1500)}+0`);
  padded.push('=1');
  const host2 = chainHost(padded);
  const k2 = await loadKernel(WASM, host2);
  host2.kernel = k2;
  assert.equal(k2.evaluate('=A1+0'), 80);
});

test('validate reads no cells and reports only problems of the formula itself', async () => {
  const log = [];
  const host = chainHost(['=1/0'], log);
  host.cell = () => {
    log.push('read');
    return 5;
  };
  const k = await loadKernel(WASM, host);
  host.kernel = k;
  const cases = [
    ['=A1/A2', 10], ['=NA()', 0], ['=NOSUCH(1)', 12], ['=SUM(', 18], ['=SUMPRODUCT(A1:A30000)', 16],
    ['=1' + '+1'.repeat(1100), 16],
  ];
  for (const [f, kind] of cases) assert.equal(k.validate(f), kind, f);
  assert.deepEqual(log, []);
});
