// Charts made in the editor as a package has them: a chart part (DrawingML chart) with each series'
// references and the values they showed when saved, and its anchor in the sheet's drawing, marked
// with the description by which the reader knows the chart as editable again.
import { escapeXml } from './xml.js';

export const EDITABLE_CHART = 'Tolvan Studio editable chart v1';
export const CHART_REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart';
export const CHART_TYPE = 'application/vnd.openxmlformats-officedocument.drawingml.chart+xml';
const C_NS = 'http://schemas.openxmlformats.org/drawingml/2006/chart';
const A_NS = 'http://schemas.openxmlformats.org/drawingml/2006/main';
const R_NS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const XDR_NS = 'http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing';
const EMU_PER_PX = 9525;
/** The series colours, as the grid draws them and as the file gives them. */
export const CHART_PALETTE = ['#4472c4', '#ed7d31', '#a5a5a5', '#ffc000', '#5b9bd5', '#70ad47', '#264478', '#9e480e'];
// Every series and line carries its colour: a chart part without one is drawn by Office from the
// workbook's theme, but LibreOffice draws such series (and grid lines) not at all.
const rgb = (k) => CHART_PALETTE[k % CHART_PALETTE.length].slice(1).toUpperCase();
const fill = (k) => `<c:spPr><a:solidFill><a:srgbClr val="${rgb(k)}"/></a:solidFill></c:spPr>`;
const stroke = (k) => `<c:spPr><a:ln w="28575" cap="rnd"><a:solidFill><a:srgbClr val="${rgb(k)}"/></a:solidFill><a:round/></a:ln></c:spPr>`;
const GRID_LINE = '<c:spPr><a:ln w="9525"><a:solidFill><a:srgbClr val="D9D9D9"/></a:solidFill></a:ln></c:spPr>';
const AXIS_LINE = '<c:spPr><a:ln w="9525"><a:solidFill><a:srgbClr val="BFBFBF"/></a:solidFill></a:ln></c:spPr>';
const emu = (px) => Math.round(Number(px || 0) * EMU_PER_PX);

function cellOf(ref) {
  const m = /^([A-Z]+)(\d+)$/.exec(String(ref).toUpperCase());
  let col = 0;
  for (const ch of m[1]) col = col * 26 + ch.charCodeAt(0) - 64;
  return { col: col - 1, row: Number(m[2]) - 1 };
}

const strCache = (texts) => `<c:strCache><c:ptCount val="${texts.length}"/>${texts.map((t, i) => (t === null || t === undefined ? '' : `<c:pt idx="${i}"><c:v>${escapeXml(String(t))}</c:v></c:pt>`)).join('')}</c:strCache>`;
const numCache = (values) => `<c:numCache><c:formatCode>General</c:formatCode><c:ptCount val="${values.length}"/>${values.map((v, i) => (typeof v === 'number' && Number.isFinite(v) ? `<c:pt idx="${i}"><c:v>${v}</c:v></c:pt>` : '')).join('')}</c:numCache>`;

/**
 * One series: name, categories and values as references with their caches (`shown` gives the
 * texts or numbers a reference shows now), or as literals where the series has no reference.
 */
function seriesXml(s, i, type, shown) {
  const name = s.nameRef
    ? `<c:tx><c:strRef><c:f>${escapeXml(s.nameRef)}</c:f>${strCache([shown.text(s.nameRef)[0] ?? s.name ?? ''])}</c:strRef></c:tx>`
    : s.name ? `<c:tx><c:v>${escapeXml(s.name)}</c:v></c:tx>` : '';
  const cats = s.categoriesRef
    ? `<c:cat><c:strRef><c:f>${escapeXml(s.categoriesRef)}</c:f>${strCache(shown.text(s.categoriesRef))}</c:strRef></c:cat>`
    : (s.categories ?? []).length ? `<c:cat><c:strLit><c:ptCount val="${s.categories.length}"/>${s.categories.map((t, k) => `<c:pt idx="${k}"><c:v>${escapeXml(String(t ?? ''))}</c:v></c:pt>`).join('')}</c:strLit></c:cat>` : '';
  const vals = s.valuesRef
    ? `<c:val><c:numRef><c:f>${escapeXml(s.valuesRef)}</c:f>${numCache(shown.number(s.valuesRef))}</c:numRef></c:val>`
    : `<c:val><c:numLit><c:formatCode>General</c:formatCode><c:ptCount val="${(s.values ?? []).length}"/>${(s.values ?? []).map((v, k) => (typeof v === 'number' ? `<c:pt idx="${k}"><c:v>${v}</c:v></c:pt>` : '')).join('')}</c:numLit></c:val>`;
  let look;
  if (type === 'pie') {
    // A pie's slices vary in colour, one point each.
    const count = s.valuesRef ? shown.number(s.valuesRef).length : (s.values ?? []).length;
    look = Array.from({ length: count }, (_, k) => `<c:dPt><c:idx val="${k}"/><c:bubble3D val="0"/>${fill(k)}</c:dPt>`).join('');
  } else if (type === 'line') {
    look = `${stroke(i)}<c:marker><c:symbol val="circle"/><c:size val="5"/>${fill(i)}</c:marker>`;
  } else {
    look = fill(i) + (type === 'column' || type === 'bar' ? '<c:invertIfNegative val="0"/>' : '');
  }
  const tail = type === 'line' ? '<c:smooth val="0"/>' : '';
  return `<c:ser><c:idx val="${i}"/><c:order val="${i}"/>${name}${look}${cats}${vals}${tail}</c:ser>`;
}

