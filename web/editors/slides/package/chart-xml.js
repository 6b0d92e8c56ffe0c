// Writes a new chart part from a chart description: the series' values and category names go into
// the part's caches, so any reader (and our own renderer) draws it without a workbook.
import { XML_DECL } from './xml.js';

const C = 'http://schemas.openxmlformats.org/drawingml/2006/chart';
const A = 'http://schemas.openxmlformats.org/drawingml/2006/main';
const R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';

export const CHART_TYPE = 'application/vnd.openxmlformats-officedocument.drawingml.chart+xml';
export const CHART_REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart';
export const CHART_URI = C;

const esc = (t) => String(t).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
const solid = (hex) => `<a:solidFill><a:srgbClr val="${hex.slice(1).toUpperCase()}"/></a:solidFill>`;
// Spreadsheet column letters for the cell references the caches stand for.
const column = (n) => {
  let s = '';
  for (let k = n + 1; k > 0; k = Math.floor((k - 1) / 26)) s = String.fromCharCode(65 + ((k - 1) % 26)) + s;
  return s;
};

function strCache(f, texts) {
  return `<c:strRef><c:f>${esc(f)}</c:f><c:strCache><c:ptCount val="${texts.length}"/>${texts.map((t, i) => `<c:pt idx="${i}"><c:v>${esc(t)}</c:v></c:pt>`).join('')}</c:strCache></c:strRef>`;
}

function numCache(f, values) {
  const pts = values.map((v, i) => (v === null ? '' : `<c:pt idx="${i}"><c:v>${v}</c:v></c:pt>`)).join('');
  return `<c:numRef><c:f>${esc(f)}</c:f><c:numCache><c:formatCode>General</c:formatCode><c:ptCount val="${values.length}"/>${pts}</c:numCache></c:numRef>`;
}

function rich(text, color) {
  const fill = color ? solid(color) : '';
  return `<c:tx><c:rich><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr sz="1400" b="1">${fill}</a:defRPr></a:pPr><a:r><a:rPr lang="ko-KR" sz="1400" b="1">${fill}</a:rPr><a:t>${esc(text)}</a:t></a:r></a:p></c:rich></c:tx>`;
}

/**
 * The chart part's XML for a checked chart description: {type (column, bar, line, area, pie,
 * doughnut), title, categories, series [{name, color, values}], legend, labels, holeSize,
 * firstSliceAngle, pointColors, background, textColor}.
 */
