// Reading XLSX-family packages (XLSX, XLTX, XLSM, XLTM and the OOXML .cell form) into the workbook
// model, keeping everything a preserving save needs: every part's bytes and the parsed sheets.
import { readZip } from '../../../kit/zip/read.js';
import { anchorOf, frameOf, readPictures } from './pictures.js';
import { printNames, readPrintLayout } from './print-settings.js';
import { readCharts } from './charts.js';
import { moveFormula } from '../worker/formula-refs.js';
import { parseRef, parseRange, refText } from '../worker/refs.js';
import { attr, descendants, kid, kids, namespaceOf, parseXml, textOf, unescapeOoxml, unescapeXml } from './xml.js';
import { readXlsb } from './xlsb.js';
import { columnPx, defaultColumnPx, digitWidth, pxFromPoints } from './units.js';
import { DEFAULT_ROW_PX } from '../page/sizes.js';

const utf8 = new TextDecoder('utf-8');

export const PACKAGE_TYPES = Object.freeze({
  xlsx: { main: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml', mime: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' },
  xltx: { main: 'application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml', mime: 'application/vnd.openxmlformats-officedocument.spreadsheetml.template' },
  xlsm: { main: 'application/vnd.ms-excel.sheet.macroEnabled.main+xml', mime: 'application/vnd.ms-excel.sheet.macroEnabled.12' },
  xltm: { main: 'application/vnd.ms-excel.template.macroEnabled.main+xml', mime: 'application/vnd.ms-excel.template.macroEnabled.12' },
});
export const XLSB_TYPE = { main: 'application/vnd.ms-excel.sheet.binary.macroEnabled.main', mime: 'application/vnd.ms-excel.sheet.binary.macroEnabled.12' };

export const MSG = Object.freeze({
  notZip: '일반 XLSX ZIP 파일이 아닙니다. XLS/XLSM·암호화 파일은 지원하지 않습니다.',
  noRootRels: 'OOXML 루트 관계가 없습니다.',
  noBookRel: '통합 문서 관계를 찾을 수 없습니다.',
  noBook: '통합 문서 XML이 없습니다.',
  strict: '현재 버전은 Transitional XLSX만 지원합니다.',
  vbaInPlain: 'VBA requires a macro-enabled workbook package type',
  vba: 'VBA는 실행하지 않습니다. 일반 셀 편집은 가능하며 저장 전에 VBA 원본 바이트 보존을 검사합니다.',
  noSheets: '워크시트가 없습니다.',
  readOnly: (list) => `읽기 전용으로 열었습니다. 편집할 수 없는 요소가 있어 원본 그대로 저장됩니다: ${list}`,
  readOnlyFormulas: '읽기 전용의 수식·차트는 파일에 저장된 계산 결과를 표시합니다. 웹에서 다시 계산한 값이 아닙니다.',
  hiddenMerge: '병합 영역 안에 가려진 값은 Excel처럼 숨긴 채 원본 그대로 보존합니다.',
  phonetic: '실제 발음 주석(rPh)이 있는 셀의 내용만 보호합니다. 발음 표시 설정(phoneticPr)만 있는 셀은 편집할 수 있습니다.',
  external: '외부 문서 연결이 있는 수식·규칙은 원본 그대로 보존합니다.',
});

export const BUILTIN_FORMATS = Object.freeze({
  0: 'General', 1: '0', 2: '0.00', 3: '#,##0', 4: '#,##0.00', 9: '0%', 10: '0.00%', 11: '0.00E+00', 12: '# ?/?', 13: '# ??/??',
  14: 'yyyy-mm-dd', 15: 'd-mmm-yy', 16: 'd-mmm', 17: 'mmm-yy', 18: 'h:mm AM/PM', 19: 'h:mm:ss AM/PM', 20: 'h:mm', 21: 'h:mm:ss',
  22: 'yyyy-mm-dd h:mm', 37: '#,##0 ;(#,##0)', 38: '#,##0 ;[Red](#,##0)', 39: '#,##0.00;(#,##0.00)', 40: '#,##0.00;[Red](#,##0.00)',
  45: 'mm:ss', 46: '[h]:mm:ss', 47: 'mmss.0', 48: '##0.0E+0', 49: '@',
});

const DISPLAYED_RULES = new Set(['cellIs', 'expression', 'containsText', 'notContainsText', 'beginsWith', 'endsWith', 'containsBlanks',
  'notContainsBlanks', 'containsErrors', 'notContainsErrors']);

