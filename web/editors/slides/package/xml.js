// XML of package parts: strict parsing (no DTDs or entities), relationships and their targets.
export const NS = Object.freeze({
  p: 'http://schemas.openxmlformats.org/presentationml/2006/main',
  a: 'http://schemas.openxmlformats.org/drawingml/2006/main',
  r: 'http://schemas.openxmlformats.org/officeDocument/2006/relationships',
  rel: 'http://schemas.openxmlformats.org/package/2006/relationships',
  ct: 'http://schemas.openxmlformats.org/package/2006/content-types',
});

export const REL = Object.freeze({
  officeDocument: 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument',
  slide: 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide',
  slideLayout: 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout',
  slideMaster: 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster',
  theme: 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme',
  image: 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/image',
  notesSlide: 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesSlide',
  hyperlink: 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink',
  font: 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/font',
});

export const XML_DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n';

export function parseXml(text, win = globalThis) {
  if (/<!DOCTYPE|<!ENTITY/i.test(text)) throw new Error('DTD/ENTITY를 포함한 XML은 허용하지 않습니다.');
  const dom = new win.DOMParser().parseFromString(text, 'application/xml');
  if (dom.getElementsByTagName('parsererror').length > 0) throw new Error('PPTX XML을 해석할 수 없습니다.');
  return dom;
}

export function serializeXml(dom, win = globalThis) {
  const text = new win.XMLSerializer().serializeToString(dom);
  return text.startsWith('<?xml') ? text : XML_DECL + text;
}

/** Element children of el with the namespace and local name (any when local is omitted). */
export function kids(el, ns, local) {
  const out = [];
  if (!el) return out;
  for (const c of el.children) if ((!ns || c.namespaceURI === ns) && (!local || c.localName === local)) out.push(c);
  return out;
}

export const kid = (el, ns, local) => kids(el, ns, local)[0] ?? null;

/** Follows a path of [ns, local] pairs from el. */
export function path(el, ...steps) {
  let at = el;
  for (const [ns, local] of steps) {
    at = kid(at, ns, local);
    if (!at) return null;
  }
  return at;
}

export const relsPartOf = (part) => {
  const slash = part.lastIndexOf('/');
  return `${part.slice(0, slash + 1)}_rels/${part.slice(slash + 1)}.rels`;
};

const folderOf = (part) => part.slice(0, part.lastIndexOf('/') + 1);

/** A relationship target resolved to a part name. */
export function resolveTarget(source, target) {
  let t = String(target).split('#')[0];
  if (/^[A-Za-z][A-Za-z0-9+.-]*:/.test(t) || t.includes('\\')) throw new Error('허용되지 않는 내부 관계 경로');
  try {
    t = decodeURIComponent(t);
  } catch {
    throw new Error('잘못된 관계 URI');
  }
  const base = t.startsWith('/') ? [] : folderOf(source).split('/').filter(Boolean);
  for (const seg of t.split('/')) {
    if (seg === '' || seg === '.') continue;
    if (seg === '..') {
      if (base.length === 0) throw new Error('패키지 밖을 가리키는 관계');
      base.pop();
    } else base.push(seg);
  }
  if (base.length === 0) throw new Error('빈 관계 경로');
  return base.join('/');
}

/** A target for `part` written relative to the folder of `source`. */
export function relativeTarget(source, part) {
  const from = folderOf(source).split('/').filter(Boolean);
  const to = part.split('/');
  let common = 0;
  while (common < from.length && common < to.length - 1 && from[common] === to[common]) common++;
  return [...from.slice(common).map(() => '..'), ...to.slice(common)].join('/');
}
