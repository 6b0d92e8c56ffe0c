// Cell styles ↔ the style sheet's xf records: reusing an existing record when one matches, appending
// fonts, fills, number formats and xfs when not. Works on a fresh style sheet or a source's one.
import { formatCode } from '../worker/input.js';
import { escapeXml, kid, kids, parseXml, withPrefix } from './xml.js';
import { readStyles } from './xlsx-read.js';

export const STYLE_MEMBERS = ['bold', 'italic', 'strike', 'underline', 'color', 'fontSize', 'fontName', 'fill', 'excelFormat', 'align', 'valign', 'wrap', 'border'];
const FONT_MEMBERS = ['bold', 'italic', 'strike', 'underline', 'color', 'fontSize', 'fontName'];
const BUILTIN_IDS = { General: 0, 0: 1, '0.00': 2, '#,##0': 3, '#,##0.00': 4, '0%': 9, '0.00%': 10, '0.00E+00': 11, '@': 49 };

export const DEFAULT_FONT = { fontName: '맑은 고딕', fontSize: 11 }; // i18n-skip

/** The style members of a cell in the form the style sheet knows (fmt turned into a format code). */
export function styleOf(cell) {
  const out = {};
  if (!cell) return out;
  for (const k of STYLE_MEMBERS) if (cell[k] !== undefined && cell[k] !== null && cell[k] !== false) out[k] = cell[k];
  if (out.underline === 'none') delete out.underline;
  if (out.align === 'general') delete out.align;
  if (out.valign === 'bottom') delete out.valign;
  const code = formatCode(cell);
  if (code && code !== 'General') out.excelFormat = code;
  else delete out.excelFormat;
  return out;
}

export const styleKey = (style) => JSON.stringify(Object.keys(style).sort().map((k) => [k, style[k]]));

const argb = (hex) => `FF${hex.slice(1).toUpperCase()}`;

function fontXml(f) {
  return `<font>${f.bold ? '<b/>' : ''}${f.italic ? '<i/>' : ''}${f.strike ? '<strike/>' : ''}${f.underline ? `<u${f.underline === 'single' ? '' : ` val="${f.underline}"`}/>` : ''}<sz val="${f.fontSize ?? 11}"/>${f.color ? `<color rgb="${argb(f.color)}"/>` : '<color theme="1"/>'}<name val="${escapeXml(f.fontName ?? DEFAULT_FONT.fontName)}"/><family val="2"/></font>`;
}

/** A <border> record for a model border (sides in the schema's order, lines without colour automatic). */
function borderXml(b) {
  const side = (name) => {
    const line = b[name];
    if (!line) return `<${name}/>`;
    return `<${name} style="${escapeXml(line.style)}">${line.color ? `<color rgb="${argb(line.color)}"/>` : '<color auto="1"/>'}</${name}>`;
  };
  return `<border>${side('left')}${side('right')}${side('top')}${side('bottom')}<diagonal/></border>`;
}

const fillXml = (hex) => `<fill><patternFill patternType="solid"><fgColor rgb="${argb(hex)}"/><bgColor indexed="64"/></patternFill></fill>`;

export const FRESH_STYLES =
  '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' +
  '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">' +
  `<fonts count="1">${fontXml(DEFAULT_FONT)}</fonts>` +
  '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>' +
  '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>' +
  '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>' +
  '<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>' +
  '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>' +
  '<dxfs count="0"/><tableStyles count="0"/>' +
  '</styleSheet>';

