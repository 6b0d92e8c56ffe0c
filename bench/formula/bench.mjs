// Recalculation of a 100,000-row sheet with five formulas per row (arithmetic,
// SUMIFS, VLOOKUP, IF, a running SUM), by our engine and by HyperFormula on the
// same sheet in one process; then one-cell edits recalculated incrementally.
//
//   node --max-old-space-size=6144 bench.mjs [--rows N] [--only ours|hf] [--wasm PATH] [--json]
//
// Times are in-process (performance.now); each side builds its own sheet first.

import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { dirname, join } from 'node:path';
import { FormulaEngine, MemoryWorkbook } from '../../engines/formula/js/index.js';

const here = dirname(fileURLToPath(import.meta.url));
const arg = (name, def) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : def;
};
const ROWS = Number(arg('--rows', 100000));
const ONLY = arg('--only', 'both');
const WASM = arg('--wasm', join(here, '../../build/engines/formula/formula-kernel.wasm'));
const TABLE = 100;

/** Row r (1-based) of the sheet as formula texts and values, columns A..J. */
function row(r) {
  const cells = [
    r, // A: id
    (r * 37) % 1000, // B: amount
    `c${r % TABLE}`, // C: category
    `=B${r}*2+A${r}`, // D: arithmetic
    `=SUMIFS($B$1:$B$${TABLE},$C$1:$C$${TABLE},C${r})`, // E: SUMIFS over the first rows
    `=VLOOKUP(C${r},$H$1:$I$${TABLE},2,FALSE)`, // F: VLOOKUP into the rate table
    `=IF(D${r}>100000,"high","low")`, // G: IF
    r <= TABLE ? `c${r - 1}` : null, // H: table keys
    r <= TABLE ? r / 100 : null, // I: table rates
    `=SUM($D$1:D${r})`, // J: running SUM
  ];
  return cells;
}

const EDITS = [
  { label: `edit B${Math.floor(ROWS / 2)} (middle: ${ROWS - Math.floor(ROWS / 2) + 1} running sums follow)`, r: Math.floor(ROWS / 2), value: 123 },
  { label: `edit B${ROWS - 10} (near the end)`, r: ROWS - 10, value: 456 },
  { label: 'edit A7 (one row)', r: 7, col: 0, value: 9 },
];

const ms = (t) => Math.round(t * 10) / 10;

async function ours() {
  const t0 = performance.now();
  const wb = new MemoryWorkbook();
  for (let r = 1; r <= ROWS; r++) row(r).forEach((v, c) => v !== null && wb.setCell(0, r, c + 1, v));
  const tLoad = performance.now() - t0;
  const engine = await FormulaEngine.create({ wasm: readFileSync(WASM), workbook: wb });
  const t1 = performance.now();
  engine.recalculate();
  const full = performance.now() - t1;
  const t2 = performance.now();
  engine.recalculate();
  const again = performance.now() - t2;
  const check = engine.value(0, ROWS, 10);
  const edits = EDITS.map((e) => {
    const t = performance.now();
    const change = wb.setCell(0, e.r, (e.col ?? 1) + 1, e.value);
    // CPU time of update() alone: on a loaded machine wall time mostly measures the neighbours.
    const cpu0 = process.cpuUsage();
    const stats = engine.update([change]);
    const cpu = process.cpuUsage(cpu0);
    return { label: e.label, ms: performance.now() - t, cpu: (cpu.user + cpu.system) / 1000, mode: stats.mode, evaluated: stats.evaluated };
  });
  return { load: tLoad, full, again, check, edits, after: engine.value(0, ROWS, 10) };
}

async function hyper() {
  const { HyperFormula } = await import('hyperformula');
  const t0 = performance.now();
  const data = [];
  for (let r = 1; r <= ROWS; r++) data.push(row(r));
  const tLoad = performance.now() - t0;
  const t1 = performance.now();
  const hf = HyperFormula.buildFromArray(data, { licenseKey: 'gpl-v3', maxRows: 1048576, maxColumns: 16384 });
  const full = performance.now() - t1;
  const t2 = performance.now();
  hf.rebuildAndRecalculate();
  const again = performance.now() - t2;
  const check = hf.getCellValue({ sheet: 0, row: ROWS - 1, col: 9 });
  const edits = EDITS.map((e) => {
    const t = performance.now();
    hf.setCellContents({ sheet: 0, row: e.r - 1, col: e.col ?? 1 }, e.value);
    return { label: e.label, ms: performance.now() - t };
  });
  return { load: tLoad, full, again, check, edits, after: hf.getCellValue({ sheet: 0, row: ROWS - 1, col: 9 }) };
}

const results = {};
if (ONLY !== 'hf') results.ours = await ours();
if (ONLY !== 'ours') results.hf = await hyper();

if (process.argv.includes('--json')) {
  console.log(JSON.stringify(results));
} else {
  console.log(`${ROWS} rows x 5 formulas (${ROWS * 5} formulas)`);
  const line = (name, r) => {
    if (!r) return;
    console.log(`${name.padEnd(13)} full recalculation ${String(ms(r.full)).padStart(8)} ms   again ${String(ms(r.again)).padStart(8)} ms   (sheet set-up ${ms(r.load)} ms)   J${ROWS} = ${r.check}`);
    for (const e of r.edits) console.log(`${''.padEnd(13)} ${e.label.padEnd(48)} ${String(ms(e.ms)).padStart(8)} ms${e.cpu !== undefined ? ` (CPU ${ms(e.cpu)} ms)` : ''}${e.mode ? `  ${e.mode}, ${e.evaluated} formulas` : ''}`);
    console.log(`${''.padEnd(13)} J${ROWS} after the edits = ${r.after}`);
  };
  line('ours', results.ours);
  line('HyperFormula', results.hf);
  if (results.ours && results.hf) {
    console.log(`full recalculation, ours / HyperFormula: ${(results.ours.full / results.hf.full).toFixed(3)}`);
    if (results.ours.after !== results.hf.after) console.log('RESULTS DIFFER');
  }
}
