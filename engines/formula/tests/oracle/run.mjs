// Independent check of the formula engine: the table of cases is written into an
// XLSX (openpyxl), recalculated by LibreOffice headless, read back, and compared
// with our results to 15 significant digits. Differences listed in known.mjs
// are Excel behaviour that LibreOffice does not share; any other difference fails.
//
//   node run.mjs --work DIR [--python PY] [--soffice SOFFICE]

import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync, rmSync, existsSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { FormulaEngine, MemoryWorkbook } from '../../js/index.js';
import { DATA, CASES } from './cases.mjs';
import { KNOWN } from './known.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const arg = (name, def) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : def;
};
const work = arg('--work', '/tmp/kova-formula-oracle');
const soffice = arg('--soffice', 'soffice');

// The Debian interpreter carries python3-openpyxl; another python3 on the PATH may not.
function pickPython() {
  for (const py of [arg('--python'), '/usr/bin/python3', 'python3'].filter(Boolean)) {
    try {
      execFileSync(py, ['-c', 'import openpyxl'], { stdio: 'ignore' });
      return py;
    } catch {
      // try the next one
    }
  }
  throw new Error('no python3 with openpyxl');
}

function libreOffice(input, outDir) {
  const profile = join(work, 'lo-profile');
  const home = join(work, 'home');
  mkdirSync(home, { recursive: true });
  execFileSync(soffice, [`-env:UserInstallation=file://${profile}`, '--headless', '--norestore', '--convert-to', 'xlsx',
    '--outdir', outDir, input], { env: { ...process.env, HOME: home }, stdio: 'pipe', timeout: 150000 });
}

// Functions that files store with the _xlfn. prefix; LibreOffice reads them only so.
const PREFIXED = new Set(('AGGREGATE BASE BINOM.DIST BITAND BITLSHIFT BITOR BITRSHIFT BITXOR CEILING.MATH CEILING.PRECISE ' +
  'CONCAT CONFIDENCE.NORM COVARIANCE.P COVARIANCE.S DAYS DECIMAL EXPON.DIST FLOOR.MATH FLOOR.PRECISE FORECAST.LINEAR ' +
  'FORMULATEXT IFNA IFS ISFORMULA ISOWEEKNUM MAXIFS MINIFS MODE.SNGL NETWORKDAYS.INTL NORM.DIST NORM.INV NORM.S.DIST ' +
  'NORM.S.INV NUMBERVALUE PDURATION PERCENTILE.EXC PERCENTILE.INC POISSON.DIST QUARTILE.EXC QUARTILE.INC RANK.AVG ' +
  'RANK.EQ RRI SKEW.P STDEV.P STDEV.S SWITCH TEXTJOIN UNICHAR UNICODE VAR.P VAR.S WEIBULL.DIST WORKDAY.INTL XOR').split(' '));

