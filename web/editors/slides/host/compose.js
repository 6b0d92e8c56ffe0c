// Composing a slide from a list of new elements: coordinates as a small slide program (numbers or
// "=" expressions over variables, the canvas and earlier elements' edges), text frames measured and
// fitted before anything is written, then every element added in one undo step.
import { textHeight } from '../render/render.js';
import { ATTACHABLE, siteIndex, sitePoint } from '../package/connector.js';

const err = (message, code, data) => Object.assign(new Error(message), { code }, data === undefined ? {} : { data });
const COLOUR = /^#[0-9a-fA-F]{6}$/;
const KEY = /^[A-Za-z_][A-Za-z0-9_]{0,39}$/;
const FUNCTIONS = {
  min: (...a) => (a.length ? Math.min(...a) : NaN),
  max: (...a) => (a.length ? Math.max(...a) : NaN),
  round: (v) => Math.round(v),
  floor: (v) => Math.floor(v),
  ceil: (v) => Math.ceil(v),
  abs: (v) => Math.abs(v),
};
export const TYPE_FLOOR_PX = 13;
const DEFAULT_FONT_PX = 24;
const INSETS = { l: 9.6, t: 4.8, r: 9.6, b: 4.8 };
const DASHES = ['solid', 'dash', 'dot', 'dashDot', 'lgDash', 'lgDashDot', 'lgDashDotDot', 'sysDash', 'sysDot', 'sysDashDot', 'sysDashDotDot'];

/** The value of an expression (without its leading "=") over the names in `scope`; never runs code. */
export function evaluate(source, scope) {
  const text = String(source).replace(/×/g, '*').replace(/÷/g, '/');
  const tokens = [];
  const re = /\s*(?:(\d+(?:\.\d+)?|\.\d+)|([A-Za-z_][A-Za-z0-9_]*(?:\.[A-Za-z_][A-Za-z0-9_]*)?)|([-+*/(),]))/y;
  let at = 0;
  while (at < text.length) {
    if (/^\s*$/.test(text.slice(at))) break;
    re.lastIndex = at;
    const m = re.exec(text);
    if (!m) throw err(`Cannot read the expression at "${text.slice(at, at + 12)}"`, -32602);
    tokens.push(m[1] !== undefined ? { num: Number(m[1]) } : m[2] !== undefined ? { name: m[2] } : { op: m[3] });
    at = re.lastIndex;
  }
  let i = 0;
  const peek = () => tokens[i];
  const take = (op) => (tokens[i]?.op === op ? (i++, true) : false);
  const expr = () => {
    let v = term();
    for (;;) {
      if (take('+')) v += term();
      else if (take('-')) v -= term();
      else return v;
    }
  };
  const term = () => {
    let v = factor();
    for (;;) {
      if (take('*')) v *= factor();
      else if (take('/')) v /= factor();
      else return v;
    }
  };
  const factor = () => {
    if (take('-')) return -factor();
    if (take('+')) return factor();
    if (take('(')) {
      const v = expr();
      if (!take(')')) throw err('A parenthesis is not closed', -32602);
      return v;
    }
    const t = peek();
    if (!t) throw err('The expression ends too early', -32602);
    i++;
    if (t.num !== undefined) return t.num;
    if (t.name === undefined) throw err(`Unexpected "${t.op}" in the expression`, -32602);
    if (tokens[i]?.op === '(' && Object.hasOwn(FUNCTIONS, t.name)) {
      i++;
      const args = [];
      if (!take(')')) {
        do args.push(expr());
        while (take(','));
        if (!take(')')) throw err(`${t.name}( is not closed`, -32602);
      }
      return FUNCTIONS[t.name](...args);
    }
    if (!Object.hasOwn(scope, t.name)) throw err(`Unknown name in the expression: ${t.name}`, -32602);
    return scope[t.name];
  };
  const v = expr();
  if (i !== tokens.length) throw err('The expression has more after its end', -32602);
  if (!Number.isFinite(v)) throw err('The expression gives no finite number', -32602);
  return v;
}

const valueOf = (v, scope, what) => {
  if (typeof v === 'number' && Number.isFinite(v)) return v;
  if (typeof v === 'string' && v.startsWith('=')) return evaluate(v.slice(1), scope);
  throw err(`${what} must be a number or an expression beginning with "="`, -32602);
};

