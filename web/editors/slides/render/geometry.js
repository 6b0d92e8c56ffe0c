// Outline paths of the preset shapes at a given size (the common ones of DrawingML's preset
// list, with their adjustment values), and of custom geometry. Unknown presets draw as rectangles.
const r2 = (v) => Math.round(v * 100) / 100;
const poly = (pts) => `M${pts.map(([x, y]) => `${r2(x)},${r2(y)}`).join(' L')} Z`;

export const OPEN_PRESETS = new Set(['line', 'straightConnector1', 'bentConnector2', 'bentConnector3', 'curvedConnector3', 'arc']);

/** SVG path data of a preset at w × h; adj: the adjustment values (100000 = 100 %). */
export function presetPath(name, w, h, adj = {}) {
  const ss = Math.min(w, h);
  const a = (key, d) => (Number.isFinite(adj[key]) ? adj[key] : d) / 100000;
  switch (name) {
    case 'ellipse':
    case 'flowChartConnector':
      return `M0,${r2(h / 2)} A${r2(w / 2)},${r2(h / 2)} 0 1 1 ${r2(w)},${r2(h / 2)} A${r2(w / 2)},${r2(h / 2)} 0 1 1 0,${r2(h / 2)} Z`;
    case 'roundRect':
    case 'flowChartAlternateProcess': {
      const r = Math.min(ss * a('adj', 16667), w / 2, h / 2);
      return `M${r2(r)},0 H${r2(w - r)} A${r2(r)},${r2(r)} 0 0 1 ${r2(w)},${r2(r)} V${r2(h - r)} A${r2(r)},${r2(r)} 0 0 1 ${r2(w - r)},${r2(h)} H${r2(r)} A${r2(r)},${r2(r)} 0 0 1 0,${r2(h - r)} V${r2(r)} A${r2(r)},${r2(r)} 0 0 1 ${r2(r)},0 Z`;
    }
    case 'flowChartTerminator': {
      const r = Math.min(w / 2, h / 2);
      return `M${r2(r)},0 H${r2(w - r)} A${r2(r)},${r2(r)} 0 0 1 ${r2(w - r)},${r2(h)} H${r2(r)} A${r2(r)},${r2(r)} 0 0 1 ${r2(r)},0 Z`;
    }
    case 'triangle':
    case 'flowChartExtract':
      return poly([[w * a('adj', 50000), 0], [w, h], [0, h]]);
    case 'rtTriangle':
      return poly([[0, 0], [w, h], [0, h]]);
    case 'diamond':
    case 'flowChartDecision':
      return poly([[w / 2, 0], [w, h / 2], [w / 2, h], [0, h / 2]]);
    case 'parallelogram':
    case 'flowChartInputOutput': {
      const x = Math.min(ss * a('adj', 25000), w);
      return poly([[x, 0], [w, 0], [w - x, h], [0, h]]);
    }
    case 'trapezoid': {
      const x = Math.min(ss * a('adj', 25000), w / 2);
      return poly([[x, 0], [w - x, 0], [w, h], [0, h]]);
    }
    case 'pentagon':
      return poly([[w / 2, 0], [w, h * 0.38], [w * 0.82, h], [w * 0.18, h], [0, h * 0.38]]);
    case 'hexagon': {
      const x = Math.min(ss * a('adj', 25000), w / 2);
      return poly([[x, 0], [w - x, 0], [w, h / 2], [w - x, h], [x, h], [0, h / 2]]);
    }
    case 'octagon': {
      const x = Math.min(ss * a('adj', 29289), w / 2, h / 2);
      return poly([[x, 0], [w - x, 0], [w, x], [w, h - x], [w - x, h], [x, h], [0, h - x], [0, x]]);
    }
    case 'homePlate': {
      const x = Math.min(ss * a('adj', 50000), w);
      return poly([[0, 0], [w - x, 0], [w, h / 2], [w - x, h], [0, h]]);
    }
    case 'chevron': {
      const x = Math.min(ss * a('adj', 50000), w);
      return poly([[0, 0], [w - x, 0], [w, h / 2], [w - x, h], [0, h], [x, h / 2]]);
    }
    case 'rightArrow':
    case 'leftArrow': {
      const body = h * a('adj1', 50000);
      const head = Math.min(ss * a('adj2', 50000), w);
      const y1 = (h - body) / 2;
      const pts = [[0, y1], [w - head, y1], [w - head, 0], [w, h / 2], [w - head, h], [w - head, h - y1], [0, h - y1]];
      return poly(name === 'leftArrow' ? pts.map(([x, y]) => [w - x, y]) : pts);
    }
    case 'upArrow':
    case 'downArrow': {
      const body = w * a('adj1', 50000);
      const head = Math.min(ss * a('adj2', 50000), h);
      const x1 = (w - body) / 2;
      const pts = [[x1, h], [x1, head], [0, head], [w / 2, 0], [w, head], [w - x1, head], [w - x1, h]];
      return poly(name === 'downArrow' ? pts.map(([x, y]) => [x, h - y]) : pts);
    }
    case 'plus':
    case 'mathPlus': {
      const x = ss * a('adj', 25000);
      return poly([[x, 0], [w - x, 0], [w - x, x], [w, x], [w, h - x], [w - x, h - x], [w - x, h], [x, h], [x, h - x], [0, h - x], [0, x], [x, x]]);
    }
    case 'star5': {
      const pts = [];
      for (let i = 0; i < 10; i++) {
        const ang = -Math.PI / 2 + (i * Math.PI) / 5;
        const rr = i % 2 ? 0.382 : 1;
        pts.push([w / 2 + (w / 2) * rr * Math.cos(ang), h / 2 + (h / 2) * rr * Math.sin(ang)]);
      }
      return poly(pts);
    }
    case 'line':
    case 'straightConnector1':
      return `M0,0 L${r2(w)},${r2(h)}`;
    case 'bentConnector2':
      return `M0,0 L${r2(w)},0 L${r2(w)},${r2(h)}`;
    case 'bentConnector3': {
      const x = w * a('adj1', 50000);
      return `M0,0 L${r2(x)},0 L${r2(x)},${r2(h)} L${r2(w)},${r2(h)}`;
    }
    case 'curvedConnector3':
      return `M0,0 C${r2(w / 2)},0 ${r2(w / 2)},${r2(h)} ${r2(w)},${r2(h)}`;
    default:
      return `M0,0 H${r2(w)} V${r2(h)} H0 Z`;
  }
}

