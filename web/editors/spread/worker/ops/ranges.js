// Range operations: lines, cleared formats, the engine clipboard and paste, fill, sort and replace.
// Methods of the document (`this` is the SpreadDocument).
import { moveFormula } from '../formula-refs.js';
import { MAX_COLS, MAX_ROWS, parseRef, rangeText, refText } from '../refs.js';
import { BORDER_MODES, BORDER_SIDES, BORDER_STYLES, boundsOf, clone, MSG, Refusal, STYLE_KEYS, within } from '../rules.js';

export const rangeOps = {
  /**
   * Lines around or inside a range: `all` draws every cell's four sides, `outside` the range's
   * outline, `bottom` the bottom of its last row; `none` removes every line of the range's cells and
   * the facing sides of the cells around it, so that no line stays on the range's edge.
   */
  opBorders(op, ctx) {
    const s = this.sheetAt(op);
    const b = boundsOf(op.range);
    if (!BORDER_MODES.includes(op.mode)) throw new Refusal(MSG.borderMode(op.mode));
    const style = op.style ?? 'thin';
    if (!BORDER_STYLES.includes(style)) throw new Refusal(MSG.borderStyle(style));
    if (op.color != null && !/^#[0-9a-fA-F]{6}$/.test(op.color)) throw new Refusal(MSG.style('color'));
    const line = op.color ? { style, color: op.color.toLowerCase() } : { style };
    const sheet = this.book.sheets[s];
    const change = (ref, sides) => {
      const current = this.model.cellAt(s, ref);
      const had = current?.border && typeof current.border === 'object' ? current.border : null;
      if (!current && Object.values(sides).every((v) => !v)) return;
      const border = {};
      for (const side of BORDER_SIDES) {
        const v = side in sides ? sides[side] : had?.[side];
        if (v) border[side] = v;
      }
      const next = { ...(current ?? {}) };
      if (Object.keys(border).length) next.border = border;
      else delete next.border;
      if (JSON.stringify(next.border ?? null) === JSON.stringify(had)) return;
      this.guardCell(s, ref);
      this.writeCell(ctx, s, ref, next);
    };
    const [r0, c0, r1, c1] = b;
    if (op.mode === 'none') {
      const clear = (r, c, sides) => {
        if (r < 1 || c < 1 || r > MAX_ROWS || c > MAX_COLS) return;
        const ref = refText(r, c);
        if (sheet.cells[ref]?.border) change(ref, sides);
      };
      const off = { left: null, right: null, top: null, bottom: null };
      if ((r1 - r0 + 1) * (c1 - c0 + 1) > Object.keys(sheet.cells).length) {
        for (const [ref, cell] of Object.entries(sheet.cells)) {
          const [r, c] = parseRef(ref);
          if (cell.border && within(b, r, c)) change(ref, off);
        }
      } else this.eachInRange(b, (ref, r, c) => clear(r, c, off));
      for (let c = c0; c <= c1; c++) {
        clear(r0 - 1, c, { bottom: null });
        clear(r1 + 1, c, { top: null });
      }
      for (let r = r0; r <= r1; r++) {
        clear(r, c0 - 1, { right: null });
        clear(r, c1 + 1, { left: null });
      }
      return;
    }
    if (op.mode === 'all') {
      this.eachInRange(b, (ref) => change(ref, { left: line, right: line, top: line, bottom: line }));
      return;
    }
    if (op.mode === 'bottom') {
      for (let c = c0; c <= c1; c++) change(refText(r1, c), { bottom: line });
      return;
    }
    for (let r = r0; r <= r1; r++) {
      for (let c = c0; c <= c1; c++) {
        if (r !== r0 && r !== r1 && c !== c0 && c !== c1) {
          c = c1 - 1;
          continue;
        }
        const sides = {};
        if (r === r0) sides.top = line;
        if (r === r1) sides.bottom = line;
        if (c === c0) sides.left = line;
        if (c === c1) sides.right = line;
        change(refText(r, c), sides);
      }
    }
  },

  opClearFormats(op, ctx) {
    const s = this.sheetAt(op);
    const b = boundsOf(op.range);
    const sheet = this.book.sheets[s];
    for (const [ref, cell] of Object.entries(sheet.cells)) {
      const [r, c] = parseRef(ref);
      if (!within(b, r, c)) continue;
      if (!STYLE_KEYS.some((k) => k in cell)) continue;
      const next = { ...cell };
      for (const k of STYLE_KEYS) delete next[k];
      this.writeCell(ctx, s, ref, next);
    }
  },

  /** Copies a cell from (fr, fc) to (tr, tc), with its formula's relative references moved. */
  copiedCell(cell, dr, dc, mode) {
    if (!cell) return null;
    const out = {};
    if (mode !== 'values') for (const k of STYLE_KEYS) if (k in cell) out[k] = cell[k];
    if (mode !== 'formats') {
      if (cell.f !== undefined) {
        if (mode === 'values') {
          if (cell.value !== undefined) out.v = cell.value;
        } else out.f = moveFormula(cell.f, dr, dc);
      } else {
        if (cell.v !== undefined) out.v = cell.v;
        if (cell.error) out.error = cell.error;
        if (cell.richText) out.richText = clone(cell.richText);
      }
    }
    return out;
  },

  capture({ sheet, range, values = false }) {
    const s = this.model.sheetPos(sheet ?? 0);
    if (s < 0) throw new Refusal('시트를 찾을 수 없습니다.');
    const b = boundsOf(range);
    const height = b[2] - b[0] + 1;
    const width = b[3] - b[1] + 1;
    const cells = [];
    for (const [ref, cell] of Object.entries(this.book.sheets[s].cells)) {
      const [r, c] = parseRef(ref);
      if (!within(b, r, c)) continue;
      const copy = clone(cell);
      if (cell.f !== undefined) {
        const calc = this.engine.calc(s, r, c);
        copy.value = calc && calc.k < 10 ? calc.v : calc?.v;
      }
      cells.push({ dr: r - b[0], dc: c - b[1], cell: copy });
    }
    const id = `clip_${++this.clipSerial}`;
    this.clips.set(id, { sheet: this.book.sheets[s].id, bounds: b, height, width, cells, values });
    while (this.clips.size > 8) this.clips.delete(this.clips.keys().next().value);
    return { id, height, width };
  },

  opPaste(op, ctx) {
    const s = this.sheetAt(op);
    const clip = this.clips.get(op.clipId);
    if (!clip) throw new Refusal('복사한 내용이 없습니다. 다시 복사해 주세요.');
    const t = parseRef(String(op.target).split(':')[0]);
    if (!t) throw new Refusal(`잘못된 셀 주소입니다: ${op.target}`);
    const mode = ['values', 'formats'].includes(op.mode) ? op.mode : 'all';
    const h = op.transpose ? clip.width : clip.height;
    const w = op.transpose ? clip.height : clip.width;
    if (t[0] + h - 1 > MAX_ROWS || t[1] + w - 1 > MAX_COLS) throw new Refusal('붙여 넣을 범위가 시트 끝을 넘습니다.');
    const target = [t[0], t[1], t[0] + h - 1, t[1] + w - 1];
    const placed = new Map();
    for (const { dr, dc, cell } of clip.cells) {
      const r = t[0] + (op.transpose ? dc : dr);
      const c = t[1] + (op.transpose ? dr : dc);
      placed.set(refText(r, c), this.copiedCell(cell, r - (clip.bounds[0] + dr), c - (clip.bounds[1] + dc), mode));
    }
    if (op.cut) {
      const from = this.model.sheetPos(clip.sheet);
      if (from >= 0) {
        for (const { dr, dc } of clip.cells) {
          const ref = refText(clip.bounds[0] + dr, clip.bounds[1] + dc);
          const [r, c] = parseRef(ref);
          if (from === s && within(target, r, c)) continue;
          this.writeCell(ctx, from, ref, undefined);
        }
      }
    }
    this.eachInRange(target, (ref) => {
      this.guardCell(s, ref);
      const current = this.model.cellAt(s, ref);
      const incoming = placed.get(ref);
      let next;
      if (mode === 'formats') {
        next = { ...(current ?? {}) };
        for (const k of STYLE_KEYS) delete next[k];
        Object.assign(next, incoming ?? {});
      } else if (mode === 'values') {
        next = {};
        if (current) for (const k of STYLE_KEYS) if (k in current) next[k] = current[k];
        Object.assign(next, incoming ?? {});
      } else next = incoming ?? undefined;
      if (next && next.f !== undefined) {
        const check = this.engine.check(next.f, s);
        if (!check.ok && check.kind !== 13) throw new Refusal(check.reason ?? MSG.formulaArgs);
      }
      if (JSON.stringify(current ?? null) !== JSON.stringify(next ?? null)) this.writeCell(ctx, s, ref, next);
    });
    ctx.opResult = { range: rangeText(target) };
  },

  opFill(op, ctx) {
    const s = this.sheetAt(op);
    const src = boundsOf(op.source);
    const dst = boundsOf(op.target);
    const h = src[2] - src[0] + 1;
    const w = src[3] - src[1] + 1;
    // A vertical run of numbers continues its step; everything else repeats with moved formulas.
    // mode "copy" repeats a run of numbers too; mode "series" counts on from a single number by 1.
    const series = new Map();
    const mode = op.mode === 'copy' || op.mode === 'series' ? op.mode : 'auto';
    if (dst[1] === src[1] && dst[3] === src[3] && mode !== 'copy' && (h >= 2 || mode === 'series')) {
      for (let c = src[1]; c <= src[3]; c++) {
        const vals = [];
        for (let r = src[0]; r <= src[2]; r++) vals.push(this.model.cellAt(s, refText(r, c)));
        if (vals.every((x) => x && typeof x.v === 'number' && x.f === undefined)) {
          const step = vals.length >= 2 ? vals[vals.length - 1].v - vals[vals.length - 2].v : 1;
          series.set(c, { last: vals[vals.length - 1].v, step });
        }
      }
    }
    this.eachInRange(dst, (ref, r, c) => {
      if (within(src, r, c)) return;
      this.guardCell(s, ref);
      const fr = src[0] + ((((r - src[0]) % h) + h) % h);
      const fc = src[1] + ((((c - src[1]) % w) + w) % w);
      const from = this.model.cellAt(s, refText(fr, fc));
      let next = this.copiedCell(from, r - fr, c - fc, 'all');
      const sr = series.get(c);
      if (sr && r > src[2]) next = { ...(next ?? {}), v: sr.last + sr.step * (r - src[2]) };
      this.writeCell(ctx, s, ref, next ?? undefined);
    });
  },

  opSort(op, ctx) {
    const s = this.sheetAt(op);
    const b = boundsOf(op.range);
    const col = typeof op.column === 'string' && /^[A-Za-z]+$/.test(op.column) ? parseRef(`${op.column}1`)[1] : Number(op.column ?? b[1]);
    if (!(col >= b[1] && col <= b[3])) throw new Refusal('정렬 기준 열이 범위 밖에 있습니다.');
    const start = op.header ? b[0] + 1 : b[0];
    const rows = [];
    for (let r = start; r <= b[2]; r++) {
      const row = [];
      for (let c = b[1]; c <= b[3]; c++) row.push(this.model.cellAt(s, refText(r, c)));
      const key = this.model.cellAt(s, refText(r, col));
      const calc = key ? this.calcOf(s, r, col, key) : null;
      rows.push({ r, row, key: calc ? calc.v : null, kind: calc ? calc.k : 0 });
    }
    const dir = op.descending ? -1 : 1;
    const rank = (x) => (x.kind === 0 ? 9 : x.kind === 1 ? 0 : x.kind === 2 ? 1 : x.kind === 3 ? 2 : 3);
    const sorted = [...rows].sort((a, b2) => {
      const ra = rank(a);
      const rb = rank(b2);
      if (ra === 9 || rb === 9) return ra - rb;
      if (ra !== rb) return (ra - rb) * dir;
      if (a.kind === 1 || a.kind === 3) return (Number(a.key) - Number(b2.key)) * dir;
      return String(a.key).localeCompare(String(b2.key)) * dir || a.r - b2.r;
    });
    sorted.forEach((x, i) => {
      const r = start + i;
      x.row.forEach((cell, j) => {
        const ref = refText(r, b[1] + j);
        const next = cell ? (cell.f !== undefined ? { ...cell, f: moveFormula(cell.f, r - x.r, 0) } : cell) : undefined;
        if (this.model.cellAt(s, ref) !== next) this.writeCell(ctx, s, ref, next && clone(next));
      });
    });
  },

  /** Replaces text in literal text cells (and formula texts with `formulas`), within `range` or the sheet. */
  opReplace(op, ctx) {
    const s = this.sheetAt(op);
    const spec = op.spec ?? op;
    const query = String(spec.query ?? '');
    if (!query) throw new Refusal('찾을 내용을 입력하세요.');
    const replacement = String(spec.replacement ?? '');
    const b = spec.range ? boundsOf(spec.range) : null;
    const flags = spec.matchCase ? 'g' : 'gi';
    const pattern = new RegExp(query.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), flags);
    let count = 0;
    for (const [ref, cell] of Object.entries(this.book.sheets[s].cells)) {
      const [r, c] = parseRef(ref);
      if (b && !within(b, r, c)) continue;
      const key = cell.f !== undefined ? (spec.formulas ? 'f' : null) : typeof cell.v === 'string' ? 'v' : null;
      if (!key) continue;
      const text = cell[key];
      const next = spec.whole ? (pattern.test(text) && text.replace(pattern, '') === '' ? replacement : text) : text.replace(pattern, () => replacement);
      pattern.lastIndex = 0;
      if (next === text) continue;
      this.guardCell(s, ref);
      if (key === 'f' && !this.engine.check(next, s).ok) throw new Refusal(MSG.formulaForm);
      const updated = { ...cell, [key]: next };
      delete updated.richText;
      this.writeCell(ctx, s, ref, updated);
      count++;
    }
    ctx.opResult = { replaced: count };
  },
};
