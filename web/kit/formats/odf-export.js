// OpenDocument exports: the basic content as ODF 1.3 with the editable OOXML kept inside.
import { formulaToOdf } from './formula.js';
import { modelParagraphs } from './model.js';
import { zip } from './package.js';
import { escape, toBytes } from './text.js';

const KINDS = { odt: 'text', ott: 'text', ods: 'spreadsheet', ots: 'spreadsheet', odp: 'presentation', otp: 'presentation' };
const TEMPLATE = new Set(['ott', 'ots', 'otp']);
const XMLNS =
  'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" ' +
  'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" ' +
  'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" ' +
  'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" ' +
  'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"';
const HEAD = '<?xml version="1.0" encoding="UTF-8"?>\n';
const A4 = { width: 21, height: 29.7 };
const MAX_CELLS = 160_000;
export const ODF_WARNING = '기본 내용으로 내보냈습니다. 서식·개체·레이아웃은 원본과 다를 수 있습니다. 전체 편집 문서는 패키지 안에 보관했습니다.';

const cm = (v) => `${Math.round(v * 1000) / 1000}cm`;

/** An OpenDocument package of `kind` with the body, automatic styles and page size (cm). */
export function odfPackage(kind, body, backup, auto = '', size = A4) {
  if (!Object.hasOwn(KINDS, kind)) throw new Error('Unknown ODF format');
  const mime = `application/vnd.oasis.opendocument.${KINDS[kind]}${TEMPLATE.has(kind) ? '-template' : ''}`;
  const parts = new Map();
  parts.set('mimetype', mime);
  parts.set('content.xml', `${HEAD}<office:document-content ${XMLNS} office:version="1.3"><office:automatic-styles>${auto}</office:automatic-styles><office:body>${body}</office:body></office:document-content>`);
  const layout = `<style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="${cm(size.width)}" fo:page-height="${cm(size.height)}"/></style:page-layout>`;
  parts.set('styles.xml', `${HEAD}<office:document-styles ${XMLNS} office:version="1.3"><office:automatic-styles>${layout}</office:automatic-styles><office:master-styles><style:master-page style:name="Default" style:page-layout-name="pm1"/></office:master-styles></office:document-styles>`);
  if (backup) parts.set('kova-source/editable-ooxml.bin', toBytes(backup));
  let manifest = `${HEAD}<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">`;
  manifest += `<manifest:file-entry manifest:full-path="/" manifest:version="1.3" manifest:media-type="${mime}"/>`;
  for (const name of parts.keys()) {
    if (name === 'mimetype') continue;
    manifest += `<manifest:file-entry manifest:full-path="${escape(name)}" manifest:media-type="${name.endsWith('.xml') ? 'text/xml' : 'application/octet-stream'}"/>`;
  }
  parts.set('META-INF/manifest.xml', `${manifest}</manifest:manifest>`);
  return { bytes: zip(parts), mime, warning: ODF_WARNING };
}

/** Paragraph content: spaces as text:s, tabs and line breaks as their elements. */
export function odfInline(text) {
  return String(text)
    .split(/( +|\t|\n)/)
    .map((piece) => {
      if (piece === '') return '';
      if (piece === '\t') return '<text:tab/>';
      if (piece === '\n') return '<text:line-break/>';
      if (piece[0] === ' ') return piece.length === 1 ? '<text:s/>' : `<text:s text:c="${piece.length}"/>`;
      return escape(piece);
    })
    .join('');
}

/** The word processor's model as ODT/OTT. */
export function odtExport(model, backup, kind = 'odt') {
  let auto = '';
  let n = 0;
  const body = modelParagraphs(model?.blocks ?? [])
    .map((runs) => {
      const spans = runs.map((run) => {
        const m = run.marks ?? {};
        const name = `T${++n}`;
        let props = '';
        if (m.bold) props += ' fo:font-weight="bold"';
        if (m.italic) props += ' fo:font-style="italic"';
        if (m.underline) props += ' style:text-underline-style="solid" style:text-underline-width="auto" style:text-underline-color="font-color"';
        auto += `<style:style style:name="${name}" style:family="text"><style:text-properties${props}/></style:style>`;
        return `<text:span text:style-name="${name}">${odfInline(run.text)}</text:span>`;
      });
      return `<text:p>${spans.join('')}</text:p>`;
    })
    .join('');
  return odfPackage(kind, `<office:text>${body}</office:text>`, backup, auto, A4);
}

