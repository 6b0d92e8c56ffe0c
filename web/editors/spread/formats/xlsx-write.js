// Writing workbooks: new packages, and the preserving save that rewrites only what changed in a
// source package and carries every other part over byte for byte.
import { zip } from '../../../kit/formats/package.js';
import { toBytes } from '../../../kit/formats/text.js';
import { zipDirectory } from '../../../kit/zip/read.js';
import { deflatedEntry, storedZip } from '../../../kit/zip/stored.js';
import { colName, parseRange, parseRef, rangeText, refText } from '../worker/refs.js';
import { DEFAULT_FONT, StyleTable, styleKey, styleOf } from './styles.js';
import { digitWidth, pointsFromPx, widthChars } from './units.js';
import { DEFAULT_COL_PX, DEFAULT_ROW_PX } from '../page/sizes.js';
import { PACKAGE_TYPES, dynamicMarks, readRels, relsPathOf } from './xlsx-read.js';
import { descendants, escapeXml, kid, kids, parseXml, textOf, withPrefix } from './xml.js';
import { sameCorner } from '../worker/anchors.js';
import { fitsToPage, headerFooterXml, pageMarginsXml, pageSetupXml, printNameRefs, printOptionsXml } from './print-settings.js';
import { THEME_XML } from './theme.js';
import { DRAWING_REL, DRAWING_TYPE, IMAGE_REL, MEDIA_STEM, drawingWithoutOwn, drawingXml, fromBase64, mediaExt, pictureAnchorXml } from './pictures.js';
import { CHART_REL, CHART_TYPE, chartAnchorXml, chartPartXml } from './chart-xml.js';
import { fileChartEdits } from './file-charts.js';
import { tableAndPivotEdits } from './object-parts.js';
import { cellsOfRow, indexSheet } from './sheet-index.js';

const utf8 = new TextEncoder();
const text8 = new TextDecoder('utf-8');
const MAIN_NS = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main';
const REL_NS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const REL_TYPE = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const XML_HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
const STANDARD_ERRORS = new Set(['#NULL!', '#DIV/0!', '#VALUE!', '#REF!', '#NAME?', '#NUM!', '#N/A', '#SPILL!', '#CALC!', '#GETTING_DATA']);

export const MSG = Object.freeze({
  deleteSheet: '원본 시트 삭제는 지원하지 않습니다.',
});

const COMPUTED = new Set(['calc', 'spillParent', 'effectiveStyle', 'preserved', 'cached', 'cachedError']);

/** A cell without computed members and saved results, for comparisons. */
export function storedCell(cell) {
  if (!cell) return null;
  const out = {};
  for (const k of Object.keys(cell).sort()) if (!COMPUTED.has(k) && cell[k] !== undefined) out[k] = cell[k];
  return Object.keys(out).length ? out : null;
}

const sameJson = (a, b) => JSON.stringify(a ?? null) === JSON.stringify(b ?? null);

/** Whether a cell stores anything (what storedCell would not answer null for), without copying it. */
export function hasStored(cell) {
  if (cell) for (const k in cell) if (!COMPUTED.has(k) && cell[k] !== undefined) return true;
  return false;
}

/**
 * storedCell(a) and storedCell(b) alike, member by member: a save compares every cell of a large
 * sheet, and copying, sorting and writing each out as JSON was most of its time.
 */
export function sameStored(a, b) {
  if (a === b) return true;
  let n = 0;
  if (a) {
    for (const k in a) {
      const x = a[k];
      if (x === undefined || COMPUTED.has(k)) continue;
      n++;
      const y = b ? b[k] : undefined;
      if (x !== y && (typeof x !== 'object' || x === null || JSON.stringify(x) !== JSON.stringify(y))) return false;
    }
  }
  let m = 0;
  if (b) for (const k in b) if (b[k] !== undefined && !COMPUTED.has(k)) m++;
  return n === m;
}

/** The standard error text a result is saved as. */
export const savedError = (text) => (STANDARD_ERRORS.has(text) ? text : '#VALUE!');

/** The result to save with a formula: {t, v} or null. */
function formulaResult(cell) {
  if (cell.preserved || !cell.calc) {
    if (cell.cachedError !== undefined) return { t: 'e', v: savedError(cell.cachedError) };
    if (cell.cached !== undefined) return resultOf(cell.cached);
    return null;
  }
  const { k, v } = cell.calc;
  if (k >= 10) return { t: 'e', v: savedError(String(v)) };
  if (k === 4) return null;
  return resultOf(v);
}

function resultOf(v) {
  if (typeof v === 'number') return Number.isFinite(v) ? { t: 'n', v: String(v) } : { t: 'e', v: '#NUM!' };
  if (typeof v === 'boolean') return { t: 'b', v: v ? '1' : '0' };
  if (v === null || v === undefined) return { t: 'n', v: '0' };
  return { t: 'str', v: String(v) };
}

function runXml(run) {
  const pr = [];
  if (run.bold) pr.push('<b/>');
  if (run.italic) pr.push('<i/>');
  if (run.strike) pr.push('<strike/>');
  if (run.underline && run.underline !== 'none') pr.push(run.underline === 'single' ? '<u/>' : `<u val="${run.underline}"/>`);
  if (run.fontSize) pr.push(`<sz val="${run.fontSize}"/>`);
  if (run.color) pr.push(`<color rgb="FF${run.color.slice(1).toUpperCase()}"/>`);
  if (run.fontName) pr.push(`<rFont val="${escapeXml(run.fontName)}"/>`);
  return `<r>${pr.length ? `<rPr>${pr.join('')}</rPr>` : ''}<t xml:space="preserve">${escapeXml(run.text)}</t></r>`;
}

// Functions newer than the file format's base set are stored with their future-function prefix.
const FUTURE = new Set(('XLOOKUP XMATCH UNIQUE SORTBY SEQUENCE RANDARRAY LET LAMBDA TEXTJOIN CONCAT IFS SWITCH MAXIFS MINIFS XOR ' +
  'STDEV.S STDEV.P VAR.S VAR.P NORM.DIST NORM.S.DIST NORM.INV NORM.S.INV EXPON.DIST POISSON.DIST BINOM.DIST WEIBULL.DIST ' +
  'CONFIDENCE.NORM MODE.SNGL COVARIANCE.P COVARIANCE.S FORECAST.LINEAR PERCENTILE.INC PERCENTILE.EXC QUARTILE.INC QUARTILE.EXC ' +
  'RANK.EQ RANK.AVG CEILING.MATH FLOOR.MATH CEILING.PRECISE FLOOR.PRECISE AGGREGATE DAYS ISOWEEKNUM NETWORKDAYS.INTL WORKDAY.INTL ' +
  'BITAND BITOR BITXOR BITLSHIFT BITRSHIFT DECIMAL BASE TEXTBEFORE TEXTAFTER TEXTSPLIT VSTACK HSTACK NUMBERVALUE UNICHAR UNICODE ' +
  'IFNA RRI PDURATION ISFORMULA FORMULATEXT').split(' '));
const WORKSHEET_FUTURE = new Set(['SORT', 'FILTER']);

/** A formula text as the file stores it: newer functions prefixed, strings left alone. */
export function fileFormula(text) {
  let out = '';
  const re = /"(?:[^"]|"")*"|(?<![\w.])([A-Za-z][A-Za-z0-9.]*)(?=\s*\()/g;
  let last = 0;
  for (let m; (m = re.exec(text)); ) {
    if (!m[1]) continue;
    const name = m[1].toUpperCase();
    const prefix = WORKSHEET_FUTURE.has(name) ? '_xlfn._xlws.' : FUTURE.has(name) ? '_xlfn.' : '';
    if (!prefix) continue;
    out += text.slice(last, m.index) + prefix;
    last = m.index;
  }
  return out + text.slice(last);
}

// --- dynamic arrays ----------------------------------------------------------------------------
// A formula whose result spills is saved as Excel saves one: an array formula over the spilled range
// whose cell carries the dynamic-array mark (cm, an index into the metadata part's cell metadata),
// and every spilled cell with the value it shows.

export const METADATA_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheetMetadata+xml';
export const METADATA_REL = `${REL_TYPE}/sheetMetadata`;
export const METADATA_XML = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' +
  '<metadata xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:xda="http://schemas.microsoft.com/office/spreadsheetml/2017/dynamicarray">' +
  '<metadataTypes count="1"><metadataType name="XLDAPR" minSupportedVersion="120000" copy="1" pasteAll="1" pasteValues="1" merge="1" splitFirst="1" rowColShift="1" clearFormats="1" clearComments="1" assign="1" coerce="1" cellMeta="1"/></metadataTypes>' +
  '<futureMetadata name="XLDAPR" count="1"><bk><extLst><ext uri="{bdbb8cdc-fa1e-496e-a857-3c3f30c029c3}"><xda:dynamicArrayProperties fDynamic="1" fCollapsed="0"/></ext></extLst></bk></futureMetadata>' +
  '<cellMetadata count="1"><bk><rc t="1" v="0"/></bk></cellMetadata></metadata>';

/** The range a formula cell's result spills over ("A1:B3"), or null when it does not spill. */
export function spillRangeOf(cell) {
  const range = cell?.f !== undefined ? cell.calc?.spillRange : null;
  const b = range ? parseRange(range) : null;
  return b && (b[0] !== b[2] || b[1] !== b[3]) ? rangeText(b) : null;
}

/** A spilled cell as the file keeps it (its shown value), or the cell itself; null when nothing is stored. */
export function writtenCell(cell) {
  if (!cell) return null;
  if (!cell.spillParent || cell.f !== undefined || cell.v !== undefined) return cell;
  const calc = cell.calc;
  if (!calc || calc.k === 0 || calc.v === null || calc.v === undefined) return null;
  const out = { ...cell };
  delete out.spillParent;
  delete out.calc;
  if (calc.k >= 10) out.error = String(calc.v);
  else out.v = calc.v;
  return out;
}

/**
 * The cell's XML; `array` (a range text) writes its formula as the array formula over that range;
 * `cm` (the dynamic-array cell metadata index) writes a spilling formula as a dynamic array.
 */
