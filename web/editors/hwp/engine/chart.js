// Charts put in from data: a chart object (bar, line or pie) in a paragraph of its own after the
// caret's, with a caption paragraph of the title and the series in their colours. The engine draws it
// as a picture; HWPX keeps it as a chart part with its data (Chart/chartN.xml), HWP and HWPML as the
// picture.
import { encodePng } from './png.js';
import { paragraph as makeParagraph, fmtAt, charFormat } from './model.js';

const W = 480, H = 300;
const COLOURS = ['#4472c4', '#ed7d31', '#a5a5a5', '#ffc000', '#5b9bd5', '#70ad47', '#264478', '#9e480e', '#636363', '#997300', '#255e91', '#43682b'];
const KINDS = ['bar', 'line', 'pie'];
const rgbOf = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));

/** The chart's data when it can be drawn, else null. */
export function checked(chart) {
  const c = typeof chart === 'string' ? JSON.parse(chart) : chart;
  if (!c || !KINDS.includes(c.kind) || !Array.isArray(c.labels) || !Array.isArray(c.series)) return null;
  const labels = c.labels.map((x) => String(x ?? '').replace(/[\u0000-\u001f\u007f]/g, ''));
  if (!labels.length || labels.length > 100 || !c.series.length || c.series.length > COLOURS.length) return null;
  const series = c.series.map((s) => ({ name: String(s?.name ?? '').replace(/[\u0000-\u001f\u007f]/g, '').slice(0, 100), values: Array.isArray(s?.values) ? s.values.map(Number) : [] }));
  if (series.some((s) => s.values.length !== labels.length || s.values.some((v) => !Number.isFinite(v)))) return null;
  if (c.kind === 'pie' && (series.length !== 1 || series[0].values.some((v) => v < 0) || !series[0].values.some((v) => v > 0))) return null;
  return { kind: c.kind, title: String(c.title ?? '').replace(/[\u0000-\u001f\u007f]/g, '').slice(0, 200), labels, series };
}

function draw(c) {
  const px = new Uint8Array(W * H * 3).fill(255);
  const put = (x, y, [r, g, b]) => {
    if (x < 0 || y < 0 || x >= W || y >= H) return;
    const i = (Math.trunc(y) * W + Math.trunc(x)) * 3;
    px[i] = r; px[i + 1] = g; px[i + 2] = b;
  };
  const fill = (x0, y0, x1, y1, rgb) => { for (let y = Math.round(y0); y < Math.round(y1); y++) for (let x = Math.round(x0); x < Math.round(x1); x++) put(x, y, rgb); };
  const line = (x0, y0, x1, y1, rgb) => {
    const n = Math.max(Math.abs(x1 - x0), Math.abs(y1 - y0), 1);
    for (let k = 0; k <= n; k++) fill(x0 + ((x1 - x0) * k) / n - 1, y0 + ((y1 - y0) * k) / n - 1, x0 + ((x1 - x0) * k) / n + 1, y0 + ((y1 - y0) * k) / n + 1, rgb);
  };
  if (c.kind === 'pie') {
    const values = c.series[0].values, total = values.reduce((a, b) => a + b, 0);
    const cx = W / 2, cy = H / 2, r = H / 2 - 16;
    const ends = [];
    values.reduce((acc, v, i) => { ends[i] = acc + v / total; return ends[i]; }, 0);
    for (let y = cy - r; y < cy + r; y++) for (let x = cx - r; x < cx + r; x++) {
      if ((x - cx) ** 2 + (y - cy) ** 2 > r * r) continue;
      const turn = ((Math.atan2(x - cx, cy - y) / (2 * Math.PI)) + 1) % 1; // clockwise from twelve o'clock
      put(x, y, rgbOf(COLOURS[Math.max(0, ends.findIndex((e) => turn < e)) % COLOURS.length]));
    }
    return encodePng(W, H, px);
  }
  const all = c.series.flatMap((s) => s.values);
  const top = Math.max(0, ...all), bottom = Math.min(0, ...all);
  const span = top - bottom || 1;
  const L = 40, R = W - 16, T = 16, B = H - 32;
  const yOf = (v) => B - ((v - bottom) / span) * (B - T);
  const axis = [96, 96, 96];
  line(L, T, L, B, axis);
  line(L, yOf(0), R, yOf(0), axis);
  const slot = (R - L) / c.labels.length;
  c.series.forEach((s, si) => {
    const rgb = rgbOf(COLOURS[si]);
    if (c.kind === 'bar') {
      const w = (slot * 0.7) / c.series.length;
      s.values.forEach((v, i) => {
        const x = L + slot * i + slot * 0.15 + w * si;
        fill(x, Math.min(yOf(v), yOf(0)), x + w, Math.max(yOf(v), yOf(0)), rgb);
      });
    } else {
      const xOf = (i) => L + slot * i + slot / 2;
      for (let i = 1; i < s.values.length; i++) line(xOf(i - 1), yOf(s.values[i - 1]), xOf(i), yOf(s.values[i]), rgb);
      s.values.forEach((v, i) => fill(xOf(i) - 3, yOf(v) - 3, xOf(i) + 3, yOf(v) + 3, rgb));
    }
  });
  return encodePng(W, H, px);
}

/** The chart as the picture the engine draws and the data it came from. */
export function chartImage(c) {
  // 480 × 300 px at 96 dpi in HWPUNIT (75 a pixel).
  return { width: W * 75, height: H * 75, mime: 'image/png', data: draw(c), name: 'chart.png', chart: c };
}

