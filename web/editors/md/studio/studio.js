// The Markdown studio page: source editor, preview, outline and ribbon, and the interface
// kovaWriterMd that the product's host (or any page embedding this one) drives.
import '../../../kit/kova-tokens.css';
import '../../../kit/kova-ribbon-open.css';
import 'katex/dist/katex.css';
import './studio.css';
import { attach as fitRibbon } from '../../../kit/ribbon/fit.js';
import { attach as centreTitle } from '../../../kit/ribbon/title.js';
import { extensionOf, productOfExtension } from '../../../kit/opening/formats.js';
import { MARKDOWN_NAME, MAX_TEXT_BYTES, TOO_LARGE } from '../text/encoding.js';
import { defineInterface } from './api.js';
import { makeDocFile } from './doc.js';
import { createEditor } from './editor.js';
import { LOCALE_EVENT } from '../../../kit/i18n/runtime.js';
import { startI18n, t } from './i18n.js';
import { lockInput } from './lock.js';
import { installPaste } from './paste.js';
import { makeSaver } from './save.js';
import { loadSettings, saveSettings } from './settings.js';
import { extensionsUsed, flagsFor, headingsOf } from './syntax.js';
import { makeUi } from './ui.js';

const MODES = ['live', 'split', 'source', 'read'];
const NOT_MARKDOWN = '{{0}} 은(는) Markdown 문서가 아닙니다.';
const UNSAVED = '저장하지 않은 변경 사항이 있습니다. 버리고 여시겠습니까?';

const html = document.documentElement;
const viewer = html.hasAttribute('data-md-viewer');
let host = null;
try {
  host = window.frameElement?.__kovaMd ?? null;
} catch {
  host = null; // a frame of another origin
}

const routeTo = () => {
  try {
    const fn = window.frameElement?.__kovaOfficeOpen;
    return typeof fn === 'function' ? fn : null;
  } catch {
    return null;
  }
};

startI18n();
const settings = loadSettings(localStorage);
const persist = () => saveSettings(localStorage, settings);
const ui = makeUi(document);
const file = makeDocFile();
let readOnly = viewer;
const startMode = settings.rememberMode ? settings.lastMode ?? settings.mode : settings.mode;
let mode = viewer ? 'read' : MODES.includes(startMode) ? startMode : 'live';
let renderTimer = 0;
let syncing = false;

const flags = () => flagsFor(settings.preset, settings.ext);
// The preview (the parser, formulas and the sanitiser) loads once the source has been shown, so
// that a document's text appears without waiting for it.
let preview = null;
let previewLoad = null;
function loadPreview() {
  previewLoad ??= import('./preview.js').then(
    (m) => {
      preview = m.createPreview(ui.preview);
    },
    (err) => {
      previewLoad = null; // the next render tries again
      ui.note(String(err?.message ?? err));
      throw err;
    },
  );
  return previewLoad;
}

// State reports: at once for opening and saving, once per frame while typing, so a key costs
// the host one report however fast it comes.
let stateFrame = 0;
let shownState = '';
function reportState(extra = {}) {
  cancelAnimationFrame(stateFrame);
  stateFrame = 0;
  const shown = `${file.name}|${file.dirty}|${readOnly}`;
  if (shown !== shownState) {
    shownState = shown;
    ui.showName(file.name, file.dirty, readOnly);
  }
  host?.onState?.({ name: file.name, dirty: file.dirty, revision: file.revision, readOnly, ...extra });
}
// The save state is set in code, not from the page's text: it is written again in a new language (also
// once that language's catalog has arrived).
document.addEventListener(LOCALE_EVENT, () => {
  if (shownState) ui.showName(file.name, file.dirty, readOnly);
});
function reportEdit() {
  if (!stateFrame) stateFrame = requestAnimationFrame(() => reportState());
}

const editor = createEditor(ui.source, {
  fontSize: settings.sourceFont,
  lineNumbers: settings.lineNumbers,
  wrap: settings.wrap,
  onChange() {
    file.edited();
    reportEdit();
    scheduleRender();
  },
  onSelection() {
    if (mode === 'live' && settings.sync) followCursor();
  },
});

function followCursor() {
  preview?.scrollToLine(editor.selection().line);
}

