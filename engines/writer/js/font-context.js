// The embedded fonts of one open document, registered in the page's font set under private
// family aliases.
import { fontHasChar, normaliseFontForRender } from './font-normalise.js';

export const FONT_LOAD_WARNING = '문서에 포함된 일부 글꼴을 읽지 못해 대체 글꼴로 표시합니다.';
export const LOCAL_FONT_WARNING = '이 PC의 일부 글꼴을 읽지 못해 대체 글꼴로 표시합니다.';
export const PREVIEW_ONLY_WARNING = '미리보기·인쇄만 허용된 내장 글꼴은 편집 화면에서 대체 글꼴로 표시합니다.';

const MAX_ALTERNATES = 512;
const MAX_NAME = 512;
const MAX_FACES = 64;
const MIN_FACE = 32;
const MAX_FACE = 32 * 1024 * 1024;
const MAX_TOTAL = 64 * 1024 * 1024;
const LOAD_TIMEOUT_MS = 5000;
const MAX_USED_NAMES = 512;

let contextCount = 0;

function validName(value) {
  // eslint-disable-next-line no-control-regex
  return typeof value === 'string' && value.length > 0 && value.length <= MAX_NAME && !/[\u0000-\u001f\u007f]/.test(value);
}

function base64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

function withTimeout(promise, ms) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => { timer = setTimeout(() => reject(new Error('timeout')), ms); }),
  ]).finally(() => clearTimeout(timer));
}

// Font names a model uses: every `font` and `fontEA` member anywhere in it.
export function usedFontNames(model) {
  const seen = new Map();
  const stack = [model];
  while (stack.length && seen.size < MAX_USED_NAMES) {
    // Children go on the stack in reverse so names come out in document order.
    const value = stack.pop();
    if (Array.isArray(value)) {
      for (let i = value.length - 1; i >= 0; i--) if (value[i] && typeof value[i] === 'object') stack.push(value[i]);
    } else if (value && typeof value === 'object') {
      const later = [];
      for (const key of Object.keys(value)) {
        const v = value[key];
        if ((key === 'font' || key === 'fontEA') && typeof v === 'string') {
          const name = v.trim();
          if (name && !seen.has(name.toLowerCase()) && seen.size < MAX_USED_NAMES) seen.set(name.toLowerCase(), name);
        } else if (v && typeof v === 'object') {
          later.push(v);
        }
      }
      for (let i = later.length - 1; i >= 0; i--) stack.push(later[i]);
    }
  }
  return [...seen.values()];
}

export class FontContext {
  // env: { fontSet, FontFace, localFonts, onMetricsReset }
  constructor(env = {}) {
    this.number = ++contextCount;
    this.env = env;
    this.warnings = [];
    this._families = new Map();    // lower-case family -> { alias, faces, editable }
    this._alternates = new Map();  // lower-case name -> alternate
    this._registered = [];
    this._disposed = false;
  }

  _warn(text) {
    if (!this.warnings.includes(text)) this.warnings.push(text);
  }

  // Registers the embedded faces of a freshly opened document.
  async prepare(faces, alternates) {
    for (const a of Array.isArray(alternates) ? alternates : []) {
      if (this._alternates.size >= MAX_ALTERNATES) break;
      if (!a || !validName(a.name) || !validName(a.alternate)) continue;
      const key = a.name.toLowerCase();
      if (!this._alternates.has(key)) this._alternates.set(key, a.alternate);
    }
    let total = 0;
    const list = Array.isArray(faces) ? faces.slice(0, MAX_FACES) : [];
    for (const face of list) {
      if (this._disposed) return;
      const bytes = face && face.bytes;
      const okBytes = bytes instanceof Uint8Array && bytes.length >= MIN_FACE && bytes.length <= MAX_FACE;
      if (!okBytes || total + bytes.length > MAX_TOTAL || !validName(face.family) ||
          (face.weight !== '400' && face.weight !== '700') || (face.style !== 'normal' && face.style !== 'italic')) {
        this._warn(FONT_LOAD_WARNING);
        continue;
      }
      total += bytes.length;
      const key = face.family.toLowerCase();
      let family = this._families.get(key);
      const alias = family ? family.alias : `KovaWriterEmbedded-${this.number}-${this._families.size + 1}`;
      const entry = { bytes, family: face.family, weight: face.weight, style: face.style,
        editable: face.editable !== false, subsetted: !!face.subsetted, alias };
      try {
        await this._register(entry);
      } catch {
        this._warn(FONT_LOAD_WARNING);
        continue;
      }
      if (!family) {
        family = { alias, faces: [], editable: true };
        this._families.set(key, family);
      }
      family.faces.push(entry);
      family.editable = family.editable && entry.editable;
      if (validName(face.altName) && !this._families.has(face.altName.toLowerCase())) {
        this._families.set(face.altName.toLowerCase(), family);
      }
    }
  }