function forFile(formula) {
  // Outside text literals, tag the late functions.
  return formula.split('"').map((part, i) => (i % 2 ? part : part.replace(/(?<![\w.])([A-Z][A-Z0-9.]*)\(/g,
    (m, name) => (PREFIXED.has(name) ? `_xlfn.${name}(` : m)))).join('"');
}

/** Equal to 15 significant digits: less than half a unit of the 15th digit apart (LibreOffice writes 15). */
function close(a, b) {
  if (a === b) return true;
  const m = Math.max(Math.abs(a), Math.abs(b));
  const unit = 10 ** (Math.floor(Math.log10(m)) - 14);
  return Math.abs(a - b) <= unit / 2 + 4 * Number.EPSILON * m;
}

/** LibreOffice's cell as {kind, value}; kinds: number, text, bool, error, empty. */
function theirs([type, value]) {
  if (value === null) return { kind: 'empty', value: null };
  if (type === 'e') return { kind: 'error', value };
  if (type === 'b') return { kind: 'bool', value };
  if (type === 'n') return { kind: 'number', value };
  return { kind: 'text', value: String(value) };
}

function ours(calc) {
  if (!calc) return { kind: 'empty', value: null };
  if (calc.k >= 10) return { kind: 'error', value: calc.v };
  if (calc.k === 3) return { kind: 'bool', value: calc.v };
  if (calc.k === 2) return { kind: 'text', value: calc.v };
  return { kind: 'number', value: calc.v };
}

function same(a, b) {
  // openpyxl reads an empty text result as no value.
  if (a.kind === 'empty') return (b.kind === 'number' && b.value === 0) || (b.kind === 'text' && b.value === '');
  if (a.kind !== b.kind) return false;
  if (a.kind === 'number') return close(a.value, b.value);
  return a.value === b.value;
}

async function main() {
  // The LibreOffice profile stays between runs: creating it is most of the first run's time.
  rmSync(join(work, 'out'), { recursive: true, force: true });
  mkdirSync(join(work, 'out'), { recursive: true });
  const python = pickPython();
  const calcCells = Object.fromEntries(CASES.map((f, i) => [`A${i + 1}`, forFile(f)]));
  const layout = { sheets: { Calc: calcCells, Data: DATA } };
  writeFileSync(join(work, 'book.json'), JSON.stringify(layout));
  const book = join(work, 'book.xlsx');
  execFileSync(python, [join(here, 'xlsx.py'), 'write', join(work, 'book.json'), join(work, 'book.xlsx')]);
  const t0 = Date.now();
  libreOffice(book, join(work, 'out'));
  const loMs = Date.now() - t0;
  const lo = JSON.parse(execFileSync(python, [join(here, 'xlsx.py'), 'read', join(work, 'out', 'book.xlsx'), 'Calc',
    String(CASES.length)]).toString());

  const wb = new MemoryWorkbook({ sheets: ['Calc', 'Data'] });
  for (const [ref, v] of Object.entries(DATA)) wb.set(`Data!${ref}`, v);
  CASES.forEach((f, i) => wb.setCell(0, i + 1, 1, f));
  const wasm = readFileSync(process.env.KOVA_FORMULA_WASM);
  const engine = await FormulaEngine.create({ wasm, workbook: wb });
  engine.recalculate();

  const unexpected = [], expected = [], stale = [];
  CASES.forEach((f, i) => {
    const a = theirs(lo[i]);
    const b = ours(engine.calc(0, i + 1, 1));
    const reason = KNOWN[f];
    if (same(a, b)) {
      if (reason) stale.push(f);
      return;
    }
    const line = `${f}\n    LibreOffice: ${a.kind} ${JSON.stringify(a.value)}   ours: ${b.kind} ${JSON.stringify(b.value)}`;
    (reason ? expected : unexpected).push(reason ? `${line}\n    why: ${reason}` : line);
  });
  const report = [
    `${CASES.length} formulas, LibreOffice ${loMs} ms`,
    `${CASES.length - expected.length - unexpected.length} equal, ${expected.length} known differences, ${unexpected.length} unexpected`,
    '',
    ...(expected.length ? ['Known differences (Excel behaviour, not LibreOffice\'s):', ...expected, ''] : []),
    ...(stale.length ? ['Listed as different but now equal:', ...stale, ''] : []),
    ...(unexpected.length ? ['UNEXPECTED differences:', ...unexpected, ''] : []),
  ].join('\n');
  writeFileSync(join(work, 'report.txt'), report);
  console.log(report);
  if (CASES.length < 300) throw new Error('the table needs at least 300 formulas');
  if (unexpected.length || stale.length) process.exitCode = 1;
}

if (!process.env.KOVA_FORMULA_WASM) {
  console.error('KOVA_FORMULA_WASM is not set');
  process.exit(2);
}
if (!existsSync(process.env.KOVA_FORMULA_WASM)) {
  console.error('no kernel at ' + process.env.KOVA_FORMULA_WASM);
  process.exit(2);
}
await main();
