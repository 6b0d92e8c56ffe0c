// Conditional formats: the style a cell shows under the rules that match it. Methods of the document (`this`
// is the SpreadDocument).
import { moveFormula } from './formula-refs.js';
import { parseRange } from './refs.js';
import { within } from './rules.js';

export const conditionalOps = {
  effectiveStyle(s, r, c, cell, calc) {
    const sheet = this.book.sheets[s];
    const rules = sheet.conditionalFormats;
    if (!rules || rules.length === 0) return null;
    let eff = null;
    for (const rule of rules) {
      if (rule.unsupported || !rule.style) continue;
      const ranges = (rule.ranges ?? []).map((t) => parseRange(t)).filter(Boolean);
      const b = ranges.find((x) => within(x, r, c));
      if (!b) continue;
      if (this.ruleMatches(rule.rule ?? rule, s, r, c, b, calc)) eff = { ...(eff ?? {}), ...rule.style };
    }
    return eff;
  },

  ruleMatches(rule, s, r, c, b, calc) {
    const value = calc ? calc.v : null;
    const text = calc ? String(calc.display ?? '') : '';
    const at = (f) => {
      const moved = moveFormula(f.startsWith('=') ? f : `=${f}`, r - b[0], c - b[1]);
      try {
        const v = this.engine.evaluate(moved, s, r, c);
        return v && typeof v === 'object' && 'k' in v ? v : v;
      } catch {
        return null;
      }
    };
    const cmp = (a, x) => (typeof a === 'number' && typeof x === 'number' ? a - x : String(a ?? '').localeCompare(String(x ?? '')));
    switch (rule.type) {
      case 'cellIs': {
        const f1 = at(String(rule.formulas?.[0] ?? rule.formula ?? ''));
        const f2 = rule.formulas?.[1] !== undefined ? at(String(rule.formulas[1])) : null;
        if (value === null || value === undefined) return false;
        const d = cmp(value, f1);
        switch (rule.operator) {
          case 'equal': return d === 0;
          case 'notEqual': return d !== 0;
          case 'greaterThan': return d > 0;
          case 'lessThan': return d < 0;
          case 'greaterThanOrEqual': return d >= 0;
          case 'lessThanOrEqual': return d <= 0;
          case 'between': return d >= 0 && cmp(value, f2) <= 0;
          case 'notBetween': return d < 0 || cmp(value, f2) > 0;
        }
        return false;
      }
      case 'expression': {
        const v = at(String(rule.formula ?? rule.formulas?.[0] ?? ''));
        return v === true || (typeof v === 'number' && v !== 0);
      }
      case 'containsText': return rule.text !== undefined && text.toLowerCase().includes(String(rule.text).toLowerCase());
      case 'notContainsText': return rule.text !== undefined && !text.toLowerCase().includes(String(rule.text).toLowerCase());
      case 'beginsWith': return text.toLowerCase().startsWith(String(rule.text ?? '').toLowerCase());
      case 'endsWith': return text.toLowerCase().endsWith(String(rule.text ?? '').toLowerCase());
      case 'containsBlanks': return text.trim() === '';
      case 'notContainsBlanks': return text.trim() !== '';
      case 'containsErrors': return !!calc && calc.k >= 10;
      case 'notContainsErrors': return !calc || calc.k < 10;
      default: return false;
    }
  },
};
