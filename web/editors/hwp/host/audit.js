// Layout audit of one page SVG: glyphs whose boxes overlap on nearly the same baseline are a sign
// of a broken layout that text extraction alone would never show.

export const PAGE_SCOPE = 'Native SVG glyph advances with near-equal baselines; other layout and unmeasured content require independent visual review.';
export const DOCUMENT_SCOPE = 'Native SVG glyph advances; every page still requires independent visual review.';
const ROW = 32;
const MIN_COLLISIONS = 4;
const COMBINING = /^[\s\p{M}]*$/u;

const positive = (v) => typeof v === 'number' && Number.isFinite(v) && v > 0;

function attrNumber(el, name) {
  const raw = el.getAttribute(name);
  if (raw === null) return undefined;
  const first = String(raw).trim().split(/[\s,]+/)[0];
  return first === '' ? undefined : Number.parseFloat(first);
}

function fontSizeOf(el) {
  for (let n = el; n && n.nodeType === 1; n = n.parentNode) {
    const attr = n.getAttribute('font-size');
    if (attr) return Number.parseFloat(attr);
    const m = /(?:^|;)\s*font-size\s*:\s*([^;]+)/.exec(n.getAttribute('style') ?? '');
    if (m) return Number.parseFloat(m[1]);
  }
  return undefined;
}

function transformed(el) {
  for (let n = el.parentNode; n && n.nodeType === 1; n = n.parentNode) {
    if (n.localName === 'g' && (n.getAttribute('transform') ?? '').trim() !== '') return true;
  }
  return false;
}

/** The glyph records of a parsed SVG root: {text, x, y, size, width} or {unmeasured: true}. */
export function glyphsOf(svgRoot) {
  const texts = [...svgRoot.getElementsByTagName('text')].filter((el) => !COMBINING.test(el.textContent ?? ''));
  const raw = texts.map((el) => ({
    text: el.textContent,
    x: attrNumber(el, 'x') ?? 0,
    y: attrNumber(el, 'y') ?? 0,
    size: fontSizeOf(el),
    width: attrNumber(el, 'textLength') ?? attrNumber(el, 'data-advance'),
    transformed: transformed(el),
  }));
  return raw.map((g, i) => {
    let width = g.width;
    if (!positive(width)) {
      const next = raw[i + 1];
      const advance = next ? next.x - g.x : NaN;
      width = next && Math.abs(next.y - g.y) <= 0.01 && next.size === g.size && advance > 0 && advance <= 2.5 * g.size ? advance : NaN;
    }
    if (g.transformed || !Number.isFinite(g.x) || !Number.isFinite(g.y) || !positive(g.size) || !positive(width)) return { unmeasured: true };
    return { text: g.text, x: g.x, y: g.y, size: g.size, width };
  });
}

/** The audit of one page's glyph records. */
export function auditGlyphs(glyphs, pageIndex) {
  const rows = new Map();
  let measured = 0;
  let unmeasured = 0;
  let collisions = 0;
  const examples = [];
  for (const g of glyphs) {
    if (g.unmeasured) {
      unmeasured++;
      continue;
    }
    measured++;
    const reach = 0.3 * g.size;
    for (let r = Math.floor((g.y - reach) / ROW); r <= Math.floor((g.y + reach) / ROW); r++) {
      for (const other of rows.get(r) ?? []) {
        const small = Math.min(g.size, other.size);
        if (Math.abs(other.y - g.y) > 0.25 * small) continue;
        const overlap = Math.min(g.x + g.width, other.x + other.width) - Math.max(g.x, other.x);
        if (overlap > 0.55 * Math.min(g.width, other.width)) {
          collisions++;
          if (examples.length < 4) {
            examples.push({ first: { text: other.text, x: other.x, y: other.y }, second: { text: g.text, x: g.x, y: g.y } });
          }
        }
      }
    }
    const row = Math.floor(g.y / ROW);
    if (!rows.has(row)) rows.set(row, []);
    rows.get(row).push(g);
  }
  const issues = [];
  if (collisions >= MIN_COLLISIONS) issues.push({ pageIndex, code: 'HWP_GLYPH_OVERLAP', collisions, examples });
  // Text that could not be measured at all was not audited: that is no pass.
  if (measured === 0 && unmeasured > 0) issues.push({ pageIndex, code: 'HWP_GLYPHS_UNMEASURED', unmeasured });
  const ok = issues.length === 0;
  return {
    version: 1,
    ok,
    issues,
    measuredGlyphs: measured,
    unmeasuredGlyphs: unmeasured,
    scope: PAGE_SCOPE,
  };
}

/** The audit of a page's SVG text (needs DOMParser). */
export function auditSvg(svgText, pageIndex, Parser = globalThis.DOMParser) {
  const root = new Parser().parseFromString(String(svgText), 'image/svg+xml').documentElement;
  return auditGlyphs(glyphsOf(root), pageIndex);
}

/** The audit of a whole document from its page audits (`missingPages`: pages that were not read). */
export function combineAudits(audits, missingPages = []) {
  return {
    ok: missingPages.length === 0 && audits.every((a) => a.ok),
    issues: audits.flatMap((a) => a.issues),
    missingPages: [...missingPages],
    measuredGlyphs: audits.reduce((n, a) => n + a.measuredGlyphs, 0),
    scope: DOCUMENT_SCOPE,
  };
}