const RESTRICTED_PARTS = [/^xl\/activeX\//i, /^xl\/embeddings\//i, /^xl\/connections\.xml$/i, /^_xmlsignatures\//i, /^xl\/ctrlProps\//i];

export function resolvePath(base, target) {
  if (target.startsWith('/')) return target.slice(1);
  const dir = base.includes('/') ? base.slice(0, base.lastIndexOf('/') + 1) : '';
  const out = [];
  for (const part of (dir + target).split('/')) {
    if (part === '..') out.pop();
    else if (part !== '.' && part !== '') out.push(part);
  }
  return out.join('/');
}

export const relsPathOf = (part) => {
  const slash = part.lastIndexOf('/');
  return `${part.slice(0, slash + 1)}_rels/${part.slice(slash + 1)}.rels`;
};

export function readRels(entries, part) {
  const bytes = entries.get(relsPathOf(part));
  if (!bytes) return [];
  const doc = parseXml(utf8.decode(bytes));
  return kids(doc.root, 'Relationship').map((r) => ({
    id: attr(r, 'Id'),
    type: attr(r, 'Type') ?? '',
    target: attr(r, 'Target') ?? '',
    external: attr(r, 'TargetMode') === 'External',
    path: attr(r, 'TargetMode') === 'External' ? null : resolvePath(part, attr(r, 'Target') ?? ''),
  }));
}

export function contentTypes(entries) {
  const bytes = entries.get('[Content_Types].xml');
  const defaults = new Map();
  const overrides = new Map();
  if (bytes) {
    const doc = parseXml(utf8.decode(bytes));
    for (const d of kids(doc.root, 'Default')) defaults.set(String(attr(d, 'Extension')).toLowerCase(), attr(d, 'ContentType'));
    for (const o of kids(doc.root, 'Override')) overrides.set(String(attr(o, 'PartName')).replace(/^\//, ''), attr(o, 'ContentType'));
  }
  return {
    defaults,
    overrides,
    typeOf(part) {
      return overrides.get(part) ?? defaults.get(part.slice(part.lastIndexOf('.') + 1).toLowerCase()) ?? '';
    },
  };
}

/** ZIP entries of a package with the spreadsheet editor's own rules. */
export async function readPackage(bytes) {
  if (bytes.length < 4 || bytes[0] !== 0x50 || bytes[1] !== 0x4b || bytes[2] !== 0x03 || bytes[3] !== 0x04) throw new Error(MSG.notZip);
  const entries = await readZip(bytes);
  for (const name of entries.keys()) {
    if (name.includes('\\') || name.startsWith('/') || name.split('/').includes('..')) throw new Error('안전하지 않거나 중복된 ZIP 경로입니다.');
  }
  return entries;
}

// --- styles ------------------------------------------------------------------------------------

function colorOf(el) {
  if (!el) return undefined;
  const rgb = attr(el, 'rgb');
  if (rgb && /^[0-9A-Fa-f]{8}$/.test(rgb)) return `#${rgb.slice(2).toLowerCase()}`;
  if (rgb && /^[0-9A-Fa-f]{6}$/.test(rgb)) return `#${rgb.toLowerCase()}`;
  return undefined;
}

function fontStyle(font) {
  const out = {};
  if (!font) return out;
  const b = kid(font, 'b');
  if (b && attr(b, 'val') !== '0' && attr(b, 'val') !== 'false') out.bold = true;
  const i = kid(font, 'i');
  if (i && attr(i, 'val') !== '0' && attr(i, 'val') !== 'false') out.italic = true;
  const s = kid(font, 'strike');
  if (s && attr(s, 'val') !== '0' && attr(s, 'val') !== 'false') out.strike = true;
  const u = kid(font, 'u');
  if (u) {
    const v = attr(u, 'val') ?? 'single';
    if (['single', 'double', 'singleAccounting', 'doubleAccounting'].includes(v)) out.underline = v;
  }
  const color = colorOf(kid(font, 'color'));
  if (color) out.color = color;
  const sz = Number(attr(kid(font, 'sz'), 'val'));
  if (sz >= 1) out.fontSize = sz;
  const name = attr(kid(font, 'name'), 'val') ?? attr(kid(font, 'rFont'), 'val');
  if (name) out.fontName = name;
  return out;
}

const BORDER_SIDES = ['left', 'right', 'top', 'bottom'];

/**
 * A border record as the model keeps it: {left, right, top, bottom}, each {style, color?} and present
 * only when drawn, in that key order so that equal borders compare equal as text; null without lines.
 */
export function borderStyle(el) {
  const out = {};
  for (const side of BORDER_SIDES) {
    const line = kid(el, side) ?? kid(el, side === 'left' ? 'start' : side === 'right' ? 'end' : side);
    const style = line && attr(line, 'style');
    if (!style || style === 'none') continue;
    const color = colorOf(kid(line, 'color'));
    out[side] = color ? { style, color } : { style };
  }
  return Object.keys(out).length ? out : null;
}

/** The style sheet as a list of cell-style objects per xf index (with the default font left out). */
export function readStyles(text) {
  if (!text) return { xfs: [{}], base: {}, formats: {}, dxfs: [], borders: [] };
  const doc = parseXml(text);
  const ss = doc.root;
  const formats = { ...BUILTIN_FORMATS };
  for (const nf of kids(kid(ss, 'numFmts'), 'numFmt')) formats[attr(nf, 'numFmtId')] = attr(nf, 'formatCode');
  const fonts = kids(kid(ss, 'fonts'), 'font').map(fontStyle);
  const fills = kids(kid(ss, 'fills'), 'fill').map((fill) => {
    const p = kid(fill, 'patternFill');
    if (!p || attr(p, 'patternType') !== 'solid') return undefined;
    return colorOf(kid(p, 'fgColor')) ?? colorOf(kid(p, 'bgColor'));
  });
  const borders = kids(kid(ss, 'borders'), 'border').map(borderStyle);
  const base = fonts[0] ?? {};
  const xfs = kids(kid(ss, 'cellXfs'), 'xf').map((xf) => {
    const out = {};
    const f = fonts[Number(attr(xf, 'fontId') ?? 0)] ?? {};
    for (const [k, v] of Object.entries(f)) if (base[k] !== v) out[k] = v;
    const fill = fills[Number(attr(xf, 'fillId') ?? 0)];
    if (fill) out.fill = fill;
    const nf = Number(attr(xf, 'numFmtId') ?? 0);
    if (nf !== 0 && formats[nf] && !/^general$/i.test(formats[nf])) out.excelFormat = formats[nf];
    const al = kid(xf, 'alignment');
    if (al) {
      const h = attr(al, 'horizontal');
      if (['left', 'center', 'right'].includes(h)) out.align = h;
      const v = attr(al, 'vertical');
      if (v === 'top' || v === 'center') out.valign = v;
      if (attr(al, 'wrapText') === '1' || attr(al, 'wrapText') === 'true') out.wrap = true;
    }
    const border = borders[Number(attr(xf, 'borderId') ?? 0)];
    if (border) out.border = border;
    return out;
  });
  const dxfs = kids(kid(ss, 'dxfs'), 'dxf').map((dxf) => {
    const out = fontStyle(kid(dxf, 'font'));
    delete out.fontSize;
    delete out.fontName;
    const p = kid(kid(dxf, 'fill'), 'patternFill');
    const fill = p && (colorOf(kid(p, 'bgColor')) ?? colorOf(kid(p, 'fgColor')));
    if (fill) out.fill = fill;
    return out;
  });
  return { xfs: xfs.length ? xfs : [{}], base, formats, dxfs, borders };
}

/** Cell metadata indexes (1-based, as `cm` gives them) of a metadata part that mark dynamic arrays. */
export function dynamicMarks(text) {
  const doc = parseXml(text);
  const types = kids(kid(doc.root, 'metadataTypes'), 'metadataType');
  const type = types.findIndex((t) => t.attrs.name === 'XLDAPR') + 1;
  if (!type) return [];
  const out = [];
  kids(kid(doc.root, 'cellMetadata'), 'bk').forEach((bk, i) => {
    if (kids(bk, 'rc').some((rc) => Number(rc.attrs.t) === type)) out.push(String(i + 1));
  });
  return out;
}

// --- shared strings ----------------------------------------------------------------------------

function readSharedStrings(text) {
  if (!text) return [];
  const doc = parseXml(text);
  return kids(doc.root, 'si').map((si) => {
    const runs = kids(si, 'r');
    const phonetic = kids(si, 'rPh').length > 0;
    if (runs.length === 0) return { text: unescapeOoxml(textOf(kid(si, 't'))), phonetic };
    const rich = runs.map((r) => ({ text: unescapeOoxml(textOf(kid(r, 't'))), ...fontStyle(kid(r, 'rPr')) }));
    return { text: rich.map((r) => r.text).join(''), rich, phonetic };
  });
}

// --- sheets ------------------------------------------------------------------------------------


/** Adds one cell read from a worksheet: its value, formula (shared ones expanded), saved result and style. */
function addCell(cells, ctx, state, ref, p, t, s, v, fAttr, fBody, inline) {
  const xf = ctx.styles.xfs[s];
  const cell = xf ? { ...xf } : {};
  let formula;
  if (fAttr) {
    const ft = fAttr.t;
    const body = fBody;
    if (ft === 'shared') {
      const si = fAttr.si;
      if (body) {
        state.shared.set(si, { f: body, r: p[0], c: p[1] });
        formula = body;
      } else if (state.shared.has(si)) {
        const m = state.shared.get(si);
        formula = moveFormula(`=${m.f}`, p[0] - m.r, p[1] - m.c).slice(1);
      }
    } else if (ft === 'array' && fAttr.ref) {
      formula = body;
      const b = parseRange(fAttr.ref);
      // A dynamic array's saved range is its spill: the formula spills again when calculated.
      if (b && (b[0] !== b[2] || b[1] !== b[3])) ((ctx.dynamicMarks ?? []).includes(fAttr.cm) ? state.spills : state.arrayResults).push([ref, b]);
    } else formula = body;
    if (ft === 'dataTable') formula = undefined;
  }
  let value;
  let error;
  if (t === 's') {
    const si = ctx.strings[Number(v)];
    if (si) {
      value = si.text;
      if (si.rich) cell.richText = si.rich;
      if (si.phonetic) {
        cell.phonetic = true;
        ctx.phonetic = true;
      }
    } else value = '';
  } else if (t === 'inlineStr') value = unescapeOoxml(inline ?? '');
  else if (t === 'str') value = v === undefined ? '' : unescapeOoxml(v);
  else if (t === 'b') value = v === '1' || v === 'true';
  else if (t === 'e') error = v;
  else if (t === 'd') value = v;
  else if (v !== undefined && v !== '') value = Number(v);
  let some = !!xf && Object.keys(xf).length > 0;
  if (formula !== undefined && formula !== '') {
    cell.f = `=${formula}`;
    if (error !== undefined) cell.cachedError = error;
    else if (value !== undefined) cell.cached = value;
    if (/\[\d+\]/.test(formula)) ctx.externalFormula = true;
    some = true;
  } else if (error !== undefined) {
    cell.error = error;
    some = true;
  } else if (value !== undefined) {
    cell.v = value;
    some = true;
  }
  if (some || cell.richText || cell.phonetic) cells[ref] = cell;
}

// The rows of a worksheet are most of its text: they are read by a scanner of their own rather than
// through the element tree. Anything it does not expect (comments, CDATA, unknown markup inside a
// cell) sends the sheet back to the general reader.
class Unexpected extends Error {}

const CANONICAL_REF = /^[A-Z]{1,3}[1-9][0-9]{0,6}$/;

function scanAttrs(text, from, to) {
  const out = {};
  let j = from;
  for (;;) {
    while (j < to && text.charCodeAt(j) <= 32) j++;
    if (j >= to) return out;
    const eq = text.indexOf('=', j);
    if (eq < 0 || eq >= to) throw new Unexpected();
    let name = text.slice(j, eq).trim();
    const colon = name.indexOf(':');
    if (colon >= 0 && !name.startsWith('xmlns')) name = name.slice(colon + 1);
    let q = eq + 1;
    while (text.charCodeAt(q) <= 32) q++;
    const quote = text[q];
    if (quote !== '"' && quote !== "'") throw new Unexpected();
    const close = text.indexOf(quote, q + 1);
    if (close < 0 || close > to) throw new Unexpected();
    const raw = text.slice(q + 1, close);
    out[name] = raw.includes('&') ? unescapeXml(raw) : raw;
    j = close + 1;
  }
}

/** The tag at `lt`: {local, close (a closing tag), self (self-closing), attrFrom, attrTo, end}. */
function scanTag(text, lt) {
  const gt = text.indexOf('>', lt);
  if (gt < 0) throw new Unexpected();
  const c1 = text.charCodeAt(lt + 1);
  if (c1 === 33 || c1 === 63) throw new Unexpected(); // <! and <?
  const close = c1 === 47;
  let j = close ? lt + 2 : lt + 1;
  const nameStart = j;
  for (;;) {
    const ch = text.charCodeAt(j);
    if (ch <= 32 || ch === 47 || ch === 62) break;
    j++;
  }
  const name = text.slice(nameStart, j);
  const colon = name.indexOf(':');
  const self = !close && text.charCodeAt(gt - 1) === 47;
  // A quoted ">" inside an attribute would end the tag early: such tags go to the general reader.
  const attrTo = self ? gt - 1 : gt;
  return { local: colon < 0 ? name : name.slice(colon + 1), close, self, attrFrom: j, attrTo, end: gt + 1 };
}

function scanText(text, from) {
  const lt = text.indexOf('<', from);
  if (lt < 0) throw new Unexpected();
  const raw = text.slice(from, lt);
  return [raw.includes('&') ? unescapeXml(raw) : raw, lt];
}

/**
 * Reads the rows between `at.i` and `to` (the inside of sheetData) into the sheet, from where `at`
 * ({i, rn, col}) says and moving it on. Stops after `budget` cells (answers false: more to read) or
 * before the row past `lastRow` (answers true, as at the end).
 */
function scanRows(text, to, ctx, sheet, state, at, { budget = Infinity, lastRow = Infinity } = {}) {
  const cells = sheet.cells;
  let i = at.i;
  let rn = at.rn;
  let col = at.col;
  let left = budget;
  for (;;) {
    if (left <= 0) {
      Object.assign(at, { i, rn, col });
      return false;
    }
    const lt = text.indexOf('<', i);
    if (lt < 0 || lt >= to) {
      if (text.slice(i, to).trim()) throw new Unexpected();
      Object.assign(at, { i: to, rn, col });
      return true;
    }
    const tag = scanTag(text, lt);
    if (lastRow !== Infinity && !tag.close && tag.local === 'row') {
      const a = scanAttrs(text, tag.attrFrom, tag.attrTo);
      const next = a.r ? Number(a.r) : rn + 1;
      if (next > lastRow) {
        Object.assign(at, { i: lt, rn, col });
        return true;
      }
    }
    i = tag.end;
    left--;
    if (tag.close) continue; // </row>
    if (tag.local === 'row') {
      const a = scanAttrs(text, tag.attrFrom, tag.attrTo);
      rn = a.r ? Number(a.r) : rn + 1;
      if (a.ht) rowHeight(sheet, rn, a.ht, ctx);
      if (a.hidden === '1') (sheet.hiddenRows ??= []).push(rn);
      col = 0;
      continue;
    }
    if (tag.local !== 'c') throw new Unexpected();
    const a = scanAttrs(text, tag.attrFrom, tag.attrTo);
    let v;
    let fAttr = null;
    let fBody = '';
    let inline;
    if (!tag.self) {
      for (;;) {
        const lt2 = text.indexOf('<', i);
        if (lt2 < 0 || lt2 >= to) throw new Unexpected();
        const inner = scanTag(text, lt2);
        i = inner.end;
        if (inner.close) {
          if (inner.local === 'c') break;
          throw new Unexpected();
        }
        if (inner.local === 'v') {
          if (inner.self) v = '';
          else {
            [v, i] = scanText(text, i);
            const endTag = scanTag(text, i);
            if (!endTag.close || endTag.local !== 'v') throw new Unexpected();
            i = endTag.end;
          }
        } else if (inner.local === 'f') {
          fAttr = scanAttrs(text, inner.attrFrom, inner.attrTo);
          if (!inner.self) {
            [fBody, i] = scanText(text, i);
            const endTag = scanTag(text, i);
            if (!endTag.close || endTag.local !== 'f') throw new Unexpected();
            i = endTag.end;
          }
        } else if (inner.local === 'is') {
          // Inline strings: the texts of its runs, phonetic parts left out.
          inline = '';
          if (!inner.self) {
            let phonetic = 0;
            for (;;) {
              const lt3 = text.indexOf('<', i);
              if (lt3 < 0 || lt3 >= to) throw new Unexpected();
              const part = scanTag(text, lt3);
              i = part.end;
              if (part.close) {
                if (part.local === 'is') break;
                if (part.local === 'rPh') phonetic--;
                continue;
              }
              if (part.self) continue;
              if (part.local === 'rPh') phonetic++;
              else if (part.local === 't') {
                let piece;
                [piece, i] = scanText(text, i);
                if (!phonetic) inline += piece;
              }
            }
          }
        } else if (inner.local === 'extLst') throw new Unexpected();
        else if (!inner.self) throw new Unexpected();
      }
    }
    const r = a.r;
    let p;
    let ref;
    if (r && CANONICAL_REF.test(r)) {
      p = parseRef(r);
      ref = r;
    } else {
      p = r ? parseRef(r) : [rn, col + 1];
      if (!p) continue;
      ref = refText(p[0], p[1]);
    }
    if (!p) continue;
    col = p[1];
    addCell(cells, ctx, state, ref, p, a.t ?? 'n', Number(a.s ?? 0), v, fAttr && a.cm !== undefined ? { ...fAttr, cm: a.cm } : fAttr, fBody, inline);
  }
}

/** Where the rows of a worksheet's text lie: [open tag start, inside start, inside end, end] or null. */
function sheetDataSpan(text) {
  const m = /<(?:[A-Za-z_][\w.-]*:)?sheetData(?=[\s/>])/.exec(text);
  if (!m) return null;
  const gt = text.indexOf('>', m.index);
  if (gt < 0) return null;
  if (text[gt - 1] === '/') return null;
  const name = m[0].slice(1);
  const close = text.indexOf(`</${name}>`, gt);
  if (close < 0) return null;
  return [m.index, gt + 1, close, close + name.length + 3];
}

/** A sheet's tables as its table parts say: {id, name, ref, header, totals, style, stripes, columns}. */
function readTables(entries, rels) {
  const out = [];
  for (const rel of rels) {
    if (!/\/table$/.test(rel.type) || !rel.path || !entries.has(rel.path)) continue;
    let t;
    try {
      t = parseXml(utf8.decode(entries.get(rel.path))).root;
    } catch {
      continue;
    }
    const ref = attr(t, 'ref');
    if (!ref || !parseRange(ref)) continue;
    const info = kid(t, 'tableStyleInfo');
    out.push({
      id: `table${out.length + 1}`,
      name: attr(t, 'displayName') ?? attr(t, 'name') ?? '',
      ref,
      header: attr(t, 'headerRowCount') !== '0',
      totals: Number(attr(t, 'totalsRowCount') ?? 0) > 0,
      style: attr(info, 'name') ?? null,
      stripes: attr(info, 'showRowStripes') !== '0',
      columns: kids(kid(t, 'tableColumns'), 'tableColumn').map((c) => attr(c, 'name') ?? ''),
      imported: true,
      part: rel.path,
    });
  }
  return out;
}

/**
 * A sheet's pivot tables: their names, the cells their output fills and, when their cache reads a
 * range of a sheet, that range ({id, name, output, part, source {sheet, ref, part}}).
 */
function readPivots(entries, rels) {
  const out = [];
  for (const rel of rels) {
    if (!/\/pivotTable$/.test(rel.type) || !rel.path || !entries.has(rel.path)) continue;
    let p;
    try {
      p = parseXml(utf8.decode(entries.get(rel.path))).root;
    } catch {
      continue;
    }
    const output = attr(kid(p, 'location'), 'ref');
    if (!output || !parseRange(output)) continue;
    const pivot = { id: `pivot${out.length + 1}`, name: attr(p, 'name') ?? '', output, imported: true, part: rel.path };
    const cacheRel = readRels(entries, rel.path).find((r) => /\/pivotCacheDefinition$/.test(r.type) && r.path && entries.has(r.path));
    if (cacheRel) {
      try {
        const from = kid(kid(parseXml(utf8.decode(entries.get(cacheRel.path))).root, 'cacheSource'), 'worksheetSource');
        if (attr(from, 'ref') && attr(from, 'sheet') && parseRange(attr(from, 'ref'))) pivot.source = { sheet: attr(from, 'sheet'), ref: attr(from, 'ref'), part: cacheRel.path };
      } catch {
        // A cache that does not parse keeps the pivot as it is; its source is not moved.
      }
    }
    out.push(pivot);
  }
  return out;
}

/**
 * A new sheet with the default column width and row height its format properties give (pixels).
 * They are read before the rows, so that rows of the default height keep no height of their own.
 */
function newSheet(text, ctx, cells = {}) {
  const sheet = { cells, merges: [] };
  const m = /<(?:[A-Za-z_][\w.-]*:)?sheetFormatPr\b([^>]*)>/.exec(text);
  let a = {};
  try {
    if (m) a = scanAttrs(m[1].replace(/\/$/, ''), 0, m[1].replace(/\/$/, '').length);
  } catch {
    a = {};
  }
  sheet.defaultWidth = defaultColumnPx(a, ctx.digit);
  if (Number(a.defaultRowHeight) > 0) sheet.defaultHeight = pxFromPoints(Number(a.defaultRowHeight));
  return sheet;
}

/** A row's own height, kept only when it differs from the sheet's default. */
function rowHeight(sheet, rn, ht, ctx) {
  const px = pxFromPoints(Number(ht));
  if (!(px >= 0) || px === (sheet.defaultHeight ?? ctx.defaultRow)) return;
  (sheet.heights ??= {})[rn] = px;
}

// Cells read between two pauses of a read that lets its page work meanwhile.
const CELLS_PER_TURN = 40_000;

/**
 * Cell tags between `from` and `to` (their name `open`, "<c" or with the sheet's prefix): at least
 * the cells stored there, counted without reading them.
 */
function cellTags(text, from, to, open) {
  let n = 0;
  for (let i = text.indexOf(open, from); i >= 0 && i < to; i = text.indexOf(open, i + open.length)) {
    const next = text.charCodeAt(i + open.length);
    if (next <= 32 || next === 47 || next === 62) n++;
  }
  return n;
}

/**
 * One worksheet. `lastRow`: read the rows up to it only (when rows are left, `sheet.cellsLeft`
 * counts their cell tags); `pause`: awaited now and then between rows, so the page can work meanwhile.
 */
async function readSheet(text, ctx, { lastRow = Infinity, pause = null, turn = CELLS_PER_TURN } = {}) {
  const span = sheetDataSpan(text);
  if (span) {
    const sheet = newSheet(text.slice(0, span[0]), ctx);
    const state = { shared: new Map(), arrayResults: [], spills: [] };
    const phonetic = ctx.phonetic;
    const external = ctx.externalFormula;
    try {
      const at = { i: span[1], rn: 0, col: 0 };
      while (!scanRows(text, span[2], ctx, sheet, state, at, { lastRow, budget: pause ? turn : Infinity })) await pause();
      if (at.i < span[2]) {
        // Rows left unread, perhaps without cells.
        const prefix = /^<([A-Za-z_][\w.-]*:)?/.exec(text.slice(span[0], span[0] + 64))?.[1] ?? '';
        sheet.cellsLeft = cellTags(text, at.i, span[2], `<${prefix}c`);
      }
      // The rest of the sheet (views, columns, rules, links) through the element tree, rows left out.
      return readSheetRest(parseXml(text.slice(0, span[1]) + text.slice(span[2])), ctx, sheet, state);
    } catch (e) {
      if (!(e instanceof Unexpected)) throw e;
      ctx.phonetic = phonetic;
      ctx.externalFormula = external;
    }
  }
  return readSheetTree(text, ctx);
}

function readSheetTree(text, ctx) {
  const doc = parseXml(text);
  const ws = doc.root;
  const cells = {};
  const state = { shared: new Map(), arrayResults: [], spills: [] };
  const sheet = newSheet(text.slice(0, sheetDataSpan(text)?.[0] ?? text.length), ctx, cells);
  const data = kid(ws, 'sheetData');
  let rn = 0;
  for (const row of kids(data, 'row')) {
    rn = attr(row, 'r') ? Number(attr(row, 'r')) : rn + 1;
    if (attr(row, 'ht')) rowHeight(sheet, rn, attr(row, 'ht'), ctx);
    if (attr(row, 'hidden') === '1') (sheet.hiddenRows ??= []).push(rn);
    let col = 0;
    for (const c of kids(row, 'c')) {
      const r = attr(c, 'r');
      const p = r ? parseRef(r) : [rn, col + 1];
      if (!p) continue;
      col = p[1];
      const ref = refText(p[0], p[1]);
      const vEl = kid(c, 'v');
      const fEl = kid(c, 'f');
      let inline;
      if ((attr(c, 't') ?? 'n') === 'inlineStr') {
        const is = kid(c, 'is');
        const runs = kids(is, 'r');
        inline = runs.length ? runs.map((x) => textOf(kid(x, 't'))).join('') : textOf(kid(is, 't'));
      }
      const fAttr = fEl ? { t: attr(fEl, 't'), si: attr(fEl, 'si'), ref: attr(fEl, 'ref'), cm: attr(c, 'cm') } : null;
      addCell(cells, ctx, state, ref, p, attr(c, 't') ?? 'n', Number(attr(c, 's') ?? 0), vEl ? textOf(vEl) : undefined, fAttr, fEl ? textOf(fEl) : '', inline);
    }
  }
  return readSheetRest(doc, ctx, sheet, state);
}

function readSheetRest(doc, ctx, sheet, state) {
  const ws = doc.root;
  const cells = sheet.cells;
  const arrayResults = state.arrayResults;
  // The values saved in a dynamic array's spill are its results, not cells of their own.
  for (const [master, b] of state.spills) {
    for (let r = b[0]; r <= b[2]; r++) {
      for (let c = b[1]; c <= b[3]; c++) {
        const ref = refText(r, c);
        const cell = cells[ref];
        if (ref === master || !cell || cell.f !== undefined) continue;
        delete cell.v;
        delete cell.error;
        if (Object.keys(cell).length === 0) delete cells[ref];
      }
    }
  }
  for (const m of kids(kid(ws, 'mergeCells'), 'mergeCell')) if (attr(m, 'ref')) sheet.merges.push(attr(m, 'ref'));
  for (const col of kids(kid(ws, 'cols'), 'col')) {
    const min = Number(attr(col, 'min'));
    const max = Math.min(Number(attr(col, 'max')), min + 16384);
    const w = Number(attr(col, 'width'));
    if (attr(col, 'customWidth') === '1' || attr(col, 'width')) {
      for (let i = min; i <= max && i <= 16384; i++) if (w > 0) (sheet.widths ??= {})[i] = columnPx(w, ctx.digit);
    }
    if (attr(col, 'hidden') === '1') for (let i = min; i <= max && i <= 16384; i++) (sheet.hiddenColumns ??= []).push(i);
  }
  const af = kid(ws, 'autoFilter');
  if (af && attr(af, 'ref')) sheet.autoFilter = { ref: attr(af, 'ref'), columns: {} };
  const print = readPrintLayout(ws, ctx.printNames ?? {});
  if (print) sheet.printLayout = print;
  const view = kid(kid(ws, 'sheetViews'), 'sheetView');
  if (view) {
    if (attr(view, 'showGridLines') === '0') sheet.gridLines = false;
    if (attr(view, 'zoomScale')) sheet.zoom = Number(attr(view, 'zoomScale'));
    const pane = kid(view, 'pane');
    if (pane && attr(pane, 'state') === 'frozen') sheet.freeze = { rows: Number(attr(pane, 'ySplit') ?? 0), cols: Number(attr(pane, 'xSplit') ?? 0) };
  }
  const cfs = kids(ws, 'conditionalFormatting');
  if (cfs.length) {
    sheet.conditionalFormats = cfs.flatMap((cf, i) => kids(cf, 'cfRule').map((rule, j) => {
      const type = attr(rule, 'type');
      const entry = {
        id: `imported_${i}_${j}`,
        ranges: String(attr(cf, 'sqref') ?? '').split(/\s+/).filter(Boolean),
        rule: { type, operator: attr(rule, 'operator'), formulas: kids(rule, 'formula').map(textOf) },
        imported: true,
      };
      if (type === 'expression') entry.rule.formula = entry.rule.formulas[0];
      if (attr(rule, 'text') !== undefined) entry.rule.text = attr(rule, 'text');
      const dxf = attr(rule, 'dxfId');
      if (dxf !== undefined && ctx.styles.dxfs[Number(dxf)]) entry.style = ctx.styles.dxfs[Number(dxf)];
      if (!DISPLAYED_RULES.has(type) || !entry.style || rule.children.some((c) => c.name && c.local === 'extLst')) entry.unsupported = true;
      return entry;
    }));
  }
  const dvs = kids(kid(ws, 'dataValidations'), 'dataValidation');
  if (dvs.length) {
    sheet.validations = dvs.map((dv, i) => ({
      id: `dv_${i + 1}`,
      type: attr(dv, 'type') ?? 'any',
      operator: attr(dv, 'operator'),
      ranges: String(attr(dv, 'sqref') ?? '').split(/\s+/).filter(Boolean),
      formula1: textOf(kid(dv, 'formula1')) || undefined,
      formula2: textOf(kid(dv, 'formula2')) || undefined,
      allowBlank: attr(dv, 'allowBlank') === '1',
      imported: true,
    }));
  }
  const links = kids(kid(ws, 'hyperlinks'), 'hyperlink');
  if (links.length) {
    sheet.hyperlinks = {};
    for (const h of links) {
      const ref = String(attr(h, 'ref') ?? '').split(':')[0];
      const rid = attr(h, 'id');
      const rel = rid ? ctx.rels.find((r) => r.id === rid) : null;
      const target = rel ? rel.target : attr(h, 'location') ? `#${attr(h, 'location')}` : '';
      if (ref && target) sheet.hyperlinks[ref] = { target };
    }
  }
  if (kid(ws, 'sheetProtection')) sheet.protected = true;
  // Saved array results a dynamic-array formula would spill over make the sheet read-only.
  for (const [ref, b] of arrayResults) {
    const f = cells[ref]?.f ?? '';
    if (/^=(_xlfn\.)?(_xlws\.)?(SEQUENCE|FILTER|UNIQUE|SORT|SORTBY|XLOOKUP|TRANSPOSE|TEXTSPLIT|VSTACK|HSTACK)\(/i.test(f)) {
      ctx.restrictions.push(`${ref}: 저장된 배열 결과 셀`);
      void b;
    }
  }
  return { sheet, doc };
}

function readComments(entries, path) {
  const bytes = entries.get(path);
  if (!bytes) return null;
  const doc = parseXml(utf8.decode(bytes));
  const authors = kids(kid(doc.root, 'authors'), 'author').map(textOf);
  const out = {};
  for (const c of kids(kid(doc.root, 'commentList'), 'comment')) {
    const ref = attr(c, 'ref');
    if (!ref) continue;
    out[ref] = { text: textOf(kid(c, 'text')), author: authors[Number(attr(c, 'authorId') ?? 0)] ?? '' };
  }
  return out;
}

function stemOf(name) {
  const i = name.lastIndexOf('.');
  return i > 0 ? name.slice(0, i) : name;
}

const extOf = (name) => {
  const m = /\.([^.\\/]+)$/.exec(String(name ?? ''));
  return m ? m[1].toLowerCase() : '';
};

async function bytesOf(file, session) {
  if (file instanceof Uint8Array) return file;
  if (session?.read) return new Uint8Array(await session.read(file));
  if (file?.arrayBuffer) return new Uint8Array(await file.arrayBuffer());
  if (file?.bytes instanceof Uint8Array) return file.bytes;
  throw new Error('파일을 읽을 수 없습니다.');
}

/**
 * Reads an XLSX-family (or XLSB) package. `file`: a File/Blob with `name`, or {name, bytes};
 * `session`: the document-loading session (read, check) when there is one. Options for reading one
 * package twice (its first rows, then all): `lastRow` (see readSheet), `pause` (and `turn`, the tags
 * read between two pauses), and from the first
 * read its `entries` and `kept` (a Map it keeps the sheets' decoded texts, the shared strings and the
 * styles in, for the second read).
 * Returns {workbook, source}.
 */
export async function readWorkbook(file, session = null, { name: givenName, lastRow = Infinity, pause = null, turn, entries: read = null, kept = null } = {}) {
  const name = givenName ?? file?.name ?? 'workbook.xlsx';
  // A read that pauses lets the page draw first (a preview shown just before it).
  await pause?.();
  const bytes = await bytesOf(file, session);
  const entries = read ?? (await readPackage(bytes));
  const types = contentTypes(entries);
  const rootRels = entries.has('_rels/.rels') ? readRels(entries, '') : null;
  if (!rootRels) throw new Error(MSG.noRootRels);
  const bookRel = rootRels.find((r) => /\/officeDocument$/.test(r.type) && !r.external);
  if (!bookRel) throw new Error(MSG.noBookRel);
  const main = bookRel.path;
  if (!entries.has(main)) throw new Error(MSG.noBook);
  const fileExtension = extOf(name) || 'xlsx';
  if (main.toLowerCase().endsWith('.bin')) return readXlsb({ entries, types, main, bytes, name, fileExtension, session });

  const mainType = types.typeOf(main);
  let format = Object.keys(PACKAGE_TYPES).find((k) => PACKAGE_TYPES[k].main === mainType);
  if (!format) throw new Error(MSG.strict);
  if (fileExtension === 'cell' && format !== 'xlsx' && format !== 'xlsm') throw new Error(MSG.strict);
  const bookText = utf8.decode(entries.get(main));
  const bookDoc = parseXml(bookText);
  if (/purl\.oclc\.org\/ooxml/.test(namespaceOf(bookDoc.root))) throw new Error(MSG.strict);

  const restrictions = [];
  const warnings = [];
  const macro = format === 'xlsm' || format === 'xltm';
  const vbaParts = [...entries.keys()].filter((p) => /vbaProject\.bin$/i.test(p) || /vbaProject|vbaData/i.test(types.typeOf(p)));
  if (vbaParts.length) {
    if (!macro) throw new Error(MSG.vbaInPlain);
    warnings.push(MSG.vba);
  }
  for (const p of entries.keys()) if (RESTRICTED_PARTS.some((re) => re.test(p))) restrictions.push(`미지원 원본 파트: ${p}`);
  const wb = bookDoc.root;
  const protection = kid(wb, 'workbookProtection');
  const locked = protection && Object.entries(protection.attrs).some(([k, v]) => (/^lock/.test(k) && (v === '1' || v === 'true')) || /Password|HashValue/i.test(k));
  const sharing = kid(wb, 'fileSharing');
  if (locked || (sharing && Object.keys(sharing.attrs).some((k) => /Password|HashValue/i.test(k)))) restrictions.push('통합 문서 보호');
  const bookRels = readRels(entries, main);
  const externalLinks = bookRels.filter((r) => /\/externalLink$/.test(r.type)).length;

  const stylesRel = bookRels.find((r) => /\/styles$/.test(r.type));
  const stringsRel = bookRels.find((r) => /\/sharedStrings$/.test(r.type));
  // A second read of a package takes them as the first read made them (its cells share no member of theirs that changes).
  const styles = kept?.get(':styles') ?? readStyles(stylesRel && entries.has(stylesRel.path) ? utf8.decode(entries.get(stylesRel.path)) : '');
  const strings = kept?.get(':strings') ?? readSharedStrings(stringsRel && entries.has(stringsRel.path) ? utf8.decode(entries.get(stringsRel.path)) : '');
  kept?.set(':styles', styles).set(':strings', strings);
  const pr = kid(wb, 'workbookPr');
  const date1904 = attr(pr, 'date1904') === '1' || attr(pr, 'date1904') === 'true';
  const sheetEls = kids(kid(wb, 'sheets'), 'sheet');
  const definedNames = kids(kid(wb, 'definedNames'), 'definedName').map((d) => ({
    name: attr(d, 'name'),
    ref: textOf(d),
    ...(attr(d, 'localSheetId') !== undefined ? { localSheet: Number(attr(d, 'localSheetId')) } : {}),
    ...(attr(d, 'hidden') === '1' ? { hidden: true } : {}),
  }));

  const sheets = [];
  const sheetMeta = [];
  const metadataRel = bookRels.find((r) => /\/sheetMetadata$/.test(r.type));
  const marks = metadataRel && entries.has(metadataRel.path) ? dynamicMarks(utf8.decode(entries.get(metadataRel.path))) : [];
  // Widths count the Normal font's widest digit; rows of no height take the grid's own default.
  const digit = digitWidth(styles.base);
  const ctx = { styles, strings, restrictions, rels: [], phonetic: false, externalFormula: false, dynamicMarks: marks, digit, defaultRow: DEFAULT_ROW_PX };
  let cellCount = 0;
  for (const [i, el] of sheetEls.entries()) {
    const rid = attr(el, 'id');
    const rel = bookRels.find((r) => r.id === rid);
    if (!rel || !/\/worksheet$/.test(rel.type)) continue; // chart sheets and dialogs stay in the package as they are
    const path = rel.path;
    if (!entries.has(path)) continue;
    ctx.rels = readRels(entries, path);
    ctx.printNames = printNames(definedNames, i);
    const text = kept?.get(path) ?? utf8.decode(entries.get(path));
    kept?.set(path, text);
    const { sheet } = await readSheet(text, ctx, { lastRow, pause, turn });
    sheet.id = `s${i + 1}`;
    sheet.name = attr(el, 'name');
    sheet.state = ['hidden', 'veryHidden'].includes(attr(el, 'state')) ? attr(el, 'state') : 'visible';
    const commentRel = ctx.rels.find((r) => /\/comments$/.test(r.type));
    if (commentRel) {
      const comments = readComments(entries, commentRel.path);
      if (comments) sheet.comments = comments;
    }
    const drawingRel = ctx.rels.find((r) => /\/drawing$/.test(r.type) && r.path && entries.has(r.path));
    if (drawingRel) {
      const images = readPictures(entries, drawingRel.path, sheet);
      if (images.length) sheet.images = images;
      const charts = readCharts(entries, drawingRel.path, (a, k) => anchorOf(a, sheet, k), frameOf);
      if (charts.length) sheet.charts = charts;
    }
    const tables = readTables(entries, ctx.rels);
    if (tables.length) sheet.tables = tables;
    const pivots = readPivots(entries, ctx.rels);
    if (pivots.length) sheet.pivots = pivots;
    if (sheet.merges.length) {
      const hidden = Object.keys(sheet.cells).some((ref) => {
        const [r, c] = parseRef(ref);
        return sheet.merges.some((m) => {
          const b = parseRange(m);
          return b && r >= b[0] && r <= b[2] && c >= b[1] && c <= b[3] && (r !== b[0] || c !== b[1]) && (sheet.cells[ref].v !== undefined || sheet.cells[ref].f);
        });
      });
      if (hidden && !warnings.includes(MSG.hiddenMerge)) warnings.push(MSG.hiddenMerge);
    }
    cellCount += Object.keys(sheet.cells).length;
    sheets.push(sheet);
    sheetMeta.push({ id: sheet.id, path, sheetId: attr(el, 'sheetId'), rid });
  }
  if (sheets.length === 0) throw new Error(MSG.noSheets);
  if (session?.check) await session.check('cells', cellCount);
  if (ctx.phonetic) warnings.push(MSG.phonetic);
  if (externalLinks > 0 && ctx.externalFormula) restrictions.push(MSG.external);

  const view = kid(kid(wb, 'bookViews'), 'workbookView');
  let activeSheet = Number(attr(view, 'activeTab') ?? 0);
  if (!sheets[activeSheet] || sheets[activeSheet].state !== 'visible') activeSheet = Math.max(0, sheets.findIndex((s) => s.state === 'visible'));
  const readOnly = restrictions.length > 0;
  if (readOnly) {
    warnings.unshift(MSG.readOnly(restrictions.join(', ')));
    if (sheets.some((s) => Object.values(s.cells).some((c) => c.f))) warnings.splice(1, 0, MSG.readOnlyFormulas);
  }
  const workbook = {
    name,
    sheets,
    activeSheet,
    date1904,
    readOnly,
    imported: true,
    restrictions,
    warnings,
    definedNames,
    preservedExternalLinks: externalLinks,
    digitWidth: digit,
  };
  const source = {
    format,
    fileExtension,
    mime: fileExtension === 'cell' ? 'application/octet-stream' : PACKAGE_TYPES[format].mime,
    original: bytes,
    entries,
    main,
    stylesPath: stylesRel?.path ?? null,
    sheetMeta,
    preservedMacroParts: vbaParts,
    // The model as read, for telling what changed at save. Not copied: the page hands the workbook
    // to the worker by message (a copy) and never changes it afterwards.
    initial: workbook,
    name: stemOf(name),
  };
  return { workbook, source };
}
