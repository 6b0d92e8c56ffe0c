// The open presentation: the package, its structure (format, canvas, slide list) and the edits the
// editor makes to slide XML. Parts are parsed on demand; a part's DOM is cached against the byte
// array it came from, so undo (which swaps arrays) is seen without bookkeeping.
import { NS, REL, XML_DECL, kid, kids, parseXml, path, relativeTarget, relsPartOf, resolveTarget, serializeXml } from './xml.js';
import { ZipPackage } from './zip-package.js';
import { History } from './history.js';
import { masterPages, notesBody, readPage, readSlide } from './model.js';
import { replaceBodyText, styleBodyRange, styleListLevel } from './text-edit.js';
import { CHART_REL, CHART_TYPE, CHART_URI, chartXml } from './chart-xml.js';
import { ATTACHABLE, connectionsXml, connectorEnds, connectorXml, followedPoints, pathXml, siteOf, sitePoint } from './connector.js';
import { iconCustGeom, isIcon } from './icon-geometry.js';
import { imageMime } from './media.js';

const FILLS = new Set(['noFill', 'solidFill', 'gradFill', 'blipFill', 'pattFill', 'grpFill']);
const NOTES_MASTER = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesMaster';

export const EMU = 9_525;

export const FORMATS = Object.freeze({
  pptx: ['application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml', 'application/vnd.openxmlformats-officedocument.presentationml.presentation'],
  potx: ['application/vnd.openxmlformats-officedocument.presentationml.template.main+xml', 'application/vnd.openxmlformats-officedocument.presentationml.template'],
  ppsx: ['application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml', 'application/vnd.openxmlformats-officedocument.presentationml.slideshow'],
  pptm: ['application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml', 'application/vnd.ms-powerpoint.presentation.macroEnabled.12'],
  potm: ['application/vnd.ms-powerpoint.template.macroEnabled.main+xml', 'application/vnd.ms-powerpoint.template.macroEnabled.12'],
  ppsm: ['application/vnd.ms-powerpoint.slideshow.macroEnabled.main+xml', 'application/vnd.ms-powerpoint.slideshow.macroEnabled.12'],
});
const SLIDE_TYPE = 'application/vnd.openxmlformats-officedocument.presentationml.slide+xml';
const SIGNATURE_REL = /\/digital-signature\//;
const EXTENSIONS = /\.(show|pptx|potx|ppsx|pptm|potm|ppsm|ppt|pot|pps)$/i;

const fail = (message, extra) => Object.assign(new Error(message), extra);

/** The shown name: a presentation extension replaced by the format's. */
export function shownName(name, format) {
  const base = String(name || '프레젠테이션').replace(EXTENSIONS, '');
  return `${base}.${format === 'show' ? 'show' : format}`;
}

/** Empties a table cell's text, keeping its first paragraph's properties and the cell's format. */
function emptyCell(dom, tc) {
  const body = kid(tc, NS.a, 'txBody');
  if (!body) return;
  const paras = kids(body, NS.a, 'p');
  paras.slice(1).forEach((p) => p.remove());
  const p = paras[0];
  if (!p) return;
  const rPr = p.getElementsByTagNameNS(NS.a, 'rPr')[0];
  for (const c of [...p.children]) if (c.localName !== 'pPr' && c.localName !== 'endParaRPr') c.remove();
  if (rPr && !kid(p, NS.a, 'endParaRPr')) {
    const end = dom.createElementNS(NS.a, 'a:endParaRPr');
    for (const at of rPr.attributes) end.setAttribute(at.name, at.value);
    for (const c of rPr.children) end.appendChild(c.cloneNode(true));
    p.appendChild(end);
  }
}

/** "png" or "jpeg" by the bytes' own signature, or null. */
export function imageKind(bytes) {
  if (bytes?.length > 8 && bytes[0] === 0x89 && bytes[1] === 0x50 && bytes[2] === 0x4e && bytes[3] === 0x47) return 'png';
  if (bytes?.length > 3 && bytes[0] === 0xff && bytes[1] === 0xd8) return 'jpeg';
  return null;
}

/** Width and height of PNG or JPEG bytes, or null. */
export function imageSize(bytes) {
  const kind = imageKind(bytes);
  const at = (i) => bytes[i];
  if (kind === 'png' && bytes.length >= 24) {
    const u32 = (i) => ((at(i) << 24) | (at(i + 1) << 16) | (at(i + 2) << 8) | at(i + 3)) >>> 0;
    return { width: u32(16), height: u32(20) };
  }
  if (kind === 'jpeg') {
    // The first frame header (SOF0–SOF15, except DHT, JPG and DAC) gives the size.
    for (let i = 2; i + 9 < bytes.length; ) {
      if (at(i) !== 0xff) return null;
      const marker = at(i + 1);
      if (marker === 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker === 0x01 || marker === 0xff) {
        i += marker === 0xff ? 1 : 2;
        continue;
      }
      const len = (at(i + 2) << 8) | at(i + 3);
      if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) return { width: (at(i + 7) << 8) | at(i + 8), height: (at(i + 5) << 8) | at(i + 6) };
      i += 2 + len;
    }
  }
  return null;
}

/**
 * The size a picture takes at its own resolution, in pixels of 96 per inch: a PNG's pHYs chunk or a
 * JPEG's JFIF density gives the resolution, else 96 per inch (as Office takes such pictures).
 */
export function imageExtent(bytes) {
  const size = imageSize(bytes);
  if (!size) return null;
  let dpiX = 0;
  let dpiY = 0;
  const u32 = (i) => ((bytes[i] << 24) | (bytes[i + 1] << 16) | (bytes[i + 2] << 8) | bytes[i + 3]) >>> 0;
  if (imageKind(bytes) === 'png') {
    for (let i = 8; i + 12 <= bytes.length; ) {
      const len = u32(i);
      const type = String.fromCharCode(bytes[i + 4], bytes[i + 5], bytes[i + 6], bytes[i + 7]);
      if (type === 'pHYs' && len === 9 && bytes[i + 16] === 1) [dpiX, dpiY] = [u32(i + 8) * 0.0254, u32(i + 12) * 0.0254];
      if (type === 'pHYs' || type === 'IDAT') break;
      i += 12 + len;
    }
  } else if (bytes.length > 18 && bytes[2] === 0xff && bytes[3] === 0xe0 && String.fromCharCode(...bytes.subarray(6, 11)) === 'JFIF\0') {
    const unit = bytes[13];
    const dx = (bytes[14] << 8) | bytes[15];
    const dy = (bytes[16] << 8) | bytes[17];
    if (unit === 1) [dpiX, dpiY] = [dx, dy];
    else if (unit === 2) [dpiX, dpiY] = [dx * 2.54, dy * 2.54];
  }
  const scale = (dpi) => (dpi >= 10 ? 96 / dpi : 1);
  return { width: size.width * scale(dpiX), height: size.height * scale(dpiY) };
}

export class SlideDocument {
  /** Opens bytes (already a ZipPackage or raw bytes) as a presentation. */
  static async open(core, bytes, name = '프레젠테이션.pptx', { win = globalThis, prepared } = {}) {
    const pkg = bytes instanceof ZipPackage ? bytes : new ZipPackage(core, bytes, prepared);
    // With the core module parts inflate when first read; without it, all of them now.
    if (!core.sync) await pkg.load();
    const doc = new SlideDocument(pkg, name, win);
    doc.reload(null);
    return doc;
  }

  constructor(pkg, name, win) {
    this.pkg = pkg;
    this.win = win;
    this.requestedName = name;
    this.doms = new Map();
    this.relLists = new WeakMap();
    this.models = new Map();
    this.urls = new Map();
    this.history = new History(this);
  }

  // --- parts -------------------------------------------------------------------------

  dom(part) {
    const bytes = this.pkg.get(part);
    const hit = this.doms.get(part);
    if (hit && hit.bytes === bytes) return hit.dom;
    const dom = parseXml(this.pkg.text(part), this.win);
    this.doms.set(part, { bytes, dom });
    return dom;
  }

  /** A fresh DOM of the part for editing (the cached one stays as the bytes say). */
  editable(part) {
    return parseXml(this.pkg.text(part), this.win);
  }

  write(part, dom) {
    this.pkg.set(part, serializeXml(dom, this.win));
  }

  /** The relationships of a part, read once per version of its relationship part. */
  rels(part) {
    const rp = relsPartOf(part);
    if (!this.pkg.has(rp)) return [];
    const dom = this.dom(rp);
    let list = this.relLists.get(dom);
    if (!list) {
      list = Object.freeze(kids(dom.documentElement, NS.rel, 'Relationship').map((r) => Object.freeze({
        id: r.getAttribute('Id'),
        type: r.getAttribute('Type'),
        target: r.getAttribute('Target'),
        external: r.getAttribute('TargetMode') === 'External',
      })));
      this.relLists.set(dom, list);
    }
    return list;
  }

  /** The part a relationship of `part` names, or null (external or unknown id). */
  target(part, id) {
    const rel = this.rels(part).find((r) => r.id === id);
    if (!rel || rel.external) return null;
    return resolveTarget(part, rel.target);
  }

  /** An external target (hyperlink), only http(s) and mailto. */
  link(part, id) {
    const rel = this.rels(part).find((r) => r.id === id);
    if (!rel || !rel.external) return null;
    return /^(https?:|mailto:)/i.test(rel.target) ? rel.target : null;
  }

  relOfType(part, type) {
    const rel = this.rels(part).find((r) => r.type === type && !r.external);
    return rel ? resolveTarget(part, rel.target) : null;
  }

  // --- structure -----------------------------------------------------------------------

  /** Reads the structure again; `changed` (part names or null for everything) drops caches. */
  reload(changed) {
    this.models.clear();
    const pkg = this.pkg;
    if (pkg.names().some((n) => n.startsWith('_xmlsignatures/'))) throw fail('전자서명된 문서는 서명 손상을 막기 위해 열지 않습니다.');
    if (!pkg.has('[Content_Types].xml')) throw fail('필수 파트 없음: [Content_Types].xml');
    const rootRels = this.rels('');
    if (rootRels.some((r) => SIGNATURE_REL.test(r.type))) throw fail('전자서명된 문서는 서명 손상을 막기 위해 열지 않습니다.');
    const main = rootRels.find((r) => r.type === REL.officeDocument && !r.external);
    if (!main) throw fail('Office 프레젠테이션이 아닙니다.');
    this.presentation = resolveTarget('', main.target);
    const types = this.dom('[Content_Types].xml').documentElement;
    const override = kids(types, NS.ct, 'Override').find((o) => o.getAttribute('PartName') === `/${this.presentation}`);
    const type = override?.getAttribute('ContentType') ?? '';
    let format = Object.keys(FORMATS).find((f) => FORMATS[f][0] === type);
    if (!format) throw fail(`Unsupported presentation package type: ${type}`);
    if (pkg.names().some((n) => n.endsWith('vbaProject.bin')) && !format.endsWith('m')) throw fail('VBA requires a macro-enabled package type');
    if (/\.show$/i.test(this.requestedName)) {
      if (format !== 'pptx') throw fail('OOXML 프레젠테이션 형식의 한쇼 파일만 열 수 있습니다.');
      format = 'show';
    }
    this.format = format;
    this.mime = format === 'show' ? 'application/octet-stream' : FORMATS[format][1];
    this.name = shownName(this.requestedName, format);
    if (!pkg.has(this.presentation)) throw fail(`필수 파트 없음: ${this.presentation}`);
    const pres = this.dom(this.presentation).documentElement;
    if (pres.namespaceURI !== NS.p || pres.localName !== 'presentation') {
      throw fail('지원 형식은 Transitional PPTX입니다. Strict OOXML/다른 Office 형식은 지원하지 않습니다.');
    }
    const size = kid(pres, NS.p, 'sldSz');
    const dim = (attr, label) => {
      const v = Number(size?.getAttribute(attr)) / EMU;
      if (!Number.isFinite(v) || v < 1 || v > 100_000) throw fail(`${label}: 1~100000 범위의 숫자가 필요합니다.`);
      return v;
    };
    this.width = dim('cx', '슬라이드 너비');
    this.height = dim('cy', '슬라이드 높이');
    this.slides = kids(kid(pres, NS.p, 'sldIdLst'), NS.p, 'sldId').map((s) => {
      const rid = s.getAttributeNS(NS.r, 'id');
      const rel = this.rels(this.presentation).find((r) => r.id === rid);
      if (!rel || rel.external) throw fail('슬라이드 관계가 손상되었습니다.');
      const part = resolveTarget(this.presentation, rel.target);
      if (!pkg.has(part)) throw fail(`슬라이드 누락: ${part}`);
      return { id: Number(s.getAttribute('id')), rid, part };
    });
    return changed;
  }

