// The tab model: one tab per open document, each with one mounted editor driven only through
// its handle. Tabs in the background stay mounted, hidden and inert.
import { ENGINES, RAIL_ENGINE, engineFor, isEngine, isRail, untitledName } from './engines.js';
import { docToDocx } from './legacy.js';
import { applyReading, downloadWith, printWith } from './tab-actions.js';
import { hideLoader, makeHost, showFailure, showLoading } from './tab-host.js';
import { askUnsaved } from '../kit/saving.js';
import { recoveryOn } from '../kit/recovery-setting.js';
import { esc, fileName, fmt, languageReady, t, toast } from './ui.js';
import { isWordName, wordRoute } from './word-route.js';
import { FORMATS_TEXT } from './formats.js';
import { asRtf, isJtdName, isRtf, tellUnopenable } from './jtd.js';
import { hostSaves, noteEditorDownload, noteExport, waitSaved } from './host-saves.js';

export { ACCEPT, FORMATS_TEXT } from './formats.js';
export { engineFor };

let loader = null;
let stage = null;
let locale = window.KovaI18n?.locale ?? 'ko';
let mode = 'light';
let lastWriter = 'writer';
let active = null;
let counter = 0;
let gate = null;
let ribbonFolding = false;
const tabs = [];
let recent = [];
const changeListeners = new Set();
const themeListeners = new Set();
const openListeners = new Set();
const warmed = new Set();

/** The embed loader ({mount, preload}) and the stage element the hosts go into. */
export function configure({ loader: l, stage: s } = {}) {
  if (l) loader = l;
  if (s) stage = s;
}

/** The ribbon-folding preference: off keeps the presentation editor's ribbon open at start. */
export function setRibbonFolding(on) {
  ribbonFolding = !!on;
}

const subscribe = (set) => (fn) => {
  if (typeof fn !== 'function') return () => {};
  set.add(fn);
  return () => set.delete(fn);
};
export const onChange = subscribe(changeListeners);
export const onThemeRequest = subscribe(themeListeners);
export const onOpen = subscribe(openListeners);

function call(set, value) {
  for (const fn of [...set]) {
    try {
      fn(value);
    } catch (err) {
      console.error(err);
    }
  }
}

export function setGate(fn) {
  gate = typeof fn === 'function' ? fn : null;
}

const byKey = (key) => tabs.find((tab) => tab.key === key) ?? null;
const railOf = (tab) => ENGINES[tab.id].rail;

export function tabName(tab) {
  return shownName(tab, tab.documentName || tab.title) || t(ENGINES[tab.id].blank, 'file-name');
}

// An editor's own name for a new document, in the user's language; the names of files the user
// gave this tab as they are.
const shownName = (tab, name) => (name && tab.givenNames?.has(name) ? name : untitledName(name, t));

export function snapshot() {
  const front = byKey(active);
  const rails = {};
  for (const tab of tabs) {
    const r = (rails[railOf(tab)] ??= { open: true, dirty: false });
    if (tab.dirty) r.dirty = true;
  }
  return {
    active: front ? front.id : null,
    activeKey: front ? front.key : null,
    rail: front ? railOf(front) : 'home',
    rails,
    title: front ? tabName(front) : '',
    dirty: front ? front.dirty : false,
    tabs: tabs.map((tab) => ({
      key: tab.key,
      id: tab.id,
      rail: railOf(tab),
      name: tabName(tab),
      dirty: tab.dirty,
      loading: !tab.handle,
      failed: tab.failed,
      pristine: tab.pristine,
    })),
  };
}

function notify() {
  call(changeListeners, snapshot());
}

export const anyDirty = () => tabs.some((tab) => tab.dirty);
export const tabCount = () => tabs.length;
export function lastTabKey() {
  const key = recent.find((k) => byKey(k));
  return key ?? tabs[0]?.key ?? null;
}
export const railEngine = (rail) => (rail === 'writer' ? lastWriter : RAIL_ENGINE[rail] ?? null);

/** The tab of an engine shown most recently, else its first tab. */
function currentTab(id) {
  for (const key of recent) {
    const tab = byKey(key);
    if (tab?.id === id) return tab;
  }
  return tabs.find((tab) => tab.id === id) ?? null;
}

export const handleOf = (id) => currentTab(id)?.handle ?? null;
export const hostOf = (id) => currentTab(id)?.el ?? null;
export const readingOf = (id) => !!currentTab(id)?.reading;
export const handleOfKey = (key) => byKey(key)?.handle ?? null;

