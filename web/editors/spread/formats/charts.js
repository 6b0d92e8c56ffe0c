// Charts of a sheet as a file has them: the chart kind, title and each series' name, categories and
// values from the caches the file saved (what the program that wrote it showed). The chart parts stay
// in the package as they are unless the user changes the chart.
import { readRels } from './xlsx-read.js';
import { attr, descendants, kid, kids, parseXml, textOf } from './xml.js';
import { EDITABLE_CHART } from './chart-xml.js';

const KINDS = { barChart: 'column', bar3DChart: 'column', lineChart: 'line', line3DChart: 'line', pieChart: 'pie', pie3DChart: 'pie', doughnutChart: 'doughnut', areaChart: 'area', area3DChart: 'area', scatterChart: 'scatter', radarChart: 'line' };

/** The points of a cache (strCache or numCache) in index order, with gaps as null. */
function cachePoints(cache) {
  if (!cache) return [];
  const count = Number(attr(kid(cache, 'ptCount'), 'val') ?? 0);
  const out = new Array(Math.min(count, 10_000)).fill(null);
  for (const pt of kids(cache, 'pt')) {
    const i = Number(attr(pt, 'idx'));
    if (Number.isInteger(i) && i >= 0 && i < 10_000) out[i] = textOf(kid(pt, 'v'));
  }
  return out;
}

/** Cached texts of a category or name element (strRef, numRef, multi-level or literal). */
function textsOf(el) {
  if (!el) return [];
  const cache = descendants(el, 'strCache')[0] ?? descendants(el, 'numCache')[0] ?? kid(el, 'strLit') ?? kid(el, 'numLit');
  if (cache) return cachePoints(cache);
  const v = kid(el, 'v');
  return v ? [textOf(v)] : [];
}

function numbersOf(el) {
  const cache = el && (descendants(el, 'numCache')[0] ?? kid(el, 'numLit'));
  return cachePoints(cache).map((v) => (v === null || v === '' || !Number.isFinite(Number(v)) ? null : Number(v)));
}

/** The text of a title element (rich runs joined), or null. */
function titleText(title) {
  if (!title) return null;
  const runs = descendants(title, 't').map(textOf);
  if (runs.length) return runs.join('');
  const cached = textsOf(kid(title, 'tx'));
  return cached.length ? cached.join(' ') : null;
}

/** One chart part read for drawing: {type, title, series [{name, categories, values}], bar direction}. */
export function readChartPart(text) {
  const root = parseXml(text).root;
  const chart = kid(root, 'chart');
  const plot = kid(chart, 'plotArea');
  if (!plot) return null;
  const groups = plot.children.filter((c) => c.name && KINDS[c.local]);
  if (!groups.length) return null;
  const first = groups[0];
  let type = KINDS[first.local];
  if (type === 'column' && attr(kid(first, 'barDir'), 'val') === 'bar') type = 'bar';
  const stacked = ['stacked', 'percentStacked'].includes(attr(kid(first, 'grouping'), 'val'));
  const series = [];
  for (const g of groups) {
    for (const ser of kids(g, 'ser')) {
      const name = textsOf(kid(ser, 'tx'))[0] ?? null;
      const cat = kid(ser, 'cat') ?? kid(ser, 'xVal');
      const val = kid(ser, 'val') ?? kid(ser, 'yVal');
      const one = { name, categories: textsOf(cat), values: numbersOf(val) };
      // Where the data lives, for drawing from the cells (files written without caches have only this).
      const ref = (el) => {
        const f = el && descendants(el, 'f')[0];
        return f ? textOf(f) : undefined;
      };
      if (ref(val)) one.valuesRef = ref(val);
      if (ref(cat)) one.categoriesRef = ref(cat);
      if (ref(kid(ser, 'tx'))) one.nameRef = ref(kid(ser, 'tx'));
      series.push(one);
    }
  }
  const auto = attr(kid(chart, 'autoTitleDeleted'), 'val');
  let title = titleText(kid(chart, 'title'));
  if (title === null && kid(chart, 'title') && auto !== '1' && series.length === 1) title = series[0].name;
  return { type, title: title ?? '', stacked, legend: !!kid(chart, 'legend'), series: series.slice(0, 64) };
}

/** The charts a drawing part holds, each with its anchor (from `anchorOf`). */
export function readCharts(entries, drawingPath, anchorOf, frameOf = () => null) {
  const text = new TextDecoder().decode(entries.get(drawingPath));
  const root = parseXml(text).root;
  const rels = readRels(entries, drawingPath);
  const out = [];
  let k = -1;
  for (const a of root.children) {
    if (!a.name || !/Anchor$/.test(a.local)) continue;
    k++;
    const frame = kid(a, 'graphicFrame');
    const ref = frame && descendants(frame, 'chart')[0];
    const rel = ref && rels.find((r) => r.id === attr(ref, 'id'));
    if (!rel?.path || !entries.has(rel.path)) continue;
    let chart;
    try {
      chart = readChartPart(new TextDecoder().decode(entries.get(rel.path)));
    } catch {
      chart = null;
    }
    if (!chart) continue;
    // Charts the editor made are its own again: they are written anew from the model on every save.
    const own = attr(kid(kid(frame, 'nvGraphicFramePr'), 'cNvPr'), 'descr') === EDITABLE_CHART && a.local === 'oneCellAnchor';
    const place = frameOf(a, k);
    if (own) out.push({ id: `chart${out.length + 1}`, ...chart, anchor: anchorOf(a, k), editable: true });
    // A file's chart can be moved, sized and deleted where its anchor ties it to cells; one placed by
    // absolute page position stays as it is.
    else out.push({ id: `chart${out.length + 1}`, ...chart, anchor: anchorOf(a, k), editable: !!place, imported: true, part: rel.path, ...(place ? { frame: place } : {}) });
  }
  return out;
}
