// The formula engine of the document worker: evaluates formula cells through the
// kernel with caching, cycle and depth detection, host functions, the
// prefix-sum path, spilling of arrays, full and incremental recalculation.
//
// Workbook interface (implemented by the worker's workbook model; sheets are
// addressed by their position):
//   sheetNames(): string[]
//   getCell(s, row, col): {v, f, error, preserved, cached, cachedError} | undefined
//   forEachFormula(fn(s, row, col, cell)): every formula cell, sheet by sheet, row by row
//   extent(s): {rows, cols} — the used extent
//   date1904, editable, imported, readOnly: booleans
// and optionally: isMerged(s, row, col), rowState(s, row) (1 filtered, 2 hidden),
//   resolveName(name, s) → formula text, hasActiveFilter(), computeFilters() → changed,
//   cellCount().

import { loadKernel } from './kernel.js';
import { compile, arrayShape, ELEMENTWISE, HOST_SHEET, AGG_SHEET } from './compile.js';
import { emit, areaText, parseFormula, ParseError, MAX_ROW, MAX_COL } from './parse.js';
import { K, KError, Grid, Ref, err, ERROR_TEXT, cellLiteral, numberText, kindOf } from './values.js';
import { Dependencies, ReadLog, cellKey, keySheet, keyRow, keyCol, COLS } from './deps.js';
import { PrefixSums, MAX_PREFIX_COLS } from './prefix.js';
import { HostArg } from './hostargs.js';
import { callScalar } from './scalars.js';
import { sequence, filter, filterCompare, unique, sort, line } from './arrays.js';
import { guard, bool, num, Unsupported } from './coerce.js';

// One literal: the page looks the whole text up in its catalogs.
export const RANGE_LIMIT_REASON = `이 수식의 함수는 한 범위를 20,000셀까지만 계산합니다. \
범위를 나누거나(예: SUM(A1:A20000)+SUM(A20001:A40000)) 합계·개수·평균·최소·최대(SUM·COUNT·AVERAGE·MIN·MAX)에 \
범위 하나만 넣으면 계산됩니다.`;
export const UNSTABLE_SPILL = '배열 수식 확장 결과가 안정되지 않았습니다. 순환 참조를 확인하세요.';
export const NO_SAVED_RESULT = '저장된 결과 없음';

