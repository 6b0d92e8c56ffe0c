// Session fonts: adding font files, loading the faces a document asks for from installed
// fonts, and handing faces to the embedding policy. Font bytes never leave the page session.
import { installQueryShim, listSystem, loadCatalogQuietly, recordKey } from './catalog.js';
import { inspectFont, normName, validFontName } from './inspect.js';
import { MAX_FONT_BYTES } from './sfnt.js';
import { faceNames, registerFace, sameBytes, sessionStore } from './store.js';

export const PARTIAL = '일부 글꼴을 읽을 수 없습니다.';
const MAX_PREPARED = 512;
const LOCALIZED_CANDIDATES = 32;
const PASS_INSPECTIONS = 64;
const PASS_BYTES = 64 * 1024 * 1024;
const EMBED_FACES = 64;
const EMBED_TOTAL = 64 * 1024 * 1024;
const EMBED_LIMIT = '포함할 글꼴은 면당 32 MiB, 합계 64 MiB까지 읽을 수 있습니다.';

/** The embedding variant of a face: "700" or "400", then "/italic" or "/normal". */
export function variant(weight, style) {
  const w = Number.parseInt(weight, 10) >= 600 || weight === 'bold' ? '700' : '400';
  return `${w}/${/italic|oblique/i.test(String(style ?? '')) ? 'italic' : 'normal'}`;
}

const namesOf = (r) => faceNames(r).map(normName);
const answers = (r, name) => namesOf(r).includes(normName(name));

