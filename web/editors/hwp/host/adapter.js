// The hwp product: the page with its studio, and the adapter the editor handle drives. The
// adapter keeps the last document status it read so that isDirty and change events need no
// export, and follows the active studio across staging opens.
import { KovaMarkdown } from '../../../kit/markdown/index.js';
import { newer } from './editor.js';
import { createHwpPage, studioSettings, studioUrlOf } from './page.js';
import { makeHwpTools } from './tools.js';
import { auditSvg, combineAudits } from './audit.js';
import { pageBlocks } from './markdown.js';

export const FORMATS = ['hwp', 'hwpx', 'hml', 'md', 'json-md'];
const NEW_NAME = '새 문서.hwpx'; // i18n-skip: a file name
const NOT_READY = 'HWP 편집기를 준비하는 중입니다.';
const EDIT_REFRESH_MS = 450;
const BLANK_POLLS = 200;
const BLANK_POLL_MS = 100;
const MARGINS = { section: 0, topMm: 15, bottomMm: 15, leftMm: 20, rightMm: 20, headerMm: 10, footerMm: 10, gutterMm: 0 };
const EDIT_EVENTS = ['keyup', 'paste', 'cut', 'drop', 'compositionend', 'pointerup'];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function createHwpHost({ win, doc, scope }) {
  const options = scope.options ?? {};
  const pageWin = scope.host?.ownerDocument?.defaultView ?? globalThis;
  const global = (name) => win?.[name] ?? pageWin?.[name] ?? globalThis[name] ?? null;
  // The suite page's translation runtime, taken before the overlay's KovaI18n below (the studio's
  // language) hides it from this scope.
  const outerI18n = global('KovaI18n');
  const pageI18n = () => outerI18n;
  // The studio holds the editors' catalogs (the studio's own messages, its errors); the page's
  // catalogs serve what the studio has not loaded.
  const translate = (text) => {
    let studio = null;
    try {
      studio = st.studioWin?.KovaI18n ?? null;
    } catch {
      studio = null;
    }
    const own = typeof studio?.t === 'function' ? studio.t(text) : text;
    if (own !== text) return own;
    return typeof pageI18n()?.t === 'function' ? pageI18n().t(text) : text;
  };
  const lock = { on: false, chrome: 'viewer', touchNavigation: false };

  const st = {
    editor: null,
    iframe: null,
    studioWin: null,
    name: NEW_NAME,
    state: null,
    sig: null,
    blank: null,
    blankSource: null,
    openInPlace: !!options.file,
    disposed: false,
    offs: [],
    titleSent: null,
  };
  let editTimer = null;

  // The language of the studio, switched through the editor handle: the studio's own runtime
  // takes it from a locale message of its parent, as every frame of the suite does.
  let locale = typeof options.locale === 'string' && options.locale ? options.locale : 'ko';
  const studioLocale = () => {
    try {
      return st.studioWin?.KovaI18n?.locale ?? null;
    } catch {
      return null;
    }
  };
  if (scope.overlay) {
    scope.overlay.KovaI18n = Object.freeze({
      get locale() {
        return studioLocale() ?? locale;
      },
      setLocale(next) {
        locale = String(next || 'ko');
        try {
          st.studioWin?.postMessage({ type: 'kova-office-locale', locale }, pageWin.location.origin);
        } catch (err) {
          console.warn(err);
        }
      },
      t: (text) => translate(text),
      format: (text, values) => (typeof pageI18n()?.format === 'function' ? pageI18n().format(text, values) : text),
    });
  }

  const revisionOf = (s) => (s ? `${s.documentEpoch}:${s.changeSeq}` : null);
  const editor = () => {
    if (!st.editor) throw new Error(NOT_READY);
    return st.editor;
  };

  function emitTitle() {
    const dirty = !!st.state?.dirty;
    const key = `${st.name}\u0000${dirty}`;
    if (key === st.titleSent) return;
    st.titleSent = key;
    scope.emit('titlechange', { title: st.name, dirty });
  }

  async function refresh(reason, full = false) {
    const ed = st.editor;
    if (!ed || st.disposed) return st.state;
    let next;
    try {
      next = full ? await ed.getDocumentState() : await ed.getDocumentStatus();
    } catch {
      return st.state;
    }
    if (ed !== st.editor || st.disposed) return st.state;
    const prev = st.state;
    if (prev && !newer(next, prev) && !(next.documentEpoch === prev.documentEpoch && next.changeSeq === prev.changeSeq)) return st.state;
    st.state = { ...next };
    const sig = `${next.documentEpoch}:${next.changeSeq}:${next.dirty}`;
    if (sig !== st.sig) {
      st.sig = sig;
      if (reason) scope.emit('change', { reason, revision: revisionOf(st.state), dirty: !!st.state.dirty });
    }
    emitTitle();
    return st.state;
  }

  const scheduleRefresh = () => {
    clearTimeout(editTimer);
    editTimer = setTimeout(() => refresh('edit'), EDIT_REFRESH_MS);
  };

  async function download({ blob, name, intent }) {
    let handled = false;
    try {
      handled = (await options.onDownload?.({ blob, name, product: 'hwp', intent })) === true;
    } catch (err) {
      console.error(err);
    }
    scope.emit('download', { blob, name, handled, intent });
    scheduleRefresh();
    return handled;
  }

  const themeOf = () => {
    const r = global('KovaTheme')?.resolved?.();
    return r ? { skin: r.skin, theme: r.theme } : null;
  };
  function applyTheme(target = st.studioWin) {
    const t = themeOf();
    let root = null;
    try {
      root = target?.document?.documentElement;
    } catch {
      root = null; // a frame that navigated away
    }
    if (!t || !root) return;
    root.setAttribute('data-skin', String(t.skin));
    root.setAttribute('data-theme', String(t.theme));
  }

  // The page-image kit is a page script; the exporter is made once it is there.
  let imageExporter = null;
  const images = () => (imageExporter ??= global('KovaPageImages')?.create?.(imageSource) ?? null);
  const imageSource = {
    product: 'hwp',
    representation: 'vector',
    available: () => !!st.editor,
    ready: () => ready,
    document: () => st.studioWin?.document ?? globalThis.document,
    async sources() {
      const count = await editor().pageCount();
      return Array.from({ length: count }, (_, index) => ({ index, name: `${index + 1}` }));
    },
    svg: (source) => editor().getPageSvg(source.index),
  };

  const markdown = KovaMarkdown.create(
    async () => {
      const ed = editor();
      // The exact count first: the status gives the count only as far as the document is laid out.
      const count = await ed.pageCount();
      const status = await ed.getDocumentStatus();
      return {
        product: 'hwp',
        name: st.name,
        count,
        async verify() {
          const now = await ed.getDocumentStatus();
          if (ed !== st.editor || now.documentEpoch !== status.documentEpoch || now.changeSeq !== status.changeSeq || now.pageCount !== status.pageCount) {
            throw new Error('변환 중 한글 문서가 바뀌었습니다.');
          }
        },
        page: (index) => markdownPage(ed, index),
      };
    },
    { product: 'hwp' },
  );

  // Called by every studio's first script, also by a staging studio before it is installed.
  function attachStudio(studioWin) {
    if (!st.editor || st.editor.element.contentWindow === studioWin) st.studioWin = studioWin;
    applyTheme(studioWin);
    for (const type of EDIT_EVENTS) studioWin.addEventListener(type, scheduleRefresh, true);
  }

  const settings = studioSettings({
    options,
    lock,
    hooks: {
      download,
      imageExport: () => images()?.openDialog(),
      markdownExport: (format) => markdown.openDialog(format === 'json-md' ? 'json-md' : 'md'),
      theme: themeOf,
      init: (studioWin) => attachStudio(studioWin),
      interactionBlocked: (type) => scope.emit('interactionblocked', { type }),
    },
  });

  const area = doc.body;
  const page = createHwpPage({
    win,
    doc,
    area,
    studioUrl: studioUrlOf(scope.asset?.('studio/index.html') ?? new URL('studio/index.html', pageWin.location.href).href, options),
    options,
    settings,
    translate,
    routeInput: async (input, name) => {
      const opening = global('KovaOfficeOpening');
      return typeof opening?.routeInput === 'function' ? opening.routeInput(input, name, 'hwp') : false;
    },
    loadSession: (kind, name, o) => {
      const loading = global('KovaDocumentLoading');
      return typeof loading?.LoadSession === 'function' ? new loading.LoadSession(kind, name, o) : null;
    },
    exporters: {
      get images() {
        return images();
      },
      markdown,
    },
  });
  win.kovaWriterHwp = page.api;

  const onTheme = () => applyTheme(st.studioWin);
  doc.addEventListener?.('kova-theme-change', onTheme);

  function follow(ed, name) {
    st.editor = ed;
    st.iframe = ed.element;
    st.studioWin = ed.element.contentWindow ?? st.studioWin;
    st.iframe.addEventListener('load', () => applyTheme(ed.element.contentWindow));
    if (name !== undefined) st.name = name;
    st.state = null;
    st.sig = null;
    if (ed.supports('document-change-events-v1')) st.offs.push(ed.onDocumentChanged(() => refresh('agent')));
  }

  async function loadBlank() {
    if (!st.blank && st.blankSource) {
      try {
        st.blank = await styleBlank(st.blankSource);
      } catch (err) {
        // A studio without the page-layout edit still gives a new document, with its own margins.
        console.warn(err);
      }
    }
    const bytes = st.blank ?? st.blankSource;
    if (!bytes) throw new Error('빈 문서를 만들 수 없습니다.');
    await editor().loadFile(bytes.slice(), NEW_NAME, { skipUnsavedGuard: true, suppressDialogs: true });
    st.name = NEW_NAME;
    page.name = NEW_NAME;
  }

  // The studio's own blank with the product's margins, exported as HWPX; loading it again also
  // resets the studio's undo history.
  async function styleBlank(source) {
    const ed = editor();
    if (source) await ed.loadFile(source.slice(), NEW_NAME, { skipUnsavedGuard: true, suppressDialogs: true });
    const state = await ed.getDocumentState();
    await ed.editOfficeDocument({
      operation: 'set_page_layout',
      page: { ...MARGINS },
      expectedDocumentEpoch: state.documentEpoch,
      expectedChangeSeq: state.changeSeq,
      expectedDocumentSha256: state.documentSha256,
    });
    return ed.exportHwpx();
  }

  const ready = (async () => {
    const first = await page.api.ready;
    follow(first, st.openInPlace ? undefined : NEW_NAME);
    st.offs.push(
      page.api.onEditorChanged((ed, name) => {
        follow(ed, name);
        refresh();
      }),
    );
    for (let i = 0; i < BLANK_POLLS; i++) {
      let n = 0;
      try {
        n = await first.pageCount();
      } catch {
        n = 0;
      }
      if (n > 0) break;
      await sleep(BLANK_POLL_MS);
    }
    if (st.openInPlace) {
      try {
        st.blankSource = await first.exportHwpx();
      } catch (err) {
        console.warn(err);
      }
    } else {
      try {
        st.blank = await styleBlank(null);
        await first.loadFile(st.blank.slice(), NEW_NAME, { skipUnsavedGuard: true, suppressDialogs: true });
      } catch (err) {
        console.warn(err);
        st.blankSource = await first.exportHwpx().catch(() => null);
      }
      st.name = NEW_NAME;
      page.name = NEW_NAME;
    }
    if (options.hwp?.chrome && typeof options.hwp.chrome === 'object') await first.chrome.set(options.hwp.chrome);
    if (options.sample === true && !options.file) {
      const bytes = await Promise.resolve(scope.fetchAsset?.('sample.hwp')).catch(() => null);
      if (bytes) {
        await first.loadFile(bytes, 'sample.hwp', { skipUnsavedGuard: true, suppressDialogs: true });
        st.name = 'sample.hwp';
        page.name = 'sample.hwp';
      }
    }
    await refresh();
  })();
  ready.catch(() => {});

  async function readPage(ed, index) {
    const svg = await ed.getPageSvg(index);
    const parsed = new DOMParser().parseFromString(String(svg), 'image/svg+xml');
    const text = parsed.documentElement?.textContent ?? '';
    return { svg: String(svg), text };
  }

  const adapter = {
    formats: FORMATS,
    get images() {
      return images();
    },
    markdown,
    get ready() {
      return ready;
    },
    get native() {
      return st.editor;
    },
    async open(bytes, fileName) {
      const routed = await global('KovaOfficeOpening')?.routeInput?.(bytes, fileName, 'hwp');
      if (routed) return { routed: true };
      let name = fileName ? String(fileName) : 'document';
      if (!/\.(hwp|hwpx|hml)$/i.test(name)) name += '.hwp';
      const inPlace = st.openInPlace;
      st.openInPlace = false;
      await ready;
      try {
        const result = await page.api.openFile(bytes, name, { inPlace });
        st.name = name;
        // Not waited for: the status counts every page, and a long document's first page is shown
        // while the rest are still being laid out.
        refresh().catch(() => {});
        return result;
      } catch (err) {
        if (inPlace) {
          try {
            await loadBlank();
          } catch (blankErr) {
            console.warn(blankErr);
          }
        }
        throw err;
      }
    },
    async newDocument() {
      await ready;
      await loadBlank();
      st.state = null;
      await refresh('new');
      return { name: NEW_NAME };
    },
    async export(format, opts) {
      const fmt = String(format ?? 'hwp').toLowerCase();
      if (fmt === 'md' || fmt === 'json-md') {
        const result = await markdown.convert(opts ?? {});
        return fmt === 'md' ? new Blob([result.markdown], { type: 'text/markdown' }) : new Blob([JSON.stringify(result)], { type: 'application/json' });
      }
      if (fmt !== 'hwp' && fmt !== 'hwpx' && fmt !== 'hml') throw new Error(`HWP 편집기는 hwp · hwpx 로만 내보냅니다: ${format}`);
      const bytes = fmt === 'hwpx' ? await editor().exportHwpx() : fmt === 'hml' ? await editor().exportHml() : await editor().exportHwp();
      if (!bytes || bytes.length === 0) throw new Error('문서를 내보내지 못했습니다.');
      const type = { hwpx: 'application/hwp+zip', hml: 'application/xml', hwp: 'application/x-hwp' }[fmt];
      return new Blob([bytes], { type });
    },
    async exportWithReport(format) {
      if (format !== 'hwpx') throw new Error('HWP automation exports HWPX only.');
      const bytes = await editor().exportHwpx();
      return { bytes, report: { mode: 'native', preservation: 'requires_host_validation' } };
    },
    async fontState() {
      await ready;
      const sw = st.studioWin;
      if (!sw) throw new Error('HWP font environment is not ready.');
      if (typeof sw.rhwpStudio?.prepareDocumentFonts !== 'function') throw new Error('HWP document font preparation is unavailable.');
      await sw.rhwpStudio.prepareDocumentFonts();
      const local = global('KovaLocalFonts');
      const snapshot = (await local?.snapshot?.()) ?? { revision: 0, faces: [] };
      for (const face of snapshot.faces ?? []) await local?.ensureFamily?.(face.family, sw.document);
      const seen = new Map();
      for (const f of sw.document.fonts ?? []) {
        try {
          await f.load();
        } catch {
          // reported through its status
        }
        const entry = { family: f.family, weight: f.weight, style: f.style, status: f.status };
        seen.set(JSON.stringify(entry), entry);
      }
      await sw.document.fonts?.ready;
      const cssFaces = [...seen.entries()].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)).map(([, v]) => v);
      return { ...snapshot, cssFaces };
    },
    async importFont(file) {
      await ready;
      const fonts = st.studioWin?.KovaOfficeFonts;
      if (typeof fonts?.importFile !== 'function') throw new Error('HWP local font registration is not available.');
      return fonts.importFile(file);
    },
    setInteractionLock(locked, o = {}) {
      lock.on = !!locked;
      lock.chrome = o.chrome === 'keep' ? 'keep' : 'viewer';
      lock.touchNavigation = o.touchNavigation === true;
      const sw = st.studioWin;
      sw?.__kovaEmbedApplyLock?.();
      if (locked && sw) {
        const d = sw.document;
        const target = d.activeElement ?? d.body;
        target?.dispatchEvent(new sw.KeyboardEvent('keydown', { key: 'Escape', code: 'Escape', keyCode: 27, bubbles: true, cancelable: true }));
        for (const dialog of d.querySelectorAll('dialog[open]')) dialog.close();
        d.activeElement?.blur?.();
        sw.getSelection?.()?.removeAllRanges();
      }
    },
    isDirty: () => !!st.state?.dirty,
    async acknowledgeSaved(info = {}) {
      const studio = st.studioWin?.rhwpStudio;
      if (typeof studio?.acknowledgeSaved !== 'function') throw new Error('HWP guarded save acknowledgement is unavailable.');
      const ok = (await studio.acknowledgeSaved({ documentEpoch: info.documentEpoch, changeSeq: info.changeSeq })) === true;
      await refresh('save');
      return ok;
    },
    async info() {
      const s = await refresh(undefined, true);
      const pageCount = await editor().pageCount(); // exact: the status counts only the pages laid out so far
      return {
        product: 'hwp',
        name: st.name,
        dirty: !!s?.dirty,
        readOnly: false,
        revision: revisionOf(s),
        pageCount,
        format: s?.format ?? null,
        documentEpoch: s?.documentEpoch ?? null,
        changeSeq: s?.changeSeq ?? null,
        documentSha256: s?.documentSha256 ?? null,
      };
    },
    async read({ page: index = 0, all = false, limit = 30000 } = {}) {
      const ed = editor();
      const state = await refresh(undefined, true);
      let selection = null;
      try {
        selection = await ed.getSelectionContext();
      } catch {
        selection = null;
      }
      const pageCount = await ed.pageCount(); // exact: the status counts only the pages laid out so far
      const base = { product: 'hwp', name: st.name, state, selection, pageCount };
      if (!all) {
        if (!Number.isInteger(index) || index < 0 || index >= pageCount) throw new Error(`page 는 0~${pageCount - 1} 이어야 합니다.`);
        const { svg, text } = await readPage(ed, index, limit);
        const compact = text.replace(/\s+/g, '');
        return {
          ...base,
          page: index,
          text: text.slice(0, limit),
          compactText: compact.slice(0, limit),
          svgLength: svg.length,
          truncated: text.length > limit || compact.length > limit,
          layoutAudit: auditSvg(svg, index),
        };
      }
      const pages = [];
      let used = 0;
      let truncated = false;
      for (let i = 0; i < pageCount; i++) {
        if (used >= limit) {
          truncated = true;
          break;
        }
        const { svg, text } = await readPage(ed, i, limit);
        const take = text.slice(0, limit - used);
        if (take.length < text.length) truncated = true;
        used += take.length;
        pages.push({ page: i, text: take, layoutAudit: auditSvg(svg, i) });
      }
      const text = pages.map((p) => p.text).join('\n');
      const read = new Set(pages.map((p) => p.page));
      const missing = Array.from({ length: pageCount }, (_, i) => i).filter((i) => !read.has(i));
      return {
        ...base,
        pages,
        text,
        compactText: text.replace(/\s+/g, '').slice(0, limit),
        truncated,
        layoutAudit: combineAudits(pages.map((p) => p.layoutAudit), missing),
      };
    },
    async selection() {
      try {
        return st.editor ? await st.editor.getSelectionContext() : null;
      } catch {
        return null;
      }
    },
    async reveal(target) {
      const t = target && typeof target === 'object' && 'target' in target ? target.target : target;
      if (!t || typeof t !== 'object') throw new Error('target 이 필요합니다: {section, paragraph, length}');
      return editor().focusTarget({ kind: 'body_paragraph', section: t.section, paragraph: t.paragraph, charOffset: 0, length: t.length });
    },
    async capture({ page: index = 0, maxSize = 2048 } = {}) {
      let shot = null;
      const exporter = images();
      if (exporter) {
        for await (const r of exporter.render({ indexes: [index], format: 'png', maxWidth: Math.min(2048, maxSize) })) {
          shot = r;
          break;
        }
      }
      if (!shot?.blob) throw new Error('쪽 이미지를 만들지 못했습니다.');
      const bytes = new Uint8Array(await shot.blob.arrayBuffer());
      let bin = '';
      for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return { mime: 'image/png', base64: btoa(bin), width: shot.width, height: shot.height, page: index };
    },
    tools: makeHwpTools({ editor, studioWin: () => st.studioWin, ready: () => ready, refresh, revisionOf }),
    async execute(command, args) {
      const result = await editor().commands.execute(command, args, { allowDialog: false });
      scheduleRefresh();
      return result;
    },
    async undo() {
      const result = await editor().commands.execute('edit:undo', undefined, { allowDialog: false });
      await refresh('undo');
      return result;
    },
    async redo() {
      const result = await editor().commands.execute('edit:redo', undefined, { allowDialog: false });
      await refresh('redo');
      return result;
    },
    focus() {
      st.iframe?.focus();
      st.studioWin?.focus();
      // Focusing the frame alone leaves the studio's body focused, where typed keys and Ctrl+S go nowhere.
      st.studioWin?.document?.getElementById('hs-input')?.focus({ preventScroll: true });
    },
    dispose() {
      if (st.disposed) return;
      st.disposed = true;
      clearTimeout(editTimer);
      for (const off of st.offs.splice(0)) off();
      doc.removeEventListener?.('kova-theme-change', onTheme);
      if (page.active) page.dispose();
      else {
        page.dispose();
        area.querySelector?.('iframe[data-kova-hwp-studio]')?.remove();
      }
    },
  };
  return adapter;
}