const AXES = (barDir) =>
  `<c:catAx><c:axId val="500000001"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/><c:axPos val="${barDir === 'bar' ? 'l' : 'b'}"/><c:numFmt formatCode="General" sourceLinked="1"/><c:tickLblPos val="nextTo"/>${AXIS_LINE}<c:crossAx val="500000002"/><c:crosses val="autoZero"/><c:auto val="1"/><c:lblAlgn val="ctr"/><c:lblOffset val="100"/></c:catAx>` +
  `<c:valAx><c:axId val="500000002"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/><c:axPos val="${barDir === 'bar' ? 'b' : 'l'}"/><c:majorGridlines>${GRID_LINE}</c:majorGridlines><c:numFmt formatCode="General" sourceLinked="1"/><c:tickLblPos val="nextTo"/>${AXIS_LINE}<c:crossAx val="500000001"/><c:crosses val="autoZero"/><c:crossBetween val="between"/></c:valAx>`;
const AX_IDS = '<c:axId val="500000001"/><c:axId val="500000002"/>';

/** The chart part of an editor's chart. `shown` {text(ref), number(ref)} reads the cells for the caches. */
export function chartPartXml(chart, shown) {
  const type = chart.type;
  const series = (chart.series ?? []).map((s, i) => seriesXml(s, i, type, shown)).join('');
  let plot;
  if (type === 'pie') plot = `<c:pieChart><c:varyColors val="1"/>${series}<c:firstSliceAng val="0"/></c:pieChart>`;
  else if (type === 'line') plot = `<c:lineChart><c:grouping val="standard"/><c:varyColors val="0"/>${series}<c:marker val="1"/>${AX_IDS}</c:lineChart>${AXES('col')}`;
  else if (type === 'area') plot = `<c:areaChart><c:grouping val="standard"/><c:varyColors val="0"/>${series}${AX_IDS}</c:areaChart>${AXES('col')}`;
  else {
    const dir = type === 'bar' ? 'bar' : 'col';
    plot = `<c:barChart><c:barDir val="${dir}"/><c:grouping val="clustered"/><c:varyColors val="0"/>${series}<c:gapWidth val="150"/>${AX_IDS}</c:barChart>${AXES(dir)}`;
  }
  const title = chart.title
    ? `<c:title><c:tx><c:rich><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>${escapeXml(chart.title)}</a:t></a:r></a:p></c:rich></c:tx><c:overlay val="0"/></c:title><c:autoTitleDeleted val="0"/>`
    : '<c:autoTitleDeleted val="1"/>';
  const legend = chart.legend === false ? '' : '<c:legend><c:legendPos val="r"/><c:overlay val="0"/></c:legend>';
  return `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<c:chartSpace xmlns:c="${C_NS}" xmlns:a="${A_NS}" xmlns:r="${R_NS}"><c:roundedCorners val="0"/><c:chart>${title}<c:plotArea><c:layout/>${plot}</c:plotArea>${legend}<c:plotVisOnly val="1"/><c:dispBlanksAs val="gap"/></c:chart></c:chartSpace>`;
}

/** The drawing anchor of an editor's chart; `rid` names its chart part. */
export function chartAnchorXml(chart, shapeId, rid) {
  const { col, row } = cellOf(chart.anchor.cell);
  const a = chart.anchor;
  const name = `Chart ${shapeId}`;
  return `<xdr:oneCellAnchor xmlns:xdr="${XDR_NS}" xmlns:a="${A_NS}"><xdr:from><xdr:col>${col}</xdr:col><xdr:colOff>${emu(a.xOffset)}</xdr:colOff><xdr:row>${row}</xdr:row><xdr:rowOff>${emu(a.yOffset)}</xdr:rowOff></xdr:from>` +
    `<xdr:ext cx="${emu(a.width)}" cy="${emu(a.height)}"/><xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id="${shapeId}" name="${name}" descr="${EDITABLE_CHART}"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr>` +
    `<xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/></xdr:xfrm><a:graphic><a:graphicData uri="${C_NS}"><c:chart xmlns:c="${C_NS}" xmlns:r="${R_NS}" r:id="${rid}"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:oneCellAnchor>`;
}