export function makeSession(env = {}) {
  const win = env.window ?? globalThis;
  // A host provider may arrive with a later mount; the browser-shaped query follows it.
  const store = () => {
    const s = sessionStore(win);
    installQueryShim(s, win);
    return s;
  };
  const deps = () => ({ document: env.document ?? win.document, FontFace: env.FontFace ?? win.FontFace, store: store() });
  const failedRecords = new Set();
  const inspected = new Map();
  store();

  const register = (info) => registerFace(info, deps());

  async function keep(record) {
    const s = store();
    const key = normName(record.postscriptName);
    const had = s.imported[key];
    const same = had && sameBytes(had.bytes, record.bytes) && JSON.stringify(faceNames(had)) === JSON.stringify(faceNames(record));
    await register(record);
    if (!same) {
      s.imported[key] = record;
      s.revision++;
    }
    return s.imported[key];
  }

  async function importFile(file) {
    if (!/\.(ttf|otf)$/i.test(String(file?.name ?? ''))) throw new Error('TTF·OTF 글꼴 파일을 선택하세요.');
    if (file.size > MAX_FONT_BYTES) throw new Error('글꼴 파일은 32 MB 이하로 선택하세요.');
    // A copy: the file may belong to another frame.
    const bytes = (await file.arrayBuffer()).slice(0);
    const info = inspectFont(bytes);
    return keep({ ...info, bytes });
  }

  async function readRecord(rec) {
    const blob = await rec.blob();
    if (blob.size > MAX_FONT_BYTES) throw new Error('글꼴 파일은 32 MB 이하의 TTF·OTF 파일을 선택하세요.');
    return (await blob.arrayBuffer()).slice(0);
  }

  async function loadInstalled(rec, info) {
    const key = recordKey(rec);
    const bytes = info?.bytes ?? (await readRecord(rec));
    const own = info ?? inspectFont(bytes);
    return keep({ ...own, family: own.opticalFamily ?? rec.family, bytes, origin: 'system', catalogId: key, hostFontId: rec.id });
  }

  function recordMatches(rec, name) {
    const n = normName(name);
    return [rec.family, ...(rec.familyAliases ?? []), rec.fullName, rec.postscriptName].some((v) => v && normName(v) === n);
  }

  async function ensureFamily(family) {
    const s = store();
    let failed = false;
    let userFile = false;
    for (const face of Object.values(s.imported)) {
      if (!answers(face, family)) continue;
      try {
        await register(face);
        if (!face.origin) userFile = true;
      } catch {
        failed = true;
      }
    }
    if (userFile) {
      if (failed) throw new Error(PARTIAL);
      return;
    }
    // A face cached through an alias does not stand for the whole installed family, so every
    // matching installed face is loaded.
    for (const rec of Object.values(s.system)) {
      if (!recordMatches(rec, family) || typeof rec.blob !== 'function') continue;
      const key = recordKey(rec);
      const done = Object.values(s.imported).find((f) => f.catalogId === key);
      try {
        if (done) await register(done);
        else await loadInstalled(rec);
      } catch {
        failed = true;
      }
    }
    if (failed) throw new Error(PARTIAL);
  }

  /**
   * Browsers may list only the English full name of a font whose document name is localized:
   * candidates share the wanted name's style ending and are read, within a budget, until their
   * own names match.
   */
  async function ensureLocalized(name, budget) {
    const s = store();
    const wanted = normName(name);
    if (Object.values(s.imported).some((f) => answers(f, name))) return;
    let best = [];
    let bestLength = 0;
    for (const rec of Object.values(s.system)) {
      const style = normName(rec.styleName ?? rec.style);
      if (style.length < 3 || !wanted.endsWith(` ${style}`)) continue;
      if (style.length > bestLength) {
        best = [rec];
        bestLength = style.length;
      } else if (style.length === bestLength) best.push(rec);
    }
    if (best.length === 0 || best.length > LOCALIZED_CANDIDATES) return;
    let failed = false;
    for (const rec of best) {
      const key = recordKey(rec);
      if (failedRecords.has(key)) continue;
      let info = inspected.get(key);
      if (!info) {
        if (budget.inspections >= PASS_INSPECTIONS || budget.bytes >= PASS_BYTES) break;
        try {
          const bytes = await readRecord(rec);
          budget.inspections++;
          budget.bytes += bytes.byteLength;
          info = { ...inspectFont(bytes), bytes };
          inspected.set(key, info);
        } catch {
          failedRecords.add(key);
          continue;
        }
      }
      const own = [info.family, ...(info.familyAliases ?? []), info.fullName].map(normName);
      if (!own.includes(wanted)) continue;
      try {
        await loadInstalled(rec, info);
      } catch {
        failed = true;
      }
    }
    if (failed) throw new Error(PARTIAL);
  }

  async function prepareFamilies(names) {
    const s = store();
    const withProvider = typeof s.provider?.list === 'function';
    try {
      await loadCatalogQuietly(s, win);
    } catch {
      // without a catalog only imported faces can serve
    }
    const list = [];
    for (const n of names ?? []) {
      if (validFontName(n) && !list.some((x) => normName(x) === normName(n))) list.push(n.trim());
      if (list.length >= MAX_PREPARED) break;
    }
    const budget = { inspections: 0, bytes: 0 };
    let failed = false;
    for (const name of list) {
      try {
        await ensureFamily(name);
        if (!withProvider) await ensureLocalized(name, budget);
      } catch {
        failed = true;
      }
    }
    if (failed) throw new Error(PARTIAL);
  }

  async function loadSystem() {
    const s = store();
    if (typeof s.provider?.list !== 'function' && typeof win.queryLocalFonts !== 'function') {
      throw new Error('이 브라우저에서는 설치 글꼴 목록을 읽을 수 없습니다. 글꼴 파일을 추가하세요.');
    }
    const names = await listSystem(s, win);
    if (names.length === 0) throw new Error('설치 글꼴 목록이 비어 있습니다. 글꼴 파일을 추가하세요.');
    return names;
  }

  async function embeddingFaces(requests) {
    const s = store();
    const wants = (requests ?? []).map((r) => (typeof r === 'string' ? { family: r } : r)).filter((r) => validFontName(r?.family ?? ''));
    const fits = (face, names) =>
      wants.some((w) => names.includes(normName(w.family)) && (w.weight === undefined || variant(w.weight, w.style) === variant(face.weight, face.style)));
    const out = [];
    let total = 0;
    const take = (face) => {
      if (out.some((f) => normName(f.postscriptName) === normName(face.postscriptName))) return;
      const size = face.bytes.byteLength;
      if (out.length >= EMBED_FACES || size > MAX_FONT_BYTES || total + size > EMBED_TOTAL) throw new Error(EMBED_LIMIT);
      total += size;
      out.push({ ...face, bytes: face.bytes.slice(0) });
    };
    for (const face of Object.values(s.imported)) if (fits(face, namesOf(face))) take(face);
    for (const rec of Object.values(s.system)) {
      if (!wants.some((w) => recordMatches(rec, w.family)) || typeof rec.blob !== 'function') continue;
      let info;
      try {
        const bytes = await readRecord(rec);
        info = { ...inspectFont(bytes), bytes, origin: 'system', catalogId: recordKey(rec) };
        info.family = info.opticalFamily ?? rec.family;
      } catch {
        continue;
      }
      if (fits(info, [...namesOf(info), normName(rec.family)])) take(info);
    }
    // A condensed face may declare the plain family too; the normal one is what the browser
    // picks for the normal stretch.
    const normal = (f) => (f.stretch === '100%' ? 0 : 1);
    return out.sort((a, b) => normal(a) - normal(b));
  }

  function families() {
    const s = store();
    const set = new Map();
    for (const f of [...Object.values(s.imported), ...Object.values(s.system)]) {
      if (validFontName(f.family ?? '')) set.set(normName(f.family), f.family.trim());
    }
    return [...set.values()].sort((a, b) => a.localeCompare(b, 'ko'));
  }

  function sections({ exclude = [] } = {}) {
    const s = store();
    const excluded = new Set(exclude.map(normName));
    const byName = (list) => [...new Map(list.filter((n) => validFontName(n ?? '')).map((n) => [normName(n), n.trim()])).values()];
    const files = byName(Object.values(s.imported).filter((f) => !f.origin).map((f) => f.family));
    const fileKeys = new Set(files.map(normName));
    const system = byName([
      ...Object.values(s.system).map((r) => r.family),
      ...Object.values(s.imported).filter((f) => f.origin === 'system').map((f) => f.family),
    ]).filter((n) => !excluded.has(normName(n)) && !fileKeys.has(normName(n)));
    const sort = (l) => l.sort((a, b) => a.localeCompare(b, 'ko'));
    return [
      { id: 'files', title: '추가한 글꼴', names: sort(files.filter((n) => !excluded.has(normName(n)))) },
      { id: 'system', title: '이 PC의 글꼴', names: sort(system) },
    ].filter((x) => x.names.length > 0);
  }

  function snapshot() {
    const s = store();
    const faces = Object.values(s.loaded).sort((a, b) => (a.postscriptName < b.postscriptName ? -1 : a.postscriptName > b.postscriptName ? 1 : 0));
    return { revision: s.revision, faces: faces.map((f) => ({ ...f })) };
  }

  return {
    store,
    register,
    importFile,
    loadSystem,
    ensureFamily,
    prepareFamilies,
    embeddingFaces,
    families,
    hasFamily: (name) => families().some((f) => normName(f) === normName(name)) || Object.values(store().imported).some((f) => answers(f, name)),
    sections,
    snapshot,
    imported: () => Object.values(store().imported),
  };
}