export function activeInfo() {
  const tab = byKey(active);
  if (!tab) return null;
  return { key: tab.key, id: tab.id, handle: tab.handle, name: tabName(tab), pristine: tab.pristine && !tab.dirty };
}

// The editor gets the keyboard unless the user is already working inside it: a document can
// show (and take a click or F2) before its set-up ends, and taking the focus back then would end
// the text being typed.
function focusLater(tab) {
  requestAnimationFrame(() => {
    if (active !== tab.key || tab.closed || tab.reading) return;
    if (tab.mountEl?.contains(document.activeElement)) return;
    tab.handle?.focus?.();
  });
}

export function markActiveEditor() {
  const tab = byKey(active);
  const root = document.documentElement;
  root.classList.toggle('ed-active', !!tab);
  root.classList.toggle('ed-slides', tab?.id === 'slides');
  root.classList.toggle('ed-immersive', !!tab?.el.hasAttribute('data-suite-immersive'));
}

export function activate(key) {
  const tab = byKey(key);
  active = tab ? tab.key : null;
  if (tab) {
    recent = [tab.key, ...recent.filter((k) => k !== tab.key)];
    if (railOf(tab) === 'writer') lastWriter = tab.id;
  }
  for (const other of tabs) {
    const on = other === tab;
    other.el.classList.toggle('is-active', on);
    other.el.inert = !on;
  }
  markActiveEditor();
  notify();
  if (tab) focusLater(tab);
}

export function show(id) {
  if (id === null || id === undefined) {
    activate(null);
    return;
  }
  const tab = currentTab(id);
  if (tab) activate(tab.key);
}

function createTab(id) {
  const tab = {
    key: `t${++counter}`,
    id,
    el: null,
    mountEl: null,
    loader: null,
    handle: null,
    promise: null,
    initialFile: null,
    dirty: false,
    title: '',
    documentName: '',
    reading: false,
    pristine: true,
    failed: false,
    closed: false,
    observer: null,
    loaderTimer: 0,
    queue: Promise.resolve(),
  };
  makeHost(tab, ENGINES[id], stage ?? document.getElementById('stage') ?? document.body);
  tabs.push(tab);
  if (railOf(tab) === 'writer') lastWriter = id;
  return tab;
}

const closedError = () => Object.assign(new Error('closed'), { code: 'closed' });

function watchTheme(tab, handle) {
  let queued = false;
  tab.observer = new MutationObserver(() => {
    if (queued) return;
    queued = true;
    queueMicrotask(() => {
      queued = false;
      if (tab.closed) return;
      let theirs = null;
      try {
        theirs = handle.getTheme()?.mode ?? null;
      } catch {
        theirs = null;
      }
      if (theirs && theirs !== mode) call(themeListeners, theirs);
    });
  });
  tab.observer.observe(tab.mountEl, { subtree: true, attributes: true, attributeFilter: ['data-theme'] });
}

const ROUTE_REFUSED = '문서 열기가 취소되었거나 파일을 열 수 없습니다.';

async function answerRoute(tab, message) {
  const { bytes, name, port } = message;
  const reply = (value) => {
    try {
      port?.postMessage(value);
    } catch (err) {
      console.warn(err);
    }
  };
  try {
    const file = new File([bytes ?? new Uint8Array()], name || 'document');
    const key = await openFile(file, { from: tab.key });
    reply(key ? { ok: true } : { ok: false, error: ROUTE_REFUSED });
  } catch (err) {
    reply({ ok: false, error: err?.message ?? String(err) });
  }
}

function wire(tab, handle) {
  handle.on('titlechange', (d) => {
    tab.title = d?.title ?? '';
    if (d?.name) tab.documentName = String(d.name);
    notify();
  });
  handle.on('dirtychange', (d) => {
    tab.dirty = !!d?.dirty;
    if (tab.dirty) tab.pristine = false;
    notify();
  });
  handle.on('error', (err) => console.error(`[${tab.id}]`, err));
  handle.on('hostmessage', (m) => {
    if (m?.type === 'kova-writer-route-file') answerRoute(tab, m);
  });
  watchTheme(tab, handle);
}

function unfoldSlides(tab) {
  if (tab.id !== 'slides' || ribbonFolding) return;
  const app = tab.mountEl.querySelector('#app');
  if (app?.classList.contains('ribbon-collapsed')) {
    app.classList.remove('ribbon-collapsed');
    window.dispatchEvent(new Event('resize'));
  }
}