// Page data for Markdown: the studio's page tree with the page's pictures made portable and a
// crop of the page SVG for content that has no text structure.
async function markdownPage(ed, index) {
  const [data, svgText] = await Promise.all([ed.getMarkdownPage(index), ed.getPageSvg(index)]);
  const svg = new DOMParser().parseFromString(String(svgText), 'image/svg+xml').documentElement;
  for (const el of [...svg.getElementsByTagName('script')]) el.remove();
  const warnings = [];
  const images = [];
  const portable = globalThis.KovaMarkdown?.portableImage ?? KovaMarkdown.portableImage;
  for (const el of [...svg.getElementsByTagName('image')]) {
    const href = el.getAttribute('href') ?? el.getAttributeNS('http://www.w3.org/1999/xlink', 'href');
    if (!href) continue;
    try {
      const url = await portable(href, globalThis.location?.href, warnings);
      if (url) images.push(url);
    } catch (err) {
      console.warn(err);
    }
  }
  const source = new XMLSerializer().serializeToString(svg);
  const crop = (box) => {
    if (!box || !(box.w > 0) || !(box.h > 0)) return null;
    const copy = new DOMParser().parseFromString(source, 'image/svg+xml').documentElement;
    copy.setAttribute('viewBox', `${box.x} ${box.y} ${box.w} ${box.h}`);
    copy.setAttribute('width', String(box.w));
    copy.setAttribute('height', String(box.h));
    const bytes = new TextEncoder().encode(new XMLSerializer().serializeToString(copy));
    let bin = '';
    for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return `data:image/svg+xml;base64,${btoa(bin)}`;
  };
  const page = pageBlocks(data, { images, crop });
  page.warnings = [...new Set([...page.warnings, ...warnings])];
  return page;
}
