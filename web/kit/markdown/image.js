// Pictures made portable: kept inside the file as data URLs, and fetched only from the page's
// own origin or a blob: URL, never from elsewhere.
import { disarmHandlers } from '../formats/html-handlers.js';
import { safeUrl } from './url.js';

const MAX_BYTES = 32 * 1024 * 1024;
const TYPES = new Set(['image/png', 'image/jpeg', 'image/gif', 'image/webp', 'image/svg+xml']);

export function base64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

function sniff(b) {
  if (b[0] === 0x89 && b[1] === 0x50 && b[2] === 0x4e && b[3] === 0x47) return 'image/png';
  if (b[0] === 0xff && b[1] === 0xd8) return 'image/jpeg';
  if (b[0] === 0x47 && b[1] === 0x49 && b[2] === 0x46) return 'image/gif';
  if (b[0] === 0x52 && b[1] === 0x49 && b[8] === 0x57 && b[9] === 0x45) return 'image/webp';
  return '';
}

/** A data URL for the picture at `url`, or null (with a warning) when it is not taken. */
export async function portableImage(url, base, warnings = []) {
  if (safeUrl(url, true)) return url;
  const page = base ?? globalThis.location?.href;
  let target;
  try {
    target = new URL(url, page);
  } catch {
    return null;
  }
  if (target.protocol === 'data:') {
    const type = /^data:([^;,]*)/i.exec(target.href)?.[1] || 'text/plain';
    warnings.push(`지원하지 않는 그림 형식: ${type}`);
    return null;
  }
  const own = page ? new URL(page).origin : null;
  const local = target.protocol === 'blob:' || ((target.protocol === 'http:' || target.protocol === 'https:') && target.origin === own);
  if (!local) {
    warnings.push(`외부 이미지는 자동으로 가져오지 않았습니다: ${target.origin}`);
    return null;
  }
  let blob;
  try {
    const res = await fetch(target.href);
    if (!res.ok) throw new Error(String(res.status));
    blob = await res.blob();
  } catch {
    throw new Error('그림을 읽지 못했습니다.');
  }
  if (blob.size > MAX_BYTES) throw new Error('그림 한 개는 32 MiB 이하여야 합니다.');
  const bytes = new Uint8Array(await blob.arrayBuffer());
  const type = (blob.type.split(';')[0].trim().toLowerCase() || sniff(bytes));
  if (!TYPES.has(type)) {
    warnings.push(`지원하지 않는 그림 형식: ${type || 'application/octet-stream'}`);
    return null;
  }
  return `data:${type};base64,${base64(bytes)}`;
}

/** An inline SVG as a data URL: scripts, foreign objects, event attributes and outside references removed. */
export function svgDataUrl(svg) {
  // A copy made through text: cloning the live element would set its handler attributes again.
  const parsed = new DOMParser().parseFromString(disarmHandlers(new XMLSerializer().serializeToString(svg)), 'image/svg+xml');
  if (parsed.getElementsByTagName('parsererror').length > 0) return '';
  const copy = parsed.documentElement;
  for (const el of [...copy.querySelectorAll('script, foreignObject')]) el.remove();
  for (const el of [copy, ...copy.querySelectorAll('*')]) {
    for (const a of [...el.attributes]) {
      const name = a.name.toLowerCase();
      const value = a.value.trim();
      if (/^(data-kova-)?on/.test(name)) el.removeAttribute(a.name);
      else if ((name === 'href' || name === 'xlink:href' || name === 'src') && !value.startsWith('#') && !safeUrl(value, true)) el.removeAttribute(a.name);
      else if (/url\(\s*['"]?(?!#)/i.test(value)) el.removeAttribute(a.name);
    }
  }
  if (!copy.getAttribute('xmlns')) copy.setAttribute('xmlns', 'http://www.w3.org/2000/svg');
  const text = new XMLSerializer().serializeToString(copy);
  return `data:image/svg+xml;base64,${base64(new TextEncoder().encode(text))}`;
}
