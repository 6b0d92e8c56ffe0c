// A chart drawn as SVG from its model (kind, title, series with categories and values): columns or
// bars, lines, areas, pies and doughnuts, with a value axis, category labels and a legend.
const NS = 'http://www.w3.org/2000/svg';
import { CHART_PALETTE } from '../formats/chart-xml.js';
const PALETTE = CHART_PALETTE;

/** Round steps for a value axis from lo to hi: {lo, hi, step}. */
export function niceScale(lo, hi, ticks = 5) {
  if (!(hi > lo)) {
    if (hi === lo) [lo, hi] = hi === 0 ? [0, 1] : hi > 0 ? [0, hi] : [hi, 0];
    else [lo, hi] = [0, 1];
  }
  const raw = (hi - lo) / ticks;
  const mag = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 2.5, 5, 10].map((m) => m * mag).find((s) => s >= raw) ?? 10 * mag;
  return { lo: Math.floor(lo / step) * step, hi: Math.ceil(hi / step) * step, step };
}

const label = (v) => (Math.abs(v) >= 1e6 || (Math.abs(v) < 1e-3 && v !== 0) ? v.toExponential(1) : String(Math.round(v * 1000) / 1000));

export function chartSvg(doc, chart, width, height) {
  const svg = doc.createElementNS(NS, 'svg');
  svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
  svg.setAttribute('width', String(width));
  svg.setAttribute('height', String(height));
  svg.setAttribute('role', 'img');
  svg.setAttribute('aria-label', chart.title || chart.type);
  const add = (name, attrs, parent = svg, text) => {
    const n = doc.createElementNS(NS, name);
    for (const [k, v] of Object.entries(attrs)) n.setAttribute(k, String(v));
    if (text !== undefined) n.textContent = text;
    parent.append(n);
    return n;
  };
  add('rect', { x: 0, y: 0, width, height, fill: '#ffffff', stroke: '#c8ccd2' });
  const series = (chart.series ?? []).filter((s) => Array.isArray(s.values));
  let top = 8;
  if (chart.title) {
    add('text', { x: width / 2, y: 22, 'text-anchor': 'middle', 'font-size': 14, 'font-family': 'sans-serif', fill: '#1d1f23', class: 'tv-chart-title' }, svg, chart.title);
    top = 32;
  }
  const round = chart.type === 'pie' || chart.type === 'doughnut';
  const names = round ? (series[0]?.categories ?? []) : series.map((s, i) => s.name ?? `계열${i + 1}`);
  const legendH = chart.legend !== false && names.length ? 20 : 0;
  const bottom = height - 8 - legendH;
  if (legendH) {
    let x = 10;
    names.slice(0, 12).forEach((n, i) => {
      add('rect', { x, y: height - 20, width: 10, height: 10, fill: PALETTE[i % PALETTE.length] });
      add('text', { x: x + 14, y: height - 11, 'font-size': 11, 'font-family': 'sans-serif', fill: '#3b3f45' }, svg, String(n ?? ''));
      x += 24 + String(n ?? '').length * 7;
    });
  }
  if (!series.length || bottom - top < 20) return svg;

  if (round) {
    const values = series[0].values.map((v) => (v > 0 ? v : 0));
    const total = values.reduce((a, b) => a + b, 0);
    const r = Math.max(4, Math.min(width - 20, bottom - top) / 2 - 4);
    const cx = width / 2;
    const cy = (top + bottom) / 2;
    let angle = -Math.PI / 2;
    values.forEach((v, i) => {
      if (!total || !v) return;
      const sweep = (v / total) * Math.PI * 2;
      const fill = PALETTE[i % PALETTE.length];
      if (sweep >= Math.PI * 2 - 1e-9) add('circle', { cx, cy, r, fill, class: 'tv-chart-mark' });
      else {
        const [x1, y1] = [cx + r * Math.cos(angle), cy + r * Math.sin(angle)];
        const [x2, y2] = [cx + r * Math.cos(angle + sweep), cy + r * Math.sin(angle + sweep)];
        add('path', { d: `M${cx},${cy}L${x1},${y1}A${r},${r} 0 ${sweep > Math.PI ? 1 : 0} 1 ${x2},${y2}Z`, fill, stroke: '#ffffff', class: 'tv-chart-mark' });
      }
      angle += sweep;
    });
    if (chart.type === 'doughnut') add('circle', { cx, cy, r: r / 2, fill: '#ffffff' });
    return svg;
  }

  const count = Math.max(...series.map((s) => s.values.length), 1);
  const cats = series.find((s) => s.categories?.length)?.categories ?? [];
  const all = series.flatMap((s) => s.values.filter((v) => v !== null));
  let lo = Math.min(0, ...all);
  let hi = Math.max(0, ...all);
  if (chart.stacked) {
    hi = 0;
    lo = 0;
    for (let i = 0; i < count; i++) {
      const up = series.reduce((a, s) => a + Math.max(0, s.values[i] ?? 0), 0);
      const down = series.reduce((a, s) => a + Math.min(0, s.values[i] ?? 0), 0);
      hi = Math.max(hi, up);
      lo = Math.min(lo, down);
    }
  }
  const scale = niceScale(lo, hi);
  const horizontal = chart.type === 'bar';
  const left = 44;
  const right = width - 10;
  const plotBottom = bottom - 16;
  const span = scale.hi - scale.lo;
  // Value → position along the value axis (y for columns, lines and areas; x for bars).
  const pos = (v) => (horizontal ? left + ((v - scale.lo) / span) * (right - left) : plotBottom - ((v - scale.lo) / span) * (plotBottom - top));
  for (let v = scale.lo; v <= scale.hi + scale.step / 2; v += scale.step) {
    const p = pos(v);
    if (horizontal) {
      add('line', { x1: p, y1: top, x2: p, y2: plotBottom, stroke: '#e3e5e8' });
      add('text', { x: p, y: plotBottom + 12, 'text-anchor': 'middle', 'font-size': 10, 'font-family': 'sans-serif', fill: '#5f646b' }, svg, label(v));
    } else {
      add('line', { x1: left, y1: p, x2: right, y2: p, stroke: '#e3e5e8' });
      add('text', { x: left - 4, y: p + 3, 'text-anchor': 'end', 'font-size': 10, 'font-family': 'sans-serif', fill: '#5f646b' }, svg, label(v));
    }
  }
  const band = ((horizontal ? plotBottom - top : right - left) / count);
  const bandAt = (i) => (horizontal ? top + band * i : left + band * i);
  cats.slice(0, count).forEach((c, i) => {
    if (horizontal) add('text', { x: left - 4, y: bandAt(i) + band / 2 + 3, 'text-anchor': 'end', 'font-size': 10, 'font-family': 'sans-serif', fill: '#5f646b' }, svg, String(c ?? ''));
    else add('text', { x: bandAt(i) + band / 2, y: bottom - 2, 'text-anchor': 'middle', 'font-size': 10, 'font-family': 'sans-serif', fill: '#5f646b' }, svg, String(c ?? ''));
  });
  const zero = pos(Math.max(scale.lo, Math.min(scale.hi, 0)));
  if (chart.type === 'column' || chart.type === 'bar') {
    const inner = band * 0.7;
    const each = chart.stacked ? inner : inner / series.length;
    const up = new Array(count).fill(0);
    const down = new Array(count).fill(0);
    series.forEach((s, k) => {
      s.values.forEach((v, i) => {
        if (v === null) return;
        let a;
        let b;
        if (chart.stacked) {
          const base = v >= 0 ? up[i] : down[i];
          [a, b] = [pos(base), pos(base + v)];
          if (v >= 0) up[i] += v;
          else down[i] += v;
        } else [a, b] = [zero, pos(v)];
        const off = bandAt(i) + (band - inner) / 2 + (chart.stacked ? 0 : each * k);
        const rect = horizontal
          ? { x: Math.min(a, b), y: off, width: Math.abs(b - a), height: each }
          : { x: off, y: Math.min(a, b), width: each, height: Math.abs(b - a) };
        add('rect', { ...rect, fill: PALETTE[k % PALETTE.length], class: 'tv-chart-mark' });
      });
    });
  } else {
    series.forEach((s, k) => {
      const pts = s.values.map((v, i) => (v === null ? null : [bandAt(i) + band / 2, pos(v)])).filter(Boolean);
      if (!pts.length) return;
      const color = PALETTE[k % PALETTE.length];
      if (chart.type === 'area') {
        add('path', { d: `M${pts[0][0]},${zero}${pts.map(([x, y]) => `L${x},${y}`).join('')}L${pts.at(-1)[0]},${zero}Z`, fill: color, 'fill-opacity': 0.6, class: 'tv-chart-mark' });
      } else {
        add('polyline', { points: pts.map((p) => p.join(',')).join(' '), fill: 'none', stroke: color, 'stroke-width': 2, class: 'tv-chart-mark' });
        for (const [x, y] of pts) add('circle', { cx: x, cy: y, r: 2.5, fill: color });
      }
    });
  }
  add('line', horizontal ? { x1: zero, y1: top, x2: zero, y2: plotBottom, stroke: '#8a8f96' } : { x1: left, y1: zero, x2: right, y2: zero, stroke: '#8a8f96' });
  return svg;
}