async function mountTab(tab) {
  const engine = ENGINES[tab.id];
  let handle = null;
  try {
    if (!loader) throw new Error('no editor loader');
    const options = {
      theme: { skin: 'simple', mode },
      locale,
      storage: 'local',
      storagePrefix: `kova-web.${tab.id}.`,
      // Recovery copies: on unless the user turned them off in the settings.
      autosave: recoveryOn(),
    };
    if (tab.initialFile) options.file = { data: tab.initialFile, name: tab.initialFile.name };
    // The HWP studio keeps its document unsaved until the host confirms the write: its own saves
    // are noted as exports here (the file itself still goes the usual way), so that the host's
    // answer can tell it which state was written.
    if (tab.id === 'hwp') {
      options.onDownload = () => {
        if (handle) noteEditorDownload(tab.key, handle);
        return false;
      };
    }
    handle = await loader.mount(engine.embed, tab.mountEl, options);
    if (tab.closed) throw closedError();
    wire(tab, handle);
    await handle.ready;
    if (tab.closed) throw closedError();
    // A new PDF starts with one blank page (the other editors start their new documents themselves);
    // an editor that cannot make one still opens, empty.
    if (tab.blank && tab.id === 'pdf' && !tab.initialFile) {
      await handle.newDocument().catch((err) => console.warn('no blank page for a new PDF', err));
    }
    if (tab.closed) throw closedError();
    unfoldSlides(tab);
    // A language switch during set-up must win: repeat until the language stood still. An editor
    // already in the language it was mounted with is left alone: setting it again re-translates the
    // whole editor (and its frames) just as it shows its document.
    for (;;) {
      const asked = locale;
      if (handle.locale === asked) break;
      await handle.setLocale(asked);
      if (tab.closed) throw closedError();
      if (asked === locale) break;
    }
    handle.setTheme({ skin: 'simple', mode });
    tab.handle = handle;
    tab.promise = null;
    tab.initialFile = null;
    hideLoader(tab);
    notify();
    if (active === tab.key) focusLater(tab);
    return handle;
  } catch (err) {
    tab.observer?.disconnect();
    tab.observer = null;
    try {
      handle?.dispose();
    } catch {
      // a half-made editor: nothing more to do
    }
    tab.handle = null;
    tab.promise = null;
    tab.dirty = false;
    if (tab.closed) throw err;
    tab.failed = true;
    showFailure(tab, engine, err, { retry: () => retry(tab.key), reload: () => location.reload(), fileName: tab.initialFile?.name ?? '' });
    notify();
    throw err;
  }
}

/** The tab's editor handle: at once when ready, else the running mount, else a new mount. */
function ensure(tab, file) {
  if (tab.handle) return Promise.resolve(tab.handle);
  if (tab.promise) return tab.promise;
  if (file !== undefined) tab.initialFile = file;
  if (file?.name) (tab.givenNames ??= new Set()).add(file.name);
  tab.failed = false;
  showLoading(tab, ENGINES[tab.id]);
  const job = mountTab(tab);
  tab.promise = job;
  job.catch(() => {});
  return job;
}

export function retry(keyOrEngine) {
  const tab = byKey(keyOrEngine) ?? (isEngine(keyOrEngine) ? currentTab(keyOrEngine) : null);
  if (!tab || tab.closed || tab.handle || tab.promise) return;
  const wasFailed = tab.failed;
  ensure(tab, tab.initialFile ?? undefined).catch(() => {});
  if (wasFailed) notify();
}

const tellOpen = (id, kind, key) => call(openListeners, { id, kind, key });

/** One document replacement at a time per tab, each after the previous one, whatever its outcome. */
function enqueue(tab, job) {
  const run = tab.queue.then(job);
  tab.queue = run.catch(() => {});
  return run;
}

async function replaceDocument(tab, file) {
  const handle = await ensure(tab);
  const wasReading = tab.reading;
  if (wasReading) await applyReading(tab, false);
  tab.el.inert = true;
  (tab.givenNames ??= new Set()).add(file.name);
  try {
    await handle.open(file, file.name);
  } catch (err) {
    if (wasReading) await applyReading(tab, true);
    throw err;
  } finally {
    tab.el.inert = !(active === tab.key && !tab.closed);
  }
}

