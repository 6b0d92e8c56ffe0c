// Tablet notes: the "노트하기" / "노트 열기" entrances, the page-image PDF writer and the progress
// screen. Browser parts get their collaborators through startNote(), so the writer and the tablet
// rule stay importable without a page.

/** Engines whose pages can become a note, with the scale their pages are drawn at. */
export const NOTE_SOURCES = { writer: 2, hwp: 2, slides: 2, spread: 1.5 };

const ON = new Set(['1', 'on']);
const OFF = new Set(['0', 'off']);

function forced(win) {
  let value = null;
  try {
    value = new URL(win.location.href).searchParams.get('note');
  } catch {}
  if (value === null) {
    try {
      value = win.localStorage.getItem('kova-pdf-note');
    } catch {}
  }
  if (value === null) return null;
  const v = String(value).trim().toLowerCase();
  if (ON.has(v)) return true;
  if (OFF.has(v)) return false;
  return null;
}

/** Whether this device gets notes: an override first, else a tablet with more than one touch point. */
export function noteCapable(win = globalThis) {
  const override = forced(win);
  if (override !== null) return override;
  const nav = win.navigator ?? {};
  if (!((nav.maxTouchPoints ?? 0) > 1)) return false;
  const ua = String(nav.userAgent ?? '');
  if (/iPad/.test(ua) || /Macintosh/.test(ua)) return true;
  if (/Android/.test(ua)) {
    const s = win.screen ?? {};
    return Math.min(s.width ?? 0, s.height ?? 0) >= 600;
  }
  return false;
}

const round2 = (n) => Math.round(n * 100) / 100;
const num = (n) => String(round2(n));

/**
 * One PDF page per JPEG: pages are {jpeg: Uint8Array, width, height (pixels), pageWidth, pageHeight (points)}.
 * Every text part is ASCII, so string lengths are byte lengths for the offsets.
 */
