// Pictures and fonts an exported image refers to, inlined as data URLs. Only the page's own
// origin and blob: URLs are read, each once per run.

const OUTSIDE = '외부 이미지·글꼴은 로컬로 불러온 뒤 내보내 주세요.';
const CSS_URL = /url\(\s*(['"]?)([^'")]+)\1\s*\)/g;

async function dataUrl(win, href) {
  let blob;
  try {
    const res = await win.fetch(href);
    if (!res.ok) throw new Error(String(res.status));
    blob = await res.blob();
  } catch {
    throw new Error('이미지·글꼴을 읽지 못했습니다.');
  }
  return new Promise((resolve, reject) => {
    const reader = new win.FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(new Error('이미지·글꼴을 읽지 못했습니다.'));
    reader.readAsDataURL(blob);
  });
}

export function makeResources(doc) {
  const win = doc.defaultView;
  const origin = win.location.origin;
  const loaded = new Map();
  const load = (url) => {
    const raw = String(url ?? '').trim();
    if (/^data:/i.test(raw)) return Promise.resolve(raw);
    let target;
    try {
      target = new URL(raw, doc.baseURI);
    } catch {
      return Promise.reject(new Error(OUTSIDE));
    }
    const local = target.protocol === 'blob:' || ((target.protocol === 'http:' || target.protocol === 'https:') && target.origin === origin);
    if (!local) return Promise.reject(new Error(OUTSIDE));
    if (!loaded.has(target.href)) loaded.set(target.href, dataUrl(win, target.href));
    return loaded.get(target.href);
  };
  /** CSS text with every url(…) other than a local "#id" reference inlined. */
  const css = async (text) => {
    const urls = [...new Set([...String(text).matchAll(CSS_URL)].map((m) => m[2]).filter((u) => !u.startsWith('#')))];
    const map = new Map();
    for (const u of urls) map.set(u, await load(u));
    return String(text).replace(CSS_URL, (m, q, u) => (map.has(u) ? `url("${map.get(u)}")` : m));
  };
  return { load, css };
}

const familyOf = (rule) => rule.style.getPropertyValue('font-family').trim().replace(/^['"]|['"]$/g, '');

/** The page's @font-face rules (of the families, or all when `families` is null), resources inlined. */
export async function pageFontFaces(doc, families, resources) {
  const wanted = families ? new Set([...families].map((f) => f.toLowerCase())) : null;
  const rules = [];
  for (const sheet of doc.styleSheets) {
    let list;
    try {
      list = sheet.cssRules;
    } catch {
      continue; // a sheet of another origin: its rules cannot be read
    }
    for (const rule of list) {
      if (rule.type !== 5) continue; // CSSRule.FONT_FACE_RULE
      if (wanted && !wanted.has(familyOf(rule).toLowerCase())) continue;
      rules.push(await resources.css(rule.cssText));
    }
  }
  return rules.join('\n');
}
