// The hidden measuring host: one per document, outside the body so that observers of the body never
// see measurement nodes.
export const STYLE_ID = 'kova-writer-layout-style';

/** The family of text that names no font of its own. */
export const FLOW_FAMILY = '"Malgun Gothic","Noto Sans KR","Noto Sans CJK KR",sans-serif';

export const LAYOUT_CSS = `
.kova-flow{font-family:${FLOW_FAMILY};font-size:14.6667px;line-height:normal;color:#000;text-align:left;letter-spacing:normal;word-spacing:normal;text-indent:0;white-space:normal}
.kova-flow>*,.page-content>*{margin-top:0;margin-bottom:0}
.kova-measure{position:absolute;left:-100000px;top:0;height:100px;overflow:hidden;visibility:hidden;pointer-events:none;contain:strict}\n.kova-measure-scope{position:absolute!important;left:-100000px!important;top:0!important;width:0!important;height:0!important;overflow:visible!important;visibility:hidden!important;pointer-events:none!important;display:block!important}
.page-sheet{position:relative;box-sizing:border-box;background:#fff;overflow:hidden;margin:0 auto 16px;box-shadow:0 1px 3px rgba(16,24,40,.18)}
.page-sheet .page-body{position:absolute}
.page-sheet .page-columns{display:flex;align-items:flex-start}
.page-sheet .page-content{flex:none;position:relative}
.page-sheet .page-header,.page-sheet .page-footer{position:absolute;overflow:hidden}
.page-sheet .page-footnotes{position:absolute}
.page-sheet .page-footnotes>hr{width:33%;margin:0 0 4px;border:0;border-top:1px solid #667085}
.page-sheet .page-badge{position:absolute;right:8px;bottom:4px;font:11px sans-serif;color:#98a2b3}
.page-sheet.page-blank .page-badge{color:#d0d5dd}
.page-sheet.layout-overflow{overflow:visible}
`;

/** Adds the layout style sheet to a document once. */
export function installLayoutStyles(doc = globalThis.document) {
  if (!doc || doc.getElementById(STYLE_ID)) return;
  const style = doc.createElement('style');
  style.id = STYLE_ID;
  style.textContent = LAYOUT_CSS;
  (doc.head ?? doc.documentElement).append(style);
}

const hosts = new WeakMap();

/**
 * The document's measuring host element (created on first use). The editor's style sheet is scoped to
 * its root class, so the host sits in a wrapper of that class (`scopeClass`, from the first caller that
 * names one): a cell paragraph measured without the sheet's minimum height comes out shorter than
 * it is drawn. The host is editable like the page, so spaces and line ends break as they do there.
 */
export function measuringHost(doc = globalThis.document, scopeClass = '') {
  let host = hosts.get(doc);
  if (host && host.isConnected) return host;
  installLayoutStyles(doc);
  host = doc.createElement('div');
  host.className = 'kova-measure kova-flow';
  host.setAttribute('aria-hidden', 'true');
  host.contentEditable = 'true';
  host.spellcheck = false;
  if (scopeClass) {
    const wrap = doc.createElement('div');
    wrap.className = `${scopeClass} kova-measure-scope`;
    wrap.setAttribute('aria-hidden', 'true');
    wrap.append(host);
    doc.documentElement.append(wrap);
  } else {
    doc.documentElement.append(host);
  }
  hosts.set(doc, host);
  return host;
}

/** The editor's scoping class (`kova-embed-<product>`) on `el` or its nearest ancestor, or ''. */
export function scopeClassOf(el) {
  for (let node = el; node && node.nodeType === 1; node = node.parentElement) {
    const found = [...node.classList].find((c) => /^kova-embed-/.test(c) && c !== 'kova-embed-head' && c !== 'kova-embed-body');
    if (found) return found;
  }
  return '';
}

/** Height (px) of an element laid out at a width (px); the element is detached again afterwards. */
export function measureHeight(doc, el, width, keep = false) {
  const host = measuringHost(doc);
  host.style.width = `${width}px`;
  host.append(el);
  const h = el.getBoundingClientRect().height;
  if (!keep) el.remove();
  return h;
}

/**
 * Character boxes of a paragraph element attached in the measuring host, read lazily: only the
 * characters a search touches are asked for their box. Tops are relative to the element's top.
 */
export class LineMap {
  constructor(p) {
    this.p = p;
    this.origin = p.getBoundingClientRect().top;
    this.range = p.ownerDocument.createRange();
    this.items = [];
    for (const el of p.querySelectorAll('[data-offset]')) {
      const base = Number(el.dataset.offset);
      if (el.classList.contains('kova-run')) {
        const node = el.firstChild;
        if (!node || node.nodeType !== 3) continue;
        const text = node.data;
        for (let i = 0; i < text.length;) {
          const code = text.charCodeAt(i);
          const step = code >= 0xd800 && code < 0xdc00 && i + 1 < text.length ? 2 : 1;
          this.items.push({ offset: base + i, node, i, step, box: undefined });
          i += step;
        }
      } else if (!el.classList.contains('kova-break')) {
        this.items.push({ offset: base, el, box: undefined });
      }
    }
    const cs = p.ownerDocument.defaultView.getComputedStyle(p);
    this.contentBottom = p.getBoundingClientRect().height - parseFloat(cs.paddingBottom || '0') - parseFloat(cs.borderBottomWidth || '0');
  }

  get length() {
    return this.items.length;
  }

  offset(k) {
    return this.items[k].offset;
  }

  // {top, bottom} of item k, or of the nearest earlier item with a box.
  box(k) {
    const it = this.items[k];
    if (it.box === undefined) {
      let r = null;
      if (it.node) {
        this.range.setStart(it.node, it.i);
        this.range.setEnd(it.node, it.i + it.step);
        const rects = this.range.getClientRects();
        r = rects.length ? rects[rects.length - 1] : null;
        if (rects.length > 1 && /\s/.test(it.node.data[it.i])) r = rects[0];
      } else {
        r = it.el.getBoundingClientRect();
      }
      it.box = r && (r.width || r.height) ? { top: r.top - this.origin, bottom: r.bottom - this.origin } : null;
    }
    if (it.box) return it.box;
    return k > 0 ? this.box(k - 1) : { top: 0, bottom: 0 };
  }

  // Whether item j lies on a line below the line of item k (boxes run top to bottom in order).
  below(j, k) {
    const x = this.box(k);
    const y = this.box(j);
    return y.top >= x.bottom - Math.min(x.bottom - x.top, y.bottom - y.top) / 2;
  }

  /** Index of the first item of the line holding item k. */
  lineStart(k) {
    let lo = 0;
    let hi = k;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.below(k, mid)) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  /** Index of the first item of the next line after the line holding k, or length. */
  nextLineStart(k) {
    let lo = k + 1;
    let hi = this.items.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.below(mid, k)) hi = mid;
      else lo = mid + 1;
    }
    return lo;
  }

  /** Smallest item index whose box ends below y, or -1 (boxes grow downwards in order). */
  firstBelow(y) {
    let lo = 0;
    let hi = this.items.length - 1;
    let found = -1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (this.box(mid).bottom > y) { found = mid; hi = mid - 1; } else lo = mid + 1;
    }
    return found;
  }
}

/** Line starts [{offset, top, bottom}] of a paragraph element attached in the measuring host. */
export function lineStarts(p, limit = Infinity) {
  const map = new LineMap(p);
  const lines = [];
  for (let k = 0; k < map.length && lines.length < limit; k = map.nextLineStart(k)) {
    const b = map.box(k);
    lines.push({ offset: map.offset(k), top: b.top, bottom: b.bottom });
  }
  return lines;
}
