// Pictures on a sheet: read from a drawing part (any anchor kind), and the drawing markup for the
// pictures made in the editor. A picture is {id, title, mime, base64, anchor {cell, xOffset, yOffset,
// width, height} in pixels, editable}; the editor's own pictures are told apart by their media name.
import { boxOf } from '../worker/anchors.js';
import { colName } from '../page/refs.js';
import { readRels } from './xlsx-read.js';
import { EDITABLE_CHART } from './chart-xml.js';
import { attr, escapeXml, kid, parseXml } from './xml.js';

export const EMU_PER_PX = 9525;
export const MEDIA_STEM = 'kova-picture';
const XDR_NS = 'http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing';
const A_NS = 'http://schemas.openxmlformats.org/drawingml/2006/main';
const R_NS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
export const DRAWING_TYPE = 'application/vnd.openxmlformats-officedocument.drawing+xml';
export const DRAWING_REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing';
export const IMAGE_REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/image';
const MIMES = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', bmp: 'image/bmp' };

export function toBase64(bytes) {
  let bin = '';
  for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(bin);
}
export const fromBase64 = (b64) => Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));

const num = (el, local) => Number(kid(el, local) ? kid(el, local).children.find((c) => c.text !== undefined)?.text ?? 0 : 0) || 0;
const emuPx = (emu) => Math.round((Number(emu) / EMU_PER_PX) * 100) / 100;

/** The pictures of a drawing part, in the part's order. */
export function readPictures(entries, drawingPath, sheet) {
  const text = new TextDecoder().decode(entries.get(drawingPath));
  const root = parseXml(text).root;
  const rels = readRels(entries, drawingPath);
  const out = [];
  let n = 0;
  let k = -1;
  for (const a of root.children) {
    if (!a.name || !/Anchor$/.test(a.local)) continue;
    k++;
    const pic = kid(a, 'pic');
    if (!pic) continue;
    n++;
    const blip = kid(kid(pic, 'blipFill'), 'blip');
    const rid = blip && (attr(blip, 'embed') ?? null);
    const rel = rid && rels.find((r) => r.id === rid);
    if (!rel?.path || !entries.has(rel.path)) continue;
    const ext = rel.path.slice(rel.path.lastIndexOf('.') + 1).toLowerCase();
    const nv = kid(kid(pic, 'nvPicPr'), 'cNvPr');
    const anchor = anchorOf(a, sheet, k);
    const frame = frameOf(a, k);
    const editable = rel.path.slice(rel.path.lastIndexOf('/') + 1).startsWith(MEDIA_STEM) && a.local === 'oneCellAnchor';
    out.push({
      id: `img${n}`,
      title: attr(nv, 'descr') || attr(nv, 'name') || '',
      mime: MIMES[ext] ?? 'application/octet-stream',
      base64: toBase64(entries.get(rel.path)),
      anchor,
      editable,
      ...(editable ? {} : { imported: true }),
      ...(!editable && frame ? { frame } : {}),
    });
  }
  return out;
}

/**
 * Where an anchor element puts its object (see worker/anchors.js); `index` is its place among the
 * drawing part's anchors. Null for an absolute anchor, which no row or column move touches.
 */
export function frameOf(a, index) {
  const from = kid(a, 'from');
  if (!from) return null;
  const corner = (el) => ({ col: num(el, 'col'), row: num(el, 'row'), colOff: num(el, 'colOff'), rowOff: num(el, 'rowOff') });
  const to = kid(a, 'to');
  const ext = kid(a, 'ext');
  const editAs = attr(a, 'editAs');
  const edit = a.local === 'oneCellAnchor' ? 'oneCell' : editAs === 'oneCell' || editAs === 'absolute' ? editAs : 'twoCell';
  return {
    index,
    kind: a.local,
    edit,
    from: corner(from),
    to: a.local === 'twoCellAnchor' && to ? corner(to) : null,
    size: ext ? { cx: Number(attr(ext, 'cx') ?? 0), cy: Number(attr(ext, 'cy') ?? 0) } : null,
  };
}