// Rendering waits for a pause in typing, longer for long texts, so keys are never held up by
// the preview of a large document. One timer serves a whole burst of keys.
let lastEdit = 0;
function scheduleRender() {
  lastEdit = performance.now();
  if (mode === 'source' || renderTimer) return;
  const wait = () => {
    const quiet = Math.min(1200, 120 + editor.length() / 2000);
    const left = lastEdit + quiet - performance.now();
    renderTimer = left > 0 ? setTimeout(wait, left) : 0;
    if (left <= 0) renderNow();
  };
  renderTimer = setTimeout(wait, Math.min(1200, 120 + editor.length() / 2000));
}
function renderNow() {
  clearTimeout(renderTimer);
  renderTimer = 0;
  const text = editor.text();
  if (preview) preview.update(text, flags());
  else loadPreview().then(() => !renderTimer && mode !== 'source' && renderNow(), () => {});
  ui.showOutline(headingsOf(text));
  ui.showInfo({ encoding: file.encoding, bom: file.bom, eol: file.eol, lines: editor.lineCount(), chars: text.length });
}
// A newly opened text shows in the source first: the preview follows once that is painted (or
// soon, where a hidden page paints no frames). A long text's preview shows its first screens
// from a parse of its beginning, and the whole parse comes after that is painted.
const HEAD_LINES = 400;
function headOf(text) {
  let at = 0;
  for (let n = 0; n < HEAD_LINES && at >= 0; n++) at = text.indexOf('\n', at + 1);
  const cut = at < 0 ? -1 : text.indexOf('\n\n', at);
  return cut < 0 ? null : text.slice(0, cut);
}
// Runs fn after the next frame (with `idle`, once the page is idle after it), or after `late` ms
// where a hidden page paints no frames; renderNow or a newer call cancels it.
function afterPaint(fn, { idle = false, late = 250 } = {}) {
  clearTimeout(renderTimer);
  const id = setTimeout(() => renderTimer === id && fn(), late);
  renderTimer = id;
  const go = () => renderTimer === id && fn();
  // Without idle callbacks (WebKit) the `late` timer stands in.
  requestAnimationFrame(() => (idle ? window.requestIdleCallback?.(go, { timeout: 300 }) : setTimeout(go, 0)));
}
function renderAfterPaint() {
  afterPaint(function showHead() {
    if (!preview) {
      const id = renderTimer;
      return void loadPreview().then(() => renderTimer === id && showHead(), () => {});
    }
    const head = headOf(editor.text());
    if (!head) return renderNow();
    preview.update(head, flags());
    afterPaint(renderNow, { idle: true, late: 1000 });
  });
}

function setMode(next) {
  if (!MODES.includes(next)) return false;
  mode = next;
  html.setAttribute('data-mode', mode);
  if (!viewer) {
    settings.lastMode = mode;
    persist();
  }
  if (mode !== 'source') renderNow();
  return true;
}

function info() {
  const text = editor.text();
  return {
    name: file.name,
    dirty: file.dirty,
    revision: file.revision,
    encoding: file.encoding,
    eol: file.eol,
    bom: file.bom,
    chars: text.length,
    lines: editor.lineCount(),
    mode,
    readOnly,
    headings: headingsOf(text),
    extensions: extensionsUsed(text),
    flags: flags(),
  };
}

function ask(text, yes) {
  return ui.ask(text, yes);
}

const saver = makeSaver({
  file,
  editor,
  host,
  flags,
  ui,
  ask,
  isReadOnly: () => readOnly,
  afterSave: () => reportState(),
});

function loadText(text) {
  editor.setText(text, true);
  editor.setReadOnly(readOnly);
  ui.showOutline(headingsOf(text));
  if (mode !== 'source') renderAfterPaint();
}

async function open(data, name, options = {}) {
  // A file past the limit is refused before it is read into memory.
  if (data instanceof Blob && data.size > MAX_TEXT_BYTES && MARKDOWN_NAME.test(String(name ?? data.name ?? ''))) throw new Error(TOO_LARGE);
  const bytes = await toBytes(data);
  const fileName = String(name ?? data?.name ?? '');
  if (!MARKDOWN_NAME.test(fileName)) {
    // Another product's file goes to the embedding host, which opens it in that product.
    const ext = extensionOf(fileName);
    const product = ext === null ? null : productOfExtension(ext);
    const hand = routeTo();
    if (!product || product === 'md' || !hand) throw new Error(NOT_MARKDOWN.replace('{{0}}', fileName));
    await hand(new File([bytes], fileName), product);
    return { ok: true, routed: true };
  }
  if (options.ask !== false && file.dirty && !(await ask(t(UNSAVED), t('버리고 열기')))) {
    const err = new Error('cancelled');
    err.cancelled = true;
    throw err;
  }
  const read = file.open(bytes, fileName);
  loadText(read.text);
  for (const w of read.warnings) ui.note(t(w));
  reportState({ opened: true });
  return { ok: true, chars: read.text.length, encoding: read.encoding, eol: read.eol, warnings: read.warnings };
}