  get slideCount() {
    return this.slides.length;
  }

  /**
   * The part an edit changes: a slide by its index, or a master or layout named by its part (as the
   * master view passes it).
   */
  partOf(index) {
    if (typeof index === 'string') {
      if (!/^ppt\/(slideMasters|slideLayouts)\/[^/]+\.xml$/.test(index) || !this.pkg.has(index)) throw fail('Invalid slide index', { code: -32602 });
      return index;
    }
    const s = this.slides[index];
    if (!s) throw fail('Invalid slide index', { code: -32602 });
    return s.part;
  }

  /** The master and layouts of slide `index`, for the master view. */
  masterPages(index) {
    return masterPages(this, index);
  }

  /** The part a page's look also depends on: a slide's layout and master, a layout's master. */
  dependsOn(part) {
    const layout = part.startsWith('ppt/slides/') ? this.relOfType(part, REL.slideLayout) : part.startsWith('ppt/slideLayouts/') ? part : null;
    const master = layout ? this.relOfType(layout, REL.slideMaster) : null;
    return [layout, master].filter((p) => p && p !== part && this.pkg.has(p)).map((p) => this.pkg.get(p));
  }

  /** The slide's model (shapes, decorations, background), cached until the next change. */
  slide(index) {
    // A model is read again when its part, its layout or its master changed.
    const keyOf = (part) => [this.pkg.get(part), ...this.dependsOn(part)];
    const fresh = (hit, key) => hit && hit.key.length === key.length && hit.key.every((b, i) => b === key[i]);
    if (typeof index === 'string') {
      const part = this.partOf(index);
      const key = keyOf(part);
      const hit = this.models.get(part);
      if (fresh(hit, key)) return hit.model;
      const model = readPage(this, part);
      this.models.set(part, { key, model });
      return model;
    }
    const s = this.slides[index];
    if (!s) throw fail('Invalid slide index', { code: -32602 });
    const key = keyOf(s.part);
    const hit = this.models.get(index);
    if (fresh(hit, key)) return hit.model;
    const model = readSlide(this, index);
    this.models.set(index, { key, model });
    return model;
  }

  /** An object URL for a media part (kept until the document is released). */
  mediaUrl(part, mime) {
    const bytes = this.pkg.has(part) ? this.pkg.get(part) : null;
    if (!bytes) return null;
    const hit = this.urls.get(part);
    if (hit && hit.bytes === bytes) return hit.url;
    const url = this.win.URL.createObjectURL(new this.win.Blob([bytes], { type: mime }));
    this.urls.set(part, { bytes, url });
    return url;
  }

  /** A media part's size at its own resolution (pixels of 96 per inch), or null. */
  mediaExtent(part) {
    const bytes = this.pkg.has(part) ? this.pkg.get(part) : null;
    return bytes ? imageExtent(bytes) : null;
  }

  /** The picture parts slide `index` draws: pictures and picture fills of its objects, its layout's and master's, and its background. */
  picturesOf(index) {
    const model = this.slide(index);
    const out = new Set();
    const add = (fill) => fill?.type === 'image' && fill.part && out.add(fill.part);
    const visit = (shape) => {
      if (shape.image) out.add(shape.image);
      add(shape.fill);
      for (const child of shape.children ?? []) visit(child);
    };
    add(model.background);
    for (const shape of [...model.decorations, ...model.shapes]) visit(shape);
    return [...out].filter((part) => imageMime(part) && this.pkg.has(part));
  }

  /**
   * Object URLs for several pictures at once: one blob holds them all and each picture is a slice of
   * it, since a blob of its own per picture costs the browser several times as much (a deck's list of
   * thumbnails asks for dozens together). Answers the number of bytes made ready.
   */
  preparePictures(parts) {
    const todo = [];
    for (const part of parts) {
      const mime = imageMime(part);
      if (!mime || !this.pkg.has(part)) continue;
      const bytes = this.pkg.get(part);
      const hit = this.urls.get(part);
      if (!(hit && hit.bytes === bytes)) todo.push({ part, mime, bytes });
    }
    if (todo.length < 2) return 0;
    const whole = new this.win.Blob(todo.map((t) => t.bytes));
    let at = 0;
    for (const { part, mime, bytes } of todo) {
      this.urls.set(part, { bytes, url: this.win.URL.createObjectURL(whole.slice(at, at + bytes.length, mime)) });
      at += bytes.length;
    }
    return at;
  }

  /** A data URL of a media part, for drawings that must carry their pictures (captures). */
  mediaDataUrl(part, mime) {
    if (!this.pkg.has(part)) return null;
    const bytes = this.pkg.get(part);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return `data:${mime};base64,${this.win.btoa(text)}`;
  }

  release() {
    for (const { url } of this.urls.values()) this.win.URL.revokeObjectURL(url);
    this.urls.clear();
  }

  // --- edits (callers wrap them in history.run) ----------------------------------------------

