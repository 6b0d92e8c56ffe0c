// Shared set-up of the node tests: the real kernel module and an engine over a
// workbook in memory.
import { readFileSync } from 'node:fs';
import { FormulaEngine, MemoryWorkbook } from '../../js/index.js';

export const WASM_PATH = process.env.KOVA_FORMULA_WASM;
if (!WASM_PATH) throw new Error('KOVA_FORMULA_WASM is not set');
export const WASM = readFileSync(WASM_PATH);

/** An engine over sheets of {ref: input}; the first sheet is Sheet1 unless named. */
export async function engineWith(cells = {}, { sheets = ['Sheet1'], ...options } = {}) {
  const wb = new MemoryWorkbook({ sheets });
  for (const [ref, v] of Object.entries(cells)) wb.set(ref, v);
  const engine = await FormulaEngine.create({ wasm: WASM, workbook: wb, ...options });
  return { wb, engine };
}

/** The calc record of a cell given as "A1" or "Sheet!A1". */
export function calcOf(engine, wb, ref) {
  const { sheet, row, col } = locate(wb, ref);
  return engine.calc(sheet, row, col);
}

export function valueOf(engine, wb, ref) {
  const { sheet, row, col } = locate(wb, ref);
  return engine.value(sheet, row, col);
}

function locate(wb, ref) {
  const bang = ref.lastIndexOf('!');
  const sheet = bang < 0 ? 0 : wb.sheet(ref.slice(0, bang));
  const m = /^([A-Z]+)(\d+)$/.exec(bang < 0 ? ref : ref.slice(bang + 1));
  let col = 0;
  for (const ch of m[1]) col = col * 26 + ch.charCodeAt(0) - 64;
  return { sheet, row: Number(m[2]), col };
}

/** Sets a cell and reports the change the way the worker does. */
export function edit(wb, ref, input) {
  return wb.set(ref, input);
}