const MAX_DEPTH = 80;
const MAX_EVALUATIONS = 100000;
const RANGE_LIMIT = 20000;
const LINE_LIMIT = 200000;
const HOST_ROWS = 1000000;
const HOST_CELLS = 4000000;
const MAX_BYTES = 2048;
const MAX_ROUNDS = 5;
const SUBTOTAL_RE = /\b(SUBTOTAL|AGGREGATE)\s*\(/i;

class LimitError extends Error {}

const HELD_TOTAL = 1;
const HELD_VALUE = 2;

const utf8Length = (s) => {
  let n = 0;
  for (let i = 0; i < s.length; i++) {
    const c = s.charCodeAt(i);
    n += c < 0x80 ? 1 : c < 0x800 ? 2 : c >= 0xd800 && c < 0xdc00 ? (i++, 4) : 3;
  }
  return n;
};

const isBlank = (cell) => !cell || (!cell.f && (cell.v === undefined || cell.v === null) && !cell.error);

export class FormulaEngine {
  /**
   * @param {object} o wasm (bytes, base64 text or module), workbook, and optionally now() → Date,
   *   random() → [0, 1), formatNumber(value, code, date1904) → text, cellAllowance
   */
  static async create(o) {
    const engine = new FormulaEngine(o);
    engine.kernel = await loadKernel(o.wasm, engine.kernelHost());
    engine.abi = engine.kernel.abi;
    return engine;
  }

  constructor({ workbook, now = () => new Date(), random = Math.random, formatNumber = null, cellAllowance = Infinity }) {
    this.wb = workbook;
    this.nowFn = now;
    this.randomFn = random;
    this.formatNumber = formatNumber;
    this.cellAllowance = cellAllowance;
    this.plans = [];
    this.planCount = 0;
    this.results = new Map();
    // Members of running-aggregate groups filled after an edit hold their values in the group and
    // win over their older entries in results: g.held[i] is HELD_TOTAL (the value is read from the
    // group's running totals, g.entry) or HELD_VALUE (in g.vals), for the member at row g.r1 + i.
    this.heldCols = new Map(); // sheet*COLS+col -> groups holding values
    this.spill = new Map(); // cell key -> {owner, value}
    this.owners = new Map(); // owner key -> {s, r, c, rows, cols}
    this.deps = new Dependencies();
    this.prefix = new PrefixSums((s, r, c) => this.prefixRead(s, r, c));
    this.volatile = new Set();
    this.grids = new Map();
    this.randoms = new Map();
    this.frames = [];
    this.depth = 0;
    this.active = new Set();
    this.log = null;
    this.curSheet = 0;
    this.hostRows = [];
    this.hostCells = 0;
    this.taints = 0;
    this.deepest = null;
    this.evaluations = 0;
    this.ready = false;
    this.mode = null;
    this.scalarCtx = {
      date1904: false,
      now: () => this.nowDate,
      formatNumber: this.formatNumber,
      indirect: (text, a1) => {
        const ref = this.parseRef(text, a1, this.curSheet, 1, 1);
        return ref ? this.refValue(ref, this.curSheet) : err(K.REF);
      },
    };
    this.refreshSheets();
  }

  // --- sheets -------------------------------------------------------------------------

  refreshSheets() {
    this.sheetList = this.wb.sheetNames();
    this.sheetIndex = new Map(this.sheetList.map((n, i) => [n.toLowerCase(), i]));
    this.sheetCache = new Map();
    this.aggSheetTaken = this.sheetIndex.has(AGG_SHEET);
    this.plans = [];
    this.planCount = 0;
  }

  /** Defined names or tables changed: formulas are prepared again at the next recalculation. */
  namesChanged() {
    this.plans = [];
    this.planCount = 0;
    this.ready = false;
  }

  sheetsChanged() {
    const now = this.wb.sheetNames();
    return now.length !== this.sheetList.length || now.some((n, i) => n !== this.sheetList[i]);
  }

  /** Sheet position of a name ('' is `own`), or -1. */
  sheetOf(name, own) {
    if (name === '' || name === null || name === undefined) return own;
    let s = this.sheetCache.get(name);
    if (s === undefined) {
      s = this.sheetIndex.get(name.toLowerCase()) ?? -1;
      this.sheetCache.set(name, s);
    }
    return s;
  }

  // --- kernel imports --------------------------------------------------------------------

  kernelHost() {
    const self = this;
    return {
      get date1904() {
        return !!self.wb.date1904;
      },
      cell(name, row, col) {
        try {
          return self.kernelCell(name, row, col);
        } catch (e) {
          self.hostFault(e);
          return err(K.VALUE);
        }
      },
      visibility(name, row, col) {
        const s = self.sheetOf(name, self.curSheet);
        if (s < 0) return 8;
        let bits = self.wb.rowState ? self.wb.rowState(s, row) & 3 : 0;
        const cell = self.wb.getCell(s, row, col);
        if (cell && cell.f && SUBTOTAL_RE.test(cell.f)) bits |= 4;
        return bits;
      },
      scalar(id, args) {
        try {
          self.scalarCtx.date1904 = !!self.wb.date1904;
          return callScalar(id, args, self.scalarCtx);
        } catch (e) {
          self.hostFault(e);
          return err(K.VALUE);
        }
      },
      sequence(args) {
        return guard(sequence)(args);
      },
      array(mode, a1, a2, x, y, z) {
        try {
          return self.arrayOp(mode, a1, a2, x, y, z);
        } catch (e) {
          if (e instanceof KError) return e;
          self.hostFault(e);
          return err(K.VALUE);
        }
      },
    };
  }

  hostFault(e) {
    if (!(e instanceof KError)) this.faults = (this.faults ?? 0) + 1;
    if (typeof console !== 'undefined' && !(e instanceof KError)) console.error('formula host:', e);
  }

  kernelCell(name, row, col) {
    if (name === '') return this.readValue(this.curSheet, row, col, true);
    const s = this.sheetOf(name, this.curSheet);
    if (s < 0) {
      const lower = name.toLowerCase();
      if (lower === HOST_SHEET) return this.hostRows[row - 1]?.[col - 1] ?? null;
      return err(K.REF);
    }
    return this.readValue(s, row, col, true);
  }

  arrayOp(mode, a1, a2, x, y, z) {
    const own = this.curSheet;
    const g1 = this.areaGrid(a1, own);
    if (g1 instanceof KError) return g1;
    const g2 = a2 ? this.areaGrid(a2, own) : null;
    if (g2 instanceof KError) return g2;
    const absent = (v) => (v === null ? undefined : v);
    switch (mode) {
      case 1: return filter(g1, g2, absent(x));
      case 2: return unique(g1, x === null ? false : bool(x), y === null ? false : bool(y));
      case 3: return sort(g1, x === null ? 1 : num(x), y === null ? 1 : num(y), z === null ? false : bool(z));
      case 4: return line(g1, num(x), bool(y));
      case 5: return filterCompare(g1, g2, num(x), y, absent(z));
      default: return err(K.VALUE);
    }
  }

  areaGrid(a, own) {
    const s = this.sheetOf(a.sheet, own);
    if (s < 0) return a.sheet.toLowerCase() === HOST_SHEET ? this.hostGrid(a) : err(K.REF);
    return this.readGrid(s, a.r1, a.c1, a.r2, a.c2, false);
  }

  hostGrid(a) {
    const g = new Grid(a.r2 - a.r1 + 1, a.c2 - a.c1 + 1);
    for (let r = a.r1; r <= a.r2; r++)
      for (let c = a.c1; c <= a.c2; c++) g.set(r - a.r1, c - a.c1, this.hostRows[r - 1]?.[c - 1] ?? null);
    return g;
  }

  // --- reading cells -------------------------------------------------------------------------

  readValue(s, r, c, record) {
    if (record && this.log) this.log.read(s, r, c);
    const cell = this.wb.getCell(s, r, c);
    if (cell) {
      if (cell.f) {
        if (this.heldCols.size) {
          const h = this.heldValue(s, r, c);
          if (h !== undefined) return h;
        }
        const v = this.results.get(cellKey(s, r, c));
        return v !== undefined ? v : this.evaluateCell(s, r, c, cell, cellKey(s, r, c));
      }
      if (!isBlank(cell)) return cellLiteral(cell);
    }
    if (this.spill.size) {
      const sp = this.spill.get(cellKey(s, r, c));
      if (sp) return sp.value;
    }
    if (this.misses) this.misses.add(cellKey(s, r, c));
    return cell ? cellLiteral(cell) : null;
  }

  heldValue(s, r, c) {
    const groups = this.heldCols.get(s * COLS + c);
    if (!groups) return undefined;
    for (const g of groups) {
      const i = r - g.r1;
      if (i < 0 || i >= g.held.length || !g.held[i] || !g.member[i]) continue;
      if (g.held[i] === HELD_VALUE) return g.vals[i];
      let e = g.entry;
      if (i >= e.len) e = this.prefix.extend(g.s, g.r1, g.c1, r, g.c2);
      const v = e ? aggregateAt(g.name, e, i) : undefined;
      if (v !== undefined) return v;
      // Not answerable now after all: evaluated the ordinary way.
      g.held[i] = 0;
      this.results.delete(cellKey(s, r, c));
      return undefined;
    }
    return undefined;
  }

  /** The cell's value is no longer held by a group (it was evaluated or is dirty). */
  unhold(key) {
    const groups = this.heldCols.get(keySheet(key) * COLS + keyCol(key));
    if (!groups) return;
    const i0 = keyRow(key);
    for (const g of groups) {
      const i = i0 - g.r1;
      if (i >= 0 && i < g.held.length) g.held[i] = 0;
    }
  }

  prefixRead(s, r, c) {
    const before = this.taints;
    const v = this.readValue(s, r, c, false);
    return this.taints !== before ? PrefixSums.ABORT : v;
  }

  /** Grid of an area (cut already), cached for this recalculation. */
  readGrid(s, r1, c1, r2, c2, lines) {
    const cells = (r2 - r1 + 1) * (c2 - c1 + 1);
    if (cells > (lines ? LINE_LIMIT : RANGE_LIMIT)) return new KError(K.LIMIT, { reason: RANGE_LIMIT_REASON });
    if (this.log) this.log.area(s, r1, c1, r2, c2);
    const key = `${s}:${r1}:${c1}:${r2}:${c2}`;
    const hit = this.grids.get(key);
    if (hit) return hit;
    const before = this.taints;
    const g = new Grid(r2 - r1 + 1, c2 - c1 + 1);
    for (let r = r1; r <= r2; r++)
      for (let c = c1; c <= c2; c++) g.data[(r - r1) * g.cols + (c - c1)] = this.readValue(s, r, c, false);
    if (this.taints === before) this.grids.set(key, g);
    return g;
  }

  refValue(ref, own) {
    const s = this.sheetOf(ref.sheet, own);
    if (s < 0) return err(K.REF);
    if (ref.single) return this.readValue(s, ref.r1, ref.c1, true);
    return this.readGrid(s, ref.r1, ref.c1, ref.r2, ref.c2, !!ref.lines);
  }

  // --- evaluating formula cells ------------------------------------------------------------------

  plan(text, s) {
    const plans = this.plans[s] ?? (this.plans[s] = new Map());
    let p = plans.get(text);
    if (!p) {
      const names = this.wb.resolveName ? (n) => this.wb.resolveName(n, s) : null;
      p = compile(text, { names, aggregates: !this.aggSheetTaken });
      if (++this.planCount > 2000000) {
        this.plans = [];
        this.planCount = 0;
      }
      (this.plans[s] ?? (this.plans[s] = new Map())).set(text, p);
    }
    return p;
  }

  taint(key) {
    this.taints++;
    for (let d = 0; d < this.depth; d++) this.frames[d].tainted = true;
    if (key !== null && this.deepest === null) this.deepest = key;
  }

  evaluateCell(s, r, c, cell, key) {
    if (this.active.has(key)) {
      this.cycle = true;
      return err(K.CYCLE);
    }
    const depth = this.depth;
    if (depth >= MAX_DEPTH) {
      this.taint(key);
      return err(K.LIMIT);
    }
    if (++this.evaluations > MAX_EVALUATIONS) {
      this.taint(null);
      return err(K.LIMIT);
    }
    if (this.owners.size && this.owners.has(key)) this.unspill(key);
    // Frames and their read logs are kept per depth and reused.
    let frame = this.frames[depth];
    if (!frame) frame = this.frames[depth] = { tainted: false, log: new ReadLog(), volatile: false, agg: null };
    frame.tainted = false;
    frame.volatile = false;
    frame.agg = null;
    frame.log.reset();
    const prevLog = this.log, prevSheet = this.curSheet;
    this.depth = depth + 1;
    this.active.add(key);
    this.log = frame.log;
    this.curSheet = s;
    let v;
    try {
      v = this.compute(s, r, c, cell, key, frame);
    } finally {
      this.depth = depth;
      this.active.delete(key);
      this.log = prevLog;
      this.curSheet = prevSheet;
    }
    if (!frame.tainted) {
      this.results.set(key, v);
      if (this.heldCols.size) this.unhold(key);
      frame.log.record(this.deps, key, frame.agg);
      if (frame.volatile) this.volatile.add(key);
      else if (this.volatile.size) this.volatile.delete(key);
    }
    return v;
  }

  compute(s, r, c, cell, key, frame) {
    if (cell.preserved || (this.wb.readOnly && this.wb.imported)) return this.saved(cell);
    const plan = this.plan(cell.f, s);
    frame.volatile = plan.volatile;
    // Lets a column of running aggregates share one dependency group.
    if (plan.aggregateOnly) frame.agg = plan.ast.name;
    if (plan.wholeRows) this.wholeRows = true;
    let v;
    try {
      v = this.run(plan, s, r, c, key);
    } catch (e) {
      if (e instanceof Unsupported) v = err(K.UNSUPPORTED);
      else if (e instanceof LimitError) v = new KError(K.LIMIT, { reason: e.message || undefined });
      else if (e instanceof KError) v = e;
      else {
        this.hostFault(e);
        v = err(K.VALUE);
      }
    }
    return this.finish(v, s, r, c, key, cell, plan);
  }

  saved(cell) {
    if (cell.cachedError) return new KError(K.VALUE, { text: cell.cachedError });
    if (cell.cached !== undefined && cell.cached !== null) return cell.cached;
    return new KError(K.LIMIT, { text: NO_SAVED_RESULT });
  }

  run(plan, s, r, c, key) {
    if (plan.areaOnly || plan.arrayRoot) return new EvalContext(this, s, r, c, key).evalNode(plan.ast);
    if (!plan.dynamic) return this.kernel.evaluate(plan.kernelText);
    const ctx = new EvalContext(this, s, r, c, key);
    const hostMark = this.hostRows.length, cellMark = this.hostCells;
    try {
      const root = plan.ast;
      if (root.dyn) return ctx.evalNode(root);
      const text = ctx.emit(root);
      if (utf8Length(text) > MAX_BYTES) return err(K.LIMIT);
      return this.kernel.evaluate(text);
    } finally {
      this.hostRows.length = hostMark;
      this.hostCells = cellMark;
    }
  }

  finish(v, s, r, c, key, cell, plan) {
    if (v instanceof Ref) v = this.refValue(v, s);
    if (v instanceof Grid) {
      if (v.rows * v.cols !== 1) return this.spillFrom(s, r, c, key, v);
      v = v.data[0];
    }
    if (v === null || v === undefined) return 0;
    if (v instanceof KError) {
      if (v.k === K.NAME || v.k === K.UNSUPPORTED) {
        return new KError(K.UNSUPPORTED, { saved: cell.cachedError ?? cell.cached ?? null });
      }
      if (v.k === K.LIMIT && !v.reason && !v.text.startsWith(NO_SAVED_RESULT) && this.rangeTooLarge(plan)) {
        return new KError(K.LIMIT, { reason: RANGE_LIMIT_REASON });
      }
    }
    return v;
  }

  /** Whether the formula hands the kernel a reference of more than 20,000 cells. */
  rangeTooLarge(plan) {
    if (plan.quick) plan = compile(plan.text, { full: true });
    for (const ref of plan.refs) {
      if (ref.lines) continue;
      if ((ref.r2 - ref.r1 + 1) * (ref.c2 - ref.c1 + 1) > RANGE_LIMIT) return true;
    }
    return plan.refs.some((ref) => ref.lines);
  }

  // --- spilling -------------------------------------------------------------------------------

  unspill(key) {
    const o = this.owners.get(key);
    if (!o) return;
    for (let i = 0; i < o.rows; i++)
      for (let j = 0; j < o.cols; j++) {
        const k = cellKey(o.s, o.r + i, o.c + j);
        if (this.spill.get(k)?.owner === key) this.spill.delete(k);
      }
    this.spilled -= o.rows * o.cols - 1;
    this.owners.delete(key);
  }

  spillFrom(s, r, c, key, g) {
    if (r + g.rows - 1 > MAX_ROW || c + g.cols - 1 > MAX_COL) return err(K.LIMIT);
    const extra = g.rows * g.cols - 1;
    const stored = this.wb.cellCount ? this.wb.cellCount() : 0;
    if (stored + (this.spilled ?? 0) + extra > this.cellAllowance) return err(K.LIMIT);
    for (let i = 0; i < g.rows; i++)
      for (let j = 0; j < g.cols; j++) {
        if (!i && !j) continue;
        const rr = r + i, cc = c + j;
        const blocked = !isBlank(this.wb.getCell(s, rr, cc)) || (this.wb.isMerged && this.wb.isMerged(s, rr, cc)) ||
          (this.spill.get(cellKey(s, rr, cc))?.owner ?? key) !== key;
        if (blocked) {
          this.blockedSpill = true;
          return err(K.SPILL);
        }
      }
    for (let i = 0; i < g.rows; i++)
      for (let j = 0; j < g.cols; j++) {
        if (!i && !j) continue;
        const v = g.get(i, j);
        this.spill.set(cellKey(s, r + i, c + j), { owner: key, value: v === null || v === undefined ? 0 : v });
      }
    this.spilled = (this.spilled ?? 0) + extra;
    this.owners.set(key, { s, r, c, rows: g.rows, cols: g.cols });
    const first = g.data[0];
    return first === null || first === undefined ? 0 : first;
  }

  spillSignature() {
    const parts = [];
    for (const [k, o] of this.owners) parts.push(`${k}:${o.rows}x${o.cols}`);
    parts.sort();
    const values = [];
    for (const [k, sp] of this.spill) values.push(`${k}=${kindOf(sp.value)}:${String(sp.value)}`);
    values.sort();
    return parts.join(',') + '|' + values.join(',');
  }

  // --- recalculation --------------------------------------------------------------------------------

  resetCaches() {
    this.spill.clear();
    this.owners.clear();
    this.spilled = 0;
    this.resetRound();
  }

  /** Clears what one round of evaluation computes; spilled arrays stay for the next round to read. */
  resetRound() {
    this.results.clear();
    for (const groups of this.heldCols.values()) for (const g of groups) g.held = g.vals = null;
    this.heldCols.clear();
    this.prefix.clear();
    this.grids.clear();
    this.volatile.clear();
    this.hostRows.length = 0;
    this.hostCells = 0;
    this.kernel.resetTables();
    this.cycle = false;
    this.blockedSpill = false;
    this.limitHit = false;
    this.wholeRows = false;
  }

  formulaCells() {
    const owners = [], rest = [];
    this.wb.forEachFormula((s, r, c, cell) => {
      const p = this.plan(cell.f, s);
      (p.spillable ? owners : rest).push(s, r, c);
      if (p.subtotal) this.hasSubtotal = true;
    });
    return [owners, rest];
  }

  evaluateAll(lists) {
    for (const list of lists) for (let i = 0; i < list.length; i += 3) this.evalTop(list[i], list[i + 1], list[i + 2]);
  }

  /** Evaluates one formula from the outside, first evaluating cells beyond the depth limit. */
  evalTop(s, r, c) {
    const key = cellKey(s, r, c);
    if (this.results.has(key)) return;
    const cell = this.wb.getCell(s, r, c);
    if (!cell || !cell.f) return;
    this.evaluations = 0;
    this.deepest = null;
    this.evaluateCell(s, r, c, cell, key);
    if (!this.results.has(key)) this.settle(key);
  }

  /** A formula left unsettled by the depth or evaluation limits: settle what it waits for first. */
  settle(key) {
    const work = [key];
    if (this.deepest !== null) work.push(this.deepest);
    let attempts = 0;
    while (work.length) {
      const k = work[work.length - 1];
      if (this.results.has(k)) {
        work.pop();
        continue;
      }
      const ws = keySheet(k), wr = keyRow(k), wc = keyCol(k);
      const cell = this.wb.getCell(ws, wr, wc);
      if (!cell || !cell.f) {
        work.pop();
        continue;
      }
      this.evaluations = 0;
      this.deepest = null;
      this.evaluateCell(ws, wr, wc, cell, k);
      if (this.results.has(k)) {
        work.pop();
        continue;
      }
      const d = this.deepest;
      if (++attempts > 20000 || (d !== null && work.includes(d))) {
        this.results.set(k, err(K.LIMIT));
        if (this.heldCols.size) this.unhold(k);
        this.limitHit = true;
        work.pop();
        continue;
      }
      if (d !== null) work.push(d);
    }
  }

  /** Full recalculation. Returns stats; throws when spilled arrays do not settle. */
  recalculate() {
    const t0 = performance.now();
    if (this.sheetsChanged()) this.refreshSheets();
    this.nowDate = this.nowFn();
    this.randoms.clear();
    this.hasSubtotal = false;
    const lists = this.formulaCells();
    // Round one from nothing; when a formula read an empty cell that an array
    // spilled into later, further rounds see the arrays of the round before.
    this.resetCaches();
    this.misses = lists[0].length ? new Set() : null;
    this.evaluateAll(lists);
    let unsettled = false;
    if (this.misses) for (const k of this.misses) if (this.spill.has(k)) unsettled = true;
    this.misses = null;
    let previous = this.spillSignature();
    for (let round = 1; unsettled && round < MAX_ROUNDS; round++) {
      this.resetRound();
      this.evaluateAll(lists);
      const sig = this.spillSignature();
      if (sig === previous) unsettled = false;
      previous = sig;
    }
    if (unsettled) {
      this.ready = false;
      throw new Error(UNSTABLE_SPILL);
    }
    if (this.hasSubtotal && this.wb.editable !== false && this.wb.computeFilters && this.wb.computeFilters()) {
      this.resetRound();
      this.evaluateAll(lists);
    }
    this.ready = true;
    this.mode = 'full';
    return this.stats(t0, lists[0].length / 3 + lists[1].length / 3);
  }

  canUpdate() {
    return this.ready && this.wb.editable !== false && !(this.wb.readOnly && this.wb.imported) && !this.wholeRows &&
      !this.cycle && !this.limitHit && !this.blockedSpill && !(this.wb.hasActiveFilter && this.wb.hasActiveFilter()) &&
      !this.sheetsChanged();
  }

  /**
   * Recalculation after cell edits: the changed cells' dependents (directly and
   * through recorded ranges), transitively, and every volatile formula; falls back
   * to a full recalculation when that is not safe.
   * @param {Array<{sheet: number, row: number, col: number}>} changes
   */
  update(changes) {
    if (!this.canUpdate()) return this.recalculate();
    const t0 = performance.now();
    this.nowDate = this.nowFn();
    const dirty = new Set();
    const queue = [];
    const edited = new Set();
    for (const { sheet: s, row: r, col: c } of changes) {
      const key = cellKey(s, r, c);
      edited.add(key);
      if (this.owners.has(key) || this.spill.has(key)) return this.recalculate();
      const cell = this.wb.getCell(s, r, c);
      if (cell && cell.f) {
        const p = this.plan(cell.f, s);
        if (p.spillable || p.wholeRows || p.subtotal) return this.recalculate();
        // Recorded again when evaluated; until then it is no group's member.
        this.deps.remove(key);
        dirty.add(key);
      } else {
        this.results.delete(key);
        if (this.heldCols.size) this.unhold(key);
        this.deps.remove(key);
        this.volatile.delete(key);
      }
      queue.push(key);
    }
    for (const k of this.volatile) {
      if (!dirty.has(k)) {
        dirty.add(k);
        queue.push(k);
      }
    }
    const spread = (f) => {
      if (!dirty.has(f)) {
        dirty.add(f);
        queue.push(f);
      }
    };
    // Groups of running aggregates that nothing reads are marked from their first dirty row and
    // filled from the running totals at the end; the others are followed member by member.
    const groups = new Map(); // group -> first dirty row
    const onGroup = (g, r) => {
      if (g.c2 - g.c1 + 1 > MAX_PREFIX_COLS || this.deps.columnRead(g.s, g.col)) {
        for (const row of g.rows) if (row >= r) spread(cellKey(g.s, row, g.col));
        return;
      }
      const from = groups.get(g);
      if (from === undefined || r < from) groups.set(g, r);
    };
    while (queue.length) {
      const k = queue.pop();
      const s = keySheet(k), r = keyRow(k), c = keyCol(k);
      this.prefix.invalidate(s, r, c);
      this.deps.forDependents(s, r, c, spread, onGroup);
      const o = this.owners.get(k);
      if (o) {
        for (let i = 0; i < o.rows; i++)
          for (let j = 0; j < o.cols; j++) if (i || j) queue.push(cellKey(o.s, o.r + i, o.c + j));
      }
    }
    const shapes = new Map();
    for (const k of dirty) {
      const cell = this.wb.getCell(keySheet(k), keyRow(k), keyCol(k));
      if (this.heldCols.size) this.unhold(k);
      if (!cell || !cell.f) {
        this.deps.remove(k);
        this.results.delete(k);
        continue;
      }
      const o = this.owners.get(k);
      if (o) {
        shapes.set(k, `${o.rows}x${o.cols}`);
        this.unspill(k);
      }
      this.results.delete(k);
    }
    this.grids.clear();
    this.randoms.clear();
    this.kernel.resetTables();
    this.hostRows.length = 0;
    this.hostCells = 0;
    const owners = [], rest = [];
    for (const k of dirty) {
      const s = keySheet(k), r = keyRow(k), c = keyCol(k);
      if (shapes.has(k)) owners.push(s, r, c);
      else if (edited.has(k) || !this.totalFromPrefix(s, r, c, k)) rest.push(s, r, c);
    }
    this.evaluateAll([owners, rest]);
    let filled = 0;
    if (groups.size) {
      const late = [];
      for (const [g, from] of groups) filled += this.fillGroup(g, from, late);
      this.evaluateAll([[], late]);
      // A formula evaluated now may have read a member before its group was filled.
      for (const g of groups.keys()) if (this.deps.columnRead(g.s, g.col)) return this.recalculate();
    }
    if (this.cycle || this.limitHit || this.blockedSpill || this.wholeRows) return this.recalculate();
    for (const [k, shape] of shapes) {
      const o = this.owners.get(k);
      if (!o || `${o.rows}x${o.cols}` !== shape) return this.recalculate();
    }
    for (const k of dirty) if (this.owners.has(k) && !shapes.has(k)) return this.recalculate();
    this.mode = 'incremental';
    return this.stats(t0, dirty.size + filled);
  }

  /**
   * The members of a group of running aggregates from row `from` down, straight from the running
   * totals (what evaluating each would give); members the totals cannot answer (an error in the
   * range, AVERAGE of nothing, a limit) go to `late` for the ordinary evaluation. Returns the number
   * of rows covered.
   */
  fillGroup(g, from, late) {
    this.prefix.invalidate(g.s, from, g.col, true);
    const last = g.last;
    if (last < from || !g.rows.size) return 0;
    const size = last - g.r1 + 1;
    if (!g.held || g.held.length < size) {
      const held = new Uint8Array(size), vals = new Float64Array(size);
      if (g.held) {
        held.set(g.held);
        vals.set(g.vals);
      } else {
        const ck = g.s * COLS + g.col;
        const list = this.heldCols.get(ck);
        if (list) list.push(g);
        else this.heldCols.set(ck, [g]);
      }
      g.held = held;
      g.vals = vals;
    }
    const taints = this.taints;
    this.evaluations = 0;
    this.deepest = null;
    this.prefix.extend(g.s, g.r1, g.c1, last, g.c2);
    const e = (g.entry = this.prefix.entry(g.s, g.r1, g.c1, g.c2));
    const i0 = from - g.r1, end = last - g.r1;
    // Totals reach the last member without an error, and AVERAGE has numbers from the first
    // one down (counts only grow): every member reads its value from the totals when asked.
    if (e.len > end && this.taints === taints && (g.name !== 'AVERAGE' || e.count[i0] > 0)) {
      g.held.fill(HELD_TOTAL, i0, end + 1);
      return last - from + 1;
    }
    const held = g.held, vals = g.vals, member = g.member, name = g.name;
    let n = 0;
    for (let i = i0; i <= end; i++) {
      if (!member[i]) continue;
      n++;
      let v;
      if (i < e.len) v = aggregateAt(name, e, i);
      else {
        const taints = this.taints;
        this.evaluations = 0;
        this.deepest = null;
        const t = this.prefix.extend(g.s, g.r1, g.c1, g.r1 + i, g.c2);
        v = t && this.taints === taints ? aggregateAt(name, t, i) : undefined;
      }
      if (v === undefined) {
        held[i] = 0;
        this.results.delete(cellKey(g.s, g.r1 + i, g.col));
        late.push(g.s, g.r1 + i, g.col);
      } else {
        held[i] = HELD_VALUE;
        vals[i] = v;
      }
    }
    return n;
  }

  /**
   * A dirty formula that is one aggregate over one range (=SUM($D$1:D9)) and whose text did not
   * change: its value straight from the running totals, without the kernel. Long columns of running
   * sums after an edit are the case this serves; its recorded dependencies stay as they are, since
   * the same text reads the same range. False leaves the formula to the ordinary evaluation.
   */
  totalFromPrefix(s, r, c, key) {
    const cell = this.wb.getCell(s, r, c);
    if (!cell || !cell.f || cell.preserved || !this.deps.byFormula.has(key)) return false;
    const plan = this.plan(cell.f, s);
    if (!plan.aggregateOnly) return false;
    const call = plan.ast, ref = call.args[0];
    if (ref.c2 - ref.c1 + 1 > MAX_PREFIX_COLS) return false;
    // A range over its own cell is a cycle: the ordinary evaluation reports it.
    if (r >= ref.r1 && r <= ref.r2 && c >= ref.c1 && c <= ref.c2) return false;
    const taints = this.taints;
    this.evaluations = 0;
    this.deepest = null;
    const t = this.prefix.query(s, ref.r1, ref.c1, ref.r2, ref.c2);
    if (!t || this.taints !== taints) return false;
    const v = aggregateOf(call.name, t);
    if (v === undefined) return false;
    this.results.set(key, v);
    if (this.heldCols.size) this.unhold(key);
    return true;
  }

  stats(t0, evaluated) {
    return { mode: this.mode, ms: performance.now() - t0, evaluated, abi: this.abi };
  }

  // --- results ----------------------------------------------------------------------------------

  /** The computed value of a cell: formula result, spilled value or literal. */
  value(s, r, c) {
    return this.readValue(s, r, c, false);
  }

  /**
   * The calc record of a formula or spilled cell: {k, v, display, saved?, reason?,
   * spillRange?, spillParent?}; null for other cells.
   */
  calc(s, r, c) {
    const key = cellKey(s, r, c);
    const cell = this.wb.getCell(s, r, c);
    if (cell && cell.f) {
      const v = this.readValue(s, r, c, false);
      const out = describe(v);
      const o = this.owners.get(key);
      if (o) out.spillRange = areaText(null, o.r, o.c, o.r + o.rows - 1, o.c + o.cols - 1);
      return out;
    }
    const sp = isBlank(cell) ? this.spill.get(key) : null;
    if (!sp) return null;
    const out = describe(sp.value);
    out.spillParent = areaText(null, keyRow(sp.owner), keyCol(sp.owner), keyRow(sp.owner), keyCol(sp.owner));
    return out;
  }

  /** Owners of spilled arrays: [{sheet, row, col, rows, cols}]. */
  spills() {
    return [...this.owners.values()].map((o) => ({ sheet: o.s, row: o.r, col: o.c, rows: o.rows, cols: o.cols }));
  }

  /** Evaluates a formula text as if it stood in (s, r, c), without storing a result. */
  evaluate(text, s = 0, r = 1, c = 1) {
    if (!this.nowDate) this.nowDate = this.nowFn();
    const plan = this.plan(text.startsWith('=') ? text : '=' + text, s);
    const prevLog = this.log, prevSheet = this.curSheet;
    this.log = null;
    this.curSheet = s;
    try {
      let v;
      try {
        v = this.run(plan, s, r, c, -1);
      } catch (e) {
        if (e instanceof Unsupported) return err(K.UNSUPPORTED);
        if (e instanceof LimitError) return err(K.LIMIT);
        if (e instanceof KError) return e;
        throw e;
      }
      if (v instanceof Ref) v = this.refValue(v, s);
      return v === null || v === undefined ? 0 : v;
    } finally {
      this.log = prevLog;
      this.curSheet = prevSheet;
    }
  }

  // --- checking ----------------------------------------------------------------------------------

  /**
   * Checks a formula for input: {ok, kind, reason?}. Whole lines are cut to one row,
   * host-function arguments checked recursively, large single-range aggregates pass.
   */
  check(text, s = 0) {
    const body = text.startsWith('=') ? text.slice(1) : text;
    if (utf8Length(body) > MAX_BYTES) return { ok: false, kind: K.LIMIT, reason: '이 버전의 수식 길이 제한은 2,048바이트입니다.' };
    const plan = compile('=' + body, {
      names: this.wb.resolveName ? (n) => this.wb.resolveName(n, s) : null, aggregates: true, full: true,
    });
    let kind;
    let tooLarge = false;
    if (plan.failed) {
      kind = this.kernel.validate(plan.kernelText);
    } else {
      const walk = (n) => {
        if (n.dyn === 'host') {
          const def = n.fn;
          if (n.args.length < def.min || n.args.length > def.max) return { text: '0', kind: K.VALUE };
          let worst = 0;
          for (const a of n.args) {
            if (a.t === 'missing' || a.t === 'ref') continue;
            const sub = walk(a);
            const k = sub.kind || this.kernel.validate(sub.text);
            if (k && k !== K.DIV0 && !worst) worst = k;
          }
          const refResult = ['OFFSET', 'INDIRECT', 'CHOOSE', 'SINGLE', 'SWITCH', 'IFNA'].includes(n.name);
          return { text: refResult ? 'A1' : '0', kind: worst };
        }
        if (n.dyn === 'agg') {
          const a = n.args[0];
          const cells = (a.lines ? 1 : a.r2 - a.r1 + 1) * (a.c2 - a.c1 + 1);
          if (cells > RANGE_LIMIT) return { text: '0', kind: 0 };
        }
        if (n.dyn === 'const') return { text: '0', kind: 0 };
        if (n.dyn === 'cut') {
          const r2 = n.lines === 'cols' ? n.r1 : n.r2, c2 = n.lines === 'rows' ? n.c1 : n.c2;
          return { text: areaText(n.sheet, n.r1, n.c1, r2, c2), kind: 0 };
        }
        if (!n.hasDyn) {
          if (n.t === 'ref' && (n.r2 - n.r1 + 1) * (n.c2 - n.c1 + 1) > RANGE_LIMIT) tooLarge = true;
          return { text: emit(n), kind: 0 };
        }
        let worst = 0;
        const text = emit(n, (child) => {
          const r = walk(child);
          if (r.kind && !worst) worst = r.kind;
          return r.text;
        });
        return { text, kind: worst };
      };
      const top = walk(plan.ast);
      kind = top.kind && top.kind !== K.DIV0 ? top.kind : this.kernel.validate(top.text);
    }
    const ok = kind === 0 || kind === K.DIV0;
    const out = { ok, kind };
    if (kind === K.LIMIT && (tooLarge || plan.refs?.some((r) => !r.lines && (r.r2 - r.r1 + 1) * (r.c2 - r.c1 + 1) > RANGE_LIMIT))) {
      out.reason = RANGE_LIMIT_REASON;
    }
    return out;
  }

  // --- references from text -------------------------------------------------------------------------

  /** A reference written as text (A1 or R1C1), relative to (row, col) of sheet `own`; null when invalid. */
  parseRef(text, a1, own, row, col) {
    const t = text.trim();
    if (a1) {
      let n;
      try {
        n = parseFormula('=' + t);
      } catch (e) {
        if (e instanceof ParseError) return null;
        throw e;
      }
      if (n.t !== 'ref') return null;
      const sheet = n.sheet ?? '';
      const s = this.sheetOf(sheet, own);
      if (s < 0) return null;
      const ref = new Ref(sheet, n.r1, n.c1, n.r2, n.c2);
      if (n.lines) {
        const ext = this.wb.extent(s);
        if (n.lines === 'cols') ref.r2 = Math.max(ref.r1, Math.min(ref.r2, ext.rows));
        else ref.c2 = Math.max(ref.c1, Math.min(ref.c2, ext.cols));
        ref.lines = true;
      }
      return ref;
    }
    const m = /^(?:(?:'((?:[^']|'')+)'|([^!]+))!)?R(\[-?\d+\]|\d+)?C(\[-?\d+\]|\d+)?$/i.exec(t);
    if (!m) return null;
    const sheet = m[1] ? m[1].replace(/''/g, "'") : m[2] ?? '';
    if (this.sheetOf(sheet, own) < 0) return null;
    const part = (p, base) => (p === undefined ? base : p[0] === '[' ? base + Number(p.slice(1, -1)) : Number(p));
    const r = part(m[3], row), c = part(m[4], col);
    if (r < 1 || r > MAX_ROW || c < 1 || c > MAX_COL) return null;
    return new Ref(sheet, r, c);
  }
}