  #shapeEl(dom, id) {
    for (const el of dom.getElementsByTagNameNS(NS.p, 'cNvPr')) if (el.getAttribute('id') === String(id)) return el.parentNode.parentNode;
    return null;
  }

  /**
   * Replaces a shape's text (one paragraph per line) by changing only the part that differs, so every
   * other run and paragraph keeps its look. Throws UnsafeTextEdit, with nothing changed, when that
   * cannot be done safely; with `check` the change is only tried.
   */
  setText(index, shapeId, text, { check = false } = {}) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const shape = this.#shapeEl(dom, shapeId);
    if (!shape || shape.localName !== 'sp') throw fail(`Shape ${shapeId} has no editable text`, { code: -32602 });
    let body = kid(shape, NS.p, 'txBody');
    if (!body) {
      // A plain shape takes text centred in it, as drawing programs do.
      body = dom.importNode(parseXml(`<p:txBody xmlns:p="${NS.p}" xmlns:a="${NS.a}"><a:bodyPr rtlCol="0" anchor="ctr"/><a:lstStyle/><a:p><a:pPr algn="ctr"/></a:p></p:txBody>`, this.win).documentElement, true);
      shape.insertBefore(body, kid(shape, NS.p, 'extLst'));
    }
    replaceBodyText(dom, body, text, { slideNumber: index + 1 });
    if (!check) this.write(part, dom);
  }

  /**
   * Gives the text of a shape from `from` to `to` (null: all of it) the look of `style` (bold, italic,
   * underline, size in points, color, font; align, lineSpacing in percent, bullet). Only the runs in
   * the range change; runs cut by its ends are split so the rest keeps its own look.
   */
  styleText(index, shapeId, { from = null, to = null } = {}, style = {}) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const shape = this.#shapeEl(dom, shapeId);
    const body = shape && shape.localName === 'sp' ? kid(shape, NS.p, 'txBody') : null;
    if (!body) throw fail(`Shape ${shapeId} has no editable text`, { code: -32602 });
    styleBodyRange(dom, body, from, to, style, { slideNumber: index + 1 });
    this.write(part, dom);
  }

  /** The shape properties of a top-level shape or picture, made when missing. */
  /**
   * Formats a placeholder of a master or layout: all its own text, and the defaults the text of every
   * slide under it takes (a master's title and body placeholders through the master's title and body
   * styles, any other through the placeholder's own list style). A size sets the first level only.
   */
  stylePlaceholder(part, shapeId, style) {
    this.styleText(part, shapeId, {}, style);
    const dom = this.editable(this.partOf(part));
    const el = this.#shapeEl(dom, shapeId);
    const ph = el && path(el, [NS.p, 'nvSpPr'], [NS.p, 'nvPr'], [NS.p, 'ph']);
    if (!ph) throw fail(`Shape ${shapeId} is not a placeholder`, { code: -32602 });
    const type = ph.getAttribute('type') ?? 'body';
    const root = dom.documentElement;
    const family = ['title', 'ctrTitle'].includes(type) ? 'titleStyle' : ['body', 'obj', 'subTitle'].includes(type) ? 'bodyStyle' : null;
    let list = root.localName === 'sldMaster' && family ? path(root, [NS.p, 'txStyles'], [NS.p, family]) : null;
    if (!list) {
      const body = kid(el, NS.p, 'txBody');
      list = kid(body, NS.a, 'lstStyle');
      if (!list) {
        list = dom.createElementNS(NS.a, 'a:lstStyle');
        body.insertBefore(list, kid(body, NS.a, 'bodyPr')?.nextSibling ?? body.firstChild);
      }
    }
    let levels = kids(list, NS.a).filter((c) => /^lvl\dpPr$/.test(c.localName));
    if (!levels.length) {
      const first = dom.createElementNS(NS.a, 'a:lvl1pPr');
      list.insertBefore(first, list.firstChild);
      levels = [first];
    }
    for (const level of levels) {
      const { size, ...rest } = style;
      styleListLevel(dom, level, level.localName === 'lvl1pPr' && size !== undefined ? style : rest);
    }
    this.write(this.partOf(part), dom);
  }

  #props(dom, index, shapeId) {
    const shape = this.#shapeEl(dom, shapeId);
    if (!shape || shape.parentNode.localName !== 'spTree') throw fail(`Shape ${shapeId} is not on slide ${index}`, { code: -32030 });
    const props = kids(shape).find((c) => c.localName === 'spPr' || c.localName === 'grpSpPr');
    if (!props) throw fail(`Shape ${shapeId} has no shape properties`, { code: -32602 });
    return { shape, props };
  }

  /** Sets a shape's fill: "none" or "#rrggbb" (any other fill it had goes). */
  setFill(index, shapeId, fill) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const { props } = this.#props(dom, index, shapeId);
    for (const c of kids(props, NS.a)) if (FILLS.has(c.localName)) c.remove();
    const el = fill === 'none' ? dom.createElementNS(NS.a, 'a:noFill') : dom.createElementNS(NS.a, 'a:solidFill');
    if (fill !== 'none') {
      const clr = dom.createElementNS(NS.a, 'a:srgbClr');
      clr.setAttribute('val', fill.slice(1).toUpperCase());
      el.appendChild(clr);
    }
    // A fill follows the geometry (or the frame) and comes before the outline and effects.
    const after = kids(props, NS.a).filter((c) => ['xfrm', 'custGeom', 'prstGeom'].includes(c.localName)).pop();
    props.insertBefore(el, after ? after.nextSibling : props.firstChild);
    this.write(part, dom);
  }

  /** Sets a shape's outline: colour ("none" removes it) and width in pixels. */
  setStroke(index, shapeId, stroke, width) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const { props } = this.#props(dom, index, shapeId);
    let ln = kid(props, NS.a, 'ln');
    if (!ln) {
      ln = dom.createElementNS(NS.a, 'a:ln');
      const before = kids(props, NS.a).find((c) => !['xfrm', 'custGeom', 'prstGeom', ...FILLS].includes(c.localName));
      props.insertBefore(ln, before ?? null);
    }
    for (const c of kids(ln, NS.a)) if (FILLS.has(c.localName)) c.remove();
    const el = stroke === 'none' ? dom.createElementNS(NS.a, 'a:noFill') : dom.createElementNS(NS.a, 'a:solidFill');
    if (stroke !== 'none') {
      const clr = dom.createElementNS(NS.a, 'a:srgbClr');
      clr.setAttribute('val', stroke.slice(1).toUpperCase());
      el.appendChild(clr);
      ln.setAttribute('w', String(Math.round(width * EMU)));
    }
    ln.insertBefore(el, ln.firstChild);
    this.write(part, dom);
  }

  /** Sets a shape's rotation (degrees) and flips; the values left out stay. */
  setTransform(index, shapeId, { rotation, flipH, flipV }) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const { shape, props } = this.#props(dom, index, shapeId);
    const xfrm = kid(props, NS.a, 'xfrm') ?? kid(shape, NS.p, 'xfrm');
    if (!xfrm) throw fail(`Shape ${shapeId} has no frame of its own; set its bounds first`, { code: -32602 });
    if (rotation !== undefined) {
      const rot = Math.round((((rotation % 360) + 360) % 360) * 60000);
      if (rot) xfrm.setAttribute('rot', String(rot));
      else xfrm.removeAttribute('rot');
    }
    for (const [name, value] of [['flipH', flipH], ['flipV', flipV]]) {
      if (value === undefined) continue;
      if (value) xfrm.setAttribute(name, '1');
      else xfrm.removeAttribute(name);
    }
    this.write(part, dom);
  }

  /** Places `el` in a shape's properties before the first child that the schema puts after it. */
  #placeInProps(props, el, later) {
    const next = kids(props).find((c) => later.includes(c.localName));
    props.insertBefore(el, next ?? null);
    return el;
  }

  /** Sets or (with null) removes a shape's outer shadow: {color, blur, distance, angle, opacity}. */
  setShadow(index, shapeId, shadow) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const { props } = this.#props(dom, index, shapeId);
    let list = kid(props, NS.a, 'effectLst');
    for (const old of kids(list, NS.a, 'outerShdw')) old.remove();
    if (shadow) {
      if (!list) list = this.#placeInProps(props, dom.createElementNS(NS.a, 'a:effectLst'), ['scene3d', 'sp3d', 'extLst']);
      const sh = dom.createElementNS(NS.a, 'a:outerShdw');
      sh.setAttribute('blurRad', String(Math.round(shadow.blur * EMU)));
      sh.setAttribute('dist', String(Math.round(shadow.distance * EMU)));
      sh.setAttribute('dir', String(Math.round(shadow.angle * 60000)));
      sh.setAttribute('algn', 'ctr');
      sh.setAttribute('rotWithShape', '0');
      const clr = dom.createElementNS(NS.a, 'a:srgbClr');
      clr.setAttribute('val', shadow.color.slice(1).toUpperCase());
      const alpha = dom.createElementNS(NS.a, 'a:alpha');
      alpha.setAttribute('val', String(Math.round(shadow.opacity * 100000)));
      clr.appendChild(alpha);
      sh.appendChild(clr);
      // After a blur or glow, before the inner shadow and the rest, as the schema orders them.
      const next = kids(list, NS.a).find((c) => ['innerShdw', 'prstShdw', 'reflection', 'softEdge'].includes(c.localName));
      list.insertBefore(sh, next ?? null);
    } else if (list && !list.children.length) list.remove();
    this.write(part, dom);
  }

  /** Sets the dash pattern, start arrow or end arrow of a shape's outline (the values left out stay). */
  setLineStyle(index, shapeId, { dash, head, tail }) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const { props } = this.#props(dom, index, shapeId);
    let ln = kid(props, NS.a, 'ln');
    if (!ln) {
      ln = this.#placeInProps(props, dom.createElementNS(NS.a, 'a:ln'), ['effectLst', 'effectDag', 'scene3d', 'sp3d', 'extLst']);
    }
    const place = (el, later) => {
      const next = kids(ln, NS.a).find((c) => later.includes(c.localName));
      ln.insertBefore(el, next ?? null);
    };
    if (dash !== undefined) {
      for (const c of kids(ln, NS.a)) if (c.localName === 'prstDash' || c.localName === 'custDash') c.remove();
      const d = dom.createElementNS(NS.a, 'a:prstDash');
      d.setAttribute('val', dash);
      place(d, ['round', 'bevel', 'miter', 'headEnd', 'tailEnd', 'extLst']);
    }
    for (const [local, value, later] of [['headEnd', head, ['tailEnd', 'extLst']], ['tailEnd', tail, ['extLst']]]) {
      if (value === undefined) continue;
      kid(ln, NS.a, local)?.remove();
      const end = dom.createElementNS(NS.a, `a:${local}`);
      end.setAttribute('type', value);
      place(end, later);
    }
    this.write(part, dom);
  }

  /** Fills a shape with a linear gradient: stops [{offset 0–1, color, opacity?}] at `angle` degrees. */
  setGradient(index, shapeId, stops, angle) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const { props } = this.#props(dom, index, shapeId);
    for (const c of kids(props, NS.a)) if (FILLS.has(c.localName)) c.remove();
    const grad = this.#gradFill(dom, stops, angle);
    const after = kids(props, NS.a).filter((c) => ['xfrm', 'custGeom', 'prstGeom'].includes(c.localName)).pop();
    props.insertBefore(grad, after ? after.nextSibling : props.firstChild);
    this.write(part, dom);
  }

  /** Paints every run of a shape's text (and its paragraph ends) with a linear gradient. */
  setTextGradient(index, shapeId, stops, angle) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const shape = this.#shapeEl(dom, shapeId);
    const body = shape && kid(shape, NS.p, 'txBody');
    if (!body) throw fail(`Shape ${shapeId} has no editable text`, { code: -32602 });
    for (const p of kids(body, NS.a, 'p')) {
      for (const r of kids(p)) {
        if (!['r', 'fld', 'endParaRPr'].includes(r.localName)) continue;
        let rPr = r.localName === 'endParaRPr' ? r : kid(r, NS.a, 'rPr');
        if (!rPr) {
          rPr = dom.createElementNS(NS.a, 'a:rPr');
          r.prepend(rPr);
        }
        for (const c of kids(rPr, NS.a)) if (FILLS.has(c.localName)) c.remove();
        // A run's fill comes after its outline.
        const ln = kid(rPr, NS.a, 'ln');
        rPr.insertBefore(this.#gradFill(dom, stops, angle), ln ? ln.nextSibling : rPr.firstChild);
      }
    }
    this.write(part, dom);
  }

  #gradFill(dom, stops, angle) {
    const grad = dom.createElementNS(NS.a, 'a:gradFill');
    grad.setAttribute('rotWithShape', '1');
    const list = dom.createElementNS(NS.a, 'a:gsLst');
    for (const stop of stops) {
      const gs = dom.createElementNS(NS.a, 'a:gs');
      gs.setAttribute('pos', String(Math.round(stop.offset * 100000)));
      const clr = dom.createElementNS(NS.a, 'a:srgbClr');
      clr.setAttribute('val', stop.color.slice(1).toUpperCase());
      if (stop.opacity !== undefined && stop.opacity < 1) {
        const alpha = dom.createElementNS(NS.a, 'a:alpha');
        alpha.setAttribute('val', String(Math.round(stop.opacity * 100000)));
        clr.appendChild(alpha);
      }
      gs.appendChild(clr);
      list.appendChild(gs);
    }
    const lin = dom.createElementNS(NS.a, 'a:lin');
    lin.setAttribute('ang', String(Math.round((((angle % 360) + 360) % 360) * 60000)));
    lin.setAttribute('scaled', '0');
    grad.append(list, lin);
    return grad;
  }

  /** Sets a text frame's insets {l, t, r, b} (pixels) and vertical anchor (t, ctr, b); the values left out stay. */
  setTextLayout(index, shapeId, { insets, anchor }) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const shape = this.#shapeEl(dom, shapeId);
    const bodyPr = shape?.localName === 'sp' ? path(shape, [NS.p, 'txBody'], [NS.a, 'bodyPr']) : null;
    if (!bodyPr) throw fail(`Shape ${shapeId} has no editable text`, { code: -32602 });
    for (const [k, attr] of [['l', 'lIns'], ['t', 'tIns'], ['r', 'rIns'], ['b', 'bIns']]) {
      if (insets?.[k] !== undefined) bodyPr.setAttribute(attr, String(Math.round(insets[k] * EMU)));
    }
    if (anchor !== undefined) bodyPr.setAttribute('anchor', anchor);
    this.write(part, dom);
  }

  /** Moves top-level shapes in the stacking order: front, back, forward or backward (one place). */
  orderShapes(index, shapeIds, direction) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const tree = path(dom.documentElement, [NS.p, 'cSld'], [NS.p, 'spTree']);
    const els = shapeIds.map((id) => this.#props(dom, index, id).shape);
    const objects = () => kids(tree).filter((e) => ['sp', 'pic', 'grpSp', 'cxnSp', 'graphicFrame', 'contentPart'].includes(e.localName));
    const moving = new Set(els);
    const list = objects();
    let order;
    if (direction === 'front') order = [...list.filter((e) => !moving.has(e)), ...list.filter((e) => moving.has(e))];
    else if (direction === 'back') order = [...list.filter((e) => moving.has(e)), ...list.filter((e) => !moving.has(e))];
    else {
      order = [...list];
      const step = direction === 'forward' ? 1 : -1;
      const at = order.map((e, i) => (moving.has(e) ? i : -1)).filter((i) => i >= 0);
      for (const i of step > 0 ? at.reverse() : at) {
        const j = i + step;
        if (j < 0 || j >= order.length || moving.has(order[j])) continue;
        [order[i], order[j]] = [order[j], order[i]];
      }
    }
    const tail = objects().at(-1)?.nextSibling ?? null;
    for (const e of order) tree.insertBefore(e, tail);
    this.write(part, dom);
  }

  /**
   * Moves and sizes a top-level shape (pixels); a placeholder without its own frame gets one.
   * Connector ends attached to it follow; a connector moved away from its shapes comes loose.
   */
  setBounds(index, shapeId, box) {
    this.#writeBounds(index, shapeId, box);
    this.#settleConnectors(index, [String(shapeId)]);
  }

  /** Several shapes moved at once [{id, box}]: their connectors settle once all have moved. */
  setBoundsMany(index, moves) {
    for (const { id, box } of moves) this.#writeBounds(index, id, box);
    this.#settleConnectors(index, moves.map((m) => String(m.id)));
  }

  /**
   * After `moved` shapes changed place: each attached connector end that is no longer on its site
   * follows its shape when the shape moved, and comes loose when only the connector moved.
   */
  #settleConnectors(index, moved) {
    const ids = new Set(moved);
    const shapes = this.slide(index).shapes;
    for (const c of shapes) {
      if (c.kind !== 'connector' || !(c.connections?.start || c.connections?.end)) continue;
      const ends = connectorEnds(c);
      if (!ends) continue;
      const follow = {};
      const next = { start: c.connections.start, end: c.connections.end };
      for (const [k, at] of [['start', 0], ['end', 1]]) {
        const link = c.connections[k];
        if (!link || !(ids.has(c.id) || ids.has(link.id))) continue;
        const shape = shapes.find((s) => s.id === link.id);
        const site = shape && ATTACHABLE.has(shape.geometry) && !shape.rotation && !shape.flipH && !shape.flipV ? siteOf(shape.geometry, link.idx) : null;
        if (site === null) continue;
        const to = sitePoint(shape, site);
        if (Math.hypot(ends[at][0] - to[0], ends[at][1] - to[1]) <= 1) continue;
        if (ids.has(link.id)) follow[k] = to;
        else next[k] = null;
      }
      if (!follow.start && !follow.end) {
        if (next.start !== c.connections.start || next.end !== c.connections.end) this.#setConnections(index, c.id, next);
        continue;
      }
      const path = followedPoints(c, follow);
      if (path.points) this.setConnectorPath(index, c.id, path.points, next);
      else {
        this.#placeCorners(index, c.id, path.corners);
        this.#setConnections(index, c.id, next);
      }
    }
  }

  /** Places a corner preset connector's frame so that its ends are `start` and `end`. */
  #placeCorners(index, shapeId, [[ax, ay], [bx, by]]) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const xfrm = path(this.#shapeEl(dom, shapeId), [NS.p, 'spPr'], [NS.a, 'xfrm']);
    // A frame another program left incomplete stays as it is rather than failing the move.
    if (!xfrm || !kid(xfrm, NS.a, 'off') || !kid(xfrm, NS.a, 'ext')) return;
    const e = (v) => String(Math.round(v * EMU));
    const set = (el, name, on) => (on ? el.setAttribute(name, '1') : el.removeAttribute(name));
    set(xfrm, 'flipH', bx < ax);
    set(xfrm, 'flipV', by < ay);
    kid(xfrm, NS.a, 'off').setAttribute('x', e(Math.min(ax, bx)));
    kid(xfrm, NS.a, 'off').setAttribute('y', e(Math.min(ay, by)));
    kid(xfrm, NS.a, 'ext').setAttribute('cx', e(Math.abs(bx - ax)));
    kid(xfrm, NS.a, 'ext').setAttribute('cy', e(Math.abs(by - ay)));
    this.write(part, dom);
  }

  /** Writes a connector's attached ends {start, end} of {id, idx} (either may be null). */
  #setConnections(index, shapeId, connections) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const cNv = path(this.#shapeEl(dom, shapeId), [NS.p, 'nvCxnSpPr'], [NS.p, 'cNvCxnSpPr']);
    for (const c of [...cNv.children]) if (c.localName === 'stCxn' || c.localName === 'endCxn') c.remove();
    // The ends go after the locks, start before end.
    const locks = kid(cNv, NS.a, 'cxnSpLocks');
    const at = locks ? locks.nextSibling : cNv.firstChild;
    const ends = parseXml(`<w xmlns:a="${NS.a}">${connectionsXml(connections)}</w>`, this.win).documentElement;
    for (const c of [...ends.children]) cNv.insertBefore(dom.importNode(c, true), at);
    this.write(part, dom);
  }

  #writeBounds(index, shapeId, { x, y, w, h }) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const shape = this.#shapeEl(dom, shapeId);
    if (!shape) throw fail(`Shape ${shapeId} is not on slide ${index}`, { code: -32030 });
    const props = kids(shape).find((c) => c.localName === 'spPr' || c.localName === 'grpSpPr') ?? null;
    let xfrm = props ? kid(props, NS.a, 'xfrm') : kid(shape, NS.p, 'xfrm');
    const current = this.slide(index).shapes.find((s) => s.id === String(shapeId));
    if (!xfrm) {
      if (!props) throw fail(`Shape ${shapeId} cannot be moved`, { code: -32602 });
      xfrm = dom.createElementNS(NS.a, 'a:xfrm');
      props.insertBefore(xfrm, props.firstElementChild);
    }
    let off = kid(xfrm, NS.a, 'off');
    let ext = kid(xfrm, NS.a, 'ext');
    if (!off) {
      off = dom.createElementNS(NS.a, 'a:off');
      xfrm.insertBefore(off, xfrm.firstElementChild);
    }
    if (!ext) {
      ext = dom.createElementNS(NS.a, 'a:ext');
      off.after(ext);
    }
    const e = (v) => String(Math.round(v * EMU));
    const box = { x: x ?? current?.x ?? 0, y: y ?? current?.y ?? 0, w: w ?? current?.w ?? 0, h: h ?? current?.h ?? 0 };
    off.setAttribute('x', e(box.x));
    off.setAttribute('y', e(box.y));
    ext.setAttribute('cx', e(Math.max(0, box.w)));
    ext.setAttribute('cy', e(Math.max(0, box.h)));
    // A group keeps its children where they were relative to it.
    if (props?.localName === 'grpSpPr' && !kid(xfrm, NS.a, 'chOff') && current) {
      const chOff = dom.createElementNS(NS.a, 'a:chOff');
      chOff.setAttribute('x', e(current.x));
      chOff.setAttribute('y', e(current.y));
      const chExt = dom.createElementNS(NS.a, 'a:chExt');
      chExt.setAttribute('cx', e(current.w));
      chExt.setAttribute('cy', e(current.h));
      xfrm.append(chOff, chExt);
    }
    this.write(part, dom);
  }

  /** Sets one adjustment value of a preset shape. */
  setAdjustment(index, shapeId, key, value) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const shape = this.#shapeEl(dom, shapeId);
    const prst = shape && path(shape, [NS.p, 'spPr'], [NS.a, 'prstGeom']);
    if (!prst) throw fail(`Shape ${shapeId} has no preset geometry`, { code: -32602 });
    let av = kid(prst, NS.a, 'avLst');
    if (!av) {
      av = dom.createElementNS(NS.a, 'a:avLst');
      prst.appendChild(av);
    }
    let gd = kids(av, NS.a, 'gd').find((g) => g.getAttribute('name') === key);
    if (!gd) {
      gd = dom.createElementNS(NS.a, 'a:gd');
      gd.setAttribute('name', key);
      av.appendChild(gd);
    }
    gd.setAttribute('fmla', `val ${Math.round(value)}`);
    this.write(part, dom);
  }

  /** A copy of a top-level shape right above it, with ids of its own; returns the new id. */
  copyShape(index, shapeId) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const shape = this.#shapeEl(dom, shapeId);
    if (!shape || shape.parentNode.localName !== 'spTree') throw fail(`Shape ${shapeId} is not on slide ${index}`, { code: -32030 });
    let max = 1;
    for (const el of dom.getElementsByTagNameNS(NS.p, 'cNvPr')) max = Math.max(max, Number(el.getAttribute('id')) || 0);
    const copy = shape.cloneNode(true);
    const ids = [...copy.getElementsByTagNameNS(NS.p, 'cNvPr')];
    for (const el of ids) el.setAttribute('id', String(++max));
    shape.after(copy);
    this.write(part, dom);
    return ids[0].getAttribute('id');
  }

  deleteShape(index, shapeId) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const shape = this.#shapeEl(dom, shapeId);
    if (!shape || shape.parentNode.localName !== 'spTree') throw fail(`Shape ${shapeId} is not on slide ${index}`, { code: -32030 });
    shape.remove();
    this.write(part, dom);
  }

  /** Adds a text box; returns its id. */
  addText(index, { x = 80, y = 80, w = 500, h = 100, text = '' } = {}) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const tree = path(dom.documentElement, [NS.p, 'cSld'], [NS.p, 'spTree']);
    let max = 1;
    for (const el of dom.getElementsByTagNameNS(NS.p, 'cNvPr')) max = Math.max(max, Number(el.getAttribute('id')) || 0);
    const id = max + 1;
    const e = (v) => Math.round(v * EMU);
    const sp = parseXml(
      `<p:sp xmlns:p="${NS.p}" xmlns:a="${NS.a}"><p:nvSpPr><p:cNvPr id="${id}" name="TextBox ${id}"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>` +
        `<p:spPr><a:xfrm><a:off x="${e(x)}" y="${e(y)}"/><a:ext cx="${e(w)}" cy="${e(h)}"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>` +
        `<p:txBody><a:bodyPr wrap="square" rtlCol="0"><a:spAutoFit/></a:bodyPr><a:lstStyle/><a:p><a:endParaRPr lang="ko-KR" sz="1800"/></a:p></p:txBody></p:sp>`,
      this.win,
    ).documentElement;
    tree.appendChild(dom.importNode(sp, true));
    this.write(part, dom);
    if (text) this.setText(index, id, text);
    return String(id);
  }

  #nextId(dom) {
    let max = 1;
    for (const el of dom.getElementsByTagNameNS(NS.p, 'cNvPr')) max = Math.max(max, Number(el.getAttribute('id')) || 0);
    return max + 1;
  }

  #append(index, xml) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const tree = path(dom.documentElement, [NS.p, 'cSld'], [NS.p, 'spTree']);
    const id = this.#nextId(dom);
    const el = parseXml(xml(id), this.win).documentElement;
    tree.appendChild(dom.importNode(el, true));
    this.write(part, dom);
    return String(id);
  }

  /**
   * Adds a preset shape in the theme's first accent colour with a darker outline; lines and
   * connectors get only the outline. Returns its id.
   */
  addShape(index, { geometry = 'rect', x = 80, y = 80, w = 240, h = 160, text = '' } = {}) {
    if (!/^[A-Za-z0-9]{1,40}$/.test(geometry)) throw fail('Unknown shape geometry', { code: -32602 });
    const e = (v) => Math.round(v * EMU);
    const open = /^(line|lineInv|straightConnector1|bentConnector[2-5]|curvedConnector[2-5]|arc|leftBracket|rightBracket|leftBrace|rightBrace|bracketPair|bracePair)$/.test(geometry);
    const fill = open ? '<a:noFill/>' : '<a:solidFill><a:schemeClr val="accent1"/></a:solidFill>';
    const id = this.#append(index, (n) =>
      `<p:sp xmlns:p="${NS.p}" xmlns:a="${NS.a}"><p:nvSpPr><p:cNvPr id="${n}" name="${geometry} ${n}"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>` +
        `<p:spPr><a:xfrm><a:off x="${e(x)}" y="${e(y)}"/><a:ext cx="${e(w)}" cy="${e(h)}"/></a:xfrm><a:prstGeom prst="${geometry}"><a:avLst/></a:prstGeom>${fill}` +
        '<a:ln w="19050"><a:solidFill><a:schemeClr val="accent1"><a:lumMod val="75000"/></a:schemeClr></a:solidFill></a:ln></p:spPr>' +
        '<p:txBody><a:bodyPr rtlCol="0" anchor="ctr"/><a:lstStyle/><a:p><a:pPr algn="ctr"/><a:endParaRPr lang="ko-KR" sz="1800"><a:solidFill><a:schemeClr val="lt1"/></a:solidFill></a:endParaRPr></a:p></p:txBody></p:sp>');
    if (text) this.setText(index, id, text);
    return id;
  }

  /**
   * Adds one of the editor's line icons as an unfilled custom shape named "icon:<name>", its line as
   * thick against the shape as the icon's own against its box. Returns its id.
   */
  addIcon(index, { icon, x = 80, y = 80, w = 96, h = 96, text = '' } = {}) {
    if (!isIcon(icon)) throw fail(`Unknown icon: ${icon}`, { code: -32602 });
    const e = (v) => Math.round(v * EMU);
    const line = Math.max(3175, Math.round((1.6 / 24) * Math.min(w, h) * EMU));
    const id = this.#append(index, (n) =>
      `<p:sp xmlns:p="${NS.p}" xmlns:a="${NS.a}"><p:nvSpPr><p:cNvPr id="${n}" name="icon:${icon}"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>` +
        `<p:spPr><a:xfrm><a:off x="${e(x)}" y="${e(y)}"/><a:ext cx="${e(w)}" cy="${e(h)}"/></a:xfrm>${iconCustGeom(icon)}<a:noFill/>` +
        `<a:ln w="${line}" cap="rnd"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill><a:round/></a:ln></p:spPr>` +
        '<p:txBody><a:bodyPr rtlCol="0" anchor="ctr"/><a:lstStyle/><a:p><a:pPr algn="ctr"/><a:endParaRPr lang="ko-KR" sz="1800"/></a:p></p:txBody></p:sp>');
    if (text) this.setText(index, id, text);
    return id;
  }

  /** Adds a table of rows × columns (cells: rows of texts), a coloured header row and thin borders. Returns its id. */
  addTable(index, { rows = 3, columns = 3, cells = null, x = 80, y = 80, w = 600, h = 120 } = {}) {
    if (!(Number.isInteger(rows) && rows >= 1 && rows <= 30 && Number.isInteger(columns) && columns >= 1 && columns <= 12)) {
      throw fail('A table has 1–30 rows and 1–12 columns', { code: -32602 });
    }
    const e = (v) => Math.round(v * EMU);
    const esc = (t) => String(t).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
    const border = (side) => `<a:${side} w="12700"><a:solidFill><a:srgbClr val="8EA3BD"/></a:solidFill></a:${side}>`;
    const cell = (r, c) => {
      const text = cells?.[r]?.[c] ?? '';
      const colour = r === 0 ? '<a:solidFill><a:schemeClr val="lt1"/></a:solidFill>' : '';
      const run = text ? `<a:r><a:rPr lang="ko-KR" sz="1400"${r === 0 ? ' b="1"' : ''}>${colour}</a:rPr><a:t>${esc(text)}</a:t></a:r>` : '';
      const fill = r === 0 ? '<a:solidFill><a:schemeClr val="accent1"/></a:solidFill>' : '<a:solidFill><a:srgbClr val="FFFFFF"/></a:solidFill>';
      return `<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p>${run}<a:endParaRPr lang="ko-KR" sz="1400"/></a:p></a:txBody><a:tcPr>${['lnL', 'lnR', 'lnT', 'lnB'].map(border).join('')}${fill}</a:tcPr></a:tc>`;
    };
    const colW = Math.floor(e(w) / columns);
    const rowH = Math.floor(e(h) / rows);
    return this.#append(index, (n) =>
      `<p:graphicFrame xmlns:p="${NS.p}" xmlns:a="${NS.a}"><p:nvGraphicFramePr><p:cNvPr id="${n}" name="Table ${n}"/><p:cNvGraphicFramePr><a:graphicFrameLocks noGrp="1"/></p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr>` +
        `<p:xfrm><a:off x="${e(x)}" y="${e(y)}"/><a:ext cx="${colW * columns}" cy="${rowH * rows}"/></p:xfrm>` +
        '<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl><a:tblPr firstRow="1" bandRow="1"/>' +
        `<a:tblGrid>${'<a:gridCol w="COLW"/>'.replace('COLW', colW).repeat(columns)}</a:tblGrid>` +
        Array.from({ length: rows }, (_, r) => `<a:tr h="${rowH}">${Array.from({ length: columns }, (_, c) => cell(r, c)).join('')}</a:tr>`).join('') +
        '</a:tbl></a:graphicData></a:graphic></p:graphicFrame>');
  }

  /** Adds a chart (a checked chart description) in its own chart part; returns its id. */
  addChart(index, chart, { x, y, w, h }) {
    const part = this.#nextPart('ppt/charts/', 'chart', 'xml');
    this.pkg.set(part, chartXml(chart));
    this.#setOverride(part, CHART_TYPE);
    const rid = this.#addRel(this.partOf(index), CHART_REL, part);
    const e = (v) => Math.round(v * EMU);
    return this.#append(index, (n) =>
      `<p:graphicFrame xmlns:p="${NS.p}" xmlns:a="${NS.a}" xmlns:r="${NS.r}"><p:nvGraphicFramePr><p:cNvPr id="${n}" name="Chart ${n}"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>` +
        `<p:xfrm><a:off x="${e(x)}" y="${e(y)}"/><a:ext cx="${e(w)}" cy="${e(h)}"/></p:xfrm>` +
        `<a:graphic><a:graphicData uri="${CHART_URI}"><c:chart xmlns:c="${CHART_URI}" r:id="${rid}"/></a:graphicData></a:graphic></p:graphicFrame>`);
  }

  /**
   * Adds a connector through `points` (slide pixels) with its outline {stroke, strokeWidth, dash,
   * head, tail} and ends attached as `connections` {start, end} of {id, idx}; returns its id.
   */
  addConnector(index, connector) {
    return this.#append(index, (n) => connectorXml(n, connector));
  }

  /** Moves a connector onto new points and ends; its outline stays. */
  setConnectorPath(index, shapeId, points, connections) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const el = this.#shapeEl(dom, shapeId);
    if (el?.localName !== 'cxnSp') throw fail(`Shape ${shapeId} is not a connector`, { code: -32602 });
    const props = kid(el, NS.p, 'spPr');
    const { xfrm, geom } = pathXml(points);
    const wrap = (xml) => dom.importNode(parseXml(`<w xmlns:a="${NS.a}">${xml}</w>`, this.win).documentElement.firstElementChild, true);
    const oldGeom = kid(props, NS.a, 'prstGeom') ?? kid(props, NS.a, 'custGeom');
    const oldXfrm = kid(props, NS.a, 'xfrm');
    const newXfrm = wrap(xfrm);
    if (oldXfrm) oldXfrm.replaceWith(newXfrm);
    else props.prepend(newXfrm);
    if (oldGeom) oldGeom.replaceWith(wrap(geom));
    else newXfrm.after(wrap(geom));
    this.write(part, dom);
    this.#setConnections(index, shapeId, connections);
  }

  /** Makes sure the package declares the content type of files ending in `ext`. */
  #setDefault(ext, type) {
    const dom = this.editable('[Content_Types].xml');
    const root = dom.documentElement;
    if (kids(root, NS.ct, 'Default').some((d) => d.getAttribute('Extension')?.toLowerCase() === ext)) return;
    const d = dom.createElementNS(NS.ct, 'Default');
    d.setAttribute('Extension', ext);
    d.setAttribute('ContentType', type);
    root.insertBefore(d, root.firstElementChild);
    this.write('[Content_Types].xml', dom);
  }

  /** Stores picture bytes (PNG or JPEG) as a media part related to the slide; returns the relationship id. */
  #addMedia(index, bytes) {
    const ext = imageKind(bytes);
    if (!ext) throw fail('PNG 또는 JPEG 그림만 넣을 수 있습니다.', { code: -32602 });
    const part = this.#nextPart('ppt/media/', 'image', ext);
    this.pkg.set(part, bytes);
    this.#setDefault(ext, ext === 'png' ? 'image/png' : 'image/jpeg');
    return this.#addRel(this.partOf(index), REL.image, part);
  }

  /** Adds a picture (PNG or JPEG bytes) in the box; returns its id. */
  addPicture(index, { bytes, x, y, w, h, name = '' }) {
    const rid = this.#addMedia(index, bytes);
    const e = (v) => Math.round(v * EMU);
    const esc = (t) => String(t).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/"/g, '&quot;');
    return this.#append(index, (n) =>
      `<p:pic xmlns:p="${NS.p}" xmlns:a="${NS.a}" xmlns:r="${NS.r}"><p:nvPicPr><p:cNvPr id="${n}" name="${esc(name || `Picture ${n}`)}"/><p:cNvPicPr><a:picLocks noChangeAspect="1"/></p:cNvPicPr><p:nvPr/></p:nvPicPr>` +
        `<p:blipFill><a:blip r:embed="${rid}"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>` +
        `<p:spPr><a:xfrm><a:off x="${e(x)}" y="${e(y)}"/><a:ext cx="${e(w)}" cy="${e(h)}"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>`);
  }

  #picture(dom, index, shapeId) {
    const pic = this.#shapeEl(dom, shapeId);
    const blip = pic?.localName === 'pic' ? path(pic, [NS.p, 'blipFill'], [NS.a, 'blip']) : null;
    if (!blip) throw fail(`Shape ${shapeId} is not a picture`, { code: -32602 });
    return { pic, blip, blipFill: blip.parentNode };
  }

  /** Shows other picture bytes in a picture's frame; a crop of the old picture goes with it. */
  replacePicture(index, shapeId, bytes) {
    const rid = this.#addMedia(index, bytes);
    const part = this.partOf(index);
    const dom = this.editable(part);
    const { blip, blipFill } = this.#picture(dom, index, shapeId);
    const old = blip.getAttributeNS(NS.r, 'embed');
    blip.setAttributeNS(NS.r, 'r:embed', rid);
    kid(blipFill, NS.a, 'srcRect')?.remove();
    this.write(part, dom);
    // The old media part stays while anything else still shows it.
    const users = [...dom.getElementsByTagNameNS('*', '*')].filter((el) => [...el.attributes].some((a) => a.namespaceURI === NS.r && a.value === old));
    if (old && !users.length) this.#removeRel(part, old);
  }

  /**
   * Crops a picture to the fractions l, t, r, b (0–0.95 together per axis) of the whole picture. The
   * frame follows the crop, so the picture keeps its scale on the slide.
   */
  cropPicture(index, shapeId, { l = 0, t = 0, r = 0, b = 0 }) {
    if (![l, t, r, b].every((v) => Number.isFinite(v) && v >= 0) || l + r > 0.95 || t + b > 0.95) {
      throw fail('자르기 값은 0 이상이고 양쪽 합이 95% 이하여야 합니다.', { code: -32602 });
    }
    const model = this.slide(index).shapes.find((s) => s.id === String(shapeId));
    if (model?.kind !== 'picture') throw fail(`Shape ${shapeId} is not a picture`, { code: -32602 });
    const c = model.crop;
    const fullW = model.w / Math.max(0.02, 1 - c.l - c.r);
    const fullH = model.h / Math.max(0.02, 1 - c.t - c.b);
    const part = this.partOf(index);
    const dom = this.editable(part);
    const { blip, blipFill } = this.#picture(dom, index, shapeId);
    let src = kid(blipFill, NS.a, 'srcRect');
    if (!src) {
      src = dom.createElementNS(NS.a, 'a:srcRect');
      blip.after(src);
    }
    for (const [k, v] of Object.entries({ l, t, r, b })) {
      if (v) src.setAttribute(k, String(Math.round(v * 100000)));
      else src.removeAttribute(k);
    }
    if (!src.attributes.length) src.remove();
    this.write(part, dom);
    this.setBounds(index, shapeId, { x: model.x - fullW * c.l + fullW * l, y: model.y - fullH * c.t + fullH * t, w: fullW * (1 - l - r), h: fullH * (1 - t - b) });
  }

  /**
   * Puts top-level shapes into a new group at the place of the topmost one; they keep their places on
   * the slide (the group's child space is the slide's). Returns the group's id.
   */
  groupShapes(index, shapeIds) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const tree = path(dom.documentElement, [NS.p, 'cSld'], [NS.p, 'spTree']);
    const models = this.slide(index).shapes;
    const els = shapeIds.map((id) => {
      const el = this.#shapeEl(dom, id);
      if (!el || el.parentNode !== tree) throw fail(`Shape ${id} is not on slide ${index}`, { code: -32030 });
      return el;
    });
    if (els.length < 2) throw fail('A group needs at least two shapes', { code: -32602 });
    const boxes = shapeIds.map((id) => models.find((m) => m.id === String(id)));
    const x0 = Math.min(...boxes.map((b) => b.x));
    const y0 = Math.min(...boxes.map((b) => b.y));
    const x1 = Math.max(...boxes.map((b) => b.x + b.w));
    const y1 = Math.max(...boxes.map((b) => b.y + b.h));
    const e = (v) => Math.round(v * EMU);
    const id = this.#nextId(dom);
    const group = dom.importNode(parseXml(
      `<p:grpSp xmlns:p="${NS.p}" xmlns:a="${NS.a}"><p:nvGrpSpPr><p:cNvPr id="${id}" name="Group ${id}"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>` +
        `<p:grpSpPr><a:xfrm><a:off x="${e(x0)}" y="${e(y0)}"/><a:ext cx="${e(x1 - x0)}" cy="${e(y1 - y0)}"/><a:chOff x="${e(x0)}" y="${e(y0)}"/><a:chExt cx="${e(x1 - x0)}" cy="${e(y1 - y0)}"/></a:xfrm></p:grpSpPr></p:grpSp>`,
      this.win,
    ).documentElement, true);
    // In the stacking order where the topmost member was; members keep their order among themselves.
    const order = kids(tree);
    const sorted = [...els].sort((a, b) => order.indexOf(a) - order.indexOf(b));
    tree.insertBefore(group, sorted[sorted.length - 1].nextSibling);
    for (const el of sorted) group.appendChild(el);
    this.write(part, dom);
    return String(id);
  }

  /** Puts a group's members back on the slide in its place, each where the group showed it; returns their ids. */
  ungroupShape(index, shapeId) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const group = this.#shapeEl(dom, shapeId);
    if (!group || group.localName !== 'grpSp' || group.parentNode.localName !== 'spTree') throw fail(`Shape ${shapeId} is not a group on slide ${index}`, { code: -32602 });
    const xfrm = path(group, [NS.p, 'grpSpPr'], [NS.a, 'xfrm']);
    if (xfrm && (Number(xfrm.getAttribute('rot') || 0) || xfrm.getAttribute('flipH') === '1' || xfrm.getAttribute('flipV') === '1')) {
      throw fail('회전하거나 뒤집은 그룹은 풀 수 없습니다. 먼저 회전을 없애세요.', { code: -32602 });
    }
    const n = (el, a) => Number(el?.getAttribute(a) || 0);
    const off = kid(xfrm, NS.a, 'off');
    const ext = kid(xfrm, NS.a, 'ext');
    const chOff = kid(xfrm, NS.a, 'chOff') ?? off;
    const chExt = kid(xfrm, NS.a, 'chExt') ?? ext;
    const sx = n(chExt, 'cx') ? n(ext, 'cx') / n(chExt, 'cx') : 1;
    const sy = n(chExt, 'cy') ? n(ext, 'cy') / n(chExt, 'cy') : 1;
    const members = kids(group).filter((c) => ['sp', 'pic', 'grpSp', 'cxnSp', 'graphicFrame', 'contentPart'].includes(c.localName));
    const ids = [];
    for (const m of members) {
      const mx = kid(kids(m).find((c) => c.localName === 'spPr' || c.localName === 'grpSpPr'), NS.a, 'xfrm') ?? kid(m, NS.p, 'xfrm');
      const mo = kid(mx, NS.a, 'off');
      const me = kid(mx, NS.a, 'ext');
      if (mo && me) {
        mo.setAttribute('x', String(Math.round(n(off, 'x') + (n(mo, 'x') - n(chOff, 'x')) * sx)));
        mo.setAttribute('y', String(Math.round(n(off, 'y') + (n(mo, 'y') - n(chOff, 'y')) * sy)));
        me.setAttribute('cx', String(Math.round(n(me, 'cx') * sx)));
        me.setAttribute('cy', String(Math.round(n(me, 'cy') * sy)));
      }
      group.parentNode.insertBefore(m, group);
      ids.push(kids(kids(m).find((c) => c.localName.startsWith('nv')), NS.p, 'cNvPr')[0]?.getAttribute('id'));
    }
    group.remove();
    this.write(part, dom);
    return ids.filter(Boolean);
  }

  #table(dom, shapeId) {
    const frame = this.#shapeEl(dom, shapeId);
    const tbl = frame && frame.localName === 'graphicFrame' ? frame.getElementsByTagNameNS(NS.a, 'tbl')[0] : null;
    if (!tbl) throw fail(`Shape ${shapeId} is not a table`, { code: -32602 });
    return { frame, tbl };
  }

  /** Adds a row under the last one, a copy of it with empty cells; the frame grows by its height. */
  addTableRow(index, shapeId) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const { frame, tbl } = this.#table(dom, shapeId);
    const rows = kids(tbl, NS.a, 'tr');
    if (rows.length >= 1000) throw fail('A table has at most 1,000 rows', { code: -32602 });
    const last = rows[rows.length - 1];
    const row = last.cloneNode(true);
    for (const tc of kids(row, NS.a, 'tc')) emptyCell(dom, tc);
    tbl.appendChild(row);
    const ext = path(frame, [NS.p, 'xfrm'], [NS.a, 'ext']);
    if (ext) ext.setAttribute('cy', String(Number(ext.getAttribute('cy') || 0) + Number(row.getAttribute('h') || 0)));
    this.write(part, dom);
  }

  /**
   * Adds a column after the last one, as wide as it, with empty cells; the frame grows by its width as
   * far as the slide's right edge, past which every column gives up a share so the table stays on the
   * slide (a table already past the edge keeps its width).
   */
  addTableColumn(index, shapeId) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const { frame, tbl } = this.#table(dom, shapeId);
    const grid = kid(tbl, NS.a, 'tblGrid');
    const cols = kids(grid, NS.a, 'gridCol');
    if (!cols.length || cols.length >= 100) throw fail('This table cannot take another column', { code: -32602 });
    const col = cols[cols.length - 1].cloneNode(true);
    for (const ext of kids(col, NS.a, 'extLst')) ext.remove();
    grid.appendChild(col);
    for (const tr of kids(tbl, NS.a, 'tr')) {
      const cells = kids(tr, NS.a, 'tc');
      const cell = cells[cells.length - 1].cloneNode(true);
      for (const a of ['gridSpan', 'hMerge', 'rowSpan', 'vMerge']) cell.removeAttribute(a);
      emptyCell(dom, cell);
      const ext = kid(tr, NS.a, 'extLst');
      tr.insertBefore(cell, ext);
    }
    const ext = path(frame, [NS.p, 'xfrm'], [NS.a, 'ext']);
    if (ext) {
      const was = Number(ext.getAttribute('cx') || 0);
      const grown = was + Number(col.getAttribute('w') || 0);
      const x = Number(path(frame, [NS.p, 'xfrm'], [NS.a, 'off'])?.getAttribute('x') || 0);
      const room = Math.max(was, Math.round(this.width * EMU) - x);
      const width = Math.min(grown, room);
      if (width < grown && grown > 0) {
        const all = kids(grid, NS.a, 'gridCol');
        const sizes = all.map((c) => Number(c.getAttribute('w') || 0));
        const sum = sizes.reduce((a, b) => a + b, 0);
        let left = width;
        all.forEach((c, i) => {
          const w = i === all.length - 1 ? left : Math.round((sizes[i] * width) / sum);
          c.setAttribute('w', String(w));
          left -= w;
        });
      }
      ext.setAttribute('cx', String(width));
    }
    this.write(part, dom);
  }

  /**
   * Removes a row (the last when `row` is null); the frame shrinks by its height. A table keeps at least
   * one row, and a row that a merged cell spans is refused.
   */
  deleteTableRow(index, shapeId, row = null) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const { frame, tbl } = this.#table(dom, shapeId);
    const rows = kids(tbl, NS.a, 'tr');
    if (rows.length < 2) throw fail('표에는 행이 하나 이상 있어야 합니다.', { code: -32602 });
    const at = row ?? rows.length - 1;
    if (!(at >= 0 && at < rows.length)) throw fail(`Table ${shapeId} has no row ${at}`, { code: -32602 });
    const reaches = rows.slice(0, at + 1).some((tr, r) => kids(tr, NS.a, 'tc').some((tc) => r + Number(tc.getAttribute('rowSpan') || 1) - 1 >= at && Number(tc.getAttribute('rowSpan') || 1) > 1));
    const next = rows[at + 1];
    if (reaches || kids(rows[at], NS.a, 'tc').some((tc) => tc.getAttribute('vMerge') === '1') || (next && kids(next, NS.a, 'tc').some((tc) => tc.getAttribute('vMerge') === '1'))) {
      throw fail('병합된 셀이 걸친 행은 지울 수 없습니다.', { code: -32602 });
    }
    const gone = rows[at];
    gone.remove();
    const ext = path(frame, [NS.p, 'xfrm'], [NS.a, 'ext']);
    if (ext) ext.setAttribute('cy', String(Math.max(0, Number(ext.getAttribute('cy') || 0) - Number(gone.getAttribute('h') || 0))));
    this.write(part, dom);
  }

  /**
   * Removes a column (the last when `column` is null); the frame narrows by its width. A table keeps at
   * least one column, and a column that a merged cell spans is refused.
   */
  deleteTableColumn(index, shapeId, column = null) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const { frame, tbl } = this.#table(dom, shapeId);
    const cols = kids(kid(tbl, NS.a, 'tblGrid'), NS.a, 'gridCol');
    if (cols.length < 2) throw fail('표에는 열이 하나 이상 있어야 합니다.', { code: -32602 });
    const at = column ?? cols.length - 1;
    if (!(at >= 0 && at < cols.length)) throw fail(`Table ${shapeId} has no column ${at}`, { code: -32602 });
    const rows = kids(tbl, NS.a, 'tr').map((tr) => kids(tr, NS.a, 'tc'));
    const spanned = rows.some((cells) => cells.length !== cols.length || cells.slice(0, at + 1).some((tc, c) => Number(tc.getAttribute('gridSpan') || 1) > 1 && c + Number(tc.getAttribute('gridSpan')) - 1 >= at)
      || cells[at].getAttribute('hMerge') === '1' || cells[at + 1]?.getAttribute('hMerge') === '1');
    if (spanned) throw fail('병합된 셀이 걸친 열은 지울 수 없습니다.', { code: -32602 });
    const col = cols[at];
    col.remove();
    for (const cells of rows) cells[at].remove();
    const ext = path(frame, [NS.p, 'xfrm'], [NS.a, 'ext']);
    if (ext) ext.setAttribute('cx', String(Math.max(0, Number(ext.getAttribute('cx') || 0) - Number(col.getAttribute('w') || 0))));
    this.write(part, dom);
  }

  /** The cell element at grid row and column (merged cells included), or null. */
  #cell(tbl, row, column) {
    return kids(kids(tbl, NS.a, 'tr')[row], NS.a, 'tc')[column] ?? null;
  }

  /** Cell look: fill ("none" or a colour), and its text's color and bold. */
  styleTableCell(index, shapeId, row, column, { fill, color, bold } = {}) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const { tbl } = this.#table(dom, shapeId);
    const tc = this.#cell(tbl, row, column);
    if (!tc) throw fail(`Table ${shapeId} has no cell ${row}, ${column}`, { code: -32602 });
    if (fill !== undefined) {
      let tcPr = kid(tc, NS.a, 'tcPr');
      if (!tcPr) tcPr = tc.appendChild(dom.createElementNS(NS.a, 'a:tcPr'));
      for (const c of kids(tcPr, NS.a)) if (FILLS.has(c.localName)) c.remove();
      const el = fill === 'none' ? dom.createElementNS(NS.a, 'a:noFill') : dom.createElementNS(NS.a, 'a:solidFill');
      if (fill !== 'none') {
        const clr = dom.createElementNS(NS.a, 'a:srgbClr');
        clr.setAttribute('val', fill.slice(1).toUpperCase());
        el.appendChild(clr);
      }
      const next = kids(tcPr, NS.a).find((c) => ['headers', 'extLst'].includes(c.localName));
      tcPr.insertBefore(el, next ?? null);
    }
    if (color !== undefined || bold !== undefined) {
      let body = kid(tc, NS.a, 'txBody');
      if (!body) body = tc.insertBefore(dom.importNode(parseXml(`<a:txBody xmlns:a="${NS.a}"><a:bodyPr/><a:lstStyle/><a:p/></a:txBody>`, this.win).documentElement, true), tc.firstChild);
      styleBodyRange(dom, body, null, null, { ...(color !== undefined ? { color } : {}), ...(bold !== undefined ? { bold } : {}) });
    }
    this.write(part, dom);
  }

  /** Sets one column's width or one row's height (pixels); the frame grows or shrinks by the change. */
  resizeTableTrack(index, shapeId, axis, position, size) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const { frame, tbl } = this.#table(dom, shapeId);
    const tracks = axis === 'column' ? kids(kid(tbl, NS.a, 'tblGrid'), NS.a, 'gridCol') : kids(tbl, NS.a, 'tr');
    const track = tracks[position];
    if (!track) throw fail(`Table ${shapeId} has no ${axis} ${position}`, { code: -32602 });
    const attr = axis === 'column' ? 'w' : 'h';
    const next = Math.round(size * EMU);
    const delta = next - Number(track.getAttribute(attr) || 0);
    track.setAttribute(attr, String(next));
    const ext = path(frame, [NS.p, 'xfrm'], [NS.a, 'ext']);
    const dim = axis === 'column' ? 'cx' : 'cy';
    if (ext) ext.setAttribute(dim, String(Math.max(0, Number(ext.getAttribute(dim) || 0) + delta)));
    this.write(part, dom);
  }

  /**
   * Merges the cells from (r0, c0) to (r1, c1) into the first: it spans them, the others are marked as
   * merged into it, and their texts follow its own as further paragraphs. A range that cuts into an
   * earlier merge is refused.
   */
  mergeTableCells(index, shapeId, { r0, c0, r1, c1 }) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const { tbl } = this.#table(dom, shapeId);
    const rows = kids(tbl, NS.a, 'tr');
    const width = kids(kid(tbl, NS.a, 'tblGrid'), NS.a, 'gridCol').length;
    if (!(r0 >= 0 && c0 >= 0 && r1 < rows.length && c1 < width && r0 <= r1 && c0 <= c1) || (r0 === r1 && c0 === c1)) {
      throw fail('병합할 셀을 둘 이상 고르세요.', { code: -32602 });
    }
    const cells = [];
    for (let r = r0; r <= r1; r++) {
      for (let c = c0; c <= c1; c++) {
        const tc = this.#cell(tbl, r, c);
        if (!tc || tc.getAttribute('hMerge') === '1' || tc.getAttribute('vMerge') === '1' || Number(tc.getAttribute('gridSpan') || 1) > 1 || Number(tc.getAttribute('rowSpan') || 1) > 1) {
          throw fail('이미 병합된 셀이 걸친 범위는 병합할 수 없습니다.', { code: -32602 });
        }
        cells.push({ r, c, tc });
      }
    }
    const first = cells[0].tc;
    let body = kid(first, NS.a, 'txBody');
    if (!body) body = first.insertBefore(dom.importNode(parseXml(`<a:txBody xmlns:a="${NS.a}"><a:bodyPr/><a:lstStyle/><a:p/></a:txBody>`, this.win).documentElement, true), first.firstChild);
    const hasText = (p) => [...p.getElementsByTagNameNS(NS.a, 't')].some((t) => t.textContent);
    for (const { r, c, tc } of cells.slice(1)) {
      const other = kid(tc, NS.a, 'txBody');
      const paras = kids(other, NS.a, 'p');
      if (paras.some(hasText)) {
        // The first cell's one empty paragraph gives way to the text that comes in.
        const own = kids(body, NS.a, 'p');
        if (own.length === 1 && !hasText(own[0]) && !kid(own[0], NS.a, 'r')) own[0].remove();
        for (const p of paras) body.appendChild(p.cloneNode(true));
        for (const p of paras) p.remove();
        other.appendChild(dom.createElementNS(NS.a, 'a:p'));
      }
      if (r === r0) tc.setAttribute('hMerge', '1');
      else {
        tc.setAttribute('vMerge', '1');
        if (c > c0) tc.setAttribute('hMerge', '1');
        else if (c1 > c0) tc.setAttribute('gridSpan', String(c1 - c0 + 1));
      }
    }
    if (c1 > c0) first.setAttribute('gridSpan', String(c1 - c0 + 1));
    if (r1 > r0) first.setAttribute('rowSpan', String(r1 - r0 + 1));
    this.write(part, dom);
  }

  /**
   * Replaces a slide's speaker notes (one paragraph per line), keeping the notes' own run
   * properties; a slide without a notes page gets one, tied to the notes master when there is one.
   */
  setNotes(index, text) {
    const slidePart = this.slides[index].part;
    let part = this.relOfType(slidePart, REL.notesSlide);
    if (!part || !this.pkg.has(part)) {
      part = this.#nextPart('ppt/notesSlides/', 'notesSlide', 'xml');
      this.pkg.set(part, `${XML_DECL}<p:notes xmlns:p="${NS.p}" xmlns:a="${NS.a}" xmlns:r="${NS.r}"><p:cSld><p:spTree>` +
        '<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>' +
        '<p:sp><p:nvSpPr><p:cNvPr id="2" name="Slide Image"/><p:cNvSpPr><a:spLocks noGrp="1" noRot="1" noChangeAspect="1"/></p:cNvSpPr><p:nvPr><p:ph type="sldImg"/></p:nvPr></p:nvSpPr><p:spPr/></p:sp>' +
        '<p:sp><p:nvSpPr><p:cNvPr id="3" name="Notes"/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr><p:nvPr><p:ph type="body" idx="1"/></p:nvPr></p:nvSpPr><p:spPr/>' +
        '<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:endParaRPr lang="ko-KR"/></a:p></p:txBody></p:sp>' +
        '</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:notes>');
      this.#setOverride(part, 'application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml');
      const master = this.relOfType(this.presentation, NOTES_MASTER);
      if (master) this.#addRel(part, NOTES_MASTER, master);
      this.#addRel(part, REL.slide, slidePart);
      this.#addRel(slidePart, REL.notesSlide, part);
    }
    const dom = this.editable(part);
    const tree = path(dom.documentElement, [NS.p, 'cSld'], [NS.p, 'spTree']);
    const body = notesBody(tree);
    if (!body) throw fail('The notes page has no notes box', { code: -32602 });
    let txBody = kid(body, NS.p, 'txBody');
    if (!txBody) {
      txBody = dom.importNode(parseXml(`<p:txBody xmlns:p="${NS.p}" xmlns:a="${NS.a}"><a:bodyPr/><a:lstStyle/><a:p/></p:txBody>`, this.win).documentElement, true);
      body.appendChild(txBody);
    }
    replaceBodyText(dom, txBody, text);
    this.write(part, dom);
    // The slide's own bytes did not change: its cached model (which holds the notes) must go.
    this.models.delete(index);
  }

  #nextPart(folder, prefix, ext) {
    for (let n = 1; ; n++) {
      const name = `${folder}${prefix}${n}.${ext}`;
      if (!this.pkg.has(name)) return name;
    }
  }

  #addRel(source, type, target) {
    const rp = relsPartOf(source);
    const dom = this.pkg.has(rp)
      ? this.editable(rp)
      : parseXml(`<Relationships xmlns="${NS.rel}"/>`, this.win);
    const used = new Set(kids(dom.documentElement, NS.rel, 'Relationship').map((r) => r.getAttribute('Id')));
    let k = 1;
    while (used.has(`rId${k}`)) k++;
    const r = dom.createElementNS(NS.rel, 'Relationship');
    r.setAttribute('Id', `rId${k}`);
    r.setAttribute('Type', type);
    r.setAttribute('Target', relativeTarget(source, target));
    dom.documentElement.appendChild(r);
    this.write(rp, dom);
    return `rId${k}`;
  }

  #removeRel(source, id) {
    const rp = relsPartOf(source);
    if (!this.pkg.has(rp)) return;
    const dom = this.editable(rp);
    for (const r of kids(dom.documentElement, NS.rel, 'Relationship')) if (r.getAttribute('Id') === id) r.remove();
    this.write(rp, dom);
  }

  #setOverride(part, type) {
    const dom = this.editable('[Content_Types].xml');
    const root = dom.documentElement;
    for (const o of kids(root, NS.ct, 'Override')) if (o.getAttribute('PartName') === `/${part}`) o.remove();
    if (type) {
      const o = dom.createElementNS(NS.ct, 'Override');
      o.setAttribute('PartName', `/${part}`);
      o.setAttribute('ContentType', type);
      root.appendChild(o);
    }
    this.write('[Content_Types].xml', dom);
  }

  /** A new slide after `after` (-1: first) on the layout of that slide (or the first layout). */
  addSlide(after = this.slides.length - 1, chosen = null) {
    const near = this.slides[Math.max(0, Math.min(after, this.slides.length - 1))];
    let layout = chosen ?? (near ? this.relOfType(near.part, REL.slideLayout) : null);
    if (chosen && !this.layouts().some((l) => l.part === chosen)) throw fail('No such slide layout', { code: -32602 });
    if (!layout) {
      const master = this.relOfType(this.presentation, REL.slideMaster);
      layout = master ? this.relOfType(master, REL.slideLayout) : null;
    }
    const folder = `${this.presentation.slice(0, this.presentation.lastIndexOf('/') + 1)}slides/`;
    const part = this.#nextPart(folder, 'slide', 'xml');
    this.pkg.set(
      part,
      `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<p:sld xmlns:a="${NS.a}" xmlns:r="${NS.r}" xmlns:p="${NS.p}"><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/><a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr></p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>`,
    );
    if (layout) this.#addRel(part, REL.slideLayout, layout);
    this.#setOverride(part, SLIDE_TYPE);
    const rid = this.#addRel(this.presentation, REL.slide, part);
    const dom = this.editable(this.presentation);
    const pres = dom.documentElement;
    let list = kid(pres, NS.p, 'sldIdLst');
    if (!list) {
      list = dom.createElementNS(NS.p, 'p:sldIdLst');
      const before = kid(pres, NS.p, 'sldMasterIdLst');
      if (before) before.after(list);
      else pres.insertBefore(list, pres.firstElementChild);
    }
    const ids = kids(list, NS.p, 'sldId');
    const id = Math.max(255, ...ids.map((s) => Number(s.getAttribute('id')) || 0)) + 1;
    const el = dom.createElementNS(NS.p, 'p:sldId');
    el.setAttribute('id', String(id));
    el.setAttributeNS(NS.r, 'r:id', rid);
    const at = ids[after + 1] ?? null;
    list.insertBefore(el, at);
    this.write(this.presentation, dom);
    this.reload(null);
    // The layout's placeholders, empty, to type into.
    if (layout) this.#addPlaceholders(after + 1, layout);
    return after + 1;
  }

  /** The slide layouts of the deck's masters, in the masters' order: [{part, name, master}]. */
  layouts() {
    const out = [];
    for (const rel of this.rels(this.presentation).filter((r) => r.type === REL.slideMaster && !r.external)) {
      const master = resolveTarget(this.presentation, rel.target);
      if (!this.pkg.has(master)) continue;
      const list = kid(this.dom(master).documentElement, NS.p, 'sldLayoutIdLst');
      for (const id of kids(list, NS.p, 'sldLayoutId')) {
        const part = this.target(master, id.getAttributeNS(NS.r, 'id'));
        if (!part || !this.pkg.has(part)) continue;
        const root = this.dom(part).documentElement;
        const name = kid(root, NS.p, 'cSld')?.getAttribute('name') || root.getAttribute('type') || part.split('/').pop();
        out.push({ part, name, master });
      }
    }
    return out;
  }

  /** The placeholders of a layout a slide shows as its own (not date, footer or slide number): [{type, idx, orient, sz, name}]. */
  #layoutPlaceholders(layout) {
    const tree = path(this.dom(layout).documentElement, [NS.p, 'cSld'], [NS.p, 'spTree']);
    return kids(tree, NS.p, 'sp').flatMap((sp) => {
      const ph = path(sp, [NS.p, 'nvSpPr'], [NS.p, 'nvPr'], [NS.p, 'ph']);
      const type = ph?.getAttribute('type') ?? 'body';
      if (!ph || ['dt', 'ftr', 'sldNum', 'hdr'].includes(type)) return [];
      const name = path(sp, [NS.p, 'nvSpPr'], [NS.p, 'cNvPr'])?.getAttribute('name') ?? type;
      return [{ type: ph.getAttribute('type'), idx: ph.getAttribute('idx'), orient: ph.getAttribute('orient'), sz: ph.getAttribute('sz'), name }];
    });
  }

  /** Adds the layout's placeholders the slide does not hold yet, empty. */
  #addPlaceholders(index, layout) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const tree = path(dom.documentElement, [NS.p, 'cSld'], [NS.p, 'spTree']);
    const held = kids(tree).map((el) => path(kids(el).find((c) => c.localName.startsWith('nv')), [NS.p, 'nvPr'], [NS.p, 'ph'])).filter(Boolean)
      .map((ph) => ({ type: ph.getAttribute('type') ?? 'body', idx: ph.getAttribute('idx') }));
    const esc = (t) => String(t).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/"/g, '&quot;');
    let added = 0;
    for (const ph of this.#layoutPlaceholders(layout)) {
      const type = ph.type ?? 'body';
      if (held.some((h) => (ph.idx !== null && h.idx === ph.idx) || (ph.idx === null && h.type === type))) continue;
      const id = this.#nextId(dom);
      const attrs = ['type', 'orient', 'sz', 'idx'].filter((k) => ph[k] !== null).map((k) => ` ${k}="${esc(ph[k])}"`).join('');
      const sp = parseXml(
        `<p:sp xmlns:p="${NS.p}" xmlns:a="${NS.a}"><p:nvSpPr><p:cNvPr id="${id}" name="${esc(ph.name)}"/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr><p:nvPr><p:ph${attrs}/></p:nvPr></p:nvSpPr>` +
          '<p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:endParaRPr lang="ko-KR"/></a:p></p:txBody></p:sp>',
        this.win,
      ).documentElement;
      tree.appendChild(dom.importNode(sp, true));
      added++;
    }
    if (added) this.write(part, dom);
  }

  /**
   * Puts a slide on another layout of the deck. Its placeholders keep their text; one the new layout
   * has no place for keeps the place it had, and the new layout's other placeholders come empty.
   */
  applyLayout(index, layout) {
    const s = this.slides[index];
    if (!s) throw fail('Invalid slide index', { code: -32602 });
    if (!this.layouts().some((l) => l.part === layout)) throw fail('No such slide layout', { code: -32602 });
    const old = this.relOfType(s.part, REL.slideLayout);
    if (old === layout) return false;
    const target = this.#layoutPlaceholders(layout);
    const model = this.slide(index);
    const dom = this.editable(s.part);
    for (const el of dom.getElementsByTagNameNS(NS.p, 'ph')) {
      const type = el.getAttribute('type') ?? 'body';
      const idx = el.getAttribute('idx');
      const fits = target.some((t) => (idx !== null && t.idx === idx) || (t.type ?? 'body') === type);
      const shape = el.parentNode?.parentNode?.parentNode;
      const props = shape && kids(shape).find((c) => c.localName === 'spPr');
      if (fits || !props || kid(props, NS.a, 'xfrm')) continue;
      // No place on the new layout: the frame it showed becomes its own.
      const id = path(shape, [NS.p, 'nvSpPr'], [NS.p, 'cNvPr'])?.getAttribute('id');
      const m = model.shapes.find((x) => x.id === id);
      if (!m) continue;
      const e = (v) => Math.round(v * EMU);
      const xfrm = parseXml(`<a:xfrm xmlns:a="${NS.a}"><a:off x="${e(m.x)}" y="${e(m.y)}"/><a:ext cx="${e(m.w)}" cy="${e(m.h)}"/></a:xfrm>`, this.win).documentElement;
      props.insertBefore(dom.importNode(xfrm, true), props.firstChild);
    }
    this.write(s.part, dom);
    const rp = relsPartOf(s.part);
    const rels = this.editable(rp);
    for (const r of kids(rels.documentElement, NS.rel, 'Relationship')) {
      if (r.getAttribute('Type') === REL.slideLayout) r.setAttribute('Target', relativeTarget(s.part, layout));
    }
    this.write(rp, rels);
    this.models.delete(index);
    this.#addPlaceholders(index, layout);
    return true;
  }

  /** A copy of slide `index` right after it (its notes stay with the original). */
  duplicateSlide(index) {
    const s = this.slides[index];
    if (!s) throw fail('Invalid slide index', { code: -32602 });
    const folder = s.part.slice(0, s.part.lastIndexOf('/') + 1);
    const part = this.#nextPart(folder, 'slide', 'xml');
    this.pkg.set(part, this.pkg.get(s.part));
    const rp = relsPartOf(s.part);
    if (this.pkg.has(rp)) {
      // Same folder, so every relative target still points where it did.
      const dom = this.editable(rp);
      for (const r of kids(dom.documentElement, NS.rel, 'Relationship')) if (r.getAttribute('Type') === REL.notesSlide) r.remove();
      this.write(relsPartOf(part), dom);
    }
    this.#setOverride(part, SLIDE_TYPE);
    const rid = this.#addRel(this.presentation, REL.slide, part);
    const dom = this.editable(this.presentation);
    const list = kid(dom.documentElement, NS.p, 'sldIdLst');
    const ids = kids(list, NS.p, 'sldId');
    const el = dom.createElementNS(NS.p, 'p:sldId');
    el.setAttribute('id', String(Math.max(255, ...ids.map((x) => Number(x.getAttribute('id')) || 0)) + 1));
    el.setAttributeNS(NS.r, 'r:id', rid);
    list.insertBefore(el, ids[index + 1] ?? null);
    this.write(this.presentation, dom);
    this.reload(null);
    return index + 1;
  }

  /** Removes a slide with its part, relationships and notes. */
  deleteSlide(index) {
    const s = this.slides[index];
    if (!s) throw fail('Invalid slide index', { code: -32602 });
    if (this.slides.length <= 1) throw fail('마지막 슬라이드는 삭제할 수 없습니다.');
    const notes = this.relOfType(s.part, REL.notesSlide);
    const dom = this.editable(this.presentation);
    for (const el of kids(kid(dom.documentElement, NS.p, 'sldIdLst'), NS.p, 'sldId')) if (el.getAttributeNS(NS.r, 'id') === s.rid) el.remove();
    this.write(this.presentation, dom);
    this.#removeRel(this.presentation, s.rid);
    for (const p of [s.part, notes].filter(Boolean)) {
      this.pkg.remove(p);
      if (this.pkg.has(relsPartOf(p))) this.pkg.remove(relsPartOf(p));
      this.#setOverride(p, null);
    }
    this.reload(null);
  }

  /** Moves the slide at `from` to position `to`. */
  moveSlide(from, to) {
    if (!this.slides[from] || to < 0 || to >= this.slides.length) throw fail('Invalid slide index', { code: -32602 });
    if (from === to) return;
    const dom = this.editable(this.presentation);
    const list = kid(dom.documentElement, NS.p, 'sldIdLst');
    const ids = kids(list, NS.p, 'sldId');
    const moving = ids[from];
    moving.remove();
    const rest = kids(list, NS.p, 'sldId');
    list.insertBefore(moving, rest[to] ?? null);
    this.write(this.presentation, dom);
    this.reload(null);
  }

  /** A solid background colour ("#rrggbb") for one slide. */
  setBackground(index, hex) {
    const part = this.partOf(index);
    const dom = this.editable(part);
    const cSld = kid(dom.documentElement, NS.p, 'cSld');
    kid(cSld, NS.p, 'bg')?.remove();
    const bg = parseXml(
      `<p:bg xmlns:p="${NS.p}" xmlns:a="${NS.a}"><p:bgPr><a:solidFill><a:srgbClr val="${hex.slice(1).toUpperCase()}"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>`,
      this.win,
    ).documentElement;
    cSld.insertBefore(dom.importNode(bg, true), cSld.firstElementChild);
    this.write(part, dom);
  }

  /** The canvas size in pixels (every slide shares it). */
  setSlideSize(width, height) {
    const dom = this.editable(this.presentation);
    const size = kid(dom.documentElement, NS.p, 'sldSz');
    size.setAttribute('cx', String(Math.round(width * EMU)));
    size.setAttribute('cy', String(Math.round(height * EMU)));
    size.removeAttribute('type');
    this.write(this.presentation, dom);
    this.reload(null);
  }

  /** The saved package bytes. */
  save() {
    return this.pkg.export();
  }

  /** The slides whose slide-number fields do not hold their own number now (indices). */
  staleSlideNumbers() {
    const out = [];
    this.slides.forEach((s, index) => {
      if (!this.pkg.has(s.part)) return;
      const fields = [...this.dom(s.part).getElementsByTagNameNS(NS.a, 'fld')].filter((f) => f.getAttribute('type') === 'slidenum');
      if (fields.some((f) => (kid(f, NS.a, 't')?.textContent ?? '') !== String(index + 1))) out.push(index);
    });
    return out;
  }

  /** Writes each slide's own number into its slide-number fields. */
  refreshSlideNumbers() {
    for (const index of this.staleSlideNumbers()) {
      const part = this.partOf(index);
      const dom = this.editable(part);
      for (const f of dom.getElementsByTagNameNS(NS.a, 'fld')) {
        if (f.getAttribute('type') !== 'slidenum') continue;
        let t = kid(f, NS.a, 't');
        if (!t) {
          t = dom.createElementNS(NS.a, 'a:t');
          f.appendChild(t);
        }
        t.textContent = String(index + 1);
      }
      this.write(part, dom);
    }
  }

  // --- fonts ----------------------------------------------------------------------------------

  /** Faces the document's slides use: [{family, weight, style, text}] in reading order. */
  fontUse() {
    const out = [];
    const visitText = (t) => {
      for (const p of t?.paragraphs ?? []) {
        for (const r of p.runs) if (r.text && r.text !== '\n') out.push({ family: r.font, weight: r.bold ? 700 : 400, style: r.italic ? 'italic' : 'normal', text: r.text });
      }
    };
    const visit = (s) => {
      visitText(s.text);
      for (const row of s.table?.rows ?? []) for (const cell of row.cells ?? []) visitText(cell.text);
      for (const c of s.children ?? []) visit(c);
    };
    for (let i = 0; i < this.slideCount; i++) {
      const m = this.slide(i);
      for (const s of [...m.decorations, ...m.shapes]) visit(s);
    }
    return out;
  }

  /** The embedded faces listed by the presentation: [{family, weight, style, part, subsetted}]. */
  embeddedFonts() {
    const pres = this.dom(this.presentation).documentElement;
    const subsetted = /^(1|true)$/.test(pres.getAttribute('saveSubsetFonts') ?? '');
    const out = [];
    for (const ef of kids(kid(pres, NS.p, 'embeddedFontLst'), NS.p, 'embeddedFont')) {
      const family = kid(ef, NS.p, 'font')?.getAttribute('typeface') ?? '';
      for (const face of kids(ef, NS.p)) {
        const v = FACE_VARIANTS[face.localName];
        if (!v) continue;
        let part = null;
        try {
          part = this.target(this.presentation, face.getAttributeNS(NS.r, 'id'));
        } catch {
          part = null;
        }
        out.push({ family, weight: v[0], style: v[1], part, subsetted, editable: true });
      }
    }
    return out;
  }

  /**
   * Writes whole font files as embedded fonts: faces [{family, weight, style, data}] where data is
   * the EOT form. A face the list already holds takes the new file in place of the old one.
   */
  embedFonts(faces) {
    checkFontFaces(faces);
    if (faces.length === 0) return;
    const same = (e, f) => e.trim().toLowerCase() === String(f).trim().toLowerCase();
    // Faces written again (a subset embedded before) drop their old part and relationship first.
    for (const f of faces) {
      const dom = this.editable(this.presentation);
      const list = kid(dom.documentElement, NS.p, 'embeddedFontLst');
      const ef = kids(list, NS.p, 'embeddedFont').find((e) => same(kid(e, NS.p, 'font')?.getAttribute('typeface') ?? '', f.family));
      const old = ef && kid(ef, NS.p, faceElementName(f.weight, f.style));
      if (!old) continue;
      const oldId = old.getAttributeNS(NS.r, 'id');
      let oldPart = null;
      try {
        oldPart = this.target(this.presentation, oldId);
      } catch {
        oldPart = null;
      }
      old.remove();
      this.write(this.presentation, dom);
      if (oldId) this.#removeRel(this.presentation, oldId);
      if (oldPart && this.pkg.has(oldPart)) {
        this.pkg.remove(oldPart);
        this.#setOverride(oldPart, null);
      }
    }
    const folder = `${this.presentation.slice(0, this.presentation.lastIndexOf('/') + 1)}fonts/`;
    for (const f of faces) {
      const part = this.#nextPart(folder, 'kovaFont', 'fntdata');
      this.pkg.set(part, f.data);
      this.#setOverride(part, FONT_TYPE);
      const rid = this.#addRel(this.presentation, REL.font, part);
      const dom = this.editable(this.presentation);
      const pres = dom.documentElement;
      let list = kid(pres, NS.p, 'embeddedFontLst');
      if (!list) {
        list = dom.createElementNS(NS.p, 'p:embeddedFontLst');
        const after = [...pres.children].filter((c) => c.namespaceURI === NS.p && EMBED_AFTER.has(c.localName)).pop();
        if (after) after.after(list);
        else pres.insertBefore(list, pres.firstElementChild);
      }
      let ef = kids(list, NS.p, 'embeddedFont').find((e) => same(kid(e, NS.p, 'font')?.getAttribute('typeface') ?? '', f.family));
      if (!ef) {
        ef = dom.createElementNS(NS.p, 'p:embeddedFont');
        const font = dom.createElementNS(NS.p, 'p:font');
        font.setAttribute('typeface', f.family);
        ef.appendChild(font);
        list.appendChild(ef);
      }
      const name = faceElementName(f.weight, f.style);
      const el = dom.createElementNS(NS.p, `p:${name}`);
      el.setAttributeNS(NS.r, 'r:id', rid);
      const order = FACE_ORDER.indexOf(name);
      const next = kids(ef, NS.p).find((c) => FACE_ORDER.indexOf(c.localName) > order);
      ef.insertBefore(el, next ?? null);
      pres.setAttribute('embedTrueTypeFonts', '1');
      pres.setAttribute('saveSubsetFonts', '0');
      this.write(this.presentation, dom);
    }
    this.reload(null);
  }
}