/** Style table over a style sheet text; `indexFor(style)` gives an xf index, `text()` the new sheet. */
export class StyleTable {
  constructor(text = FRESH_STYLES) {
    this.source = text;
    const read = readStyles(text);
    this.base = read.base;
    this.known = new Map();
    read.xfs.forEach((xf, i) => {
      const k = styleKey(xf);
      if (!this.known.has(k)) this.known.set(k, i);
    });
    const doc = parseXml(text);
    const ss = doc.root;
    this.counts = {
      fonts: kids(kid(ss, 'fonts'), 'font').length,
      fills: kids(kid(ss, 'fills'), 'fill').length,
      // A sheet without a border list gets one whose first record is the empty border xfs mean by 0.
      borders: kid(ss, 'borders') ? kids(kid(ss, 'borders'), 'border').length : 1,
      xfs: kids(kid(ss, 'cellXfs'), 'xf').length,
    };
    // A border the sheet already has is reused, with whatever the model does not hold (theme colours).
    this.borderIds = new Map();
    read.borders.forEach((b, i) => {
      const k = JSON.stringify(b);
      if (b && !this.borderIds.has(k)) this.borderIds.set(k, i);
    });
    this.formats = new Map(Object.entries(read.formats).map(([id, code]) => [code, Number(id)]));
    this.nextFormat = Math.max(163, ...Object.keys(read.formats).map(Number)) + 1;
    this.added = { fonts: [], fills: [], borders: [], numFmts: [], xfs: [], dxfs: [] };
    this.counts.dxfs = kids(kid(ss, 'dxfs'), 'dxf').length;
    this.fontIds = new Map();
    this.fillIds = new Map();
  }

  get changed() {
    return this.added.xfs.length > 0 || this.added.dxfs.length > 0;
  }

  /** A differential format for a conditional-format rule's style; returns its index. */
  dxfFor(style) {
    const font = [];
    if (style.bold) font.push('<b/>');
    if (style.italic) font.push('<i/>');
    if (style.strike) font.push('<strike/>');
    if (style.underline && style.underline !== 'none') font.push(style.underline === 'single' ? '<u/>' : `<u val="${style.underline}"/>`);
    if (style.color) font.push(`<color rgb="${argb(style.color)}"/>`);
    const fill = style.fill ? `<fill><patternFill patternType="solid"><fgColor rgb="${argb(style.fill)}"/><bgColor rgb="${argb(style.fill)}"/></patternFill></fill>` : '';
    this.added.dxfs.push(`<dxf>${font.length ? `<font>${font.join('')}</font>` : ''}${fill}</dxf>`);
    return this.counts.dxfs + this.added.dxfs.length - 1;
  }

  indexFor(style) {
    const k = styleKey(style);
    const hit = this.known.get(k);
    if (hit !== undefined) return hit;
    const font = { ...DEFAULT_FONT, ...this.base };
    for (const m of FONT_MEMBERS) if (style[m] !== undefined) font[m] = style[m];
    let fontId = 0;
    if (FONT_MEMBERS.some((m) => style[m] !== undefined)) {
      const fk = styleKey(font);
      fontId = this.fontIds.get(fk);
      if (fontId === undefined) {
        fontId = this.counts.fonts + this.added.fonts.length;
        this.added.fonts.push(fontXml(font));
        this.fontIds.set(fk, fontId);
      }
    }
    let fillId = 0;
    if (style.fill) {
      fillId = this.fillIds.get(style.fill);
      if (fillId === undefined) {
        fillId = this.counts.fills + this.added.fills.length;
        this.added.fills.push(fillXml(style.fill));
        this.fillIds.set(style.fill, fillId);
      }
    }
    let numFmtId = 0;
    if (style.excelFormat) {
      numFmtId = BUILTIN_IDS[style.excelFormat] ?? this.formats.get(style.excelFormat);
      if (numFmtId === undefined || (numFmtId >= 5 && numFmtId < 164 && !Object.values(BUILTIN_IDS).includes(numFmtId))) {
        numFmtId = this.nextFormat++;
        this.formats.set(style.excelFormat, numFmtId);
        this.added.numFmts.push(`<numFmt numFmtId="${numFmtId}" formatCode="${escapeXml(style.excelFormat)}"/>`);
      }
    }
    const al = [];
    if (style.align) al.push(` horizontal="${style.align}"`);
    if (style.valign) al.push(` vertical="${style.valign}"`);
    if (style.wrap) al.push(' wrapText="1"');
    let borderId = 0;
    if (style.border && typeof style.border === 'object') {
      const bk = JSON.stringify(style.border);
      borderId = this.borderIds.get(bk);
      if (borderId === undefined) {
        borderId = this.counts.borders + this.added.borders.length;
        this.added.borders.push(borderXml(style.border));
        this.borderIds.set(bk, borderId);
      }
    }
    const xf = `<xf numFmtId="${numFmtId}" fontId="${fontId}" fillId="${fillId}" borderId="${borderId}" xfId="0"${numFmtId ? ' applyNumberFormat="1"' : ''}${fontId ? ' applyFont="1"' : ''}${fillId ? ' applyFill="1"' : ''}${borderId ? ' applyBorder="1"' : ''}${al.length ? ' applyAlignment="1"' : ''}>${al.length ? `<alignment${al.join('')}/>` : ''}</xf>`;
    const index = this.counts.xfs + this.added.xfs.length;
    this.added.xfs.push(xf);
    this.known.set(k, index);
    return index;
  }