  async _register(entry) {
    const FontFace = this.env.FontFace ?? globalThis.FontFace;
    const fontSet = this.env.fontSet ?? globalThis.document?.fonts;
    if (!FontFace || !fontSet) return;
    const face = new FontFace(entry.alias, normaliseFontForRender(entry.bytes), { weight: entry.weight, style: entry.style });
    await withTimeout(face.load(), LOAD_TIMEOUT_MS);
    if (this._disposed) return;
    fontSet.add(face);
    this._registered.push(face);
  }

  // Asks the local-fonts kit for used families no embedded face covers.
  async prepareLocal(model, editable) {
    const names = usedFontNames(model);
    for (const name of [...names]) {
      const alt = this.alternate(name);
      if (alt && !names.some((n) => n.toLowerCase() === alt.toLowerCase())) names.push(alt);
    }
    const missing = names.filter((n) => this.family(n, editable) === null);
    const local = this.env.localFonts ?? globalThis.KovaLocalFonts;
    if (!missing.length || !local || typeof local.prepareFamilies !== 'function') return;
    try {
      await local.prepareFamilies(missing);
    } catch {
      this._warn(LOCAL_FONT_WARNING);
    }
  }

  family(name, editable) {
    const f = typeof name === 'string' ? this._families.get(name.trim().toLowerCase()) : undefined;
    if (!f) return null;
    if (editable && !f.editable) return null;
    return f.alias;
  }

  hasGlyph(name, character, editable, weight, style) {
    const f = typeof name === 'string' ? this._families.get(name.trim().toLowerCase()) : undefined;
    if (!f || (editable && !f.editable) || typeof character !== 'string' || !character) return null;
    const face = f.faces.find((x) => x.weight === String(weight || '400') && x.style === (style || 'normal')) || f.faces[0];
    return fontHasChar(face.bytes, character.codePointAt(0));
  }

  alternate(name) {
    return typeof name === 'string' ? this._alternates.get(name.trim().toLowerCase()) || null : null;
  }

  hasNonEditable() {
    for (const f of this._families.values()) if (!f.editable) return true;
    return false;
  }

  info() {
    const out = [];
    const seen = new Set();
    for (const f of this._families.values()) {
      if (seen.has(f)) continue;
      seen.add(f);
      for (const face of f.faces) {
        out.push({ family: face.family, alias: f.alias, weight: face.weight, style: face.style,
          editable: face.editable, subsetted: face.subsetted, bytes: face.bytes.length });
      }
    }
    return out;
  }

  // @font-face rules with data URLs, for print and image export.
  styles(aliases) {
    const wanted = new Set(Array.isArray(aliases) ? aliases : [aliases]);
    const rules = [];
    const seen = new Set();
    for (const f of this._families.values()) {
      if (seen.has(f) || !wanted.has(f.alias)) continue;
      seen.add(f);
      for (const face of f.faces) {
        rules.push(`@font-face{font-family:"${f.alias}";src:url(data:font/ttf;base64,${base64(normaliseFontForRender(face.bytes))});` +
          `font-weight:${face.weight};font-style:${face.style};}`);
      }
    }
    return rules.join('\n');
  }

  dispose() {
    if (this._disposed) return;
    this._disposed = true;
    const fontSet = this.env.fontSet ?? globalThis.document?.fonts;
    for (const face of this._registered) {
      try {
        fontSet.delete(face);
      } catch {
        // the page may already be gone
      }
    }
    this._registered = [];
  }
}