// --- the context of one formula's host-side evaluation ---------------------------------------------------

class EvalContext {
  constructor(engine, s, r, c, key) {
    this.engine = engine;
    this.sheet = s;
    this.row = r;
    this.col = c;
    this.key = key;
  }
  get emitChild() {
    const f = (n) => this.emit(n);
    Object.defineProperty(this, 'emitChild', { value: f });
    return f;
  }
  get date1904() {
    return !!this.engine.wb.date1904;
  }
  now() {
    return this.engine.nowDate;
  }
  random(pos) {
    const k = `${this.key}:${pos}`;
    let v = this.engine.randoms.get(k);
    if (v === undefined) {
      v = this.engine.randomFn();
      this.engine.randoms.set(k, v);
    }
    return v;
  }
  readCell(sheet, r, c) {
    const s = this.engine.sheetOf(sheet, this.sheet);
    return s < 0 ? err(K.REF) : this.engine.readValue(s, r, c, true);
  }
  readGrid(ref) {
    return this.engine.refValue(ref, this.sheet);
  }
  cellFormula(sheet, r, c) {
    const s = this.engine.sheetOf(sheet, this.sheet);
    const cell = s < 0 ? null : this.engine.wb.getCell(s, r, c);
    return cell && cell.f ? cell.f : null;
  }
  parseRef(text, a1) {
    return this.engine.parseRef(text, a1, this.sheet, this.row, this.col);
  }