async function toBytes(data) {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  if (data instanceof Blob) return new Uint8Array(await data.arrayBuffer());
  if (typeof data === 'string') return new TextEncoder().encode(data);
  throw new TypeError('open(): bytes, Blob or File');
}

function newDocument(text = '', name) {
  file.reset(name ?? undefined);
  loadText(String(text));
  reportState({ opened: true });
  return { ok: true };
}

function setReadOnly(on) {
  readOnly = !!on;
  editor.setReadOnly(readOnly);
  html.toggleAttribute('data-readonly', readOnly);
  reportState();
  return readOnly;
}

const lock = lockInput(window, (type) => host?.blocked?.(type));

function setTheme(theme = {}) {
  if (theme.skin !== undefined) html.setAttribute('data-skin', String(theme.skin));
  if (theme.mode !== undefined) {
    let m = String(theme.mode);
    if (m === 'system') m = matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
    html.setAttribute('data-theme', m);
  }
}

function search(query) {
  const q = String(query ?? '');
  const { total, first } = editor.find(q);
  ui.showFind(q, total);
  const line = first >= 0 ? editor.lineOf(first) : null;
  if (line && mode !== 'source') preview?.scrollToLine(line);
  return { query: q, total, count: first >= 0 ? 1 : 0, line };
}

const commands = {
  open: () => ui.pickFile().then((f) => f && open(f, f.name)),
  save: () => saver.save(false),
  saveAs: () => saver.save(true),
  bold: () => editor.wrapSelection('**'),
  italic: () => editor.wrapSelection('*'),
  strike: () => editor.wrapSelection('~~'),
  code: () => editor.wrapSelection('`'),
  h1: () => editor.prefixLines('# '),
  h2: () => editor.prefixLines('## '),
  h3: () => editor.prefixLines('### '),
  quote: () => editor.prefixLines('> '),
  ul: () => editor.prefixLines('- '),
  ol: () => editor.prefixLines('1. '),
  task: () => editor.prefixLines('- [ ] '),
  link: () => editor.wrapSelection('[', '](https://)'),
  image: () => editor.insert('![](image.png)'),
  table: () => editor.insert('\n| 항목 | 내용 |\n| --- | --- |\n|  |  |\n'), // i18n-skip: document content
  hr: () => editor.insert('\n---\n'),
  codeblock: () => editor.wrapSelection('\n```\n', '\n```\n'),
  math: () => editor.wrapSelection('$', '$'),
  mermaid: () => editor.insert('\n```mermaid\ngraph TD\n  A --> B\n```\n'),
  graphviz: () => editor.insert('\n```dot\ndigraph { a -> b }\n```\n'),
  abc: () => editor.insert('\n```abc\nX:1\nK:C\nCDEF GABc|\n```\n'),
  note: () => editor.wrapSelection('\n::: note\n', '\n:::\n'),
  toc: () => editor.insert('\n[[toc]]\n'),
  undo: () => editor.undo(),
  redo: () => editor.redo(),
  print: () => print(),
  find: () => ui.focusFind(),
};
function execute(command) {
  const name = String(command);
  if (name.startsWith('mode:')) return setMode(name.slice(5));
  if (name.startsWith('export:')) return saver.download(name.slice(7));
  if (name.startsWith('toggle:')) return toggle(name.slice(7));
  const fn = commands[name];
  if (!fn) return false;
  if (readOnly && !['open', 'save', 'saveAs', 'print', 'find'].includes(name)) return false;
  const out = fn();
  if (out && typeof out.then === 'function') out.catch((err) => err?.cancelled || ui.note(String(err?.message ?? err)));
  if (!['open', 'save', 'saveAs', 'print', 'find'].includes(name)) editor.focus();
  return true;
}
function toggle(key) {
  if (!['nav', 'lineNumbers', 'wrap', 'sync'].includes(key)) return false;
  settings[key] = !settings[key];
  persist();
  if (key === 'lineNumbers') editor.setLineNumbers(settings.lineNumbers);
  if (key === 'wrap') editor.setWrap(settings.wrap);
  html.toggleAttribute('data-nav', settings.nav);
  return settings[key];
}

function print() {
  if (!preview) return void loadPreview().then(print, () => {});
  renderNow();
  window.print();
}

