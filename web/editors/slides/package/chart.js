// Reads a chart part's cached data (what the chart showed when it was last saved) into a small
// model the renderer draws: type, title, categories and series with their colours.
import { kid, kids } from './xml.js';

const C = 'http://schemas.openxmlformats.org/drawingml/2006/chart';
const TYPES = ['barChart', 'bar3DChart', 'lineChart', 'line3DChart', 'pieChart', 'pie3DChart', 'doughnutChart', 'areaChart', 'area3DChart', 'scatterChart'];
const num = (v, d) => (Number.isFinite(Number.parseFloat(v)) ? Number.parseFloat(v) : d);

const local = (el, name) => (el ? [...el.children].find((c) => c.localName === name) ?? null : null);
const val = (el, name) => local(el, name)?.getAttribute('val') ?? null;

/** The cached points of a data reference (numRef, strRef, numLit, strLit, multiLvlStrRef). */
function points(ref) {
  if (!ref) return [];
  const cache = [...ref.getElementsByTagNameNS(C, 'numCache'), ...ref.getElementsByTagNameNS(C, 'strCache'), ...ref.getElementsByTagNameNS(C, 'lvl')][0]
    ?? local(ref, 'numLit') ?? local(ref, 'strLit') ?? (['numLit', 'strLit'].includes(ref.localName) ? ref : null);
  const src = cache ?? ref;
  const count = Number(val(src, 'ptCount')) || 0;
  const out = new Array(count).fill(null);
  for (const pt of kids(src, C, 'pt')) {
    const i = Number(pt.getAttribute('idx'));
    const v = kid(pt, C, 'v')?.textContent ?? null;
    if (Number.isInteger(i) && i >= 0 && i < 100000) out[i] = v;
  }
  return out;
}

const text = (el) => (el ? [...el.getElementsByTagNameNS('*', 't'), ...el.getElementsByTagNameNS(C, 'v')].map((t) => t.textContent).join('') : '');

/**
 * The chart in part `part`: {type (bar, column, line, pie, doughnut, area, scatter, or null when
 * nothing is drawable), grouping, title, categories, series [{name, values, xValues, color}],
 * legend, holeSize, firstSliceAngle}. colour(spPr) resolves a shape-property fill to "#rrggbb".
 */
export function readChart(root, colour) {
  const chart = local(root, 'chart');
  const plot = local(chart, 'plotArea');
  const el = plot && [...plot.children].find((c) => TYPES.includes(c.localName));
  if (!el) return { type: null, series: [], categories: [] };
  let type = el.localName.replace(/3D/, '').replace(/Chart$/, '');
  if (type === 'bar') type = val(el, 'barDir') === 'bar' ? 'bar' : 'column';
  const series = kids(el, C, 'ser').map((ser) => {
    const values = points(local(ser, type === 'scatter' ? 'yVal' : 'val')).map((v) => (v === null ? null : num(v, null)));
    const xValues = type === 'scatter' ? points(local(ser, 'xVal')).map((v) => num(v, null)) : null;
    const props = local(ser, 'spPr');
    const pointColors = kids(ser, C, 'dPt').map((d) => [Number(val(d, 'idx')), colour(local(d, 'spPr'))]).filter(([, c]) => c);
    return {
      name: text(local(ser, 'tx')),
      values,
      xValues,
      categories: points(local(ser, type === 'scatter' ? 'xVal' : 'cat')),
      color: colour(props),
      line: colour(props, 'ln'),
      pointColors: Object.fromEntries(pointColors),
    };
  });
  // The chart's own background, text colour and value labels.
  const defRPr = local(root, 'txPr')?.getElementsByTagNameNS('*', 'defRPr')[0] ?? null;
  const labelled = (d) => val(local(d, 'dLbls'), 'showVal') === '1';
  const title = local(chart, 'title');
  const autoDeleted = val(chart, 'autoTitleDeleted') === '1';
  return {
    type,
    grouping: val(el, 'grouping') ?? 'clustered',
    title: title ? text(local(title, 'tx')) || (series.length === 1 ? series[0].name : '') : autoDeleted || series.length !== 1 ? '' : series[0].name,
    categories: series[0]?.categories ?? [],
    series,
    legend: !!local(chart, 'legend'),
    holeSize: num(val(el, 'holeSize'), 50),
    firstSliceAngle: num(val(el, 'firstSliceAng'), 0),
    background: colour(local(root, 'spPr')),
    plotFill: colour(local(plot, 'spPr')),
    textColor: defRPr && colour(defRPr) !== 'none' ? colour(defRPr) : null,
    labels: labelled(el) || kids(el, C, 'ser').some(labelled),
  };
}