async function convertDoc(file) {
  const note = toast(
    fmt('{{0}}을(를) DOCX 사본으로 바꾸는 중…<small>옛 워드(DOC) 파일은 바꿔서 엽니다. 원본은 그대로입니다.</small>', fileName(file.name)),
    { ms: 120_000 },
  );
  try {
    const { file: out, issues } = await docToDocx(file);
    note.remove();
    toast(
      issues > 0
        ? fmt('DOC를 {{0}}로 바꿔 열었습니다.<small>변환 경고 {{1}}건 — 일부 서식이 다를 수 있습니다. 저장하면 DOCX로 내려받습니다.</small>', fileName(out.name), esc(issues))
        : fmt('DOC를 {{0}}로 바꿔 열었습니다.<small>일부 서식이 다를 수 있습니다. 저장하면 DOCX로 내려받습니다.</small>', fileName(out.name)),
      { ms: 7_000 },
    );
    return out;
  } catch (err) {
    note.remove();
    toast(fmt('{{0}} 파일을 열지 못했습니다.<small>{{1}}</small>', fileName(file.name), esc(legacyReason(err))), { error: true, ms: 15_000 });
    return null;
  }
}

// The converter's own words when it gave a reason a person can read; anything else (a script
// error, a library's English) means the file's content could not be read.
function legacyReason(err) {
  const said = String(err?.message ?? err ?? '');
  return /[\uAC00-\uD7A3]/.test(said) ? t(said) : t('파일의 내용을 읽을 수 없습니다. 파일이 손상되었거나 확장자와 다른 형식입니다.');
}

/** Opens a file in a reused blank tab or a new one; the key, or false when nothing opened. */
export async function openFile(file, { from, uri } = {}) {
  if (isJtdName(file?.name)) {
    if (!(await isRtf(file))) return tellUnopenable(file, uri);
    return openFile(asRtf(file), { from, uri });
  }
  const id = await engineFor(file);
  if (!id) {
    toast(fmt('{{0}}은(는) 열 수 없는 형식입니다.<small>{{1}} 파일을 골라 주세요.</small>', fileName(file.name), esc(FORMATS_TEXT)), {
      error: true,
      ms: 6_000,
    });
    return false;
  }
  let doc = file;
  if (id === 'writer' && isWordName(file.name)) {
    const route = await wordRoute(file);
    if (route.action === 'refuse') {
      toast(fmt('{{0}}을(를) 열 수 없습니다.<small>{{1}}</small>', fileName(file.name), esc(t(route.reason))), { error: true, ms: 7_000 });
      return false;
    }
    doc = route.action === 'convert' ? await convertDoc(file) : route.file;
    if (!doc) return false;
  }

  const reuse = [from, active]
    .map(byKey)
    .find((tab) => tab && tab.id === id && tab.pristine && !tab.dirty && !tab.failed && !tab.closed);
  if (reuse) {
    reuse.pristine = false;
    reuse.documentName = doc.name;
    activate(reuse.key);
    await enqueue(reuse, () => replaceDocument(reuse, doc));
    tellOpen(id, 'file', reuse.key);
    return reuse.key;
  }

  const tab = createTab(id);
  tab.pristine = false;
  tab.documentName = doc.name;
  activate(tab.key);
  try {
    await ensure(tab, doc);
  } catch (err) {
    if (tab.closed) return false;
    throw err;
  }
  const source = from && from !== tab.key ? byKey(from) : null;
  if (source && source.pristine && !source.dirty) await closeTab(source.key, { force: true });
  tellOpen(id, 'file', tab.key);
  return tab.key;
}

/** A new blank document of a rail's default engine or of an engine; the key, or false. */
export async function newDocument(target) {
  const id = isRail(target) ? RAIL_ENGINE[target] : target;
  if (!isEngine(id)) return false;
  if (gate) {
    try {
      if ((await gate({ kind: 'new', target: id, rail: ENGINES[id].rail })) === true) return false;
    } catch (err) {
      console.warn('new-tab gate failed', err);
    }
  }
  const tab = createTab(id);
  tab.blank = true;
  activate(tab.key);
  try {
    await ensure(tab);
  } catch {
    return false;
  }
  tellOpen(id, 'new', tab.key);
  return tab.key;
}

export function openRail(rail) {
  for (const key of recent) {
    const tab = byKey(key);
    if (tab && railOf(tab) === rail) return activate(tab.key);
  }
  const first = tabs.find((tab) => railOf(tab) === rail);
  if (first) return activate(first.key);
  if (isRail(rail)) newDocument(RAIL_ENGINE[rail]);
}