export function cellXml(ref, cell, s, array = null, cm = null) {
  const sAttr = s ? ` s="${s}"` : '';
  if (cell.f !== undefined) {
    const body = escapeXml(fileFormula(String(cell.f).replace(/^=/, '')));
    const spill = spillRangeOf(cell);
    const range = spill ?? array;
    const open = range ? `<f t="array" ref="${range}">` : '<f>';
    const cmAttr = spill && cm ? ` cm="${cm}"` : '';
    const res = formulaResult(cell);
    if (!res) return `<c r="${ref}"${sAttr}${cmAttr}>${open}${body}</f></c>`;
    const t = res.t === 'n' ? '' : ` t="${res.t}"`;
    return `<c r="${ref}"${sAttr}${t}${cmAttr}>${open}${body}</f><v>${escapeXml(res.v)}</v></c>`;
  }
  if (cell.error) return `<c r="${ref}"${sAttr} t="e"><v>${escapeXml(savedError(cell.error))}</v></c>`;
  const v = cell.v;
  if (typeof v === 'number') return Number.isFinite(v) ? `<c r="${ref}"${sAttr}><v>${v}</v></c>` : `<c r="${ref}"${sAttr} t="e"><v>#NUM!</v></c>`;
  if (typeof v === 'boolean') return `<c r="${ref}"${sAttr} t="b"><v>${v ? 1 : 0}</v></c>`;
  if (typeof v === 'string' && v !== '') {
    const inner = Array.isArray(cell.richText) && cell.richText.length ? cell.richText.map(runXml).join('') : `<t xml:space="preserve">${escapeXml(v)}</t>`;
    return `<c r="${ref}"${sAttr} t="inlineStr"><is>${inner}</is></c>`;
  }
  return `<c r="${ref}"${sAttr}/>`;
}

const sortedRefs = (refs) => [...refs].map((ref) => [ref, ...parseRef(ref)]).sort((a, b) => a[1] - b[1] || a[2] - b[2]);

function usedRange(cells) {
  let b = null;
  for (const ref of Object.keys(cells)) {
    const p = parseRef(ref);
    if (!p) continue;
    b = b ? [Math.min(b[0], p[0]), Math.min(b[1], p[1]), Math.max(b[2], p[0]), Math.max(b[3], p[1])] : [p[0], p[1], p[0], p[1]];
  }
  return b ? (b[0] === b[2] && b[1] === b[3] ? refText(b[0], b[1]) : `${refText(b[0], b[1])}:${refText(b[2], b[3])}`) : 'A1';
}

const heightPoints = pointsFromPx;

/** Pixels of the Normal font's widest digit: the source's as read, else that of the font a new package names. */
const digitOf = (book) => (book?.digitWidth > 0 ? book.digitWidth : digitWidth(DEFAULT_FONT));

function colsXml(widths = {}, hidden = [], digit = digitWidth(DEFAULT_FONT)) {
  const all = new Map();
  for (const [k, px] of Object.entries(widths)) all.set(Number(k), { width: widthChars(px, digit) });
  for (const c of hidden) all.set(c, { ...(all.get(c) ?? { width: 8.43 }), hidden: true });
  if (!all.size) return '';
  const items = [...all.entries()].sort((a, b) => a[0] - b[0]).map(([c, x]) => `<col min="${c}" max="${c}" width="${x.width}" customWidth="1"${x.hidden ? ' hidden="1"' : ''}/>`);
  return `<cols>${items.join('')}</cols>`;
}

const mergesXml = (merges) => (merges?.length ? `<mergeCells count="${merges.length}">${merges.map((m) => `<mergeCell ref="${escapeXml(m)}"/>`).join('')}</mergeCells>` : '');

function sheetViewXml(sheet, selected) {
  const attrs = [];
  if (selected) attrs.push(' tabSelected="1"');
  if (sheet.gridLines === false) attrs.push(' showGridLines="0"');
  if (sheet.zoom && sheet.zoom !== 100) attrs.push(` zoomScale="${Math.round(sheet.zoom)}"`);
  let pane = '';
  const f = sheet.freeze;
  if (f && (f.rows || f.cols)) {
    const top = refText(f.rows + 1, f.cols + 1);
    const which = f.rows && f.cols ? 'bottomRight' : f.rows ? 'bottomLeft' : 'topRight';
    pane = `<pane${f.cols ? ` xSplit="${f.cols}"` : ''}${f.rows ? ` ySplit="${f.rows}"` : ''} topLeftCell="${top}" activePane="${which}" state="frozen"/>`;
  }
  return `<sheetViews><sheetView${attrs.join('')} workbookViewId="0">${pane}</sheetView></sheetViews>`;
}

// --- new packages ------------------------------------------------------------------------------

function newSheetXml(sheet, styles, selected, links, digit) {
  const rows = new Map();
  for (const [ref, r, c] of sortedRefs(Object.keys(sheet.cells ?? {}))) {
    const cell = writtenCell(sheet.cells[ref]);
    if (!cell) continue;
    const s = styles.indexFor(styleOf(cell));
    if (!rows.has(r)) rows.set(r, []);
    rows.get(r).push(cellXml(ref, cell, s, null, '1'));
    void c;
  }
  const heights = sheet.heights ?? {};
  for (const k of Object.keys(heights)) if (!rows.has(Number(k))) rows.set(Number(k), []);
  const rowXml = [...rows.entries()].sort((a, b) => a[0] - b[0]).map(([r, cells]) => {
    const h = heights[r];
    return `<row r="${r}"${h ? ` ht="${heightPoints(h)}" customHeight="1"` : ''}>${cells.join('')}</row>`;
  });
  const af = sheet.autoFilter?.ref ? `<autoFilter ref="${escapeXml(sheet.autoFilter.ref)}"/>` : '';
  let priority = 0;
  const cf = (sheet.conditionalFormats ?? []).filter((r) => !r.imported).map((r) => ruleXml(r, ++priority, styles)).join('');
  const hl = hyperlinksXml(links);
  const notes = `${(sheet.images ?? []).some(writable) || ownCharts(sheet).length ? '<drawing r:id="rIdDrawing"/>' : ''}${hasComments(sheet) ? '<legacyDrawing r:id="rIdNotes"/>' : ''}`;
  const layout = sheet.printLayout ?? {};
  const fit = fitsToPage(sheet.printLayout) ? '<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>' : '';
  return `${XML_HEAD}<worksheet xmlns="${MAIN_NS}" xmlns:r="${REL_NS}">${fit}<dimension ref="${usedRange(sheet.cells ?? {})}"/>${sheetViewXml(sheet, selected)}<sheetFormatPr defaultColWidth="${widthChars(sheet.defaultWidth ?? DEFAULT_COL_PX, digit)}" defaultRowHeight="${heightPoints(sheet.defaultHeight ?? DEFAULT_ROW_PX)}"/>${colsXml(sheet.widths, sheet.hiddenColumns, digit)}<sheetData>${rowXml.join('')}</sheetData>${af}${mergesXml(sheet.merges)}${cf}${hl}${printOptionsXml(layout)}${pageMarginsXml(layout)}${sheet.printLayout ? pageSetupXml(layout) : ''}${headerFooterXml(layout)}${notes}</worksheet>`;
}

function linksOf(sheet) {
  const out = [];
  let n = 0;
  for (const [ref, link] of Object.entries(sheet.hyperlinks ?? {})) {
    const target = String(link?.target ?? link ?? '');
    if (target.startsWith('#')) out.push({ ref, location: target.slice(1) });
    else if (/^(https?:|mailto:|tel:)/i.test(target)) out.push({ ref, rid: `rIdLink${++n}`, target });
  }
  return out;
}

const VML_NS = 'xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" xmlns:x="urn:schemas-microsoft-com:office:excel"';
const RELS_NS = 'http://schemas.openxmlformats.org/package/2006/relationships';
const COMMENTS_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml';
const VML_TYPE = 'application/vnd.openxmlformats-officedocument.vmlDrawing';

/** The legacy comments part of a sheet's notes. */
function commentsXml(comments) {
  const authors = [];
  const list = sortedRefs(Object.keys(comments)).map(([ref]) => {
    const c = comments[ref];
    const author = String(c?.author ?? '');
    if (!authors.includes(author)) authors.push(author);
    return `<comment ref="${ref}" authorId="${authors.indexOf(author)}"><text><r><t xml:space="preserve">${escapeXml(String(c?.text ?? ''))}</t></r></text></comment>`;
  });
  if (!authors.length) authors.push('');
  return `${XML_HEAD}<comments xmlns="${MAIN_NS}"><authors>${authors.map((a) => `<author>${escapeXml(a)}</author>`).join('')}</authors><commentList>${list.join('')}</commentList></comments>`;
}

/** The note shapes Excel shows the comments with (hidden until hovered). */
function notesVml(comments, idBlock) {
  const shapes = sortedRefs(Object.keys(comments)).map(([, r, c], i) => `<v:shape id="_x0000_s${idBlock * 1024 + 1 + i}" type="#_x0000_t202" style="position:absolute;margin-left:59.25pt;margin-top:1.5pt;width:108pt;height:59.25pt;z-index:${i + 1};visibility:hidden" fillcolor="#ffffe1" o:insetmode="auto"><v:fill color2="#ffffe1"/><v:shadow on="t" color="black" obscured="t"/><v:path o:connecttype="none"/><v:textbox style="mso-direction-alt:auto"><div style="text-align:left"></div></v:textbox><x:ClientData ObjectType="Note"><x:MoveWithCells/><x:SizeWithCells/><x:Anchor>${c}, 15, ${Math.max(0, r - 2)}, 10, ${c + 2}, 15, ${r + 2}, 4</x:Anchor><x:AutoFill>False</x:AutoFill><x:Row>${r - 1}</x:Row><x:Column>${c - 1}</x:Column></x:ClientData></v:shape>`);
  return `<xml ${VML_NS}><o:shapelayout v:ext="edit"><o:idmap v:ext="edit" data="${idBlock}"/></o:shapelayout><v:shapetype id="_x0000_t202" coordsize="21600,21600" o:spt="202" path="m,l,21600r21600,l21600,xe"><v:stroke joinstyle="miter"/><v:path gradientshapeok="t" o:connecttype="rect"/></v:shapetype>${shapes.join('')}</xml>`;
}

const hasComments = (sheet) => Object.keys(sheet.comments ?? {}).length > 0;