export function chartXml(chart) {
  const { type, categories, series } = chart;
  const round = type === 'pie' || type === 'doughnut';
  const rows = categories.length;
  const sers = series.map((s, i) => {
    const col = column(i + 1);
    const props = s.color ? (type === 'line' ? `<c:spPr><a:ln w="28575">${solid(s.color)}</a:ln></c:spPr>` : `<c:spPr>${solid(s.color)}</c:spPr>`) : '';
    const points = round && i === 0 ? (chart.pointColors ?? []).map((hex, k) => (hex ? `<c:dPt><c:idx val="${k}"/><c:bubble3D val="0"/><c:spPr>${solid(hex)}</c:spPr></c:dPt>` : '')).join('') : '';
    const labels = chart.labels
      ? '<c:dLbls><c:showLegendKey val="0"/><c:showVal val="1"/><c:showCatName val="0"/><c:showSerName val="0"/><c:showPercent val="0"/><c:showBubbleSize val="0"/></c:dLbls>'
      : '';
    return `<c:ser><c:idx val="${i}"/><c:order val="${i}"/><c:tx>${strCache(`Sheet1!$${col}$1`, [s.name])}</c:tx>${props}` +
      `${type === 'line' ? '<c:marker><c:symbol val="circle"/><c:size val="5"/></c:marker>' : ''}${points}${labels}` +
      `<c:cat>${strCache(`Sheet1!$A$2:$A$${rows + 1}`, categories)}</c:cat><c:val>${numCache(`Sheet1!$${col}$2:$${col}$${rows + 1}`, s.values)}</c:val>` +
      `${type === 'line' ? '<c:smooth val="0"/>' : ''}</c:ser>`;
  }).join('');
  const axes = '<c:axId val="111111111"/><c:axId val="222222222"/>';
  let plot;
  switch (type) {
    case 'column':
    case 'bar':
      plot = `<c:barChart><c:barDir val="${type === 'bar' ? 'bar' : 'col'}"/><c:grouping val="clustered"/><c:varyColors val="0"/>${sers}<c:gapWidth val="150"/>${axes}</c:barChart>`;
      break;
    case 'line':
      plot = `<c:lineChart><c:grouping val="standard"/><c:varyColors val="0"/>${sers}<c:marker val="1"/>${axes}</c:lineChart>`;
      break;
    case 'area':
      plot = `<c:areaChart><c:grouping val="standard"/><c:varyColors val="0"/>${sers}${axes}</c:areaChart>`;
      break;
    case 'pie':
      plot = `<c:pieChart><c:varyColors val="1"/>${sers}<c:firstSliceAng val="${Math.round(chart.firstSliceAngle ?? 270) % 360}"/></c:pieChart>`;
      break;
    default:
      plot = `<c:doughnutChart><c:varyColors val="1"/>${sers}<c:firstSliceAng val="${Math.round(chart.firstSliceAngle ?? 270) % 360}"/><c:holeSize val="${Math.round(chart.holeSize ?? 55)}"/></c:doughnutChart>`;
  }
  const catAx = `<c:catAx><c:axId val="111111111"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/><c:axPos val="${type === 'bar' ? 'l' : 'b'}"/><c:numFmt formatCode="General" sourceLinked="0"/><c:majorTickMark val="none"/><c:minorTickMark val="none"/><c:tickLblPos val="nextTo"/><c:crossAx val="222222222"/><c:crosses val="autoZero"/><c:auto val="1"/><c:lblAlgn val="ctr"/><c:lblOffset val="100"/><c:noMultiLvlLbl val="0"/></c:catAx>`;
  const valAx = `<c:valAx><c:axId val="222222222"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/><c:axPos val="${type === 'bar' ? 'b' : 'l'}"/><c:majorGridlines/><c:numFmt formatCode="General" sourceLinked="1"/><c:majorTickMark val="none"/><c:minorTickMark val="none"/><c:tickLblPos val="nextTo"/><c:crossAx val="111111111"/><c:crosses val="autoZero"/><c:crossBetween val="between"/></c:valAx>`;
  const title = chart.title ? `<c:title>${rich(chart.title, chart.textColor)}<c:overlay val="0"/></c:title><c:autoTitleDeleted val="0"/>` : '<c:autoTitleDeleted val="1"/>';
  const legend = chart.legend === false ? '' : '<c:legend><c:legendPos val="r"/><c:overlay val="0"/></c:legend>';
  const background = !chart.background || chart.background === 'none' ? '<c:spPr><a:noFill/><a:ln><a:noFill/></a:ln></c:spPr>' : `<c:spPr>${solid(chart.background)}<a:ln><a:noFill/></a:ln></c:spPr>`;
  const text = chart.textColor ? `<c:txPr><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr>${solid(chart.textColor)}</a:defRPr></a:pPr><a:endParaRPr lang="ko-KR"/></a:p></c:txPr>` : '';
  return `${XML_DECL}<c:chartSpace xmlns:c="${C}" xmlns:a="${A}" xmlns:r="${R}"><c:roundedCorners val="0"/>` +
    `<c:chart>${title}<c:plotArea><c:layout/>${plot}${round ? '' : catAx + valAx}</c:plotArea>${legend}<c:plotVisOnly val="1"/><c:dispBlanksAs val="gap"/></c:chart>` +
    `${background}${text}</c:chartSpace>`;
}
