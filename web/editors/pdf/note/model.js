// The note model: ids, pens, papers, templates, settings and the checks that every stroke, item
// and page read from a store or a backup passes before it is used.

export const ID_RULE = /^[A-Za-z0-9_-]{1,64}$/;
export const HASH_RULE = /^[0-9a-f]{64}$/;
export const MAX_POINTS = 20_000;
export const MAX_HASHES = 8;
export const MAX_TAGS = 20;
export const MAX_TITLE = 200;
export const ROOT_FOLDER = Object.freeze({ id: 'root', name: '내 노트', parent: null, order: 0 });

export const PAPERS = Object.freeze({
  A4: { width: 595.28, height: 841.89 },
  B5: { width: 498.9, height: 708.66 },
  Letter: { width: 612, height: 792 },
});
export const TEMPLATES = Object.freeze({ plain: '무지', lined: '줄', narrow: '좁은 줄', grid: '모눈', dot: '점', cornell: '코넬' });

export const PENS = Object.freeze({
  fountain: { label: '만년필', thin: 0.72, taper: 16, alpha: 1, smoothing: 0.45, factor: 1 },
  ball: { label: '볼펜', thin: 0.16, taper: 3, alpha: 1, smoothing: 0.35, factor: 1 },
  pencil: { label: '연필', thin: 0.5, taper: 6, alpha: 0.82, smoothing: 0.3, factor: 1, tilt: true },
  marker: { label: '형광펜', thin: 0, taper: 0, alpha: 0.38, smoothing: 0.6, factor: 5.5, flat: true, blend: 'multiply' },
});
export const CURVES = Object.freeze({ soft: (p) => p ** 0.5, linear: (p) => p, firm: (p) => p ** 1.8 });

export const SETTINGS_KEY = 'kova-pdf-note-settings';
export const DEFAULT_SETTINGS = Object.freeze({
  paperScope: 'all',
  pen: 'fountain',
  colors: { fountain: '#1f3a8a', ball: '#1d1f23', pencil: '#3a3d44', marker: '#ffd83b' },
  sizes: { fountain: 1.6, ball: 1, pencil: 1.6, marker: 2.6 },
  curve: 'linear',
  pressure: true,
  penOnly: false,
  visible: true,
  libLayout: 'grid',
  splitDir: {},
  inkSlots: ['#1f3a8a', '#1d1f23', '#d6264a'],
  markerSlots: ['#ffd83b', '#7fe0a0', '#ff9ec4'],
  recentInk: [],
  recentMarker: [],
  fingerTap: true,
  snapLine: true,
  textSize: 14,
  textColor: '#1d1f23',
});

export const BAD_ID = '노트 id가 올바르지 않습니다: ';

const COLOR = /^#[0-9a-f]{6}$/;
const round2 = (v) => Math.round(v * 100) / 100;
const base36 = (n, len) => n.toString(36).padStart(len, '0').slice(-len);

function randomText(len, random = Math.random) {
  let s = '';
  while (s.length < len) s += Math.floor(random() * 36).toString(36);
  return s;
}

/** "b…" notebooks and "p…" pages: six base-36 digits of the time and six random characters. */
export function makeId(prefix, now = Date.now(), random = Math.random) {
  return `${prefix}${base36(now, 6)}${randomText(6, random)}`;
}
export const strokeId = (now = Date.now(), random = Math.random) => `s${now.toString(36)}${randomText(5, random)}`;

export function checkId(id) {
  if (typeof id !== 'string' || !ID_RULE.test(id)) throw new Error(`${BAD_ID}${id}`);
  return id;
}

/** A stroke as stored, or null when it cannot be drawn (unknown pen, bad size, too many points). */
export function cleanStroke(s) {
  if (!s || typeof s !== 'object' || !Object.hasOwn(PENS, s.pen)) return null;
  if (!(typeof s.size === 'number' && s.size > 0 && s.size < 60)) return null;
  if (!Array.isArray(s.pts) || s.pts.length % 3 !== 0 || s.pts.length / 3 > MAX_POINTS) return null;
  if (!s.pts.every((v) => typeof v === 'number' && Number.isFinite(v))) return null;
  const pts = s.pts.map((v, i) => (i % 3 === 2 ? round2(Math.min(1, Math.max(0, v))) : round2(v)));
  const out = {
    id: typeof s.id === 'string' && ID_RULE.test(s.id) ? s.id : strokeId(),
    pen: s.pen,
    color: typeof s.color === 'string' && COLOR.test(s.color.toLowerCase()) ? s.color.toLowerCase() : DEFAULT_SETTINGS.colors[s.pen],
    size: s.size,
    curve: Object.hasOwn(CURVES, s.curve) ? s.curve : 'linear',
    pressure: s.pressure !== false,
    pts,
    at: Number.isFinite(s.at) ? s.at : 0,
  };
  if (s.pen === 'pencil' && Array.isArray(s.alt) && s.alt.length === pts.length / 3 && s.alt.every(Number.isFinite)) out.alt = s.alt.slice();
  return out;
}