  /** Bounds of a reference node, whole lines cut to the sheet's used extent. */
  bounds(n) {
    if (!n.lines) return [n.r1, n.c1, n.r2, n.c2];
    const s = this.engine.sheetOf(n.sheet ?? '', this.sheet);
    const ext = s < 0 ? { rows: 1, cols: 1 } : this.engine.wb.extent(s);
    if (n.lines === 'cols') return [n.r1, n.c1, Math.max(n.r1, Math.min(n.r2, ext.rows)), n.c2];
    return [n.r1, n.c1, n.r2, Math.max(n.c1, Math.min(n.c2, ext.cols))];
  }

  /** A node's value as the host sees it: a value, a Grid or a Ref. */
  evalNode(n) {
    switch (n.t) {
      case 'num':
      case 'str':
      case 'bool':
        return n.v;
      case 'err':
        return err(n.k);
      case 'missing':
        return null;
      case 'ref': {
        const [r1, c1, r2, c2] = this.bounds(n);
        const ref = new Ref(n.sheet ?? '', r1, c1, r2, c2);
        if (n.lines) ref.lines = true;
        return ref;
      }
      case 'array':
        return Grid.of(n.rows.map((row) => row.map((v) => (v && v.error ? err(v.error) : v))));
      case 'paren':
        return this.evalNode(n.a);
      case 'call':
        if (n.dyn === 'host') return this.callHost(n);
        if (n.dyn === 'agg') {
          const v = this.aggregate(n);
          if (v !== undefined) return v;
        }
        break;
      default:
        break;
    }
    const values = new Map();
    const [h, w] = arrayShape(n, (x) => this.hostShape(x, values));
    if (h * w > 1) return this.elementwise(n, h, w, values);
    return this.kernelText(() => this.emit(n));
  }