  /** The style sheet with the appended records (the source text itself when nothing was added). */
  text() {
    if (!this.changed) return this.source;
    let text = this.source;
    const doc = parseXml(text);
    const ss = doc.root;
    const edits = [];
    const append = (el, name, items, total) => {
      if (!items.length) return;
      if (!el) throw new Error(`styles: ${name} missing`);
      const open = text.slice(el.start, el.openEnd);
      const newOpen = /\scount="\d+"/.test(open) ? open.replace(/\scount="\d+"/, ` count="${total}"`) : open.replace(/(\/?>)$/, ` count="${total}"$1`);
      if (el.openEnd === el.end) edits.push([el.start, el.end, `${newOpen.replace(/\/>$/, '>')}${items.join('')}</${el.name}>`]);
      else {
        edits.push([el.start, el.openEnd, newOpen]);
        edits.push([el.closeStart, el.closeStart, items.join('')]);
      }
    };
    const numFmts = kid(ss, 'numFmts');
    if (this.added.numFmts.length) {
      if (numFmts) append(numFmts, 'numFmts', this.added.numFmts, kids(numFmts, 'numFmt').length + this.added.numFmts.length);
      else edits.push([ss.openEnd, ss.openEnd, `<numFmts count="${this.added.numFmts.length}">${this.added.numFmts.join('')}</numFmts>`]);
    }
    append(kid(ss, 'fonts'), 'fonts', this.added.fonts, this.counts.fonts + this.added.fonts.length);
    append(kid(ss, 'fills'), 'fills', this.added.fills, this.counts.fills + this.added.fills.length);
    if (kid(ss, 'borders')) append(kid(ss, 'borders'), 'borders', this.added.borders, this.counts.borders + this.added.borders.length);
    else if (this.added.borders.length) {
      const after = kid(ss, 'fills') ?? kid(ss, 'fonts') ?? kid(ss, 'numFmts');
      const list = `<borders count="${1 + this.added.borders.length}"><border><left/><right/><top/><bottom/><diagonal/></border>${this.added.borders.join('')}</borders>`;
      edits.push(after ? [after.end, after.end, list] : [ss.openEnd, ss.openEnd, list]);
    }
    append(kid(ss, 'cellXfs'), 'cellXfs', this.added.xfs, this.counts.xfs + this.added.xfs.length);
    if (this.added.dxfs.length) {
      const dxfs = kid(ss, 'dxfs');
      if (dxfs) append(dxfs, 'dxfs', this.added.dxfs, this.counts.dxfs + this.added.dxfs.length);
      else {
        // dxfs follows cellStyles in the schema; before tableStyles when there is no cellStyles.
        const after = kid(ss, 'cellStyles') ?? kid(ss, 'cellXfs');
        edits.push([after.end, after.end, `<dxfs count="${this.added.dxfs.length}">${this.added.dxfs.join('')}</dxfs>`]);
      }
    }
    edits.sort((a, b) => b[0] - a[0] || b[1] - a[1]);
    for (const [a, b, s] of edits) text = text.slice(0, a) + withPrefix(s, ss) + text.slice(b);
    return text;
  }
}