/** A drawing anchor as {cell, xOffset, yOffset, width, height} in pixels of the sheet's own sizes. */
export function anchorOf(a, sheet, index = 0) {
  const frame = frameOf(a, index);
  if (frame) return boxOf(frame, sheet);
  const pos = kid(a, 'pos');
  const size = kid(a, 'ext');
  return { cell: 'A1', xOffset: emuPx(attr(pos, 'x') ?? 0), yOffset: emuPx(attr(pos, 'y') ?? 0), width: emuPx(attr(size, 'cx') ?? 0), height: emuPx(attr(size, 'cy') ?? 0) };
}

const cellOf = (ref) => {
  const m = /^([A-Z]+)(\d+)$/.exec(String(ref).toUpperCase());
  let col = 0;
  for (const ch of m[1]) col = col * 26 + ch.charCodeAt(0) - 64;
  return { col: col - 1, row: Number(m[2]) - 1 };
};
const emu = (px) => Math.round(Number(px || 0) * EMU_PER_PX);

/** One picture made in the editor, anchored to its cell with its own size; `rid` names its media. */
export function pictureAnchorXml(image, shapeId, rid) {
  const { col, row } = cellOf(image.anchor.cell);
  const a = image.anchor;
  const title = escapeXml(image.title ?? '');
  return `<xdr:oneCellAnchor xmlns:xdr="${XDR_NS}" xmlns:a="${A_NS}"><xdr:from><xdr:col>${col}</xdr:col><xdr:colOff>${emu(a.xOffset)}</xdr:colOff><xdr:row>${row}</xdr:row><xdr:rowOff>${emu(a.yOffset)}</xdr:rowOff></xdr:from>` +
    `<xdr:ext cx="${emu(a.width)}" cy="${emu(a.height)}"/><xdr:pic><xdr:nvPicPr><xdr:cNvPr id="${shapeId}" name="${title || `Picture ${shapeId}`}" descr="${title}"/><xdr:cNvPicPr><a:picLocks noChangeAspect="1"/></xdr:cNvPicPr></xdr:nvPicPr>` +
    `<xdr:blipFill><a:blip xmlns:r="${R_NS}" r:embed="${rid}"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>` +
    `<xdr:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="${emu(a.width)}" cy="${emu(a.height)}"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/></xdr:oneCellAnchor>`;
}

export const drawingXml = (anchors) =>
  `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<xdr:wsDr xmlns:xdr="${XDR_NS}" xmlns:a="${A_NS}">${anchors.join('')}</xdr:wsDr>`;

export const mediaExt = (mime) => (mime === 'image/jpeg' ? 'jpeg' : 'png');

/**
 * The source drawing with the editor's own pictures taken out (they are written again from the model):
 * {text, shapeIds} where shapeIds are the ids the remaining shapes use.
 */
export function drawingWithoutOwn(text, rels) {
  const root = parseXml(text).root;
  const cut = [];
  const ids = new Set();
  for (const a of root.children) {
    if (!a.name || !/Anchor$/.test(a.local)) continue;
    const pic = kid(a, 'pic');
    const blip = pic && kid(kid(pic, 'blipFill'), 'blip');
    const rel = blip && rels.find((r) => r.id === attr(blip, 'embed'));
    const frame = kid(a, 'graphicFrame');
    const ownChart = frame && attr(kid(kid(frame, 'nvGraphicFramePr'), 'cNvPr'), 'descr') === EDITABLE_CHART;
    if (ownChart || (a.local === 'oneCellAnchor' && rel?.path && rel.path.slice(rel.path.lastIndexOf('/') + 1).startsWith(MEDIA_STEM))) cut.push(a);
    else for (const m of text.slice(a.start, a.end).matchAll(/\sid="(\d+)"/g)) ids.add(Number(m[1]));
  }
  let out = text;
  for (const a of cut.reverse()) out = out.slice(0, a.start) + out.slice(a.end);
  return { text: out, root, shapeIds: ids };
}