/** The text model the measurement reads: one run per paragraph at the element's size. */
const measureModel = (paragraphs, px, insets) => ({
  paragraphs: paragraphs.map((text) => ({ runs: [{ text, size: px }], size: px })),
  insets,
});

/** An element's edges as names later expressions may use. */
function edges(scope, key, { x, y, w, h }) {
  Object.assign(scope, {
    [`${key}.left`]: x, [`${key}.top`]: y, [`${key}.right`]: x + w, [`${key}.bottom`]: y + h,
    [`${key}.width`]: w, [`${key}.height`]: h, [`${key}.centerX`]: x + w / 2, [`${key}.centerY`]: y + h / 2,
  });
}

/**
 * A connector element: 2–8 points, its outline, and ends (`from`, `to`: {key, site}) attached to
 * earlier rectangles, rounded rectangles or ellipses, each end point within a pixel of its site.
 */
function layoutConnector(e, where, scope, earlier) {
  const pts = e.points;
  if (!Array.isArray(pts) || pts.length < 2 || pts.length > 8) throw err(`${where}: points must hold 2–8 points`, -32602);
  const points = pts.map((p, i) => [valueOf(p?.x, scope, `${where}.points[${i}].x`), valueOf(p?.y, scope, `${where}.points[${i}].y`)]);
  for (let i = 1; i < points.length; i++) {
    if (points[i][0] === points[i - 1][0] && points[i][1] === points[i - 1][1]) throw err(`${where}: points[${i}] repeats the point before it`, -32602);
  }
  const line = { stroke: e.stroke ?? '#404040', strokeWidth: e.strokeWidth ?? 1.5, dash: e.dash ?? 'solid', head: e.head ?? 'none', tail: e.tail ?? 'none' };
  if (!(line.stroke === 'none' || COLOUR.test(String(line.stroke)))) throw err(`${where}: stroke must be none or a colour as #rrggbb`, -32602);
  if (typeof line.strokeWidth !== 'number' || !(line.strokeWidth >= 0.1 && line.strokeWidth <= 20)) throw err(`${where}: strokeWidth must be 0.1–20`, -32602);
  if (!DASHES.includes(line.dash)) throw err(`${where}: dash must be one of ${DASHES.join(', ')}`, -32602);
  for (const k of ['head', 'tail']) if (!['none', 'triangle'].includes(line[k])) throw err(`${where}: ${k} must be none or triangle`, -32602);
  const end = (name, point) => {
    const c = e[name];
    if (c === undefined || c === null) return null;
    const target = earlier.find((l) => l.key === c?.key);
    if (!target || target.kind !== 'shape' || !ATTACHABLE.has(target.element.geometry)) {
      throw err(`${where}.${name}: a connector attaches to an earlier rectangle, rounded rectangle or ellipse by its key`, -32602);
    }
    if (!Number.isInteger(c.site) || c.site < 0 || c.site > 3) throw err(`${where}.${name}.site must be 0 (top), 1 (left), 2 (bottom) or 3 (right)`, -32602);
    const [sx, sy] = sitePoint(target, c.site);
    if (Math.hypot(point[0] - sx, point[1] - sy) > 1) throw err(`${where}.${name}: the end point must lie within 1 pixel of site ${c.site} of ${c.key} (${sx}, ${sy})`, -32602);
    return { key: c.key, site: c.site, geometry: target.element.geometry };
  };
  const xs = points.map((p) => p[0]);
  const ys = points.map((p) => p[1]);
  const x = Math.min(...xs);
  const y = Math.min(...ys);
  return {
    key: e.key, kind: 'connector', x, y, w: Math.max(...xs) - x, h: Math.max(...ys) - y, points, line,
    ends: { start: end('from', points[0]), end: end('to', points[points.length - 1]) }, paragraphs: [], element: e,
  };
}

/**
 * Checks and lays out the elements on a canvas of width × height: every coordinate resolved, every text
 * frame measured and fitted. Returns {vars, elements: [{key, kind, x, y, w, h, …}], grown, problems, small}.
 */