const REF = /^([A-Z]+)(\d+)$/;
function position(ref) {
  const m = REF.exec(ref);
  if (!m) return null;
  let col = 0;
  for (const ch of m[1]) col = col * 26 + (ch.charCodeAt(0) - 64);
  return { row: Number(m[2]) - 1, col: col - 1 };
}

function shown(cell) {
  if (cell.f) return cell.calc?.v ?? cell.calc?.display ?? cell.error ?? cell.cachedError ?? cell.cached ?? null;
  return cell.v ?? null;
}

function cellXml(cell) {
  if (!cell) return '<table:table-cell/>';
  const formula = cell.f ? ` table:formula="${escape(formulaToOdf(cell.f))}"` : '';
  const v = shown(cell);
  if (typeof v === 'number' && Number.isFinite(v)) return `<table:table-cell${formula} office:value-type="float" office:value="${v}"><text:p>${v}</text:p></table:table-cell>`;
  if (typeof v === 'boolean') return `<table:table-cell${formula} office:value-type="boolean" office:boolean-value="${v}"><text:p>${v ? 'TRUE' : 'FALSE'}</text:p></table:table-cell>`;
  if (v === null || v === undefined || v === '') return formula ? `<table:table-cell${formula}/>` : '<table:table-cell/>';
  return `<table:table-cell${formula} office:value-type="string"><text:p>${odfInline(String(v))}</text:p></table:table-cell>`;
}

/** The workbook as ODS/OTS: each sheet as a full rectangle up to its last used cell. */
export function odsExport(book, backup, kind = 'ods') {
  const names = book?.definedNames;
  if (names && (Array.isArray(names) ? names.length > 0 : Object.keys(names).length > 0)) {
    throw new Error('ODF basic export cannot preserve workbook defined names');
  }
  const sheets = (book?.sheets ?? []).map((sheet) => {
    const grid = new Map();
    let rows = 0;
    let cols = 0;
    for (const [ref, cell] of Object.entries(sheet.cells ?? {})) {
      const p = position(ref);
      if (!p || !cell) continue;
      grid.set(`${p.row},${p.col}`, cell);
      rows = Math.max(rows, p.row + 1);
      cols = Math.max(cols, p.col + 1);
    }
    return { sheet, grid, rows: Math.max(rows, 1), cols: Math.max(cols, 1) };
  });
  const total = sheets.reduce((n, s) => n + s.rows * s.cols, 0);
  if (total > MAX_CELLS) throw new Error('ODF export exceeds 160,000 cells');
  const body = sheets
    .map(({ sheet, grid, rows, cols }) => {
      let x = `<table:table table:name="${escape(sheet.name ?? '')}"><table:table-column table:number-columns-repeated="${cols}"/>`;
      for (let r = 0; r < rows; r++) {
        x += '<table:table-row>';
        for (let c = 0; c < cols; c++) x += cellXml(grid.get(`${r},${c}`));
        x += '</table:table-row>';
      }
      return `${x}</table:table>`;
    })
    .join('');
  return odfPackage(kind, `<office:spreadsheet>${body}</office:spreadsheet>`, backup, '', A4);
}

const pxToCm = (px) => (px / 96) * 2.54;

/** Slides as ODP/OTP: one page per slide, one text frame per text shape. Sizes in CSS pixels. */
export function odpExport(slides, width, height, backup, kind = 'odp') {
  const pages = (slides ?? [])
    .map((slide, i) => {
      const frames = (slide.shapes ?? [])
        .filter((s) => typeof s?.text === 'string')
        .map((s) => {
          const w = Math.max(1, Number.isFinite(s.w) ? s.w : 400);
          const h = Math.max(1, Number.isFinite(s.h) ? s.h : 100);
          const paragraphs = s.text.split(/\r\n?|\n/).map((line) => `<text:p>${odfInline(line)}</text:p>`).join('');
          return `<draw:frame svg:x="${cm(pxToCm(s.x || 0))}" svg:y="${cm(pxToCm(s.y || 0))}" svg:width="${cm(pxToCm(w))}" svg:height="${cm(pxToCm(h))}"><draw:text-box>${paragraphs}</draw:text-box></draw:frame>`;
        })
        .join('');
      return `<draw:page draw:name="Slide${i + 1}" draw:master-page-name="Default">${frames}</draw:page>`;
    })
    .join('');
  const size = { width: pxToCm(width > 0 ? width : 960), height: pxToCm(height > 0 ? height : 540) };
  return odfPackage(kind, `<office:presentation>${pages}</office:presentation>`, backup, '', size);
}