  kernelText(make) {
    const e = this.engine;
    const hostMark = e.hostRows.length, cellMark = e.hostCells;
    try {
      const text = make();
      if (utf8Length(text) > MAX_BYTES) return err(K.LIMIT);
      return e.kernel.evaluate(text);
    } finally {
      e.hostRows.length = hostMark;
      e.hostCells = cellMark;
    }
  }

  /** Shape of a host-computed node, from its value (kept in `values` for the elements). */
  hostShape(n, values) {
    if (n.t === 'ref') {
      const [r1, c1, r2, c2] = this.bounds(n);
      return [r2 - r1 + 1, c2 - c1 + 1];
    }
    if (n.dyn !== 'host' && n.dyn !== 'const') return null;
    if (!values.has(n)) {
      let v = this.evalNode(n);
      if (v instanceof Ref) v = v.single ? v : this.engine.refValue(v, this.sheet);
      values.set(n, v);
    }
    const v = values.get(n);
    return v instanceof Grid ? [v.rows, v.cols] : [1, 1];
  }

  /** An expression over arrays, one kernel evaluation per element. */
  elementwise(n, h, w, values) {
    if (h * w > RANGE_LIMIT) return new KError(K.LIMIT, { reason: RANGE_LIMIT_REASON });
    const out = new Grid(h, w);
    for (let i = 0; i < h; i++)
      for (let j = 0; j < w; j++) out.set(i, j, this.kernelText(() => this.emitAt(n, i, j, values)));
    return out;
  }