export function layoutElements({ elements, vars = {}, width, height }) {
  if (!Array.isArray(elements) || elements.length < 1 || elements.length > 128) throw err('elements must hold 1–128 elements', -32602);
  const scope = { W: width, H: height };
  const names = Object.keys(vars ?? {});
  if (names.length > 64) throw err('vars holds at most 64 names', -32602);
  const resolved = {};
  for (const name of names) {
    if (!KEY.test(name) || name === 'W' || name === 'H' || Object.hasOwn(FUNCTIONS, name)) throw err(`Invalid variable name: ${name}`, -32602);
    resolved[name] = valueOf(vars[name], scope, `vars.${name}`);
    scope[name] = resolved[name];
  }
  const keys = new Set();
  const out = [];
  const grown = [];
  const problems = [];
  const small = [];
  for (const [n, e] of elements.entries()) {
    const where = `elements[${n}]`;
    if (!e || typeof e !== 'object') throw err(`${where} must be an object`, -32602);
    if (!KEY.test(String(e.key ?? '')) || keys.has(e.key) || Object.hasOwn(scope, e.key)) throw err(`${where}: key must be a unique name of letters, digits and _`, -32602);
    if (e.kind !== 'text' && e.kind !== 'shape' && e.kind !== 'connector') throw err(`${where}: kind must be text, shape or connector`, -32602);
    keys.add(e.key);
    if (e.kind === 'connector') {
      const laid = layoutConnector(e, where, scope, out);
      if (laid.points.some(([px, py]) => px < -1 || py < -1 || px > width + 1 || py > height + 1)) {
        problems.push({ key: e.key, problem: 'outside the canvas', rect: { x: laid.x, y: laid.y, w: laid.w, h: laid.h } });
      }
      edges(scope, e.key, laid);
      out.push(laid);
      continue;
    }
    const paragraphs = e.paragraphs ?? (e.kind === 'shape' ? [] : null);
    if (!Array.isArray(paragraphs) || (e.kind === 'text' && paragraphs.length < 1) || paragraphs.length > 64
      || paragraphs.some((p) => typeof p !== 'string' || p.length > 4_000 || /[\r\n\v\u2028\u2029]/.test(p))) {
      throw err(`${where}: paragraphs must be ${e.kind === 'text' ? '1' : '0'}–64 strings without line breaks, up to 4,000 characters each`, -32602);
    }
    const px = e.fontSize ?? DEFAULT_FONT_PX;
    if (typeof px !== 'number' || !(px >= 1 && px <= 120)) throw err(`${where}: fontSize must be 1–120`, -32602);
    for (const k of ['color', 'fill']) if (e[k] !== undefined && !(typeof e[k] === 'string' && (COLOUR.test(e[k]) || (k === 'fill' && e[k] === 'none')))) throw err(`${where}: ${k} must be a colour as #rrggbb${k === 'fill' ? ' or none' : ''}`, -32602);
    if (e.stroke !== undefined && !(typeof e.stroke === 'string' && (e.stroke === 'none' || COLOUR.test(e.stroke)))) throw err(`${where}: stroke must be none or a colour as #rrggbb`, -32602);
    if (e.spans !== undefined) {
      const ok = Array.isArray(e.spans) && e.spans.length >= 1 && e.spans.length <= 96 && e.spans.every((s) => s && typeof s.text === 'string' && s.text && paragraphs.join('\n').includes(s.text));
      if (!ok) throw err(`${where}: spans must be 1–96 pieces of the element's own text`, -32602);
    }
    const x = valueOf(e.x ?? 80, scope, `${where}.x`);
    const y = valueOf(e.y ?? 80, scope, `${where}.y`);
    let w = valueOf(e.w ?? 500, scope, `${where}.w`);
    const auto = e.h === 'auto';
    let h = auto ? 0 : valueOf(e.h ?? 100, scope, `${where}.h`);
    if (!(w > 0) || (!auto && !(h > 0))) throw err(`${where}: w and h must be above 0`, -32602);
    const spacing = (e.spacing ?? 100) / 100;
    const insets = { ...INSETS };
    const fitted = { key: e.key, kind: e.kind, x, y, w, h, px, paragraphs, insets };
    if (paragraphs.some((p) => p)) {
      const lineH = px * 1.2 * spacing;
      const measure = () => textHeight(measureModel(paragraphs, px * spacing, insets), w);
      let need = measure();
      if (auto) h = Math.ceil(need);
      else if (need > h + 0.5 && e.growToFit !== false) {
        // A shape gives up its top and bottom insets first.
        if (e.kind === 'shape') {
          insets.t = 0;
          insets.b = 0;
          need = measure();
        }
        if (need > h + 0.5 && (need - h < lineH || e.growToFit === true)) {
          if (e.growToFit === true) {
            w += Math.min(2, w * 0.02);
            need = measure();
          }
          const limit = e.growToFit === true ? 3 * h : h + lineH;
          if (need <= limit) {
            const extra = Math.ceil(need) - h;
            // The frame grows keeping its anchor.
            if (e.anchor === 'ctr') fitted.y = y - extra / 2;
            else if (e.anchor === 'b') fitted.y = y - extra;
            h = Math.ceil(need);
            grown.push(e.key);
          }
        }
      }
      if (need > h + 0.5 && !auto) problems.push({ key: e.key, problem: 'overflow', need: Math.ceil(need), h });
      // A word wider than its frame is never repaired.
      const avail = w - insets.l - insets.r;
      const widest = Math.max(...paragraphs.flatMap((p) => p.split(/\s+/)).map((word) => [...word].reduce((a, ch) => a + (/[\u1100-\u11ff\u2e80-\ua4cf\uac00-\ud7af\uf900-\ufaff\uff00-\uffef]/.test(ch) ? 1 : 0.55), 0) * px));
      if (widest > avail + 0.5) problems.push({ key: e.key, problem: 'word wider than its frame', need: Math.ceil(widest), w: avail });
      if (px < TYPE_FLOOR_PX) small.push(e.key);
    }
    Object.assign(fitted, { w, h });
    if (fitted.x < -1 || fitted.y < -1 || fitted.x + w > width + 1 || fitted.y + h > height + 1) {
      problems.push({ key: e.key, problem: 'outside the canvas', rect: { x: fitted.x, y: fitted.y, w, h } });
    }
    edges(scope, e.key, fitted);
    out.push({ ...fitted, element: e });
  }
  return { vars: resolved, elements: out, grown, problems, small };
}