const FONT_TYPE = 'application/x-fontdata';
const FACE_ORDER = ['regular', 'bold', 'italic', 'boldItalic'];
const FACE_VARIANTS = { regular: [400, 'normal'], bold: [700, 'normal'], italic: [400, 'italic'], boldItalic: [700, 'italic'] };
// Elements of the presentation that come before embeddedFontLst in the schema's order.
const EMBED_AFTER = new Set(['sldMasterIdLst', 'notesMasterIdLst', 'handoutMasterIdLst', 'sldIdLst', 'sldSz', 'notesSz', 'smartTags']);
export const MAX_EMBED_FACES = 64;
export const MAX_EMBED_BYTES = 64 * 1024 * 1024;

function faceElementName(weight, style) {
  return FACE_ORDER[(Number(weight) === 700 ? 1 : 0) + (style === 'italic' ? 2 : 0)];
}

/** Refuses a face list that cannot be written as it is (limits, names, variants, doubles). */
export function checkFontFaces(faces) {
  if (!Array.isArray(faces)) throw fail('포함할 글꼴 목록이 잘못되었습니다.');
  if (faces.length > MAX_EMBED_FACES) throw fail('포함할 글꼴 면은 최대 64개입니다.');
  let total = 0;
  const seen = new Set();
  for (const f of faces) {
    const family = f?.family;
    if (typeof family !== 'string' || family.length < 1 || family.length > 200 || /[\u0000-\u001f\u007f]/.test(family) || !family.trim()) {
      throw fail('포함할 글꼴 목록이 잘못되었습니다.');
    }
    const w = Number(f.weight);
    if (!((w === 400 || w === 700) && (f.style === 'normal' || f.style === 'italic'))) throw fail('지원하지 않는 글꼴 면입니다.');
    const key = `${family.trim().toLowerCase()}|${w}|${f.style}`;
    if (seen.has(key)) throw fail('포함할 글꼴 목록이 잘못되었습니다.');
    seen.add(key);
    if (!(f.data instanceof Uint8Array)) throw fail('포함할 글꼴 목록이 잘못되었습니다.');
    total += f.data.byteLength;
  }
  if (total > MAX_EMBED_BYTES) throw fail('포함할 글꼴 합계가 64 MiB를 넘습니다.');
}