  /** Text of element (i, j): ranges in element positions become their cell there. */
  emitAt(n, i, j, values) {
    const pick = (rows, cols) => [rows === 1 ? 0 : i, cols === 1 ? 0 : j];
    if (values.has(n)) {
      const v = values.get(n);
      if (!(v instanceof Grid)) return this.place(v);
      const [a, b] = pick(v.rows, v.cols);
      return a < v.rows && b < v.cols ? this.place(v.get(a, b) ?? 0) : '#N/A';
    }
    switch (n.t) {
      case 'ref': {
        const [r1, c1, r2, c2] = this.bounds(n);
        const [a, b] = pick(r2 - r1 + 1, c2 - c1 + 1);
        if (r1 + a > r2 || c1 + b > c2) return '#N/A';
        return areaText(n.sheet, r1 + a, c1 + b, r1 + a, c1 + b);
      }
      case 'array': {
        const [a, b] = pick(n.rows.length, n.rows[0].length);
        const v = n.rows[a]?.[b];
        return v === undefined ? '#N/A' : this.place(v && v.error ? err(v.error) : v);
      }
      case 'paren': case 'neg': case 'pos': case 'pct': case 'bin':
        return emit(n, (x) => this.emitAt(x, i, j, values));
      case 'call':
        if (ELEMENTWISE.has(n.name) && !n.dyn) return emit(n, (x) => this.emitAt(x, i, j, values));
        return this.emit(n);
      default:
        return this.emit(n);
    }
  }

