// The editor's built-in line icons as DrawingML custom geometry: each icon's 24 × 24 drawing
// (paths, circles, ellipses, rounded rectangles) becomes move, line, cubic Bézier and close steps,
// so that any program draws the icon without knowing it.
import { DEFINITIONS, DEFINITION_NAMES } from '../../../kit/icons/defs.js';

export const ICON_NAMES = DEFINITION_NAMES;
// Path coordinates in thousandths of the icon's 24-unit box, so rounding loses nothing visible.
export const ICON_BOX = 24_000;
const K = ICON_BOX / 24;
const NAME = /^[a-z0-9-]{1,40}$/;

export const isIcon = (name) => typeof name === 'string' && NAME.test(name) && Object.hasOwn(DEFINITIONS, name);

const attrs = (tag) => Object.fromEntries([...tag.matchAll(/([a-z]+)="([^"]*)"/g)].map(([, k, v]) => [k, v]));

/** An arc of SVG's endpoint form as cubic Béziers (each at most a quarter turn). */
function arcCurves(x1, y1, rx, ry, phiDeg, large, sweep, x2, y2) {
  if (rx === 0 || ry === 0 || (x1 === x2 && y1 === y2)) return [['L', [x2, y2]]];
  const phi = (phiDeg * Math.PI) / 180;
  const cos = Math.cos(phi);
  const sin = Math.sin(phi);
  const dx = (x1 - x2) / 2;
  const dy = (y1 - y2) / 2;
  const x1p = cos * dx + sin * dy;
  const y1p = -sin * dx + cos * dy;
  rx = Math.abs(rx);
  ry = Math.abs(ry);
  const lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
  if (lambda > 1) {
    rx *= Math.sqrt(lambda);
    ry *= Math.sqrt(lambda);
  }
  const num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
  const den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
  const coef = (large === sweep ? -1 : 1) * Math.sqrt(Math.max(0, num / den));
  const cxp = (coef * rx * y1p) / ry;
  const cyp = (-coef * ry * x1p) / rx;
  const cx = cos * cxp - sin * cyp + (x1 + x2) / 2;
  const cy = sin * cxp + cos * cyp + (y1 + y2) / 2;
  const angle = (ux, uy, vx, vy) => {
    const a = Math.atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    return a;
  };
  const t1 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
  let dt = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
  if (!sweep && dt > 0) dt -= 2 * Math.PI;
  if (sweep && dt < 0) dt += 2 * Math.PI;
  const n = Math.max(1, Math.ceil(Math.abs(dt) / (Math.PI / 2) - 1e-9));
  const step = dt / n;
  const alpha = (4 / 3) * Math.tan(step / 4);
  const at = (t) => [cx + rx * Math.cos(t) * cos - ry * Math.sin(t) * sin, cy + rx * Math.cos(t) * sin + ry * Math.sin(t) * cos];
  const slope = (t) => [-rx * Math.sin(t) * cos - ry * Math.cos(t) * sin, -rx * Math.sin(t) * sin + ry * Math.cos(t) * cos];
  const out = [];
  for (let i = 0; i < n; i++) {
    const a = t1 + i * step;
    const b = a + step;
    const [ax, ay] = at(a);
    const [bx, by] = at(b);
    const [dax, day] = slope(a);
    const [dbx, dby] = slope(b);
    out.push(['C', [ax + alpha * dax, ay + alpha * day], [bx - alpha * dbx, by - alpha * dby], i === n - 1 ? [x2, y2] : [bx, by]]);
  }
  return out;
}

/** SVG path data as absolute M, L, C and Z steps. */
export function svgPathSteps(d) {
  const tokens = String(d).match(/[MmLlHhVvCcSsQqTtAaZz]|-?(?:\d+\.?\d*|\.\d+)(?:e-?\d+)?/g) ?? [];
  const out = [];
  let i = 0;
  let cmd = '';
  let x = 0;
  let y = 0;
  let sx = 0;
  let sy = 0;
  let lastCtrl = null;
  const n = () => Number(tokens[i++]);
  const isNum = () => i < tokens.length && !/^[A-Za-z]$/.test(tokens[i]);
  // An arc's flags may be written without separators ("0 011"): read one digit at a time.
  const flag = () => {
    const t = tokens[i];
    if (t.length > 1 && /^[01]/.test(t)) {
      tokens[i] = t.slice(1);
      return Number(t[0]);
    }
    i++;
    return Number(t);
  };
  while (i < tokens.length) {
    if (/^[A-Za-z]$/.test(tokens[i])) cmd = tokens[i++];
    const rel = cmd === cmd.toLowerCase();
    const ox = rel ? x : 0;
    const oy = rel ? y : 0;
    switch (cmd.toUpperCase()) {
      case 'M':
        x = ox + n();
        y = oy + n();
        sx = x;
        sy = y;
        out.push(['M', [x, y]]);
        // Further pairs after a move are lines.
        cmd = rel ? 'l' : 'L';
        lastCtrl = null;
        break;
      case 'L':
        x = ox + n();
        y = oy + n();
        out.push(['L', [x, y]]);
        lastCtrl = null;
        break;
      case 'H':
        x = ox + n();
        out.push(['L', [x, y]]);
        lastCtrl = null;
        break;
      case 'V':
        y = oy + n();
        out.push(['L', [x, y]]);
        lastCtrl = null;
        break;
      case 'C': {
        const c1 = [ox + n(), oy + n()];
        const c2 = [ox + n(), oy + n()];
        x = ox + n();
        y = oy + n();
        out.push(['C', c1, c2, [x, y]]);
        lastCtrl = c2;
        break;
      }
      case 'S': {
        const c1 = lastCtrl ? [2 * x - lastCtrl[0], 2 * y - lastCtrl[1]] : [x, y];
        const c2 = [ox + n(), oy + n()];
        x = ox + n();
        y = oy + n();
        out.push(['C', c1, c2, [x, y]]);
        lastCtrl = c2;
        break;
      }
      case 'Q': {
        const q = [ox + n(), oy + n()];
        const ex = ox + n();
        const ey = oy + n();
        out.push(['C', [x + (2 / 3) * (q[0] - x), y + (2 / 3) * (q[1] - y)], [ex + (2 / 3) * (q[0] - ex), ey + (2 / 3) * (q[1] - ey)], [ex, ey]]);
        x = ex;
        y = ey;
        lastCtrl = null;
        break;
      }
      case 'A': {
        const rx = n();
        const ry = n();
        const rot = n();
        const large = flag();
        const sweep = flag();
        const ex = ox + n();
        const ey = oy + n();
        out.push(...arcCurves(x, y, rx, ry, rot, large, sweep, ex, ey));
        x = ex;
        y = ey;
        lastCtrl = null;
        break;
      }
      case 'Z':
        out.push(['Z']);
        x = sx;
        y = sy;
        lastCtrl = null;
        break;
      default:
        // A command this reader does not know ends the path rather than misdrawing it.
        return out;
    }
    if (cmd.toUpperCase() === 'Z' && isNum()) cmd = 'L';
  }
  return out;
}

function ellipseSteps(cx, cy, rx, ry) {
  return [
    ['M', [cx + rx, cy]],
    ...arcCurves(cx + rx, cy, rx, ry, 0, 0, 1, cx - rx, cy),
    ...arcCurves(cx - rx, cy, rx, ry, 0, 0, 1, cx + rx, cy),
    ['Z'],
  ];
}

function rectSteps(x, y, w, h, r) {
  r = Math.min(r, w / 2, h / 2);
  if (!r) return [['M', [x, y]], ['L', [x + w, y]], ['L', [x + w, y + h]], ['L', [x, y + h]], ['Z']];
  return svgPathSteps(`M${x + r} ${y}H${x + w - r}A${r} ${r} 0 0 1 ${x + w} ${y + r}V${y + h - r}A${r} ${r} 0 0 1 ${x + w - r} ${y + h}H${x + r}A${r} ${r} 0 0 1 ${x} ${y + h - r}V${y + r}A${r} ${r} 0 0 1 ${x + r} ${y}Z`);
}

/** The icon's drawing as lists of steps, one list per SVG element, in its 24-unit box. */
export function iconSteps(name) {
  if (!isIcon(name)) throw new Error(`Unknown icon: ${name}`);
  const out = [];
  for (const [tag] of DEFINITIONS[name].matchAll(/<(path|circle|ellipse|rect)\b[^>]*\/>/g)) {
    const a = attrs(tag);
    const v = (k, d = 0) => (a[k] === undefined ? d : Number(a[k]));
    if (tag.startsWith('<path')) out.push(svgPathSteps(a.d));
    else if (tag.startsWith('<circle')) out.push(ellipseSteps(v('cx'), v('cy'), v('r'), v('r')));
    else if (tag.startsWith('<ellipse')) out.push(ellipseSteps(v('cx'), v('cy'), v('rx'), v('ry')));
    else out.push(rectSteps(v('x'), v('y'), v('width'), v('height'), v('rx', v('ry'))));
  }
  return out.filter((steps) => steps.length);
}

/** The icon as the `a:custGeom` element's XML (unfilled paths in a 24,000-unit box). */
export function iconCustGeom(name) {
  const pt = ([x, y]) => `<a:pt x="${Math.round(x * K)}" y="${Math.round(y * K)}"/>`;
  const paths = iconSteps(name).map((steps) => {
    const body = steps.map(([op, ...pts]) => {
      if (op === 'M') return `<a:moveTo>${pt(pts[0])}</a:moveTo>`;
      if (op === 'L') return `<a:lnTo>${pt(pts[0])}</a:lnTo>`;
      if (op === 'C') return `<a:cubicBezTo>${pts.map(pt).join('')}</a:cubicBezTo>`;
      return '<a:close/>';
    });
    return `<a:path w="${ICON_BOX}" h="${ICON_BOX}" fill="none">${body.join('')}</a:path>`;
  });
  return `<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l="0" t="0" r="r" b="b"/><a:pathLst>${paths.join('')}</a:pathLst></a:custGeom>`;
}