function hyperlinksXml(links, rAttr = 'r:id') {
  if (!links.length) return '';
  return `<hyperlinks>${links.map((l) => (l.rid ? `<hyperlink ref="${l.ref}" ${rAttr}="${l.rid}"/>` : `<hyperlink ref="${l.ref}" location="${escapeXml(l.location)}" display="${escapeXml(l.location)}"/>`)).join('')}</hyperlinks>`;
}

/** Adds relationships to a rels part text (or makes one). */
function withRels(text, rels) {
  const items = rels.map((r) => `<Relationship Id="${r.id}" Type="${r.type}" Target="${escapeXml(r.target)}"${r.external ? ' TargetMode="External"' : ''}/>`).join('');
  if (!text) return `${XML_HEAD}<Relationships xmlns="${RELS_NS}">${items}</Relationships>`;
  return text.replace(/<\/Relationships>\s*$/, `${items}</Relationships>`).replace(/<Relationships([^>]*)\/>\s*$/, `<Relationships$1>${items}</Relationships>`);
}

/** Adds Default/Override entries to [Content_Types].xml when missing. */
function withTypes(text, { defaults = [], overrides = [] }) {
  let add = '';
  for (const [ext, type] of defaults) if (!new RegExp(`Extension="${ext}"`, 'i').test(text)) add += `<Default Extension="${ext}" ContentType="${type}"/>`;
  for (const [part, type] of overrides) if (!text.includes(`PartName="/${part}"`)) add += `<Override PartName="/${part}" ContentType="${type}"/>`;
  return add ? text.replace(/<\/Types>\s*$/, `${add}</Types>`) : text;
}

/** One authored conditional-format rule as <conditionalFormatting>. */
function ruleXml(entry, priority, styles) {
  const r = entry.rule ?? {};
  const ranges = (entry.ranges ?? []).join(' ');
  const first = String(entry.ranges?.[0] ?? 'A1').split(':')[0].replace(/\$/g, '');
  const dxf = ['colorScale', 'dataBar'].includes(r.type) ? '' : ` dxfId="${styles.dxfFor(entry.style ?? {})}"`;
  const f = (x) => `<formula>${escapeXml(String(x ?? '').replace(/^=/, ''))}</formula>`;
  const quoted = `"${String(r.text ?? '').replace(/"/g, '""')}"`;
  const head = (type, extra = '') => `<cfRule type="${type}"${dxf} priority="${priority}"${extra}>`;
  let rule;
  switch (r.type) {
    case 'cellIs': rule = `${head('cellIs', ` operator="${r.operator}"`)}${(r.formulas ?? [r.formula]).filter((x) => x !== undefined).map(f).join('')}</cfRule>`; break;
    case 'expression': rule = `${head('expression')}${f(r.formula ?? r.formulas?.[0])}</cfRule>`; break;
    case 'containsText': rule = `${head('containsText', ` operator="containsText" text="${escapeXml(r.text ?? '')}"`)}${f(`NOT(ISERROR(SEARCH(${quoted},${first})))`)}</cfRule>`; break;
    case 'notContainsText': rule = `${head('notContainsText', ` operator="notContains" text="${escapeXml(r.text ?? '')}"`)}${f(`ISERROR(SEARCH(${quoted},${first}))`)}</cfRule>`; break;
    case 'beginsWith': rule = `${head('beginsWith', ` operator="beginsWith" text="${escapeXml(r.text ?? '')}"`)}${f(`LEFT(${first},LEN(${quoted}))=${quoted}`)}</cfRule>`; break;
    case 'endsWith': rule = `${head('endsWith', ` operator="endsWith" text="${escapeXml(r.text ?? '')}"`)}${f(`RIGHT(${first},LEN(${quoted}))=${quoted}`)}</cfRule>`; break;
    case 'containsBlanks': rule = `${head('containsBlanks')}${f(`LEN(TRIM(${first}))=0`)}</cfRule>`; break;
    case 'notContainsBlanks': rule = `${head('notContainsBlanks')}${f(`LEN(TRIM(${first}))>0`)}</cfRule>`; break;
    case 'containsErrors': rule = `${head('containsErrors')}${f(`ISERROR(${first})`)}</cfRule>`; break;
    case 'notContainsErrors': rule = `${head('notContainsErrors')}${f(`NOT(ISERROR(${first}))`)}</cfRule>`; break;
    case 'duplicateValues': case 'uniqueValues': rule = `${head(r.type)}</cfRule>`; break;
    case 'top10': rule = `${head('top10', ` rank="${r.rank ?? 10}"${r.percent ? ' percent="1"' : ''}${r.bottom ? ' bottom="1"' : ''}`)}</cfRule>`; break;
    case 'aboveAverage': rule = `${head('aboveAverage', r.below ? ' aboveAverage="0"' : '')}</cfRule>`; break;
    case 'colorScale': rule = `${head('colorScale')}<colorScale><cfvo type="min"/><cfvo type="max"/><color rgb="FFF8696B"/><color rgb="FF63BE7B"/></colorScale></cfRule>`; break;
    case 'dataBar': rule = `${head('dataBar')}<dataBar><cfvo type="min"/><cfvo type="max"/><color rgb="FF638EC6"/></dataBar></cfRule>`; break;
    default: throw new Error(`conditional format ${r.type}`);
  }
  return `<conditionalFormatting sqref="${escapeXml(ranges)}">${rule}</conditionalFormatting>`;
}

/** Conditional formats of a sheet in a source package: imported rules keep their XML, removed ones go, authored ones follow. */
function conditionalEdits(text, ws, sheet, styles, edits) {
  const keep = new Set((sheet.conditionalFormats ?? []).map((r) => r.id));
  const elements = kids(ws, 'conditionalFormatting');
  let priority = 0;
  elements.forEach((el, i) => {
    const rules = kids(el, 'cfRule');
    for (const r of rules) priority = Math.max(priority, Number(r.attrs.priority ?? 0));
    const kept = rules.filter((r, j) => keep.has(`imported_${i}_${j}`));
    if (kept.length === rules.length) return;
    const xml = kept.length ? `${text.slice(el.start, el.openEnd)}${kept.map((r) => text.slice(r.start, r.end)).join('')}</${el.name}>` : '';
    edits.push([el.start, el.end, xml]);
  });
  const authored = (sheet.conditionalFormats ?? []).filter((r) => !r.imported).map((r) => ruleXml(r, ++priority, styles)).join('');
  if (!authored) return;
  if (elements.length) {
    const pos = elements[elements.length - 1].end;
    edits.push([pos, pos, authored]);
  } else placeChild(text, ws, 'conditionalFormatting', authored, WS_ORDER, edits);
}

function definedNamesXml(book) {
  const list = [];
  const printOf = (d) => /^_xlnm\.Print_(Area|Titles)$/.test(d.name) && !!book.sheets[d.localSheet]?.printLayout;
  for (const d of Array.isArray(book.definedNames) ? book.definedNames : []) {
    if (printOf(d)) continue;
    list.push(`<definedName name="${escapeXml(d.name)}"${d.localSheet !== undefined ? ` localSheetId="${d.localSheet}"` : ''}${d.hidden ? ' hidden="1"' : ''}>${escapeXml(String(d.ref).replace(/^=/, ''))}</definedName>`);
  }
  book.sheets.forEach((sheet, i) => {
    if (!sheet.autoFilter?.ref) return;
    if (list.some((x) => x.includes('_xlnm._FilterDatabase') && x.includes(`localSheetId="${i}"`))) return;
    const b = parseRange(sheet.autoFilter.ref);
    if (!b) return;
    const name = `'${sheet.name.replace(/'/g, "''")}'`;
    list.push(`<definedName name="_xlnm._FilterDatabase" localSheetId="${i}" hidden="1">${escapeXml(`${name}!$${colName(b[1])}$${b[0]}:$${colName(b[3])}$${b[2]}`)}</definedName>`);
  });
  book.sheets.forEach((sheet, i) => {
    for (const [name, ref] of printNameRefs(sheet.printLayout, sheet.name)) list.push(`<definedName name="${name}" localSheetId="${i}">${escapeXml(ref)}</definedName>`);
  });
  return list.length ? `<definedNames>${list.join('')}</definedNames>` : '';
}

/** A new package for the workbook, of the given package type (stored entries). */
export function newPackage(book, format = 'xlsx') {
  return zip(newParts(book, format));
}