  callHost(n) {
    const def = n.fn;
    if (n.args.length < def.min || n.args.length > def.max) return err(K.VALUE);
    return def.call(this, n.args.map((a) => new HostArg(this, a)), n);
  }

  /** Single-range aggregate from the prefix sums; undefined leaves it to the kernel. */
  aggregate(n) {
    const ref = n.args[0];
    const [r1, c1, r2, c2] = this.bounds(ref);
    const e = this.engine;
    const s = e.sheetOf(ref.sheet ?? '', this.sheet);
    if (s < 0 || c2 - c1 + 1 > MAX_PREFIX_COLS) return undefined;
    if (e.log) e.log.area(s, r1, c1, r2, c2);
    const t = e.prefix.query(s, r1, c1, r2, c2);
    return t ? aggregateOf(n.name, t) : undefined;
  }

  /** Formula text with the host's parts computed. */
  emit(n) {
    if (!n.hasDyn) return (n.text ??= emit(n));
    switch (n.dyn) {
      case 'cut': {
        const [r1, c1, r2, c2] = this.bounds(n);
        return areaText(n.sheet, r1, c1, r2, c2);
      }
      case 'host':
      case 'const':
        return this.place(this.evalNode(n));
      case 'agg': {
        const v = this.aggregate(n);
        return v === undefined ? n.raw + '(' + this.emit(n.args[0]) + ')' : this.place(v);
      }
      default:
        return emit(n, this.emitChild);
    }
  }

