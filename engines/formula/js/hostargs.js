// Arguments of host functions: each is evaluated at most once, on demand, as a
// reference, a value or a grid; and the helpers that apply a scalar function
// element by element over array arguments.

import { K, KError, Grid, Ref, err } from './values.js';
import { guard } from './coerce.js';

export class HostArg {
  constructor(ctx, node) {
    this.ctx = ctx;
    this.node = node;
    this.done = false;
    this.result = undefined;
  }
  get missing() {
    return this.node.t === 'missing';
  }
  /** Value, Grid or Ref as the expression gives it. */
  raw() {
    if (!this.done) {
      this.result = this.missing ? null : this.ctx.evalNode(this.node);
      this.done = true;
    }
    return this.result;
  }
  ref() {
    const r = this.raw();
    return r instanceof Ref ? r : null;
  }
  /** A value, or a Grid for several cells. */
  any() {
    const r = this.raw();
    if (r instanceof Ref) return r.single ? this.ctx.readCell(r.sheet, r.r1, r.c1) : this.ctx.readGrid(r);
    return r;
  }
  value() {
    const v = this.any();
    if (v instanceof Grid) return v.rows * v.cols === 1 ? v.data[0] : err(K.VALUE);
    return v;
  }
  grid() {
    const v = this.any();
    return v instanceof Grid ? v : Grid.scalar(v);
  }
  /** Values with where they came from: a range or array (true) or a direct argument. */
  values() {
    const v = this.any();
    if (v instanceof Grid) return { list: v.data, range: true };
    return { list: this.missing ? [] : [v], range: this.raw() instanceof Ref };
  }
}

/**
 * Calls f(ctx, values) with scalar arguments; array arguments in the positions
 * `spread` (all when omitted) make an array result, element by element.
 */
export function broadcast(ctx, args, f, spread) {
  const vals = args.map((a) => (a.missing ? null : a.any()));
  let rows = 1, cols = 1, any = false;
  vals.forEach((v, i) => {
    if (v instanceof Grid && (!spread || spread.includes(i))) {
      if (v.rows * v.cols > 1) any = true;
      rows = Math.max(rows, v.rows);
      cols = Math.max(cols, v.cols);
    }
  });
  const g = guard(f);
  if (!any) return g(ctx, vals.map((v) => (v instanceof Grid ? v.data[0] : v)));
  const out = new Grid(rows, cols);
  for (let r = 0; r < rows; r++)
    for (let c = 0; c < cols; c++) {
      const at = vals.map((v, i) => {
        if (!(v instanceof Grid) || (spread && !spread.includes(i))) return v;
        const rr = v.rows === 1 ? 0 : r, cc = v.cols === 1 ? 0 : c;
        return rr < v.rows && cc < v.cols ? v.get(rr, cc) : err(K.NA);
      });
      out.set(r, c, g(ctx, at));
    }
  return out;
}

/** A host function over scalar arguments. */
export function scalarFn(min, max, f, spread) {
  return { min, max, elementwise: true, call: (ctx, args) => broadcast(ctx, args, f, spread) };
}

/** The first error among values, if any. */
export function firstError(list) {
  for (const v of list) if (v instanceof KError) return v;
  return null;
}