const xmlEsc = (v) => String(v).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

/** The chart's data as a DrawingML chart part, the form HWPX packages keep charts in. */
export function chartXml(c) {
  const pts = (list, tag) => `<c:${tag}><c:ptCount val="${list.length}"/>${list.map((v, i) => `<c:pt idx="${i}"><c:v>${xmlEsc(v)}</c:v></c:pt>`).join('')}</c:${tag}>`;
  const series = c.series.map((s, i) => `<c:ser><c:idx val="${i}"/><c:order val="${i}"/><c:tx><c:v>${xmlEsc(s.name)}</c:v></c:tx>`
    + `<c:spPr><a:solidFill><a:srgbClr val="${COLOURS[i].slice(1).toUpperCase()}"/></a:solidFill></c:spPr>`
    + `<c:cat>${pts(c.labels, 'strLit')}</c:cat><c:val>${pts(s.values, 'numLit')}</c:val></c:ser>`).join('');
  const axes = '<c:axId val="1"/><c:axId val="2"/>';
  const plot = c.kind === 'pie' ? `<c:pieChart><c:varyColors val="1"/>${series}</c:pieChart>`
    : c.kind === 'bar' ? `<c:barChart><c:barDir val="col"/><c:grouping val="clustered"/><c:varyColors val="0"/>${series}${axes}</c:barChart>`
      : `<c:lineChart><c:grouping val="standard"/><c:varyColors val="0"/>${series}<c:marker val="1"/>${axes}</c:lineChart>`;
  const axisXml = c.kind === 'pie' ? '' : '<c:catAx><c:axId val="1"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/><c:axPos val="b"/><c:crossAx val="2"/></c:catAx>'
    + '<c:valAx><c:axId val="2"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/><c:axPos val="l"/><c:crossAx val="1"/></c:valAx>';
  const title = c.title ? `<c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>${xmlEsc(c.title)}</a:t></a:r></a:p></c:rich></c:tx><c:overlay val="0"/></c:title><c:autoTitleDeleted val="0"/>` : '<c:autoTitleDeleted val="1"/>';
  return '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    + '<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">'
    + `<c:chart>${title}<c:plotArea><c:layout/>${plot}${axisXml}</c:plotArea><c:legend><c:legendPos val="b"/><c:overlay val="0"/></c:legend><c:plotVisOnly val="1"/></c:chart></c:chartSpace>`;
}

/** A chart part's data (parsed XML, local names), or null when it is no chart we can draw. */
export function chartFromXml(root, { kids, kid, local, descendants }) {
  const text = (el) => (el ? el.children.map((x) => (typeof x === 'string' ? x : text(x))).join('') : '');
  const plot = [...descendants(root, 'plotArea')][0];
  const type = plot && kids(plot).find((e) => /^(bar|line|pie)Chart$/.test(local(e.name)));
  if (!type) return null;
  const points = (el) => (el ? [...descendants(el, 'pt')].sort((a, b) => Number(a.attrs.idx) - Number(b.attrs.idx)).map((pt) => text(kid(pt, 'v'))) : []);
  const ser = kids(type, 'ser');
  const title = [...descendants(root, 'title')][0];
  return checked({
    kind: local(type.name).replace('Chart', ''),
    title: title ? [...descendants(title, 't')].map(text).join('') : '',
    labels: points(kid(ser[0] || { children: [] }, 'cat')),
    series: ser.map((x) => ({ name: text(kid(kid(x, 'tx') || { children: [] }, 'v')) || [...descendants(kid(x, 'tx') || { children: [] }, 'v')].map(text).join(''), values: points(kid(x, 'val')) })),
  });
}

export const chartMethods = {
  /**
   * Inserts a chart {kind "bar" | "line" | "pie", title, labels, series [{name, values}]} after the
   * paragraph of the body position. → {ok, paraIdx, logicalOffset} of the chart's paragraph; ok false
   * (nothing changed) for data that cannot be drawn. One undo step.
   */
  kovaInsertNativeChart(section, paragraph, offset, chart) {
    this._check({ section, paragraph, offset });
    const c = checked(chart);
    if (!c) return JSON.stringify({ ok: false, paraIdx: paragraph, logicalOffset: offset });
    const model = this._para(section, paragraph);
    const fmt = fmtAt(model, 0);
    const image = chartImage(c);
    const holder = { ...makeParagraph('', fmt, model.para), images: [{ at: 0, image }] };
    const caption = [];
    const runs = [];
    const push = (text, f) => { runs.push({ start: caption.join('').length, fmt: charFormat({ ...fmt, ...f }) }); caption.push(text); };
    if (c.title) push(c.title, { bold: true });
    const names = c.kind === 'pie' ? c.labels : c.series.map((s) => s.name);
    names.forEach((name, i) => {
      push(`${caption.length ? '  ' : ''}■ `, { bold: false, color: COLOURS[i % COLOURS.length] });
      push(name, { bold: false, color: fmt.color });
    });
    const text = caption.join('');
    const captionPara = { ...makeParagraph(text, fmt, { ...model.para, align: 'center' }), runs: runs.length ? runs.filter((r, i) => i === runs.length - 1 || r.start < runs[i + 1].start) : makeParagraph('').runs };
    const list = this._section(section).paragraphs.slice();
    this._commit(section, list, () => { list.splice(paragraph + 1, 0, holder, captionPara); });
    return JSON.stringify({ ok: true, paraIdx: paragraph + 1, logicalOffset: 0 });
  },
};
