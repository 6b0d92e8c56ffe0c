// Reading without changing: ranges, validation lists, find, limits and the recovery copy. Methods of the
// document (`this` is the SpreadDocument).
import { parseRange, parseRef } from './refs.js';
import { writeRecovery } from './recovery.js';
import { clone, DEFAULT_CELLS, DEFAULT_SHEETS, Refusal, within } from './rules.js';

export const readingOps = {
  readRange({ sheet, bounds, limit = 2000 }) {
    const s = this.model.sheetPos(sheet ?? 0);
    if (s < 0) throw new Refusal('시트를 찾을 수 없습니다.');
    const max = Math.min(Math.max(1, Number(limit) || 2000), 200000);
    const b = Array.isArray(bounds) ? bounds.map(Number) : null;
    const sh = this.book.sheets[s];
    const cells = {};
    let count = 0;
    const take = (ref, out) => {
      if (!out || count >= max) return;
      cells[ref] = out;
      count++;
    };
    for (const [ref, cell] of Object.entries(sh.cells)) {
      const [r, c] = parseRef(ref);
      if (b && !within(b, r, c)) continue;
      take(ref, this.cellOut(s, ref, cell));
    }
    for (const ref of this.spillCells(s).keys()) {
      if (sh.cells[ref]) continue;
      const [r, c] = parseRef(ref);
      if (b && !within(b, r, c)) continue;
      take(ref, this.cellOut(s, ref, null));
    }
    return { revision: this.revision, sheet: sh.id, cells, count };
  },

  validationAt({ sheet, cell }) {
    const s = this.model.sheetPos(sheet ?? 0);
    const p = parseRef(cell);
    if (s < 0 || !p) throw new Refusal('셀을 찾을 수 없습니다.');
    const out = [];
    for (const rule of this.book.sheets[s].validations ?? []) {
      const ranges = (rule.ranges ?? String(rule.sqref ?? '').split(/\s+/)).map((t) => parseRange(t)).filter(Boolean);
      if (!ranges.some((b) => within(b, p[0], p[1]))) continue;
      const copy = clone(rule);
      if (rule.type === 'list' && !rule.unsupported) copy.items = this.listItems(s, String(rule.formula1 ?? ''));
      out.push(copy);
    }
    return out;
  },

  listItems(s, formula) {
    const f = formula.startsWith('=') ? formula.slice(1) : formula;
    if (/^".*"$/s.test(f)) return f.slice(1, -1).replace(/""/g, '"').split(',').map((x) => x.trim());
    const b = parseRange(f.replace(/\$/g, ''));
    if (!b) return [];
    const items = [];
    this.eachInRange(b, (ref, r, c) => {
      const cell = this.model.cellAt(s, ref);
      const calc = cell ? this.calcOf(s, r, c, cell) : null;
      if (calc && calc.display !== '' && items.length < 1000) items.push(String(calc.display));
    });
    return items;
  },

  find(spec) {
    const query = String(spec.query ?? spec.text ?? '');
    if (!query) return [];
    const matchCase = !!spec.matchCase;
    const norm = (t) => (matchCase ? t : t.toLowerCase());
    const q = norm(query);
    const out = [];
    this.book.sheets.forEach((sheet, s) => {
      if (spec.sheet !== undefined && spec.sheet !== null && this.model.sheetPos(spec.sheet) !== s) return;
      const refs = Object.keys(sheet.cells).sort((a, b) => {
        const pa = parseRef(a);
        const pb = parseRef(b);
        return pa[0] - pb[0] || pa[1] - pb[1];
      });
      for (const ref of refs) {
        if (out.length >= 1000) return;
        const cell = sheet.cells[ref];
        const [r, c] = parseRef(ref);
        const text = spec.formulas && cell.f !== undefined ? cell.f : String(this.calcOf(s, r, c, cell)?.display ?? '');
        const t = norm(text);
        if (spec.whole ? t === q : t.includes(q)) out.push({ sheet: sheet.id, cell: ref, text });
      }
    });
    return out;
  },

  raiseLimits({ cellLimit, sheetLimit }) {
    const ok = (v, min) => v === Infinity || (Number.isInteger(v) && v >= min);
    if (ok(cellLimit, DEFAULT_CELLS) && cellLimit > this.cellLimit) {
      this.cellLimit = cellLimit;
      this.book.cellLimit = cellLimit;
      this.engine.cellAllowance = cellLimit;
    }
    if (ok(sheetLimit, DEFAULT_SHEETS) && sheetLimit > this.sheetLimit) this.sheetLimit = sheetLimit;
    return { cellLimit: this.cellLimit, sheetLimit: this.sheetLimit };
  },

  async recoverySave({ time, original = null, displayName = '' }) {
    await writeRecovery(this.indexedDB, {
      schema: 1,
      time: Number.isFinite(time) ? time : Date.now(),
      workbook: this.book,
      original: original ?? null,
      displayName: String(displayName ?? ''),
    });
    return { saved: true, revision: this.revision };
  },
};