export async function downloadDocument(id, handle, name, key = tabs.find((tab) => tab.handle === handle)?.key) {
  await downloadWith(id, handle, name, key, () => noteExport(key, handle));
}

/** The host's word on a tab's save: a failed save shows the tab unsaved again. */
export function setHostDirty(key, dirty) {
  const tab = byKey(key);
  const next = !!dirty;
  if (!tab || tab.closed || tab.dirty === next) return;
  tab.dirty = next;
  if (next) tab.pristine = false;
  notify();
}

async function documentName(tab) {
  let name = '';
  try {
    name = (await tab.handle?.info())?.name ?? '';
  } catch {
    name = '';
  }
  return shownName(tab, name) || tabName(tab);
}

/**
 * Saves a tab through its editor handle: the export goes out as the tab's download and, with a host,
 * counts only once the host wrote it. Every way of closing a tab or a window saves through here, so
 * no editor needs a Save button the shell can find. Answers {ok, cancelled}.
 */
export async function saveTab(key) {
  const tab = byKey(key);
  if (!tab || tab.closed || !tab.handle) return { ok: false, cancelled: false };
  const name = await documentName(tab);
  const confirm = hostSaves() ? waitSaved(tab.key) : null;
  try {
    await downloadDocument(tab.id, tab.handle, name, tab.key);
  } catch (err) {
    confirm?.cancel();
    toast(fmt('저장하지 못했습니다: {{0}}', esc(err?.message ?? err)), { error: true });
    return { ok: false, cancelled: false };
  }
  if (!confirm) return { ok: true, cancelled: false };
  const result = await confirm.promise;
  return { ok: result?.ok === true, cancelled: result?.cancelled === true };
}

/** Asks about unsaved changes; true keeps the tab. */
async function keepUnsaved(tab) {
  const name = await documentName(tab);
  await languageReady();
  const answer = await askUnsaved({ doc: document, t, name });
  if (answer === 'discard') return false;
  if (answer !== 'save') return true;
  if (!tab.handle) return false;
  return !(await saveTab(tab.key)).ok;
}

/** Closes a tab (asking first when it has unsaved changes, unless forced); true when it is gone. */
export async function closeTab(key, { force = false } = {}) {
  const tab = byKey(key);
  if (!tab) return false;
  if (!force && tab.dirty && tab.handle) {
    const keep = await keepUnsaved(tab);
    if (tab.closed) return true;
    if (keep) return false;
  }
  tab.closed = true;
  tab.observer?.disconnect();
  try {
    tab.handle?.dispose();
  } catch (err) {
    console.warn(err);
  }
  tab.promise?.catch(() => {});
  clearTimeout(tab.loaderTimer);
  tab.el.remove();
  const at = tabs.indexOf(tab);
  tabs.splice(at, 1);
  recent = recent.filter((k) => k !== key);
  if (active === key) {
    const next = tabs[at] ?? tabs[at - 1] ?? null;
    activate(next ? next.key : null);
  } else {
    notify();
  }
  setTimeout(() => window.dispatchEvent(new Event('resize')), 30);
  return true;
}

export function moveTab(key, index) {
  const tab = byKey(key);
  if (!tab) return;
  tabs.splice(tabs.indexOf(tab), 1);
  const at = Math.max(0, Math.min(tabs.length, Math.trunc(Number(index)) || 0));
  tabs.splice(at, 0, tab);
  notify();
}

export function warm(target) {
  const id = isRail(target) ? railEngine(target) : target;
  if (!isEngine(id) || warmed.has(id) || tabs.some((tab) => tab.id === id && tab.handle)) return;
  if (typeof loader?.preload !== 'function') return;
  warmed.add(id);
  Promise.resolve()
    .then(() => loader.preload(ENGINES[id].embed))
    .catch(() => warmed.delete(id));
}

export async function setReading(id, on) {
  const tab = currentTab(id);
  if (tab) await applyReading(tab, !!on);
}

export async function printDocument(id, options = {}) {
  const tab = currentTab(id);
  return printWith(id, tab?.handle ?? null, tab?.el ?? null, options);
}

export function setMode(next) {
  mode = next;
  for (const tab of tabs) tab.handle?.setTheme({ skin: 'simple', mode });
}

export async function setLocale(next) {
  locale = next;
  await Promise.all(tabs.filter((tab) => tab.handle).map((tab) => tab.handle.setLocale(next)));
  notify();
}

export const currentLocale = () => locale;