  /** Text standing for a host result inside a formula. */
  place(v) {
    const e = this.engine;
    if (v instanceof Ref) return areaText(v.sheet || null, v.r1, v.c1, v.r2, v.c2);
    if (typeof v === 'number') return v < 0 ? `(${numberLiteral(v)})` : numberLiteral(v);
    if (typeof v === 'boolean') return v ? 'TRUE' : 'FALSE';
    if (v instanceof KError) return ERROR_TEXT[v.k] ?? '#VALUE!';
    if (typeof v === 'string' && v.length <= 255) return '"' + v.replace(/"/g, '""') + '"';
    const g = v instanceof Grid ? v : Grid.scalar(v);
    if (e.hostRows.length + g.rows > HOST_ROWS || e.hostCells + g.rows * g.cols > HOST_CELLS) throw new LimitError();
    const top = e.hostRows.length + 1;
    for (let i = 0; i < g.rows; i++) e.hostRows.push(g.data.slice(i * g.cols, (i + 1) * g.cols));
    e.hostCells += g.rows * g.cols;
    return areaText(HOST_SHEET, top, 1, top + g.rows - 1, g.cols);
  }
}

/** aggregateOf over the totals at index i of a running-totals entry. */
function aggregateAt(name, e, i) {
  switch (name) {
    case 'SUM': {
      const v = e.sum[i] + e.comp[i];
      return v === 0 ? 0 : v;
    }
    case 'COUNT': return e.count[i];
    case 'AVERAGE': return e.count[i] ? (e.sum[i] + e.comp[i]) / e.count[i] : undefined;
    case 'MIN': return e.count[i] ? e.min[i] : 0;
    default: return e.count[i] ? e.max[i] : 0;
  }
}

/** SUM, COUNT, AVERAGE, MIN or MAX from running totals; undefined leaves it to the kernel. */
function aggregateOf(name, t) {
  switch (name) {
    case 'SUM': return t.sum === 0 ? 0 : t.sum;
    case 'COUNT': return t.count;
    case 'AVERAGE': return t.count ? t.sum / t.count : undefined;
    case 'MIN': return t.count ? t.min : 0;
    default: return t.count ? t.max : 0;
  }
}

function numberLiteral(v) {
  const s = String(Math.abs(v));
  return v < 0 ? '-' + s : s;
}

function describe(v) {
  const k = kindOf(v);
  if (v instanceof KError) {
    const out = { k, v: v.text, display: v.text };
    if (v.reason) out.reason = v.reason;
    if ('saved' in v) out.saved = v.saved;
    return out;
  }
  if (typeof v === 'number') return { k, v, display: numberText(v) };
  if (typeof v === 'boolean') return { k, v, display: v ? 'TRUE' : 'FALSE' };
  if (v === null || v === undefined) return { k: K.NUM, v: 0, display: '0' };
  return { k, v, display: String(v) };
}