const IMAGE_URL = /^data:image\/(png|jpeg|webp);base64,[A-Za-z0-9+/=]+$/;

export function cleanItem(it) {
  if (!it || typeof it !== 'object' || typeof it.id !== 'string') return null;
  const box = [it.x, it.y, it.w, it.h];
  if (!box.every(Number.isFinite) || !(it.w > 0 && it.h > 0)) return null;
  const out = { id: it.id, type: it.type, x: it.x, y: it.y, w: it.w, h: it.h };
  if (it.type === 'image') {
    if (typeof it.src !== 'string' || !IMAGE_URL.test(it.src)) return null;
    out.src = it.src;
  } else if (it.type === 'text') {
    if (typeof it.text !== 'string' || it.text.length > 5000) return null;
    out.text = it.text;
    out.size = Number.isFinite(it.size) ? Math.min(200, Math.max(4, it.size)) : 14;
    out.color = typeof it.color === 'string' && COLOR.test(it.color) ? it.color : '#1d1f23';
  } else {
    return null;
  }
  return out;
}

/** A page as stored: size rounded, strokes and items checked; null for a bad page id. */
export function cleanPage(p, fallback = PAPERS.A4) {
  if (!p || typeof p !== 'object' || typeof p.id !== 'string' || !ID_RULE.test(p.id)) return null;
  const w = Number.isFinite(p.w) && p.w > 0 ? round2(p.w) : fallback.width;
  const h = Number.isFinite(p.h) && p.h > 0 ? round2(p.h) : fallback.height;
  const out = { id: p.id, w, h, strokes: (Array.isArray(p.strokes) ? p.strokes : []).map(cleanStroke).filter(Boolean) };
  const items = (Array.isArray(p.items) ? p.items : []).map(cleanItem).filter(Boolean);
  if (items.length > 0) out.items = items;
  if (typeof p.template === 'string' && Object.hasOwn(TEMPLATES, p.template) && p.template !== 'plain') out.template = p.template;
  if (p.mark === true) out.mark = true;
  return out;
}

export function cleanLayout(layout, pageIds) {
  const known = pageIds ? new Set(pageIds) : null;
  const entries = [];
  for (const e of Array.isArray(layout?.entries) ? layout.entries : []) {
    if (!e || typeof e.id !== 'string' || !ID_RULE.test(e.id)) continue;
    if (known && !known.has(e.id)) continue;
    entries.push({ id: e.id, rot: Number.isInteger(e.rot) ? ((e.rot % 4) + 4) % 4 : 0 });
  }
  return entries;
}

/** Settings read from storage: unknown or invalid members fall back to the defaults. */
export function readSettings(text) {
  let raw = null;
  try {
    raw = JSON.parse(text);
  } catch {
    raw = null;
  }
  const d = DEFAULT_SETTINGS;
  const out = JSON.parse(JSON.stringify(d));
  if (!raw || typeof raw !== 'object') return out;
  const color = (v) => typeof v === 'string' && COLOR.test(v);
  if (raw.paperScope === 'all' || raw.paperScope === 'new') out.paperScope = raw.paperScope;
  if (Object.hasOwn(PENS, raw.pen)) out.pen = raw.pen;
  for (const pen of Object.keys(PENS)) {
    if (color(raw.colors?.[pen])) out.colors[pen] = raw.colors[pen];
    const size = raw.sizes?.[pen];
    if (typeof size === 'number' && size > 0 && size < 60) out.sizes[pen] = size;
  }
  if (Object.hasOwn(CURVES, raw.curve)) out.curve = raw.curve;
  for (const k of ['pressure', 'penOnly', 'visible', 'fingerTap', 'snapLine']) if (typeof raw[k] === 'boolean') out[k] = raw[k];
  if (raw.libLayout === 'grid' || raw.libLayout === 'list') out.libLayout = raw.libLayout;
  if (raw.splitDir && typeof raw.splitDir === 'object' && !Array.isArray(raw.splitDir)) out.splitDir = { ...raw.splitDir };
  for (const k of ['inkSlots', 'markerSlots']) if (Array.isArray(raw[k]) && raw[k].length === 3 && raw[k].every(color)) out[k] = raw[k].slice();
  for (const k of ['recentInk', 'recentMarker']) if (Array.isArray(raw[k])) out[k] = raw[k].filter(color).slice(0, 8);
  if (Number.isFinite(raw.textSize) && raw.textSize >= 4 && raw.textSize <= 200) out.textSize = raw.textSize;
  if (color(raw.textColor)) out.textColor = raw.textColor;
  return out;
}

/** Note mode is offered by the URL parameter or the storage key, else on tablets. */
export function noteModeOffered({ param, stored, maxTouchPoints = 0, userAgent = '', shortSide = 0 }) {
  for (const v of [param, stored]) {
    if (v === '1' || v === 'on') return true;
    if (v === '0' || v === 'off') return false;
  }
  if (!(maxTouchPoints > 1)) return false;
  if (/iPad/.test(userAgent) || /Macintosh/.test(userAgent)) return true;
  return /Android/.test(userAgent) && shortSide >= 600;
}
