// KovaOfficeOpening: hands a file that another product opens to the embedding host, converts
// old Word files for the word processor, and sets the filter of the editors' open pickers.
// `window` and `document` are free names: inside a product bundle they are the instance's own.
import { LoadSession } from '../loading/session.js';
import { ACCEPT, FORMATS, extensionOf, productOfExtension } from './formats.js';

export const LEGACY_MAX = 64 * 1_048_576;
const TOO_LARGE = '구형 Office 문서는 64 MiB까지 변환할 수 있습니다. 파일을 나누거나 새 형식으로 저장한 뒤 열어 주세요.';
const NOTHING = '변환할 수 있는 내용이 없습니다.';
const NO_CONVERTER = '구형 Office 문서 변환 엔진을 사용할 수 없습니다.';
const PICKERS = ['#file-input', '#fileinput', '.tv-file'];

const pageWindow = () => (typeof window === 'undefined' ? null : window);

/** The product that opens a file of this name, or null. The content is not examined. */
export function productFor(name) {
  const ext = extensionOf(name);
  return ext === null ? null : productOfExtension(ext);
}

function studioOpener(win) {
  try {
    const fn = win?.frameElement?.__kovaOfficeOpen;
    return typeof fn === 'function' ? fn : null;
  } catch {
    return null; // a frame of another origin
  }
}

/** True when the file went to its own product; false when the caller opens it itself. */
export async function route(file, current) {
  const product = productFor(file?.name);
  if (!product || product === current) return false;
  const win = pageWindow();
  if (typeof win?.KOVA_OFFICE_ROUTE === 'function') {
    await win.KOVA_OFFICE_ROUTE(file, product);
    return true;
  }
  const open = studioOpener(win);
  if (open) {
    await open(file, product);
    return true;
  }
  return false;
}

export async function routeInput(input, name, current) {
  const product = productFor(name);
  if (!product || product === current) return false;
  return route(new File([input], String(name)), current);
}

// The page's converter client: made once per maker, forgotten again when it fails or is
// cancelled.
let client = null;
let clientMaker = null;
function legacyClient(maker) {
  const make = maker ?? pageWindow()?.KOVA_OFFICE_LEGACY;
  if (typeof make !== 'function') return Promise.reject(new Error(NO_CONVERTER));
  if (!client || clientMaker !== make) {
    const made = Promise.resolve().then(() => make());
    client = made;
    clientMaker = make;
    made.catch(() => {
      if (client === made) client = null;
    });
  }
  return client;
}

function forget(which) {
  if (client === which) client = null;
}

/**
 * Converts an old Office file: {bytes, name: "<base>-converted.<format>", report}. `legacy` is the
 * caller's converter maker, for an editor whose instance globals this page-level router cannot see.
 */
export async function convertLegacy(file, format, { legacy } = {}) {
  if (!(file?.size <= LEGACY_MAX)) throw new Error(TOO_LARGE);
  const name = String(file.name ?? '문서');
  const session = new LoadSession('legacy', name);
  try {
    const bytes = await session.read(file);
    session.progress('변환 엔진을 준비하는 중…');
    const pending = legacyClient(typeof legacy === 'function' ? legacy : undefined);
    const converter = await session.race(pending);
    session.throwIfAborted();
    const offCancel = session.onCancel(() => {
      converter.reset();
      forget(pending);
    });
    let answer;
    try {
      session.progress('문서를 변환하는 중…');
      answer = await session.race(converter.convert(bytes, { filename: name, mode: 'best-effort' }));
    } finally {
      offCancel();
    }
    if (answer?.error || !(answer?.bytes?.length > 0)) throw new Error(answer?.error ? String(answer.error) : NOTHING);
    const dot = name.lastIndexOf('.');
    const base = dot > 0 ? name.slice(0, dot) : name;
    return { bytes: answer.bytes, name: `${base}-converted.${format}`, report: answer.report };
  } finally {
    session.close();
  }
}

/** Gives the editor's primary open picker the suite's filter; returns that input or null. */
export function configureInputs(doc = typeof document === 'undefined' ? null : document) {
  if (!doc) return null;
  for (const selector of PICKERS) {
    const input = doc.querySelector(selector);
    if (input && input.tagName === 'INPUT' && input.type === 'file') {
      if (input.accept !== ACCEPT) input.accept = ACCEPT;
      return input;
    }
  }
  return null;
}

/** Applies the filter once the document is parsed and again on every click on a picker. */
export function watchInputs(doc) {
  const run = () => configureInputs(doc);
  if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', run, { once: true });
  else run();
  doc.addEventListener(
    'click',
    (e) => {
      const t = e.target;
      if (t && typeof t.matches === 'function' && PICKERS.some((s) => t.matches(s))) run();
    },
    true,
  );
}

export function makeOpening() {
  return Object.freeze({
    formats: FORMATS,
    accept: ACCEPT,
    productFor,
    route,
    routeInput,
    convertLegacy,
    configureInputs: () => configureInputs(),
  });
}