const SHORTCUTS = Object.freeze([
  { keys: 'Ctrl+S', command: 'save' },
  { keys: 'Ctrl+Shift+S', command: 'saveAs' },
  { keys: 'Ctrl+O', command: 'open' },
  { keys: 'Ctrl+B', command: 'bold' },
  { keys: 'Ctrl+I', command: 'italic' },
  { keys: 'Ctrl+F', command: 'find' },
  { keys: 'Ctrl+P', command: 'print' },
  { keys: 'Ctrl+Z', command: 'undo' },
  { keys: 'Ctrl+Y', command: 'redo' },
]);
window.addEventListener('keydown', (e) => {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
  const key = `${e.shiftKey ? 'Shift+' : ''}${e.key.length === 1 ? e.key.toUpperCase() : e.key}`;
  const hit = SHORTCUTS.find((s) => s.keys === `Ctrl+${key}`);
  if (!hit || hit.command === 'undo' || hit.command === 'redo') return;
  e.preventDefault();
  execute(hit.command);
});

// Ribbon, outline, search box and scroll sync.
ui.onCommand(execute);
ui.onOutline((line) => {
  editor.goToLine(line);
  if (mode !== 'source') preview?.scrollToLine(line);
});
ui.onFind((q) => search(q));
editor.view.scrollDOM.addEventListener('scroll', () => {
  if (!preview || !settings.sync || mode !== 'split' || syncing) return;
  syncing = true;
  preview.scrollToLine(editor.topLine());
  requestAnimationFrame(() => (syncing = false));
});
ui.preview.addEventListener('scroll', () => {
  if (!preview || !settings.sync || mode !== 'split' || syncing) return;
  syncing = true;
  editor.scrollToLine(preview.topLine());
  requestAnimationFrame(() => (syncing = false));
});
installPaste(editor, () => settings.pasteMode);

const ribbon = document.getElementById('ribbon');
let ribbonFit = null;
let titleCentre = null;
html.setAttribute('data-chrome', host?.chrome ?? 'full');
html.toggleAttribute('data-nav', settings.nav);
html.setAttribute('data-mode', mode);
if (host?.theme) setTheme(host.theme);

defineInterface(window, {
  ready: (async () => {
    // The ribbon fits again when the fonts have loaded: start-up need not wait for them.
    await null;
    ribbonFit = fitRibbon(ribbon, {}, window);
    titleCentre = centreTitle(document.querySelector('.sro-titletabs'));
    if (host?.readOnly || viewer) setReadOnly(true);
    reportState();
    // The empty preview follows the first frame; an opened document or a mode may ask sooner.
    if (mode !== 'source') afterPaint(renderNow);
  })(),
  open,
  openFile: (f) => open(f, f.name),
  newDocument,
  text: () => editor.text(),
  setText(text) {
    if (readOnly) return false;
    editor.replaceRange(0, editor.length(), String(text));
    return true;
  },
  info,
  read(args = {}) {
    const all = editor.text().split('\n');
    if (Array.isArray(args.lines)) {
      const [first, last] = args.lines;
      return { text: all.slice(Math.max(0, first - 1), Math.max(0, last)).join('\n'), lines: all.length };
    }
    return { text: all.join('\n'), lines: all.length };
  },
  selection: () => editor.selection(),
  render() {
    if (!preview) return loadPreview().then(() => (renderNow(), preview.html()));
    renderNow();
    return preview.html();
  },
  export: (format) => saver.exportBlob(format),
  isDirty: () => file.dirty,
  acknowledgeSaved(revision) {
    file.markSaved(revision);
    reportState();
    return !file.dirty;
  },
  undo: () => editor.undo(),
  redo: () => editor.redo(),
  setReadOnly,
  setInteractionLock: (on) => lock.set(!!on),
  setViewChrome: (on) => html.toggleAttribute('data-viewer-chrome', !!on),
  search,
  setMode,
  execute,
  insert(text) {
    if (readOnly) return false;
    editor.insert(String(text));
    return true;
  },
  replaceRange(from, to, text) {
    if (readOnly) return false;
    editor.replaceRange(from, to, String(text));
    return true;
  },
  /** The reading view's text size (1 is the studio's own). */
  get previewScale() {
    return preview?.scale ?? 1;
  },
  setPreviewScale(z) {
    const to = Math.min(3, Math.max(0.5, Number(z) || 1));
    return preview ? (preview.setScale(to), true) : loadPreview().then(() => (preview.setScale(to), true));
  },
  goToLine(line) {
    editor.goToLine(Number(line));
    if (mode !== 'source') preview?.scrollToLine(Number(line));
    return true;
  },
  select: (from, to) => editor.select(from, to),
  focus: () => editor.focus(),
  print,
  setTheme,
  setLocale: (locale) => window.KovaI18n?.setLocale(locale),
  shortcuts: SHORTCUTS,
  get ribbonFit() {
    return ribbonFit;
  },
  get titleCentre() {
    return titleCentre;
  },
});