/** Writes laid-out elements onto slide `index` of `doc` (inside an undo step); returns [{key, id}]. */
export function writeElements(doc, index, laid) {
  const ids = new Map();
  return laid.elements.map((l) => {
    const e = l.element;
    if (l.kind === 'connector') {
      const attach = (c) => (c ? { id: ids.get(c.key), idx: siteIndex(c.geometry, c.site) } : null);
      const id = doc.addConnector(index, { points: l.points, connections: { start: attach(l.ends.start), end: attach(l.ends.end) }, ...l.line });
      return { key: l.key, id };
    }
    const text = l.paragraphs.join('\n');
    const box = { x: l.x, y: l.y, w: l.w, h: l.h };
    const id = l.kind === 'text' ? doc.addText(index, { ...box, text }) : doc.addShape(index, { ...box, geometry: e.geometry, text });
    if (l.kind === 'shape') {
      if (e.fill !== undefined) doc.setFill(index, id, e.fill);
      if (e.stroke !== undefined) doc.setStroke(index, id, e.stroke, e.strokeWidth ?? 1.5);
    }
    if (text) {
      const style = { size: Math.round(((l.px * 72) / 96) * 100) / 100 };
      if (e.color) style.color = e.color;
      if (e.family) style.font = e.family;
      if (e.bold !== undefined) style.bold = !!e.bold;
      if (e.italic !== undefined) style.italic = !!e.italic;
      if (e.align) style.align = e.align;
      if (e.bullets) style.bullet = e.bullets === 'number' ? 'number' : 'bullet';
      if (e.spacing) style.lineSpacing = e.spacing;
      doc.styleText(index, id, {}, style);
      for (const span of e.spans ?? []) {
        const from = text.indexOf(span.text);
        const s = {};
        for (const k of ['bold', 'italic', 'underline']) if (span[k] !== undefined) s[k] = !!span[k];
        if (span.color && COLOUR.test(span.color)) s.color = span.color;
        if (typeof span.fontSize === 'number' && span.fontSize >= 1 && span.fontSize <= 120) s.size = Math.round(((span.fontSize * 72) / 96) * 100) / 100;
        if (Object.keys(s).length) doc.styleText(index, id, { from, to: from + span.text.length }, s);
      }
      doc.setTextLayout(index, id, { insets: l.insets, anchor: e.anchor });
    }
    ids.set(l.key, id);
    return { key: l.key, id };
  });
}