/** SVG path data of custom geometry paths scaled to w × h. */
export function customPath(paths, w, h) {
  return paths
    .map((p) => {
      const sx = p.w ? w / p.w : 1;
      const sy = p.h ? h / p.h : 1;
      let out = '';
      let cx = 0;
      let cy = 0;
      for (const cmd of p.cmds) {
        const [op, ...pts] = cmd;
        if (op === 'Z') out += 'Z ';
        else if (op === 'A') {
          // Arc from the current point: wR, hR, start and swing angles (degrees).
          const [wr, hr, st, sw] = pts;
          const rx = wr * sx;
          const ry = hr * sy;
          const s = (st * Math.PI) / 180;
          const e = ((st + sw) * Math.PI) / 180;
          const ox = cx - rx * Math.cos(s);
          const oy = cy - ry * Math.sin(s);
          cx = ox + rx * Math.cos(e);
          cy = oy + ry * Math.sin(e);
          out += `A${r2(rx)},${r2(ry)} 0 ${Math.abs(sw) > 180 ? 1 : 0} ${sw > 0 ? 1 : 0} ${r2(cx)},${r2(cy)} `;
        } else {
          const xy = pts.map(([x, y]) => [x * sx, y * sy]);
          out += `${op}${xy.map(([x, y]) => `${r2(x)},${r2(y)}`).join(' ')} `;
          [cx, cy] = xy[xy.length - 1];
        }
      }
      return out.trim();
    })
    .join(' ');
}

// Presets whose single horizontal adjustment the editor offers as a handle on the top edge:
// [default, position along the top as a function of (value, w, h), limit (w, h)].
const ADJUSTABLE = {
  roundRect: { key: 'adj', def: 16667, along: (v, w, h) => (Math.min(w, h) * v) / 100000, max: () => 50000 },
  triangle: { key: 'adj', def: 50000, along: (v, w) => (w * v) / 100000, max: () => 100000 },
  parallelogram: { key: 'adj', def: 25000, along: (v, w, h) => (Math.min(w, h) * v) / 100000, max: (w, h) => (100000 * w) / Math.min(w, h) },
  trapezoid: { key: 'adj', def: 25000, along: (v, w, h) => (Math.min(w, h) * v) / 100000, max: (w, h) => (50000 * w) / Math.min(w, h) },
  hexagon: { key: 'adj', def: 25000, along: (v, w, h) => (Math.min(w, h) * v) / 100000, max: (w, h) => (50000 * w) / Math.min(w, h) },
  chevron: { key: 'adj', def: 50000, along: (v, w, h) => w - (Math.min(w, h) * v) / 100000, max: (w, h) => (100000 * w) / Math.min(w, h) },
  homePlate: { key: 'adj', def: 50000, along: (v, w, h) => w - (Math.min(w, h) * v) / 100000, max: (w, h) => (100000 * w) / Math.min(w, h) },
};

/** The adjustment handles of a preset shape, in its own frame: [{key, x, y, value}]; custom shapes have none. */
export function adjustHandles(model) {
  const a = ADJUSTABLE[model.geometry];
  if (!a || !(model.w > 0) || !(model.h > 0)) return [];
  const value = Number.isFinite(model.adjustments?.[a.key]) ? model.adjustments[a.key] : a.def;
  return [{ key: a.key, x: a.along(value, model.w, model.h), y: 0, value }];
}

/** The adjustment value that dragging handle `key` to `point` (the shape's frame) sets, clamped. */
export function adjustValue(model, key, point) {
  const a = ADJUSTABLE[model.geometry];
  if (!a || a.key !== key || !(model.w > 0) || !(model.h > 0)) return null;
  const max = a.max(model.w, model.h);
  // The handle's position is linear in the value: solve from two samples.
  const p0 = a.along(0, model.w, model.h);
  const p1 = a.along(100000, model.w, model.h);
  const v = p1 === p0 ? 0 : ((point.x - p0) / (p1 - p0)) * 100000;
  return Math.round(Math.max(0, Math.min(max, v)));
}
