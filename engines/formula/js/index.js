// The formula kernel's host layer: the engine the document worker drives, the
// kernel binding, values, and the function catalogue.

export { FormulaEngine, RANGE_LIMIT_REASON, UNSTABLE_SPILL, NO_SAVED_RESULT } from './engine.js';
export { loadKernel, Kernel } from './kernel.js';
export { K, KError, Grid, Ref, ERROR_TEXT, err, errorFromText, numberText, toText, kindOf } from './values.js';
export { SCALAR_NAMES, callScalar } from './scalars.js';
export { HOST_FUNCTIONS } from './hostfns.js';
export { HOST_SHEET, AGG_SHEET, compile } from './compile.js';
export { CATALOGUE, RecentFunctions } from './catalogue.js';
export { MemoryWorkbook } from './memory-workbook.js';