export function imagesToPdf(pages) {
  const parts = [];
  let offset = 0;
  const enc = new TextEncoder();
  const put = (part) => {
    const bytes = typeof part === 'string' ? enc.encode(part) : part;
    parts.push(bytes);
    offset += bytes.length;
  };
  const n = pages.length;
  const count = 3 + 3 * n;
  const offsets = new Array(count).fill(0);
  const obj = (id, body) => {
    offsets[id] = offset;
    put(`${id} 0 obj\n`);
    for (const b of Array.isArray(body) ? body : [body]) put(b);
    put('\nendobj\n');
  };

  put('%PDF-1.4\n');
  put(new Uint8Array([0x25, 0xe2, 0xe3, 0xcf, 0xd3, 0x0a]));
  obj(1, '<< /Type /Catalog /Pages 2 0 R >>');
  const kids = pages.map((_, i) => `${3 + 3 * i} 0 R`).join(' ');
  obj(2, `<< /Type /Pages /Count ${n} /Kids [${kids}] >>`);
  pages.forEach((page, i) => {
    const w = num(page.pageWidth);
    const h = num(page.pageHeight);
    const pageId = 3 + 3 * i;
    obj(
      pageId,
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${w} ${h}] /Resources << /XObject << /Im0 ${pageId + 2} 0 R >> >> /Contents ${pageId + 1} 0 R >>`,
    );
    const draw = `q ${w} 0 0 ${h} 0 0 cm /Im0 Do Q`;
    obj(pageId + 1, `<< /Length ${draw.length} >>\nstream\n${draw}\nendstream`);
    const jpeg = page.jpeg instanceof Uint8Array ? page.jpeg : new Uint8Array(page.jpeg);
    obj(pageId + 2, [
      `<< /Type /XObject /Subtype /Image /Width ${page.width} /Height ${page.height} /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length ${jpeg.length} >>\nstream\n`,
      jpeg,
      '\nendstream',
    ]);
  });
  const xref = offset;
  let table = `xref\n0 ${count}\n0000000000 65535 f \n`;
  for (let id = 1; id < count; id++) table += `${String(offsets[id]).padStart(10, '0')} 00000 n \n`;
  put(table);
  put(`trailer\n<< /Size ${count} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`);
  return new Blob(parts, { type: 'application/pdf' });
}

/** Page size in points from a rendered page image. */
export function pagePoints(image, pixelWidth, pixelHeight, scale) {
  const w = image.sourceWidth || pixelWidth / scale;
  const h = image.sourceHeight || pixelHeight / scale;
  return { pageWidth: w * 0.75, pageHeight: h * 0.75 };
}

/** A PDF file name from a document name: its extension replaced by ".pdf". */
export function notePdfName(name) {
  const base = String(name || 'note').replace(/\.[^./\\]+$/, '');
  return `${base || 'note'}.pdf`;
}

// ---- browser part ---------------------------------------------------------------------------------

const ERR_IMAGE = '쪽 그림을 만들지 못했습니다.';
const ERR_EMPTY = '옮길 쪽이 없습니다.';
const ERR_OPEN = '노트를 열지 못했습니다.';
const CTX = 'web-note';
const PURPLE = '#6b4eea';

async function pngToJpeg(blob) {
  const bitmap = await createImageBitmap(blob);
  const canvas = document.createElement('canvas');
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  try {
    const g = canvas.getContext('2d');
    g.fillStyle = '#fff';
    g.fillRect(0, 0, canvas.width, canvas.height);
    g.drawImage(bitmap, 0, 0);
    const jpeg = await new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.88));
    if (!jpeg) throw new Error(ERR_IMAGE);
    return { jpeg: new Uint8Array(await jpeg.arrayBuffer()), width: bitmap.width, height: bitmap.height, blob: jpeg };
  } finally {
    bitmap.close?.();
    // Large canvases hold memory until collected; shrinking frees the backing store now.
    canvas.width = 0;
    canvas.height = 0;
  }
}

const STYLE = `
.tb-note-do{display:none;align-items:center;gap:6px;height:40px;padding:0 16px;border:0;border-radius:20px;background:${PURPLE};color:#fff;font:600 14px/1 inherit;cursor:pointer;margin-inline:6px}
.tb-note-do.is-on{display:inline-flex}
.tb-note-do svg{width:18px;height:18px}
.home-note{height:48px;padding:0 20px;border:1.5px solid #c9c2f5;border-radius:12px;background:transparent;color:#3a22a8;font:600 15px/1 inherit;cursor:pointer;margin-inline-start:8px}
.nx{position:fixed;inset:0;z-index:2147483000;display:flex;flex-direction:column;align-items:center;justify-content:center;gap:14px;background:var(--bg,#f1f2f4);color:inherit;padding:24px}
.nx-row{display:flex;align-items:center;gap:12px;height:190px}
.nx-row img{max-width:220px;max-height:170px;box-shadow:0 2px 10px rgba(0,0,0,.18);animation:nx-rise .3s ease-out}
.nx-ph{width:120px;height:170px;border:2px solid ${PURPLE};border-radius:4px;background:linear-gradient(100deg,transparent 30%,rgba(107,78,234,.18) 50%,transparent 70%) 0 0/200% 100%;animation:nx-shim 1.2s linear infinite}
.nx h2{margin:0;font-size:20px}
.nx-bar{width:min(420px,80vw);height:8px;border-radius:4px;background:#dcdfe5;overflow:hidden}
.nx-bar>i{display:block;height:100%;width:0;background:${PURPLE};transition:width .2s}
.nx-steps{display:flex;gap:16px;list-style:none;margin:0;padding:0}
.nx-steps li{opacity:.55}.nx-steps li.is-now{opacity:1;font-weight:700}
.nx-steps li.is-done{opacity:1;color:#04592a}.nx-steps li.is-done::before{content:"✓ "}
@keyframes nx-rise{from{transform:translateY(12px);opacity:0}to{transform:none;opacity:1}}
@keyframes nx-shim{to{background-position:-200% 0}}
@media (prefers-reduced-motion:reduce){.nx *{animation:none!important;transition:none!important}}
@media print{.tb-note-do,.home-note,.nx{display:none!important}}
.editor-host[data-note-library] [data-kova-pdf] .kpdf-pages{display:none}
.editor-host[data-note-library] [data-kova-pdf] .kpdf-panel{flex:1 1 auto;width:auto;border-right:0}
`;

const PEN =
  '<svg viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M12 20h9"/><path d="M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4z"/></svg>';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const frame = () => new Promise((r) => requestAnimationFrame(() => r()));

/** The progress screen; `close()` removes it and frees the thumbnails. */
function progressScreen(t, name, onStop) {
  const urls = [];
  const nx = document.createElement('div');
  nx.className = 'nx';
  nx.setAttribute('role', 'dialog');
  nx.setAttribute('aria-modal', 'true');
  nx.setAttribute('aria-label', t('노트로 옮기는 중', CTX));
  const row = document.createElement('div');
  row.className = 'nx-row';
  const ph = document.createElement('div');
  ph.className = 'nx-ph';
  row.append(ph);
  const h = document.createElement('h2');
  h.textContent = t('노트로 옮기는 중이에요', CTX);
  const line = document.createElement('p');
  line.className = 'nx-line';
  line.textContent = name;
  const bar = document.createElement('div');
  bar.className = 'nx-bar';
  const fill = document.createElement('i');
  bar.append(fill);
  const steps = document.createElement('ol');
  steps.className = 'nx-steps';
  for (const s of ['문서 읽기', 'PDF 쪽 만들기', '노트 열기']) {
    const li = document.createElement('li');
    li.textContent = t(s, CTX);
    steps.append(li);
  }
  const stop = document.createElement('button');
  stop.type = 'button';
  stop.className = 'btn btn-line nx-stop';
  stop.textContent = t('그만두기', CTX);
  stop.addEventListener('click', onStop);
  nx.append(row, h, line, bar, steps, stop);
  document.body.append(nx);
  stop.focus();
  return {
    step(i) {
      [...steps.children].forEach((li, k) => {
        li.classList.toggle('is-done', k < i);
        li.classList.toggle('is-now', k === i);
      });
      if (i === 2) {
        ph.remove();
        stop.remove();
      }
    },
    progress(text, ratio) {
      line.textContent = text;
      fill.style.width = `${Math.round(ratio * 100)}%`;
    },
    thumb(blob) {
      const url = URL.createObjectURL(blob);
      urls.push(url);
      const img = document.createElement('img');
      img.alt = '';
      img.src = url;
      row.insertBefore(img, ph.isConnected ? ph : null);
      const imgs = row.querySelectorAll('img');
      if (imgs.length > 3) {
        imgs[0].remove();
        URL.revokeObjectURL(urls.shift());
      }
    },
    close() {
      nx.remove();
      for (const u of urls) URL.revokeObjectURL(u);
    },
  };
}

/**
 * The editors draw their pages as images through the page-image kit, a page script that only
 * tablets need: it is loaded beside the shell's own bundle once notes are possible.
 */
function loadPageImages() {
  if (globalThis.KovaPageImages || document.getElementById('kova-page-images')) return;
  const shell = [...document.scripts].find((x) => /\/app\/app\.js(\?|$)/.test(x.src));
  if (!shell) return;
  const script = document.createElement('script');
  script.id = 'kova-page-images';
  script.src = shell.src.replace(/\/app\/app\.js(\?.*)?$/, '/kit/page-images.js');
  script.addEventListener('load', () => document.dispatchEvent(new Event('kova-page-images')));
  document.head.append(script);
}

/**
 * Adds the tablet entrances and publishes window.KovaSuiteNote.
 * deps: {tabs (the tab model), t, fmt, esc, toast, choose, openFile(file) → key|false, newDocument(engine) → key|false}
 */
export function startNote(deps) {
  const { tabs, t, fmt, esc, toast, choose } = deps;
  let busy = false;

  function frontSource() {
    const info = tabs.activeInfo();
    if (!info || !Object.hasOwn(NOTE_SOURCES, info.id) || !info.handle) return null;
    return info;
  }

  async function enterNote(key) {
    for (let i = 0; i < 40; i++) {
      const handle = tabs.handleOfKey(key);
      if (!handle && i > 0) return false;
      if (handle) {
        try {
          if ((await handle.execute('noteEnter')) === true) return true;
        } catch {}
      }
      await sleep(150);
    }
    return false;
  }

  async function makeNote() {
    if (busy) return;
    const src = frontSource();
    if (!src) return;
    busy = true;
    let screen = null;
    const started = Date.now();
    const ctl = new AbortController();
    try {
      const answer = await choose({
        title: t('노트하기', CTX),
        body: fmt('{{0}}(으)로 노트할까요? PDF로 바꿔 노트로 옮깁니다. 펜으로 쓴 내용은 노트에 따로 저장되고, 원본 문서는 바뀌지 않습니다.',
          `<b>${esc(src.name)}</b>`,
        ),
        buttons: [
          { value: 'cancel', label: t('취소', CTX) },
          { value: 'go', label: t('노트로 이동', CTX), kind: 'primary', app: 'pdf' },
        ],
      });
      if (answer !== 'go') return;
      screen = progressScreen(t, src.name, () => ctl.abort());
      screen.step(0);
      const scale = NOTE_SOURCES[src.id];
      const { sources = [] } = (await src.handle.imageSources({})) ?? {};
      const total = sources.length;
      if (!total) throw new Error(t(ERR_EMPTY, CTX));
      screen.step(1);
      const pages = [];
      // An editor that ignores the signal must not hold the screen open after "그만두기".
      const stopped = new Promise((resolve) => ctl.signal.addEventListener('abort', () => resolve({ done: true }), { once: true }));
      const images = src.handle.renderImages({ format: 'png', scale, signal: ctl.signal })[Symbol.asyncIterator]();
      for (;;) {
        const step = await Promise.race([images.next(), stopped]);
        if (step.done || ctl.signal.aborted) break;
        const image = step.value;
        const jpg = await pngToJpeg(image.blob);
        pages.push({ jpeg: jpg.jpeg, width: jpg.width, height: jpg.height, ...pagePoints(image, jpg.width, jpg.height, scale) });
        screen.thumb(jpg.blob);
        const done = pages.length;
        screen.progress(fmt('{{0}} · {{1}}쪽 가운데 {{2}}쪽째', src.name, total, Math.min(done + 1, total)), Math.min(1, done / total));
        await frame();
        if (ctl.signal.aborted) break;
      }
      if (ctl.signal.aborted) {
        images.return?.().catch(() => {});
        return;
      }
      if (!pages.length) throw new Error(t(ERR_EMPTY, CTX));
      screen.step(2);
      const file = new File([imagesToPdf(pages)], notePdfName(src.name), { type: 'application/pdf' });
      const key = await deps.openFile(file);
      if (!key) throw new Error(t(ERR_OPEN, CTX));
      await enterNote(key);
      const left = 800 - (Date.now() - started);
      if (left > 0) await sleep(left);
    } catch (err) {
      if (ctl.signal.aborted || err?.name === 'AbortError') return;
      toast(fmt('노트로 옮기지 못했습니다.<small>{{0}}</small>', esc(err?.message ?? err)), { error: true, ms: 7_000 });
    } finally {
      screen?.close();
      busy = false;
    }
  }

  /**
   * The library opens in an untouched blank PDF: it takes the whole editor instead of standing
   * beside an empty page, until it closes, shows another panel or a document opens (a note chosen
   * or made: the title changes).
   */
  function libraryAlone(host) {
    const root = host?.querySelector('[data-kova-pdf]');
    const panel = root?.querySelector('.kpdf-panel');
    const title = root?.querySelector('.kpdf-title');
    if (!panel || panel.hidden || panel.dataset.panel !== 'notes') return;
    const name = title?.textContent;
    host.setAttribute('data-note-library', '');
    const watch = new MutationObserver(() => {
      if (!panel.hidden && panel.dataset.panel === 'notes' && title?.textContent === name) return;
      host.removeAttribute('data-note-library');
      watch.disconnect();
    });
    watch.observe(root, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ['hidden', 'data-panel'] });
  }

  /** The tab's editor handle once it is ready; null when the tab failed or was closed first. */
  function handleWhenReady(key) {
    return new Promise((resolve) => {
      let off = null;
      let settled = false;
      const look = (snap) => {
        const handle = tabs.handleOfKey(key);
        const tab = snap.tabs.find((x) => x.key === key);
        if (!handle && tab && !tab.failed) return;
        settled = true;
        off?.();
        resolve(handle ?? null);
      };
      off = tabs.onChange(look);
      look(tabs.snapshot());
      if (settled) off();
    });
  }

  async function openLibrary(create = false) {
    if (busy) return;
    busy = true;
    try {
      const info = tabs.activeInfo();
      let key = info && info.id === 'pdf' && info.pristine ? info.key : null;
      if (!key) key = await deps.newDocument('pdf');
      if (!key) throw new Error(t(ERR_OPEN, CTX));
      // A loaded machine can take long to start the editor: its tab says when it is ready or failed.
      const handle = await handleWhenReady(key);
      if (!handle) throw new Error(t(ERR_OPEN, CTX));
      await handle.execute(create ? 'noteNew' : 'noteLibrary');
      libraryAlone(tabs.hostOf?.('pdf'));
    } catch (err) {
      toast(fmt('노트 목록을 열지 못했습니다.<small>{{0}}</small>', esc(err?.message ?? err)), { error: true, ms: 7_000 });
    } finally {
      busy = false;
    }
  }

  const api = { open: () => openLibrary(false), create: () => openLibrary(true), make: makeNote };
  if (!noteCapable(window)) return api;
  loadPageImages();

  window.KovaSuiteNote = { open: api.open, create: api.create };
  document.documentElement.classList.add('note-ok');
  if (!document.getElementById('note-style')) {
    const style = document.createElement('style');
    style.id = 'note-style';
    style.textContent = STYLE;
    document.head.append(style);
  }

  const fill = document.querySelector('.tb-fill');
  let barButton = null;
  if (fill) {
    barButton = document.createElement('button');
    barButton.type = 'button';
    barButton.className = 'tb-note-do';
    barButton.title = t('노트하기 — 이 문서를 노트로 옮겨 펜으로 씁니다', CTX);
    barButton.innerHTML = PEN;
    const label = document.createElement('span');
    label.textContent = t('노트하기', CTX);
    barButton.append(label);
    barButton.addEventListener('click', () => makeNote());
    fill.after(barButton);
  }
  const pickButton = document.querySelector('#drop [data-action="pick"]');
  if (pickButton) {
    const home = document.createElement('button');
    home.type = 'button';
    home.className = 'home-note';
    home.title = t('노트 목록 열기', CTX);
    home.textContent = t('노트 열기', CTX);
    home.addEventListener('click', () => api.open());
    pickButton.after(home);
  }
  // Only an editor that really gives its pages as images can become a note: the others keep no
  // entrance that could only fail. A yes is remembered per editor; a no is asked again next time
  // (a frame editor may expose its pages a moment after it is ready).
  const gives = new WeakSet();
  const givesImages = async (handle) => {
    if (gives.has(handle)) return true;
    try {
      await handle.imageSources({});
    } catch {
      return false;
    }
    gives.add(handle);
    return true;
  };
  let asked = 0;
  let again = 0;
  const follow = async (tries = 0) => {
    const src = frontSource();
    const turn = ++asked;
    const on = !!src && (await givesImages(src.handle));
    if (turn !== asked) return;
    barButton?.classList.toggle('is-on', on);
    // An editor still setting up its pages is asked a few more times.
    clearTimeout(again);
    if (src && !on && tries < 5) again = setTimeout(() => follow(tries + 1), 1_000);
  };
  tabs.onChange(() => follow());
  tabs.onOpen?.(() => follow());
  document.addEventListener('kova-page-images', () => follow());
  follow();
  return api;
}