/** The parts of a new package for the workbook, in package order. */
export function newParts(book, format = 'xlsx') {
  const styles = new StyleTable();
  const parts = new Map();
  const sheetParts = [];
  const noteParts = [];
  const drawingParts = [];
  const chartParts = [];
  const active = book.activeSheet ?? 0;
  book.sheets.forEach((sheet, i) => {
    const links = linksOf(sheet);
    parts.set(`xl/worksheets/sheet${i + 1}.xml`, newSheetXml(sheet, styles, i === active, links, digitWidth(DEFAULT_FONT)));
    const rels = links.filter((l) => l.rid).map((l) => ({ id: l.rid, type: `${REL_TYPE}/hyperlink`, target: l.target, external: true }));
    if (hasComments(sheet)) {
      parts.set(`xl/comments${i + 1}.xml`, commentsXml(sheet.comments));
      parts.set(`xl/drawings/vmlDrawing${i + 1}.vml`, notesVml(sheet.comments, i + 1));
      noteParts.push(i + 1);
      rels.push({ id: 'rIdComments', type: `${REL_TYPE}/comments`, target: `../comments${i + 1}.xml` });
      rels.push({ id: 'rIdNotes', type: `${REL_TYPE}/vmlDrawing`, target: `../drawings/vmlDrawing${i + 1}.vml` });
    }
    const pictures = (sheet.images ?? []).filter(writable);
    const charts = ownCharts(sheet);
    if (pictures.length || charts.length) {
      const own = ownPictures(pictures, (x) => parts.has(x), 'xl/drawings/', new Set(), charts, book);
      for (const [path, bytes] of own.media) parts.set(path, bytes);
      chartParts.push(...own.overrides);
      parts.set(`xl/drawings/drawing${i + 1}.xml`, drawingXml(own.anchors));
      parts.set(`xl/drawings/_rels/drawing${i + 1}.xml.rels`, withRels('', own.rels));
      drawingParts.push(i + 1);
      rels.push({ id: 'rIdDrawing', type: DRAWING_REL, target: `../drawings/drawing${i + 1}.xml` });
    }
    if (rels.length) parts.set(`xl/worksheets/_rels/sheet${i + 1}.xml.rels`, withRels('', rels));
    sheetParts.push(`<sheet name="${escapeXml(sheet.name)}" sheetId="${i + 1}"${sheet.state && sheet.state !== 'visible' ? ` state="${sheet.state}"` : ''} r:id="rId${i + 1}"/>`);
  });
  const workbook = `${XML_HEAD}<workbook xmlns="${MAIN_NS}" xmlns:r="${REL_NS}">${book.date1904 ? '<workbookPr date1904="1"/>' : '<workbookPr/>'}<bookViews><workbookView activeTab="${active}"/></bookViews><sheets>${sheetParts.join('')}</sheets>${definedNamesXml(book)}<calcPr calcId="191029" fullCalcOnLoad="1" forceFullCalc="1" calcMode="auto"/></workbook>`;
  const dynamic = book.sheets.some((sheet) => Object.values(sheet.cells ?? {}).some(spillRangeOf));
  const bookRels = `${XML_HEAD}<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${book.sheets.map((s, i) => `<Relationship Id="rId${i + 1}" Type="${REL_TYPE}/worksheet" Target="worksheets/sheet${i + 1}.xml"/>`).join('')}<Relationship Id="rIdStyles" Type="${REL_TYPE}/styles" Target="styles.xml"/><Relationship Id="rIdTheme" Type="${REL_TYPE}/theme" Target="theme/theme1.xml"/>${dynamic ? `<Relationship Id="rIdMetadata" Type="${METADATA_REL}" Target="metadata.xml"/>` : ''}</Relationships>`;
  const types = `${XML_HEAD}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="${PACKAGE_TYPES[format].main}"/>${book.sheets.map((s, i) => `<Override PartName="/xl/worksheets/sheet${i + 1}.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>`).join('')}<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/><Override PartName="/xl/theme/theme1.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/></Types>`;
  const out = new Map();
  const overrides = noteParts.map((n) => [`xl/comments${n}.xml`, COMMENTS_TYPE]);
  if (dynamic) overrides.push(['xl/metadata.xml', METADATA_TYPE]);
  for (const n of drawingParts) overrides.push([`xl/drawings/drawing${n}.xml`, DRAWING_TYPE]);
  overrides.push(...chartParts);
  const defaults = [...(noteParts.length ? [['vml', VML_TYPE]] : []), ...(drawingParts.length ? IMAGE_TYPES : [])];
  out.set('[Content_Types].xml', withTypes(types, { defaults, overrides }));
  out.set('_rels/.rels', `${XML_HEAD}<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="${REL_TYPE}/officeDocument" Target="xl/workbook.xml"/></Relationships>`);
  out.set('xl/workbook.xml', workbook);
  out.set('xl/_rels/workbook.xml.rels', bookRels);
  out.set('xl/theme/theme1.xml', THEME_XML);
  for (const [k, v] of parts) out.set(k, v);
  out.set('xl/styles.xml', styles.text());
  if (dynamic) out.set('xl/metadata.xml', METADATA_XML);
  return out;
}

// --- preserving save ---------------------------------------------------------------------------

const SHEET_KEYS = ['name', 'state', 'merges', 'widths', 'heights', 'autoFilter', 'freeze', 'gridLines', 'zoom', 'hyperlinks', 'comments', 'conditionalFormats', 'validations', 'hiddenColumns', 'images', 'charts', 'printLayout', 'tables', 'pivots'];

/**
 * The cells of a sheet that may differ from the file as read, when the editor knows them
 * (`changedRefs`: sheet id → references; every other cell is the one read): a large workbook's save
 * then looks at those instead of every cell. Null: every cell is in question.
 */
function changedRefsOf(book, id) {
  return book.changedRefs instanceof Map ? book.changedRefs.get(id) ?? [] : null;
}

/** What differs between the model and the model as read: {same, sheets: Map(id → {cells:Set, keys:Set}), order}. */
export function compareWithInitial(book, initial) {
  const result = { same: true, sheets: new Map(), order: false, removed: [], added: [] };
  const ids = book.sheets.map((s) => s.id);
  const initIds = initial.sheets.map((s) => s.id);
  result.removed = initIds.filter((id) => !ids.includes(id));
  result.added = ids.filter((id) => !initIds.includes(id));
  result.order = ids.filter((id) => initIds.includes(id)).join('\n') !== initIds.filter((id) => ids.includes(id)).join('\n');
  if (result.removed.length || result.added.length || result.order) result.same = false;
  if (!!book.date1904 !== !!initial.date1904) result.same = false;
  for (const sheet of book.sheets) {
    const before = initial.sheets.find((s) => s.id === sheet.id);
    if (!before) continue;
    const cells = new Set();
    const keys = new Set();
    const nowCells = sheet.cells ?? {};
    const oldCells = before.cells ?? {};
    const differs = (ref) => {
      const now = nowCells[ref];
      const old = oldCells[ref];
      // A large file's mirror keeps the cells as read: the same object is the same cell.
      if (now === old) return false;
      if (now && now.spillParent && now.f === undefined && now.v === undefined && !old) return false;
      return !sameStored(now, old);
    };
    const hint = changedRefsOf(book, sheet.id);
    if (hint) {
      for (const ref of hint) if (differs(ref)) cells.add(ref);
    } else {
      for (const ref in nowCells) if (differs(ref)) cells.add(ref);
      for (const ref in oldCells) if (!(ref in nowCells) && differs(ref)) cells.add(ref);
    }
    for (const k of SHEET_KEYS) {
      const a = k === 'state' ? sheet[k] ?? 'visible' : sheet[k];
      const b = k === 'state' ? before[k] ?? 'visible' : before[k];
      const empty = (x) => x === undefined || x === null || (Array.isArray(x) && x.length === 0) || (typeof x === 'object' && !Array.isArray(x) && Object.keys(x).length === 0);
      if (!(empty(a) && empty(b)) && !sameJson(a, b)) keys.add(k);
    }
    if (cells.size || keys.size) {
      result.same = false;
      result.sheets.set(sheet.id, { cells, keys });
    }
  }
  return result;
}

/** Whether any cell's content differs from the source as read (then saved results are rewritten). */
export function cellsChanged(book, source) {
  if (!source?.initial) return true;
  return [...compareWithInitial(book, source.initial).sheets.values()].some((x) => x.cells.size > 0);
}

function sameResult(cell, before) {
  const res = formulaResult(cell);
  const old = before?.cachedError !== undefined ? { t: 'e', v: savedError(before.cachedError) } : before?.cached !== undefined ? resultOf(before.cached) : null;
  return res === null || old === null ? res === old : res.t === old.t && res.v === old.v;
}

// The order of a worksheet's children, for inserting an element that was not there.
const WS_ORDER = ['sheetPr', 'dimension', 'sheetViews', 'sheetFormatPr', 'cols', 'sheetData', 'sheetCalcPr', 'sheetProtection', 'protectedRanges', 'scenarios',
  'autoFilter', 'sortState', 'dataConsolidate', 'customSheetViews', 'mergeCells', 'phoneticPr', 'conditionalFormatting', 'dataValidations', 'hyperlinks',
  'printOptions', 'pageMargins', 'pageSetup', 'headerFooter', 'rowBreaks', 'colBreaks', 'customProperties', 'cellWatches', 'ignoredErrors', 'smartTags',
  'drawing', 'legacyDrawing', 'legacyDrawingHF', 'drawingHF', 'picture', 'oleObjects', 'controls', 'webPublishItems', 'tableParts', 'extLst'];

/** An edit that puts `xml` in place of the child `local` of `parent`, or inserts it where the schema wants it. */
function placeChild(text, parent, local, xml, order, edits) {
  const el = kid(parent, local);
  if (el) {
    edits.push([el.start, el.end, xml]);
    return;
  }
  if (!xml) return;
  const at = order.indexOf(local);
  const after = kids(parent).filter((c) => order.indexOf(c.local) >= 0 && order.indexOf(c.local) < at).pop();
  const pos = after ? after.end : parent.openEnd;
  edits.push([pos, pos, xml]);
}

/**
 * The text with each edit [start, end, replacement] applied, in one pass: the pieces between edits
 * and the replacements are joined once, so a save that rewrites many cells stays linear.
 */
function applyEdits(text, edits, root = null) {
  if (root) for (const e of edits) e[2] = withPrefix(e[2], root);
  // By position; edits at one insertion point keep the order they were made in, after each other.
  const order = edits.map((e, i) => [e, i]);
  order.sort((x, y) => x[0][0] - y[0][0] || x[0][1] - y[0][1] || y[1] - x[1]);
  const parts = [];
  let at = 0;
  for (const [[a, b, s]] of order) {
    if (a < at) throw new Error('overlapping edits');
    parts.push(text.slice(at, a), s);
    at = b;
  }
  parts.push(text.slice(at));
  return parts.join('');
}

/** The index of a sheet's rows through the general reader (rows the row index does not read). */
function treeIndex(text) {
  const doc = parseXml(text);
  const ws = doc.root;
  const rows = new Map();
  const cells = new Map();
  const formulas = [];
  // Rows and cells may leave out their position; they then follow the one before.
  let rowNumber = 0;
  for (const row of kids(kid(ws, 'sheetData'), 'row')) {
    rowNumber = row.attrs.r ? Number(row.attrs.r) : rowNumber + 1;
    rows.set(rowNumber, row);
    let col = 0;
    for (const c of kids(row, 'c')) {
      const p = c.attrs.r ? parseRef(c.attrs.r) : [rowNumber, col + 1];
      if (!p) continue;
      col = p[1];
      const ref = refText(p[0], p[1]);
      const fEl = kid(c, 'f');
      const f = fEl && { attrs: fEl.attrs, start: fEl.start, openEnd: fEl.openEnd, text: textOf(fEl) };
      const el = Object.assign(c, { ref, row: p[0], col: p[1], f });
      cells.set(ref, el);
      if (f && (f.attrs.t === 'shared' || f.attrs.t === 'array')) formulas.push(el);
    }
  }
  return { doc, ws, rows, cells, formulas };
}

function patchSheet(text, sheet, before, refs, styles, cm = () => null) {
  // A rewritten formula that spills brings the cells it spills over (their shown values).
  refs = new Set(refs);
  for (const ref of [...refs]) {
    const b = parseRange(spillRangeOf(sheet.cells?.[ref]) ?? '');
    if (b) for (let r = b[0]; r <= b[2]; r++) for (let c = b[1]; c <= b[3]; c++) refs.add(refText(r, c));
  }
  let index = indexSheet(text, (ref) => refs.has(ref));
  // A rewritten array formula brings every cell of its range, which the first pass did not keep
  // (a shared formula's cells all hold formulas, so they are kept).
  const arrayTouched = (ix) => {
    const near = [...refs];
    for (const c of ix.formulas) if (c.f.attrs.t === 'shared') near.push(c.ref);
    const points = near.map(parseRef).filter(Boolean);
    return ix.formulas.some((c) => {
      const b = c.f.attrs.t === 'array' ? parseRange(c.f.attrs.ref ?? c.ref) : null;
      return b && (b[0] !== b[2] || b[1] !== b[3]) && points.some(([r, col]) => r >= b[0] && r <= b[2] && col >= b[1] && col <= b[3]);
    });
  };
  if (index && arrayTouched(index)) index = indexSheet(text, () => true);
  index ??= treeIndex(text);
  const { doc, ws, rows: rowEls, cells: cellEls, formulas } = index;
  const data = kid(ws, 'sheetData');
  const edits = [];
  // Shared formulas by their index: the cell that holds the formula text and the cells naming it.
  const shared = new Map();
  // Array formulas: the cell that holds one, its range and its text.
  const arrays = [];
  for (const c of formulas) {
    const { f, ref } = c;
    if (f.attrs.t === 'shared' && f.attrs.si !== undefined) {
      if (!shared.has(f.attrs.si)) shared.set(f.attrs.si, { master: null, f: null, members: [] });
      const group = shared.get(f.attrs.si);
      if (group.master === null && f.text !== '') Object.assign(group, { master: ref, f });
      else group.members.push(ref);
    }
    const range = f.attrs.t === 'array' ? parseRange(f.attrs.ref ?? ref) : null;
    if (range) arrays.push({ master: ref, range, text: f.text });
  }
  // A rewritten cell loses the shared formula it held; the cells that named it are written with
  // their own formulas, so none of them is left without one.
  for (const { master, members } of shared.values()) if (master && refs.has(master)) for (const ref of members) refs.add(ref);
  // An array formula covers its whole range: when any cell of it is rewritten, all are. It stays an
  // array formula while its cell holds the same text; otherwise (a new formula there, a cell of its
  // range edited, rows or columns moved through it) the cells are written as the model holds them.
  const arrayAt = new Map();
  for (const { master, range, text } of arrays) {
    const cellsOf = [];
    for (let r = range[0]; r <= range[2]; r++) for (let c = range[1]; c <= range[3]; c++) cellsOf.push(refText(r, c));
    if (!cellsOf.some((ref) => refs.has(ref))) continue;
    const members = cellsOf.filter((ref) => ref !== master);
    const untouched = (ref) => sameStored(sheet.cells?.[ref], before.cells?.[ref]);
    const kept = sheet.cells?.[master]?.f === `=${text}` && untouched(master) && members.every(untouched);
    for (const ref of cellsOf) refs.add(ref);
    if (kept) arrayAt.set(master, rangeText(range));
  }
  const styleIndex = (ref, cell) => {
    const el = cellEls.get(ref);
    const st = styleOf(cell);
    if (el && styleKey(st) === styleKey(styleOf(before.cells?.[ref]))) return Number(el.attrs.s ?? 0);
    return styles.indexFor(st);
  };
  const newByRow = new Map();
  for (const [ref, r] of sortedRefs(refs)) {
    const stored = writtenCell(sheet.cells?.[ref]);
    const el = cellEls.get(ref);
    if (el) {
      edits.push([el.start, el.end, stored ? cellXml(ref, stored, styleIndex(ref, stored), arrayAt.get(ref), spillRangeOf(stored) && cm()) : '']);
    } else if (stored) {
      if (!newByRow.has(r)) newByRow.set(r, []);
      newByRow.get(r).push([ref, stored]);
    }
  }
  const newRows = [];
  for (const [r, list] of newByRow) {
    const row = rowEls.get(r);
    const xmls = list.map(([ref, cell]) => [parseRef(ref)[1], cellXml(ref, cell, styleIndex(ref, cell), null, spillRangeOf(cell) && cm())]);
    if (row) {
      if (row.openEnd === row.end) {
        edits.push([row.start, row.end, `${text.slice(row.start, row.end - 2)}>${xmls.map((x) => x[1]).join('')}</row>`]);
        continue;
      }
      const existing = cellsOfRow(text, row);
      for (const [col, xml] of xmls) {
        const next = existing.find(([c]) => c > col);
        const pos = next ? next[1].start : row.closeStart;
        edits.push([pos, pos, xml]);
      }
    } else newRows.push([r, `<row r="${r}">${xmls.map((x) => x[1]).join('')}</row>`]);
  }
  if (newRows.length) {
    if (!data || data.openEnd === data.end) {
      const xml = `<sheetData>${newRows.sort((a, b) => a[0] - b[0]).map((x) => x[1]).join('')}</sheetData>`;
      if (data) edits.push([data.start, data.end, xml]);
      else placeChild(text, ws, 'sheetData', xml, WS_ORDER, edits);
    } else {
      const rows = [...rowEls.entries()].sort((a, b) => a[0] - b[0]);
      // Rows that share an insertion point go in ascending order.
      newRows.sort((a, b) => a[0] - b[0]);
      const groups = new Map();
      for (const [r, xml] of newRows) {
        const next = rows.find(([n]) => n > r);
        const pos = next ? next[1].start : data.closeStart;
        groups.set(pos, (groups.get(pos) ?? '') + xml);
      }
      for (const [pos, xml] of groups) edits.push([pos, pos, xml]);
    }
  }
  // A shared formula whose cell stays names only the cells still naming it.
  for (const { master, f, members } of shared.values()) {
    if (!master || refs.has(master) || f.attrs.ref === undefined) continue;
    const box = [master, ...members.filter((ref) => !refs.has(ref))].map(parseRef).reduce(
      (b, [r, c]) => [Math.min(b[0], r), Math.min(b[1], c), Math.max(b[2], r), Math.max(b[3], c)], [Infinity, Infinity, 0, 0]);
    const now = rangeText(box);
    if (now !== f.attrs.ref) edits.push([f.start, f.openEnd, text.slice(f.start, f.openEnd).replace(/\bref="[^"]*"/, `ref="${now}"`)]);
  }
  return { doc, ws, edits };
}

function patchSheetProps(text, ws, sheet, keys, edits, digit) {
  if (keys.has('merges')) placeChild(text, ws, 'mergeCells', mergesXml(sheet.merges), WS_ORDER, edits);
  if (keys.has('widths') || keys.has('hiddenColumns')) placeChild(text, ws, 'cols', colsXml(sheet.widths, sheet.hiddenColumns, digit), WS_ORDER, edits);
  if (keys.has('autoFilter')) placeChild(text, ws, 'autoFilter', sheet.autoFilter?.ref ? `<autoFilter ref="${escapeXml(sheet.autoFilter.ref)}"/>` : '', WS_ORDER, edits);
  if (keys.has('freeze') || keys.has('gridLines') || keys.has('zoom')) {
    const views = kid(ws, 'sheetViews');
    const view = kid(views, 'sheetView');
    const selected = view?.attrs.tabSelected === '1';
    placeChild(text, ws, 'sheetViews', sheetViewXml(sheet, selected), WS_ORDER, edits);
  }
}

/** The print page's elements of a source sheet: options, margins, page setup and the fit-to-page flag. */
function printEdits(text, ws, sheet, edits) {
  const layout = sheet.printLayout ?? {};
  placeChild(text, ws, 'printOptions', printOptionsXml(layout, kid(ws, 'printOptions')), WS_ORDER, edits);
  if (sheet.printLayout || kid(ws, 'pageMargins')) placeChild(text, ws, 'pageMargins', pageMarginsXml(layout, kid(ws, 'pageMargins')), WS_ORDER, edits);
  placeChild(text, ws, 'pageSetup', sheet.printLayout ? pageSetupXml(layout, kid(ws, 'pageSetup')) : '', WS_ORDER, edits);
  const fit = fitsToPage(sheet.printLayout);
  const pr = kid(ws, 'sheetPr');
  const own = kid(pr, 'pageSetUpPr');
  if (own) {
    const kept = Object.entries(own.attrs).filter(([k]) => k !== 'fitToPage').map(([k, v]) => ` ${k}="${escapeXml(v)}"`).join('');
    edits.push([own.start, own.end, `<pageSetUpPr${kept}${fit ? ' fitToPage="1"' : ''}/>`]);
  } else if (fit && !pr) {
    placeChild(text, ws, 'sheetPr', '<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>', WS_ORDER, edits);
  } else if (fit && pr.end === pr.openEnd) {
    // <sheetPr …/> opened up; the fit flag is its last child.
    edits.push([pr.start, pr.end, `${text.slice(pr.start, pr.openEnd).replace(/\s*\/>$/, '>')}<pageSetUpPr fitToPage="1"/></${pr.name}>`]);
  } else if (fit) {
    edits.push([pr.closeStart, pr.closeStart, '<pageSetUpPr fitToPage="1"/>']);
  }
}

function rowHeightEdits(text, ws, sheet, before, edits, taken) {
  const data = kid(ws, 'sheetData');
  const heights = sheet.heights ?? {};
  const old = before.heights ?? {};
  for (const row of kids(data, 'row')) {
    const r = Number(row.attrs.r);
    if (heights[r] === old[r] || taken.has(row.start)) continue;
    let open = text.slice(row.start, row.openEnd).replace(/\s(ht|customHeight)="[^"]*"/g, '');
    if (heights[r]) open = open.replace(/^<row/, `<row ht="${heightPoints(heights[r])}" customHeight="1"`);
    edits.push([row.start, row.openEnd, open]);
  }
}

/** Hyperlinks and notes of a sheet in a source package: the sheet's elements, its relationships and their parts. */
function sheetRelations(entries, sheetPath, text, ws, sheet, keys, edits) {
  const relsPath = relsPathOf(sheetPath);
  let relsText = entries.has(relsPath) ? text8.decode(entries.get(relsPath)) : '';
  const rels = readRels(entries, sheetPath);
  const taken = new Set(rels.map((r) => r.id));
  const fresh = (stem) => {
    let n = 1;
    while (taken.has(`${stem}${n}`)) n++;
    taken.add(`${stem}${n}`);
    return `${stem}${n}`;
  };
  const added = [];
  const rAttr = `xmlns:r="${REL_NS}" r:id`;
  if (keys.has('hyperlinks')) {
    const links = linksOf(sheet).map((l) => {
      if (!l.rid) return l;
      const rid = fresh('rIdKovaLink');
      added.push({ id: rid, type: `${REL_TYPE}/hyperlink`, target: l.target, external: true });
      return { ...l, rid };
    });
    placeChild(text, ws, 'hyperlinks', hyperlinksXml(links, rAttr), WS_ORDER, edits);
  }
  let types = text8.decode(entries.get('[Content_Types].xml'));
  if (keys.has('comments')) {
    const commentsRel = rels.find((r) => /\/comments$/.test(r.type));
    const vmlRel = rels.find((r) => /\/vmlDrawing$/.test(r.type));
    const block = 1 + [...entries.keys()].filter((k) => /\.vml$/i.test(k)).length;
    if (commentsRel && vmlRel) {
      entries.set(commentsRel.path, utf8.encode(commentsXml(sheet.comments ?? {})));
      entries.set(vmlRel.path, utf8.encode(notesVml(sheet.comments ?? {}, block)));
    } else if (hasComments(sheet)) {
      if (kid(ws, 'legacyDrawing')) throw new Error('notes cannot be added to a sheet whose legacy drawing holds other shapes');
      let n = 1;
      while (entries.has(`xl/comments${n}.xml`) || entries.has(`xl/drawings/vmlDrawingKova${n}.vml`)) n++;
      const commentsPath = `xl/comments${n}.xml`;
      const vmlPath = `xl/drawings/vmlDrawingKova${n}.vml`;
      entries.set(commentsPath, utf8.encode(commentsXml(sheet.comments)));
      entries.set(vmlPath, utf8.encode(notesVml(sheet.comments, block)));
      const cid = fresh('rIdKovaComments');
      const vid = fresh('rIdKovaNotes');
      const rel = (p) => `../${p.slice('xl/'.length)}`;
      added.push({ id: cid, type: `${REL_TYPE}/comments`, target: rel(commentsPath) }, { id: vid, type: `${REL_TYPE}/vmlDrawing`, target: rel(vmlPath) });
      placeChild(text, ws, 'legacyDrawing', `<legacyDrawing ${rAttr}="${vid}"/>`, WS_ORDER, edits);
      types = withTypes(types, { defaults: [['vml', VML_TYPE]], overrides: [[commentsPath, COMMENTS_TYPE]] });
      entries.set('[Content_Types].xml', utf8.encode(types));
    }
  }
  if (added.length) {
    relsText = withRels(relsText, added);
    entries.set(relsPath, utf8.encode(relsText));
  }
}

const IMAGE_TYPES = [['png', 'image/png'], ['jpeg', 'image/jpeg']];
const writable = (image) => image?.anchor && (image.mime === 'image/png' || image.mime === 'image/jpeg') && typeof image.base64 === 'string';

/**
 * The anchors, media parts and relationships of pictures written by the editor into a drawing whose
 * part lies in `drawingDir`; `has` tells which package paths are taken. Shape ids start past `usedIds`.
 */
function ownPictures(images, has, drawingDir, usedIds = new Set(), charts = [], book = null) {
  const anchors = [];
  const media = [];
  const rels = [];
  const overrides = [];
  let shape = Math.max(0, ...usedIds) + 1;
  let n = 1;
  const mediaDir = `${drawingDir.replace(/drawings\/$/, '')}media/`;
  for (const image of images) {
    while (has(`${mediaDir}${MEDIA_STEM}${n}.png`) || has(`${mediaDir}${MEDIA_STEM}${n}.jpeg`)) n++;
    const path = `${mediaDir}${MEDIA_STEM}${n}.${mediaExt(image.mime)}`;
    n++;
    const rid = `rIdKovaPicture${rels.length + 1}`;
    media.push([path, fromBase64(image.base64)]);
    rels.push({ id: rid, type: IMAGE_REL, target: `../media/${path.slice(mediaDir.length)}` });
    anchors.push(pictureAnchorXml(image, shape++, rid));
  }
  // Charts made in the editor: a chart part each, with the values its references show now.
  const chartDir = `${drawingDir.replace(/drawings\/$/, '')}charts/`;
  const shown = book ? shownValues(book) : { text: () => [], number: () => [] };
  let k = 1;
  for (const [i, chart] of charts.entries()) {
    while (has(`${chartDir}chartKova${k}.xml`) || media.some(([p]) => p === `${chartDir}chartKova${k}.xml`)) k++;
    const path = `${chartDir}chartKova${k}.xml`;
    const rid = `rIdKovaChart${i + 1}`;
    media.push([path, utf8.encode(chartPartXml(chart, shown))]);
    overrides.push([path, CHART_TYPE]);
    rels.push({ id: rid, type: CHART_REL, target: `../charts/chartKova${k}.xml` });
    anchors.push(chartAnchorXml(chart, shape++, rid));
  }
  return { anchors, media, rels, overrides };
}

/** Texts and numbers a chart reference ('Sheet'!$A$1:$A$3) shows in the workbook, in reading order. */
function shownValues(book) {
  const cellsOf = (ref) => {
    const bang = String(ref).lastIndexOf('!');
    if (bang < 0) return [];
    const name = ref.slice(0, bang).replace(/^'|'$/g, '').replace(/''/g, "'");
    const sheet = book.sheets.find((x) => x.name === name);
    const b = parseRange(ref.slice(bang + 1).replace(/\$/g, ''));
    if (!sheet || !b || (b[2] - b[0] + 1) * (b[3] - b[1] + 1) > 10_000) return [];
    const out = [];
    for (let r = b[0]; r <= b[2]; r++) for (let c = b[1]; c <= b[3]; c++) out.push(sheet.cells?.[refText(r, c)] ?? null);
    return out;
  };
  const valueOf = (cell) => (cell?.calc ? cell.calc.v : cell?.v);
  return {
    text: (ref) => cellsOf(ref).map((cell) => {
      if (!cell) return '';
      if (cell.calc?.display !== undefined && cell.calc.display !== null) return String(cell.calc.display);
      const v = valueOf(cell);
      return v === null || v === undefined ? '' : String(v);
    }),
    number: (ref) => cellsOf(ref).map((cell) => (typeof valueOf(cell) === 'number' ? valueOf(cell) : null)),
  };
}

const ownCharts = (sheet) => (sheet.charts ?? []).filter((c) => c.editable && !c.imported && c.anchor);

/**
 * Pictures of a source sheet: the editor's own are written again into the sheet's drawing (or a new one);
 * the file's own pictures and other shapes stay as they were.
 */
function pictureEdits(entries, sheetPath, text, ws, sheet, edits, book) {
  const images = (sheet.images ?? []).filter((i) => i.editable && writable(i));
  const charts = ownCharts(sheet);
  const sheetRels = readRels(entries, sheetPath);
  const drawingRel = sheetRels.find((r) => /\/drawing$/.test(r.type) && r.path && entries.has(r.path));
  const has = (p) => entries.has(p);
  let types = text8.decode(entries.get('[Content_Types].xml'));
  if (drawingRel) {
    const path = drawingRel.path;
    const relsPath = relsPathOf(path);
    const rels = readRels(entries, path);
    const { text: kept, shapeIds } = drawingWithoutOwn(text8.decode(entries.get(path)), rels);
    // The editor's earlier media and charts and their relationships go; they are written again below.
    let relsText = entries.has(relsPath) ? text8.decode(entries.get(relsPath)) : '';
    for (const r of rels) {
      const own = r.path && (r.path.slice(r.path.lastIndexOf('/') + 1).startsWith(MEDIA_STEM) || /\/chartKova\d+\.xml$/.test(r.path));
      if (!own) continue;
      entries.delete(r.path);
      entries.delete(relsPathOf(r.path));
      types = types.replace(new RegExp(`<Override\\b[^>]*PartName="/${r.path.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}"[^>]*/>`), '');
      relsText = relsText.replace(new RegExp(`<Relationship\\b[^>]*\\bId="${r.id}"[^>]*/>`), '');
    }
    const own = ownPictures(images, has, path.slice(0, path.lastIndexOf('/') + 1), shapeIds, charts, book);
    for (const [p, bytes] of own.media) entries.set(p, bytes);
    types = withTypes(types, { overrides: own.overrides });
    const close = kept.lastIndexOf('</');
    entries.set(path, utf8.encode(kept.slice(0, close) + own.anchors.join('') + kept.slice(close)));
    if (own.rels.length) entries.set(relsPath, utf8.encode(withRels(relsText, own.rels)));
    else if (entries.has(relsPath)) entries.set(relsPath, utf8.encode(relsText));
  } else {
    if (!images.length && !charts.length) return;
    let k = 1;
    while (entries.has(`xl/drawings/drawingKova${k}.xml`)) k++;
    const path = `xl/drawings/drawingKova${k}.xml`;
    const own = ownPictures(images, has, 'xl/drawings/', new Set(), charts, book);
    for (const [p, bytes] of own.media) entries.set(p, bytes);
    types = withTypes(types, { overrides: own.overrides });
    entries.set(path, utf8.encode(drawingXml(own.anchors)));
    entries.set(relsPathOf(path), utf8.encode(withRels('', own.rels)));
    const relsPath = relsPathOf(sheetPath);
    const taken = new Set(sheetRels.map((r) => r.id));
    let n = 1;
    while (taken.has(`rIdKovaDrawing${n}`)) n++;
    const rid = `rIdKovaDrawing${n}`;
    entries.set(relsPath, utf8.encode(withRels(entries.has(relsPath) ? text8.decode(entries.get(relsPath)) : '', [{ id: rid, type: DRAWING_REL, target: `../drawings/drawingKova${k}.xml` }])));
    placeChild(text, ws, 'drawing', `<drawing xmlns:r="${REL_NS}" r:id="${rid}"/>`, WS_ORDER, edits);
    types = withTypes(types, { overrides: [[path, DRAWING_TYPE]] });
  }
  entries.set('[Content_Types].xml', utf8.encode(withTypes(types, { defaults: IMAGE_TYPES })));
}

/**
 * A file's drawings that rows or columns moved: their anchors' corners in the drawing part are
 * written where the model's frames now are; everything else in the part stays as it was.
 */
function drawingFrameEdits(entries, sheetPath, sheet, before) {
  const drawingRel = readRels(entries, sheetPath).find((r) => /\/drawing$/.test(r.type) && r.path && entries.has(r.path));
  if (!drawingRel) return;
  const framed = [...(sheet.images ?? []), ...(sheet.charts ?? [])].filter((o) => o.frame);
  const old = new Map([...(before.images ?? []), ...(before.charts ?? [])].filter((o) => o.frame).map((o) => [o.frame.index, o.frame]));
  const sameSize = (a, b) => (!a && !b) || (!!a && !!b && a.cx === b.cx && a.cy === b.cy);
  const moved = new Map(framed.filter((o) => {
    const was = old.get(o.frame.index);
    return was && (!sameCorner(was.from, o.frame.from) || !sameCorner(was.to, o.frame.to) || !sameSize(was.size, o.frame.size));
  }).map((o) => [o.frame.index, o.frame]));
  if (!moved.size) return;
  const text = text8.decode(entries.get(drawingRel.path));
  const root = parseXml(text).root;
  const edits = [];
  let k = -1;
  for (const a of root.children) {
    if (!a.name || !/Anchor$/.test(a.local)) continue;
    k++;
    const frame = moved.get(k);
    if (!frame) continue;
    for (const [local, corner] of [['from', frame.from], ['to', frame.to]]) {
      const el = corner && kid(a, local);
      if (!el) continue;
      for (const part of ['col', 'colOff', 'row', 'rowOff']) {
        const child = kid(el, part);
        if (child) edits.push([child.openEnd, child.closeStart, String(corner[part])]);
      }
    }
    // A one-cell anchor carries its size.
    const ext = frame.size && a.local === 'oneCellAnchor' && kid(a, 'ext');
    if (ext) edits.push([ext.start, ext.end, `<${ext.name} cx="${Math.round(frame.size.cx)}" cy="${Math.round(frame.size.cy)}"/>`]);
  }
  entries.set(drawingRel.path, utf8.encode(applyEdits(text, edits)));
}

/**
 * Chart parts whose data references moved with rows or columns: each reference that changed is
 * written anew; the charts' saved values stay until the program that opens them recalculates.
 */
function chartRefEdits(entries, sheet, before) {
  for (const chart of sheet.charts ?? []) {
    const was = (before.charts ?? []).find((c) => c.id === chart.id);
    if (!chart.part || !was || !entries.has(chart.part)) continue;
    const map = new Map();
    (chart.series ?? []).forEach((x, i) => {
      for (const key of ['valuesRef', 'categoriesRef', 'nameRef']) {
        const a = was.series?.[i]?.[key];
        if (typeof a === 'string' && typeof x[key] === 'string' && a !== x[key]) map.set(a, x[key]);
      }
    });
    if (!map.size) continue;
    const text = text8.decode(entries.get(chart.part));
    const root = parseXml(text).root;
    const edits = [];
    for (const f of descendants(root, 'f')) {
      const next = map.get(textOf(f));
      if (next !== undefined) edits.push([f.openEnd, f.closeStart, escapeXml(next)]);
    }
    if (edits.length) entries.set(chart.part, utf8.encode(applyEdits(text, edits)));
  }
}

/** Sheets made in the editor, added to a source package as new worksheet parts. */
function addSheets(entries, book, source, ids, styles) {
  const metas = [];
  if (!ids.length) return metas;
  const mainDir = source.main.includes('/') ? source.main.slice(0, source.main.lastIndexOf('/') + 1) : '';
  const bookRels = readRels(entries, source.main);
  const takenIds = new Set(bookRels.map((r) => r.id));
  let sheetId = Math.max(0, ...source.sheetMeta.map((m) => Number(m.sheetId) || 0));
  let types = text8.decode(entries.get('[Content_Types].xml'));
  const relsAdded = [];
  for (const id of ids) {
    const sheet = book.sheets.find((x) => x.id === id);
    let n = 1;
    while (entries.has(`${mainDir}worksheets/sheet${n}.xml`)) n++;
    const path = `${mainDir}worksheets/sheet${n}.xml`;
    const links = linksOf(sheet);
    entries.set(path, utf8.encode(newSheetXml(sheet, styles, false, links, digitOf(book))));
    const rels = links.filter((l) => l.rid).map((l) => ({ id: l.rid, type: `${REL_TYPE}/hyperlink`, target: l.target, external: true }));
    if (hasComments(sheet)) {
      let k = 1;
      while (entries.has(`${mainDir}comments${k}.xml`) || entries.has(`${mainDir}drawings/vmlDrawing${k}.vml`)) k++;
      entries.set(`${mainDir}comments${k}.xml`, utf8.encode(commentsXml(sheet.comments)));
      entries.set(`${mainDir}drawings/vmlDrawing${k}.vml`, utf8.encode(notesVml(sheet.comments, 100 + n)));
      rels.push({ id: 'rIdComments', type: `${REL_TYPE}/comments`, target: `../comments${k}.xml` });
      rels.push({ id: 'rIdNotes', type: `${REL_TYPE}/vmlDrawing`, target: `../drawings/vmlDrawing${k}.vml` });
      types = withTypes(types, { defaults: [['vml', VML_TYPE]], overrides: [[`${mainDir}comments${k}.xml`, COMMENTS_TYPE]] });
    }
    const pictures = (sheet.images ?? []).filter(writable);
    const charts = ownCharts(sheet);
    if (pictures.length || charts.length) {
      let k = 1;
      while (entries.has(`${mainDir}drawings/drawingKova${k}.xml`)) k++;
      const drawing = `${mainDir}drawings/drawingKova${k}.xml`;
      const own = ownPictures(pictures, (x) => entries.has(x), `${mainDir}drawings/`, new Set(), charts, book);
      for (const [p, bytes] of own.media) entries.set(p, bytes);
      types = withTypes(types, { overrides: own.overrides });
      entries.set(drawing, utf8.encode(drawingXml(own.anchors)));
      entries.set(relsPathOf(drawing), utf8.encode(withRels('', own.rels)));
      rels.push({ id: 'rIdDrawing', type: DRAWING_REL, target: `../drawings/drawingKova${k}.xml` });
      types = withTypes(types, { defaults: IMAGE_TYPES, overrides: [[drawing, DRAWING_TYPE]] });
    }
    if (rels.length) entries.set(relsPathOf(path), utf8.encode(withRels('', rels)));
    types = withTypes(types, { overrides: [[path, 'application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml']] });
    let rid = 1;
    while (takenIds.has(`rIdKovaSheet${rid}`)) rid++;
    takenIds.add(`rIdKovaSheet${rid}`);
    relsAdded.push({ id: `rIdKovaSheet${rid}`, type: `${REL_TYPE}/worksheet`, target: `worksheets/sheet${n}.xml` });
    metas.push({ id, path, sheetId: String(++sheetId), rid: `rIdKovaSheet${rid}` });
  }
  const relsPath = relsPathOf(source.main);
  entries.set(relsPath, utf8.encode(withRels(text8.decode(entries.get(relsPath)), relsAdded)));
  entries.set('[Content_Types].xml', utf8.encode(types));
  return metas;
}

/** The preserving save: Uint8Array of the new package. */
/** The parts a preserving save writes, or null when the workbook is as it was read. */
function hasFormula(book, sheet) {
  const cells = sheet.cells ?? {};
  const hint = changedRefsOf(book, sheet.id);
  if (hint) {
    for (const ref of hint) if (cells[ref]?.f !== undefined) return true;
    return false;
  }
  for (const ref in cells) if (cells[ref]?.f !== undefined) return true;
  return false;
}

export function preservingParts(book, source) {
  const initial = source.initial;
  const diff = compareWithInitial(book, initial);
  if (diff.same) return null;
  if (diff.removed.length) throw new Error(MSG.deleteSheet);
  // After value edits the recalculated results are written as the formulas' saved results.
  const valuesChanged = [...diff.sheets.values()].some((x) => x.cells.size > 0);
  const resultChanges = new Map();
  for (const sheet of valuesChanged ? book.sheets : []) {
    const before = initial.sheets.find((s) => s.id === sheet.id);
    const cells = sheet.cells ?? {};
    const hint = changedRefsOf(book, sheet.id);
    for (const ref of hint ?? Object.keys(cells)) {
      const cell = cells[ref];
      if (!cell || cell.f === undefined || cell.preserved || !cell.calc) continue;
      if (!sameResult(cell, before.cells?.[ref])) {
        if (!resultChanges.has(sheet.id)) resultChanges.set(sheet.id, new Set());
        resultChanges.get(sheet.id).add(ref);
      }
    }
  }

  const entries = new Map(source.entries);
  const stylesText = source.stylesPath && entries.has(source.stylesPath) ? text8.decode(entries.get(source.stylesPath)) : null;
  const styles = new StyleTable(stylesText ?? undefined);
  const sheetMeta = [...source.sheetMeta, ...addSheets(entries, book, source, diff.added, styles)];
  let mark;
  const dynamicMark = () => (mark ??= dynamicArrayMark(entries, source));
  let formulasExist = false;
  for (const sheet of book.sheets) {
    const meta = sheetMeta.find((m) => m.id === sheet.id);
    const before = initial.sheets.find((s) => s.id === sheet.id);
    if (!before) {
      formulasExist ||= hasFormula(book, sheet);
      continue;
    }
    formulasExist ||= hasFormula(book, sheet);
    const changed = diff.sheets.get(sheet.id);
    const refs = new Set([...(changed?.cells ?? []), ...(resultChanges.get(sheet.id) ?? [])]);
    const keys = changed?.keys ?? new Set();
    const sheetKeys = [...keys].filter((k) => !['name', 'state', 'validations'].includes(k));
    if (!refs.size && !sheetKeys.length) continue;
    const text = text8.decode(entries.get(meta.path));
    const { ws, edits } = patchSheet(text, sheet, before, refs, styles, dynamicMark);
    const taken = new Set(edits.map((e) => e[0]));
    patchSheetProps(text, ws, sheet, keys, edits, digitOf(book));
    if (keys.has('heights')) rowHeightEdits(text, ws, sheet, before, edits, taken);
    if (keys.has('hyperlinks') || keys.has('comments')) sheetRelations(entries, meta.path, text, ws, sheet, keys, edits);
    if (keys.has('images') || keys.has('charts')) drawingFrameEdits(entries, meta.path, sheet, before);
    if (keys.has('charts')) chartRefEdits(entries, sheet, before);
    if (keys.has('charts')) fileChartEdits(entries, meta.path, sheet, before, shownValues(book));
    if (keys.has('images') || keys.has('charts')) pictureEdits(entries, meta.path, text, ws, sheet, edits, book);
    if (keys.has('tables') || keys.has('pivots')) tableAndPivotEdits(entries, sheet, before);
    if (keys.has('conditionalFormats')) conditionalEdits(text, ws, sheet, styles, edits);
    if (keys.has('printLayout')) printEdits(text, ws, sheet, edits);
    const dim = kid(ws, 'dimension');
    if (dim && refs.size) edits.push([dim.start, dim.end, `<dimension ref="${usedRange(sheet.cells ?? {})}"/>`]);
    entries.set(meta.path, utf8.encode(applyEdits(text, edits, ws)));
  }
  // The workbook part: sheet list (names, order, states) and calculation flags.
  const mainText = text8.decode(entries.get(source.main));
  const doc = parseXml(mainText);
  const wb = doc.root;
  const edits = [];
  const listChanged = diff.order || diff.added.length > 0 || book.sheets.some((sheet) => {
    const before = initial.sheets.find((s) => s.id === sheet.id);
    return before && (before.name !== sheet.name || (before.state ?? 'visible') !== (sheet.state ?? 'visible'));
  });
  const printNamed = printNameEdits(mainText, wb, book, sheetMeta, diff, edits);
  if (listChanged) {
    const sheetsEl = kid(wb, 'sheets');
    const els = kids(sheetsEl, 'sheet');
    const byRid = new Map(els.map((el) => [Object.entries(el.attrs).find(([k]) => k.endsWith(':id'))?.[1], el]));
    const firstKey = Object.keys(els[0].attrs).find((k) => k.endsWith(':id'));
    const xml = book.sheets.map((sheet) => {
      const meta = sheetMeta.find((m) => m.id === sheet.id);
      const el = byRid.get(meta.rid) ?? { attrs: { [`xmlns:${firstKey.split(':')[0]}`]: REL_NS, [firstKey]: meta.rid } };
      const ridKey = Object.keys(el.attrs).find((k) => k.endsWith(':id') && !k.startsWith('xmlns'));
      const rest = Object.entries(el.attrs).filter(([k]) => !['name', 'sheetId', 'state', ridKey].includes(k)).map(([k, v]) => ` ${k}="${escapeXml(v)}"`).join('');
      return `<sheet name="${escapeXml(sheet.name)}" sheetId="${meta.sheetId}"${sheet.state && sheet.state !== 'visible' ? ` state="${sheet.state}"` : ''}${rest} ${ridKey}="${escapeXml(meta.rid)}"/>`;
    });
    // Sheets the reader does not model (chart sheets) keep their place at the end.
    for (const el of els) if (!source.sheetMeta.some((m) => m.rid === Object.entries(el.attrs).find(([k]) => k.endsWith(':id'))?.[1])) xml.push(mainText.slice(el.start, el.end));
    edits.push([sheetsEl.openEnd, sheetsEl.closeStart, xml.join('')]);
    // Names local to a sheet follow it to its new position.
    const order = els.map((el) => sheetMeta.find((m) => m.rid === Object.entries(el.attrs).find(([k]) => k.endsWith(':id'))?.[1])?.id);
    for (const d of kids(kid(wb, 'definedNames'), 'definedName')) {
      const local = d.attrs.localSheetId;
      if (local === undefined || printNamed.has(d)) continue;
      const id = order[Number(local)];
      const now = id ? book.sheets.findIndex((x) => x.id === id) : -1;
      if (now < 0 || now === Number(local)) continue;
      edits.push([d.start, d.openEnd, mainText.slice(d.start, d.openEnd).replace(/localSheetId="\d+"/, `localSheetId="${now}"`)]);
    }
  }
  if (valuesChanged && formulasExist) {
    const calc = kid(wb, 'calcPr');
    const keep = calc ? Object.entries(calc.attrs).filter(([k]) => !['fullCalcOnLoad', 'forceFullCalc', 'calcMode'].includes(k)) : [['calcId', '191029']];
    const xml = `<calcPr${keep.map(([k, v]) => ` ${k}="${escapeXml(v)}"`).join('')} fullCalcOnLoad="1" forceFullCalc="1" calcMode="auto"/>`;
    placeChild(mainText, wb, 'calcPr', xml, ['fileVersion', 'fileSharing', 'workbookPr', 'workbookProtection', 'bookViews', 'sheets', 'functionGroups', 'externalReferences', 'definedNames', 'calcPr'], edits);
  }
  if (edits.length) entries.set(source.main, utf8.encode(applyEdits(mainText, edits, wb)));
  if (styles.changed) entries.set(source.stylesPath ?? 'xl/styles.xml', utf8.encode(styles.text()));
  if (styles.changed && !source.stylesPath) throw new Error('styles part missing');
  return entries;
}

/**
 * Print areas and print titles of the sheets whose print page changed: their names (local to the
 * sheet) are written, replaced or removed in the workbook part. Returns the name elements it rewrote.
 */
function printNameEdits(text, wb, book, sheetMeta, diff, edits) {
  const done = new Set();
  const changed = book.sheets.filter((sheet) => diff.sheets.get(sheet.id)?.keys.has('printLayout'));
  if (!changed.length) return done;
  const names = kid(wb, 'definedNames');
  const els = kids(names, 'definedName');
  const tabs = kids(kid(wb, 'sheets'), 'sheet').map((el) => Object.entries(el.attrs).find(([k]) => k.endsWith(':id') && !k.startsWith('xmlns'))?.[1]);
  const added = [];
  for (const sheet of changed) {
    const meta = sheetMeta.find((m) => m.id === sheet.id);
    const was = tabs.indexOf(meta?.rid);
    const now = book.sheets.indexOf(sheet);
    const wanted = new Map(printNameRefs(sheet.printLayout, sheet.name));
    for (const name of ['_xlnm.Print_Area', '_xlnm.Print_Titles']) {
      const el = was < 0 ? null : els.find((d) => d.attrs.name === name && Number(d.attrs.localSheetId) === was);
      const xml = wanted.has(name) ? `<definedName name="${name}" localSheetId="${now}">${escapeXml(wanted.get(name))}</definedName>` : '';
      if (el) {
        edits.push([el.start, el.end, xml]);
        done.add(el);
      } else if (xml) added.push(xml);
    }
  }
  if (!added.length) return done;
  if (names && names.end !== names.openEnd) edits.push([names.closeStart, names.closeStart, added.join('')]);
  else if (names) edits.push([names.start, names.end, `<definedNames>${added.join('')}</definedNames>`]);
  else placeChild(text, wb, 'definedNames', `<definedNames>${added.join('')}</definedNames>`, ['fileVersion', 'fileSharing', 'workbookPr', 'workbookProtection', 'bookViews', 'sheets', 'functionGroups', 'externalReferences', 'definedNames'], edits);
  return done;
}

/**
 * The cell metadata index that marks a dynamic array in the package: the source's own when its
 * metadata part has one, else a metadata part added for it. Null when the source's metadata part
 * has no such mark (the formula is then saved as a plain array formula).
 */
function dynamicArrayMark(entries, source) {
  const rel = readRels(entries, source.main).find((r) => r.type.endsWith('/sheetMetadata'));
  if (rel) return entries.has(rel.path) ? dynamicMarks(text8.decode(entries.get(rel.path)))[0] ?? null : null;
  const relsPath = relsPathOf(source.main);
  const relsText = entries.has(relsPath) ? text8.decode(entries.get(relsPath)) : '';
  const path = `${source.main.replace(/[^/]*$/, '')}metadata.xml`;
  if (entries.has(path)) return null;
  entries.set(relsPath, utf8.encode(withRels(relsText, [{ id: 'rIdKovaMetadata', type: METADATA_REL, target: 'metadata.xml' }])));
  entries.set('[Content_Types].xml', utf8.encode(withTypes(text8.decode(entries.get('[Content_Types].xml')), { overrides: [[path, METADATA_TYPE]] })));
  entries.set(path, utf8.encode(METADATA_XML));
  return '1';
}

const DOS_1980_01_01 = 33;

/**
 * Packs parts compressed as the source file had them: a part unchanged since reading keeps its
 * source entry's deflated bytes as they were, a changed one is stored or deflated like its source
 * entry, and a part the source did not have (or every part, without a real source file) is
 * deflated when that makes it smaller.
 */
export async function packParts(parts, source = null) {
  const was = new Map();
  const original = source && !source.convertedFrom ? source.original : null;
  if (original) for (const e of zipDirectory(original)) was.set(e.name, e);
  const view = original && new DataView(original.buffer, original.byteOffset, original.byteLength);
  const files = await Promise.all([...parts].map(async ([name, value]) => {
    const data = toBytes(value);
    const entry = was.get(name);
    if (entry?.method === 0) return [name, data];
    if (entry && data === source.entries.get(name)) {
      const start = entry.local + 30 + view.getUint16(entry.local + 26, true) + view.getUint16(entry.local + 28, true);
      return [name, null, { packed: original.subarray(start, start + entry.packed), crc: entry.crc, size: entry.size }];
    }
    const deflated = await deflatedEntry(name, data);
    return deflated[2].packed.length < data.length ? deflated : [name, data];
  }));
  return storedZip(files, { date: DOS_1980_01_01 });
}

/** Saves without the audit: the bytes of the source's package type (or a new XLSX without a source). */
export async function writeWorkbookBytes(book, source) {
  if (!source) return packParts(newParts(book, 'xlsx'));
  if (source.kind === 'xlsb') throw new Error('XLSB is saved by its own writer');
  if (book.readOnly) return source.original;
  const parts = preservingParts(book, source);
  return parts ? packParts(parts, source) : source.original;
}

