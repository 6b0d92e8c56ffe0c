// The Writer's page state and its same-page interface `window.kovaWriter`: one document at a
// time over immutable model snapshots, the engine client behind it, saving, recovery copies,
// undo and the notifications the instance scope passes on.
import { EngineClient } from '../../../../engines/writer/js/engine-client.js';
import { validateModel } from '../../../../engines/writer/js/model-check.js';
import {
  GENERAL_EXPORT_REQUIRED, canForceEdit, describeSaveReason, normaliseFileName, savePlanLabel,
} from '../../../../engines/writer/js/save-texts.js';
import { readZip } from '../../../kit/zip/read.js';
import { restoreWordPackage } from '../../../kit/formats/word-package.js';
import { plainText as exportPlainText, textExport } from '../../../kit/formats/text-export.js';
import { odtExport as ownOdtExport } from '../../../kit/formats/odf-export.js';
import { encodeText } from '../../../kit/text/decoding.js';
import { KovaFontEmbedding } from '../../../kit/fonts/font-embedding.js';
import { KovaLocalFonts } from '../../../kit/fonts/local-fonts.js';
import { pruneCommentMarkers } from '../ops/comments.js';
import { plainText } from '../ops/model.js';
import { History } from './history.js';
import { findParagraph, paragraphText, paragraphs, replaceAt, sameSignature, signatureOf } from './model.js';
import { isUnusable, makeRecoveryStore } from './recovery.js';
import { hostSaved, takeHostSave } from '../../../kit/saving.js';

export const VERSION = '0.13.0';
export const RECOVERY_DELAY_MS = 1400;
export const PLAN_DELAY_MS = 700;
const READ_ONLY_EDIT = '읽기 전용 문서입니다. 원본 보호 설정을 유지합니다.';
const CHANGED_DURING_SAVE = '문서가 바뀌었습니다. 현재 문서에서 다시 저장해 주세요.';
const OTHER_OPENED = '다른 문서가 열렸습니다. 이전 문서를 자동 다운로드하지 않았습니다.';
const FORMAT_WARNING = '복구한 문서는 일반 DOCX로 저장합니다. 원본 서식·매크로 형식 보존 여부를 확인해 주세요.';
const OPEN_FAILED = '열 수 없는 파일입니다. Word 문서(.docx)인지 확인해 주세요. 파일이 손상되었거나 다른 형식일 수 있습니다.';
const MIME = {
  docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  dotx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.template',
  docm: 'application/vnd.ms-word.document.macroEnabled.12',
  dotm: 'application/vnd.ms-word.template.macroEnabled.12',
};
const WORD_EXT = /\.(docx|dotx|docm|dotm|doc|dot)$/i;
const FONT_OPTION_KEY = 'kova-embed-fonts-docx';
const FONTS_READ_ONLY = '읽기 전용 문서에는 글꼴을 추가할 수 없습니다.';
const FONTS_ENGINE_CHANGED = '글꼴을 읽는 동안 문서가 바뀌었습니다. 다시 저장해 주세요.';
const MACRO_POLICY = 'preserved, never executed';
// Engine save reasons, by their exact text (keys of the reason texts, not shown as they are).
// i18n-skip-begin
const NEW_TEXT_REASON = '새 글자·빈 문단 입력 또는 출처가 없는 붙여넣기';
const RUN_FORMAT_REASON = '글자 서식·하이퍼링크·변경 추적 내용 변경';
// i18n-skip-end

/**
 * The model as it goes to the engine: comment markers whose comment was deleted would be written
 * as references to nothing, which Word reports as a damaged file.
 */
export function modelForSave(model) {
  return pruneCommentMarkers(model);
}

/** Document-wide fonts for runs that name none: the Normal style's, else the first default style's. */
function defaultFonts(model) {
  const styles = Array.isArray(model?.styles) ? model.styles : [];
  const normal = styles.find((s) => s?.id === 'Normal') ?? styles.find((s) => s?.default === true);
  const marks = normal?.marks ?? {};
  return {
    latin: typeof marks.font === 'string' ? marks.font : undefined,
    eastAsia: typeof marks.fontEA === 'string' ? marks.fontEA : undefined,
    eastAsiaTheme: marks.fontEATheme,
  };
}

/** The package type from [Content_Types].xml; null when it cannot be read. */
export async function wordFormatOf(bytes) {
  try {
    const parts = await readZip(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes), {
      only: (n) => n === '[Content_Types].xml',
    });
    const xml = new TextDecoder().decode(parts.get('[Content_Types].xml') ?? new Uint8Array());
    if (!xml) return null;
    const main = /PartName="\/word\/document\.xml"[^>]*ContentType="([^"]+)"|ContentType="([^"]+)"[^>]*PartName="\/word\/document\.xml"/.exec(xml);
    const type = (main?.[1] ?? main?.[2] ?? '').toLowerCase();
    if (type.includes('template.macroenabled')) return 'dotm';
    if (type.includes('document.macroenabled')) return 'docm';
    if (type.includes('wordprocessingml.template')) return 'dotx';
    return 'docx';
  } catch {
    return null;
  }
}

const err = (message, extra = {}) => Object.assign(new Error(message), extra);
const abortError = (message) => Object.assign(new Error(message), { name: 'AbortError' });

function randomToken() {
  let s = '';
  while (s.length < 10) s += Math.floor(Math.random() * 36).toString(36);
  return s;
}

/**
 * env: { win, doc, scope, view (the page: render, toast, dialog, status …), makeEngine? }
 * Returns the interface that becomes window.kovaWriter.
 */
export function createWriter(env) {
  const { win, scope } = env;
  let view = env.view ?? null;
  const storage = scope.storage;
  const pageToken = randomToken();
  const idb = (() => {
    try {
      return win.indexedDB ?? globalThis.indexedDB;
    } catch {
      return undefined;
    }
  })();
  const recoveryStore = env.recoveryStore ?? makeRecoveryStore(idb);

  const st = {
    model: null,
    selection: null,
    generation: 0,
    revision: 0,
    sourceBytes: null,
    sourceIsNew: true,
    sourceWordFormat: 'docx',
    name: '',
    savedSignature: null,
    dirty: false,
    savedOnce: false,
    origRO: false,
    ro: false,
    history: null,
    engine: null,
    saveReport: null,
    plan: null,
    planMode: null,
    consent: null,
    composing: false,
    layoutEpoch: 0,
    zoom: 1,
    disposed: false,
  };
  const recovery = { state: '대기', timer: 0, ticket: 0, unusable: false, writtenFor: null, chain: Promise.resolve() };
  let queue = Promise.resolve();
  let saving = null;
  let planTimer = 0;
  let planTicket = 0;
  let changeQueued = false;
  let selectionQueued = false;
  let lastSelectionSent = null;
  let lastTitle = null;
  const editListeners = new Set();
  const fontKit = env.fontEmbedding ?? KovaFontEmbedding;
  // The settings row of the font kit writes the same key, so the option is read at every save.
  const fontEmbeddingOn = () => storage.getItem(FONT_OPTION_KEY) === 'true';

  // A new document is named in the interface language.
  const untitled = () => `${win.KovaI18n?.t?.('새 문서') ?? '새 문서'}.docx`;
  const token = () => `${st.generation}:${st.revision}`;
  const readOnly = () => st.ro || st.origRO;
  const recoveryOn = () => storage.getItem('kova-writer-single-autosave') === 'true';

  // --- engine ---------------------------------------------------------------------------------
  let workerText = null;
  async function makeEngine() {
    if (env.makeEngine) return env.makeEngine();
    if (!workerText) {
      workerText = scope.fetchAsset('engine-worker.js').then((b) => new TextDecoder().decode(b));
      workerText.catch(() => {
        workerText = null;
      });
    }
    const source = await workerText;
    return new EngineClient({
      workerSource: source,
      createWorker: (url, options) => new win.Worker(url, options),
      document: env.doc,
      compileAsset: (name) => scope.compileAsset(name),
      fetchAsset: async (name) => (await scope.fetchAsset(name)).buffer,
      fonts: { fontSet: env.fontSet, localFonts: env.localFonts ?? KovaLocalFonts, onMetricsReset: () => view?.resetMetrics?.() },
    });
  }

  // --- notifications --------------------------------------------------------------------------
  function title() {
    const shown = st.name.replace(WORD_EXT, '');
    return `${st.dirty ? '● ' : ''}${shown} - KOVA Writer`;
  }
  function emitTitle(force = false) {
    const t = title();
    // The name counts too: "x.docx" after "x.rtf" keeps the title but the host must learn the name.
    const key = `${t}\u0000${st.name}`;
    if (key === lastTitle && !force) return;
    lastTitle = key;
    scope.emit('titlechange', { title: t, dirty: st.dirty, name: st.name });
    view?.setTitle?.(t, saveStateText());
  }
  function queueChange() {
    if (changeQueued) return;
    changeQueued = true;
    queueMicrotask(() => {
      changeQueued = false;
      if (st.disposed) return;
      scope.emit('change', { reason: 'edit', dirty: st.dirty, revision: token() });
    });
  }
  function queueSelection() {
    if (selectionQueued) return;
    selectionQueued = true;
    queueMicrotask(() => {
      selectionQueued = false;
      const s = st.selection;
      const key = JSON.stringify([st.generation, s?.start ?? null, s?.end ?? null]);
      if (key === lastSelectionSent) return;
      lastSelectionSent = key;
      const collapsed = !s || (s.start.id === s.end.id && s.start.offset === s.end.offset);
      scope.emit('selectionchange', { start: s?.start ?? null, end: s?.end ?? null, collapsed });
    });
  }
  function saveStateText() {
    if (st.dirty) return recoveryOn() && recovery.writtenFor === st.generation ? '저장 안 됨 · 복구본 있음' : '저장 안 됨';
    if (st.sourceIsNew && !st.savedOnce) return '';
    return '저장됨';
  }
  function refreshDirty() {
    const dirty = !!st.model && !sameSignature(signatureOf(st.model), st.savedSignature);
    const changed = dirty !== st.dirty;
    st.dirty = dirty;
    emitTitle();
    view?.setTitle?.(title(), saveStateText());
    if (changed) queueChange();
  }

  // --- adopting documents ---------------------------------------------------------------------
  function run(job) {
    const next = queue.then(job);
    queue = next.catch(() => {});
    return next;
  }

  function adopt({ engine, model, bytes, isNew, name, format }) {
    const previous = st.engine;
    st.engine = engine;
    st.model = model;
    st.generation++;
    st.revision = 0;
    st.sourceBytes = bytes;
    st.sourceIsNew = isNew;
    st.sourceWordFormat = format ?? 'docx';
    st.saveBack = null;
    st.name = normaliseFileName(name, { type: st.sourceWordFormat, untitled: untitled().replace(/\.docx$/, '') });
    st.savedSignature = signatureOf(model);
    st.savedModel = model;
    st.dirty = false;
    st.savedOnce = false;
    st.origRO = model.readOnly === true;
    st.saveReport = null;
    st.plan = null;
    st.planMode = null;
    st.consent = null;
    st.selection = firstSelection(model);
    st.history = new History(model, st.selection);
    recovery.state = '대기';
    recovery.writtenFor = null;
    clearTimeout(recovery.timer);
    if (previous && previous !== engine) previous.destroy();
    view?.render?.(model, { selection: st.selection, fresh: true });
    // Always: a host may have named the document after the file it handed over (x.rtf) while the
    // Writer saves it as x.docx.
    emitTitle(true);
    queueChange();
    queueSelection();
    schedulePlan();
    if (st.origRO) {
      view?.notice?.(
        (model.warnings ?? []).includes('문서 보호가 설정되어 있어 읽기 전용으로 열었습니다.')
          ? '문서 보호를 유지하기 위해 읽기 전용으로 열었습니다.'
          : '읽기 전용으로 열었습니다. 호환성 검사에서 이유를 확인할 수 있습니다.',
        canForceEdit(model, { isNew }) ? { action: '그래도 편집', run: () => api.forceEdit({ confirm: true }) } : null,
      );
    }
  }

  function firstSelection(model) {
    for (const p of paragraphs(model)) {
      const at = { id: p.block.id, offset: 0 };
      return { start: at, end: { ...at } };
    }
    return null;
  }

  async function openBytes(bytes, name = '문서.docx') { // i18n-skip: a file name
    const own = bytes instanceof Uint8Array ? bytes.slice() : new Uint8Array(bytes.slice(0));
    return run(async () => {
      const engine = await makeEngine();
      try {
        let model;
        try {
          model = validateModel(await engine.open(own.slice()));
        } catch (e) {
          if (e?.name === 'AbortError') throw e;
          if (/package|zip|ooxml|패키지|xml/i.test(String(e?.message))) throw err(OPEN_FAILED, { cause: e });
          throw e;
        }
        if (st.disposed) throw abortError('Opening cancelled');
        let format = await wordFormatOf(own);
        if (!format) {
          format = 'docx';
          (model.warnings ??= []).push(FORMAT_WARNING);
        }
        if (st.disposed) throw abortError('Opening cancelled');
        adopt({ engine, model, bytes: own, isNew: false, name, format });
        for (const w of model.warnings ?? []) view?.toast?.(w);
        return { ok: true, paragraphs: countParagraphs() };
      } catch (e) {
        engine.destroy();
        throw e;
      }
    });
  }

  async function newDocument() {
    return run(async () => {
      const engine = await makeEngine();
      try {
        await engine.ready;
        const model = validateModel(await engine.newDocument());
        const bytes = new Uint8Array(await engine.original());
        if (st.disposed) throw abortError('Opening cancelled');
        adopt({ engine, model, bytes, isNew: true, name: untitled(), format: 'docx' });
        return { ok: true };
      } catch (e) {
        engine.destroy();
        throw e;
      }
    });
  }

  const countParagraphs = () => {
    let n = 0;
    for (const _ of paragraphs(st.model)) n++;
    return n;
  };

  // --- editing --------------------------------------------------------------------------------
  function commit(model, selection = st.selection, { group = null, source = 'user' } = {}) {
    if (!st.model) throw err('no document', { code: -32000 });
    if (readOnly()) throw err(READ_ONLY_EDIT);
    if (model === st.model) {
      setSelection(selection);
      return false;
    }
    st.history.commit(model, selection, group);
    st.model = model;
    st.revision++;
    st.selection = selection;
    afterEdit(source);
    return true;
  }

  function afterEdit(source) {
    refreshDirty();
    queueChange();
    queueSelection();
    schedulePlan();
    scheduleRecovery();
    for (const fn of editListeners) {
      try {
        fn(source);
      } catch (e) {
        console.error(e);
      }
    }
  }

  function setSelection(selection) {
    st.selection = selection ?? null;
    if (st.history) st.history.current = { ...st.history.current, selection: st.selection ? JSON.parse(JSON.stringify(st.selection)) : null };
    queueSelection();
  }

  function update(fn, { group = null, source = 'user', render = true } = {}) {
    if (readOnly()) throw err(READ_ONLY_EDIT);
    const draft = structuredClone(st.model);
    const result = fn(draft);
    const next = result && typeof result === 'object' && Array.isArray(result.blocks) ? result : draft;
    validateModel(next);
    const changed = commit(next, st.selection, { group, source });
    if (changed && render) view?.render?.(st.model, { selection: st.selection });
    return changed;
  }

  function undo() {
    if (!st.model || readOnly() || !st.history.canUndo) return false;
    const snap = st.history.undo();
    restore(snap);
    return true;
  }
  function redo() {
    if (!st.model || readOnly() || !st.history.canRedo) return false;
    const snap = st.history.redo();
    restore(snap);
    return true;
  }
  function restore(snap) {
    st.model = snap.model;
    st.selection = snap.selection;
    st.revision++;
    view?.render?.(st.model, { selection: st.selection });
    afterEdit('history');
  }

  // --- save plan ------------------------------------------------------------------------------
  function schedulePlan() {
    clearTimeout(planTimer);
    st.planMode = 'pending';
    const ticket = ++planTicket;
    const gen = st.generation;
    const rev = st.revision;
    planTimer = setTimeout(async () => {
      if (!st.engine || !st.model) return;
      try {
        const plan = await st.engine.plan(modelForSave(st.model));
        if (ticket !== planTicket || gen !== st.generation || rev !== st.revision) return;
        st.plan = plan;
        st.planMode = plan?.mode ?? 'error';
      } catch (e) {
        if (ticket !== planTicket || gen !== st.generation || rev !== st.revision) return;
        st.plan = { mode: 'error', error: e.message };
        st.planMode = 'error';
      }
      view?.planChanged?.();
    }, PLAN_DELAY_MS);
  }
  function getSavePlan() {
    const mode = st.planMode;
    return {
      ...(st.plan ?? {}),
      mode: mode === 'pending' ? null : mode,
      label: savePlanLabel(mode, { isNew: st.sourceIsNew, pending: mode === 'pending' }),
      reasonText: st.plan?.reason ? describeSaveReason(st.plan.reason) : null,
    };
  }

  // --- saving ---------------------------------------------------------------------------------
  function downloadName(back = null) {
    if (st.saveBack) return `${st.name.replace(/\.[^.]+$/, '')}.${back ? back.format : 'docx'}`;
    return normaliseFileName(st.name, { type: st.sourceWordFormat, untitled: untitled().replace(/\.docx$/, '') });
  }

  // The exporters of the converted formats carry paragraphs of text, tabs and line breaks (a text
  // file carries text only, whatever it holds). A document with more — tables, pictures, notes —
  // is saved as DOCX under the document's name instead, so that nothing is lost.
  const CARRIED_RUNS = new Set([undefined, 'text', 'tab', 'break']);
  const EXTRA_PARTS = ['notes', 'footnotes', 'endnotes', 'comments', 'headers', 'footers', 'images', 'media'];
  function saveBackFor(model) {
    const back = st.saveBack;
    if (!back) return null;
    if (back.format === 'txt') return back;
    const filled = (v) => (Array.isArray(v) ? v.length > 0 : v && typeof v === 'object' ? Object.keys(v).length > 0 : false);
    if (EXTRA_PARTS.some((k) => filled(model[k]))) return null;
    const plain = (model.blocks ?? []).every((b) => b?.type === 'paragraph' && (b.runs ?? []).every((r) => CARRIED_RUNS.has(r?.type) && (r.type !== undefined || typeof r.text === 'string')));
    return plain ? back : null;
  }

  /**
   * A document converted from a text or OpenDocument file is saved back in that format: text in
   * the encoding, mark and line ends the file came with; RTF, HTML and ODT by their exporters.
   */
  function setSaveBack(info) {
    st.saveBack = info ? { ...info } : null;
    if (info?.name) st.name = String(info.name);
    emitTitle(true);
  }

  function saveBackBlob(docx, back, model) {
    if (back.format === 'odt' || back.format === 'ott') {
      const formats = win.KovaOfficeFormats ?? globalThis.KovaOfficeFormats;
      const odt = typeof formats?.odtExport === 'function' ? formats.odtExport : ownOdtExport;
      const out = odt(model, docx, back.format);
      return new Blob([out.bytes], { type: out.mime });
    }
    if (back.format === 'txt') {
      const text = exportPlainText(model);
      return new Blob([encodeText(text, { encoding: back.encoding ?? 'UTF-8', bom: !!back.bom, eol: back.eol ?? 'LF' })], { type: 'text/plain' });
    }
    return textExport(model, back.format);
  }

  /** The saved package as `target` (default: the source's own package type). */
  async function restoreFormat(bytes, target = st.sourceWordFormat) {
    if (target === 'docx' && st.sourceWordFormat === 'docx') return bytes;
    const out = await restoreWordPackage(new Uint8Array(bytes), st.sourceBytes, target);
    return out?.bytes ?? out;
  }

  /**
   * The faces to put into the package when the option is on: {fonts, report}; none when it is off.
   * A face that cannot be included fails the save (FONT_EMBEDDING_INCOMPLETE) unless allowPartial.
   */
  async function planFonts(engine, model, { allowPartial = false, force = false } = {}) {
    if (!force && !fontEmbeddingOn()) return { fonts: [], report: null };
    if (!force && readOnly()) throw err(FONTS_READ_ONLY);
    const existing = (engine?.fonts?.info?.() ?? []).map((f) => ({
      family: f.family, weight: f.weight, style: f.style, editable: f.editable, subsetted: f.subsetted,
    }));
    const used = fontKit.writerRequests(model, defaultFonts(model));
    const planned = await fontKit.plan(used, { existing, allowPartial });
    if (engine !== st.engine) throw err(FONTS_ENGINE_CHANGED);
    return planned;
  }

  function withFontReport(report, fontReport) {
    if (!fontReport && st.sourceWordFormat === 'docx') return report;
    const out = report && typeof report === 'object' ? { ...report } : {};
    if (fontReport) out.fontEmbedding = fontReport;
    if (st.sourceWordFormat !== 'docx') {
      out.originalFormat = st.sourceWordFormat;
      out.macroPolicy = MACRO_POLICY;
    }
    return out;
  }

  /** The save command: one at a time; returns true when a file was handed over. */
  function save({ saveAs = false, name } = {}) {
    if (saving) return saving;
    saving = doSave({ saveAs, name }).finally(() => {
      saving = null;
    });
    return saving;
  }

  async function doSave({ saveAs, name }) {
    if (!st.model || !st.engine) return false;
    view?.commitComposition?.();
    st.history.breakGroup();
    const previousName = st.name;
    if (saveAs) {
      const asked = name ?? (await view?.askName?.(st.name));
      if (asked === null || asked === undefined) return false;
      st.name = normaliseFileName(String(asked), { type: st.sourceWordFormat, untitled: untitled().replace(/\.docx$/, '') });
      emitTitle();
    }
    const gen = st.generation;
    const rev = st.revision;
    const engine = st.engine;
    const signature = signatureOf(st.model);
    const model = modelForSave(st.model);
    const back = saveBackFor(model);
    const fileName = downloadName(back);
    let handed = false;
    try {
      const { fonts, report: fontReport } = await planFonts(engine, model);
      let mode = st.sourceIsNew ? 'general' : 'auto';
      let reply;
      try {
        reply = await engine.save(model, mode, fonts);
      } catch (e) {
        if (e.code !== GENERAL_EXPORT_REQUIRED) throw e;
        if (gen !== st.generation || rev !== st.revision) throw err(CHANGED_DURING_SAVE);
        const agreed = st.consent && st.consent.generation === gen && (st.consent.always || sameSignature(st.consent.signature, signature));
        if (!agreed) {
          const answer = await view.confirmGeneral(consentReason(e.plan, model));
          if (!answer || !answer.ok) {
            view?.toast?.('저장하지 않았습니다.');
            return false;
          }
          if (gen !== st.generation || rev !== st.revision) throw err('확인하는 동안 편집 내용이 바뀌었습니다. 다시 저장해 주세요.');
          st.consent = { generation: gen, signature, always: !!answer.always };
        }
        mode = 'general';
        reply = await engine.save(model, mode, fonts);
      }
      if (gen !== st.generation) {
        view?.toast?.(OTHER_OPENED);
        return false;
      }
      const bytes = await restoreFormat(reply.bytes);
      const blob = back ? saveBackBlob(new Uint8Array(bytes), back, model) : new Blob([bytes], { type: MIME[st.sourceWordFormat] ?? MIME.docx });
      if (saveAs) win.__kovaSaveIntent = 'save-as';
      let pending;
      try {
        view.download(blob, fileName);
      } finally {
        pending = takeHostSave(win);
        if (saveAs) delete win.__kovaSaveIntent;
      }
      handed = true;
      const savedReport = { version: VERSION, filename: fileName, revision: token(), report: withFontReport(reply.report, fontReport) };
      // Inside the program the host writes the file: saved only once it says so.
      const outcome = await hostSaved(pending);
      if (!outcome.ok) return false;
      if (gen !== st.generation) return true;
      st.saveReport = savedReport;
      st.savedSignature = signature;
      st.savedModel = model;
      st.savedOnce = true;
      refreshDirty();
      queueChange();
      view?.toast?.(`저장했습니다 · ${fileName}`);
      return true;
    } catch (e) {
      view?.toast?.(e.message, { error: true });
      throw e;
    } finally {
      if (!handed && saveAs) st.name = previousName;
      emitTitle();
    }
  }

  /** Package bytes for a host export. mode: preserve (default) or general. */
  async function exportDOCX({ mode = 'preserve', report = false, format } = {}) {
    if (!st.model || !st.engine) throw err('no document', { code: -32000 });
    const asked = mode === 'general' || st.sourceIsNew ? 'general' : 'auto';
    const engine = st.engine;
    const revision = token();
    const model = modelForSave(st.model);
    const { fonts, report: fontReport } = await planFonts(engine, model);
    let reply;
    try {
      reply = await engine.save(model, asked, fonts);
    } catch (e) {
      if (e.code !== GENERAL_EXPORT_REQUIRED || report) throw e;
      reply = await engine.save(model, 'general', fonts);
    }
    return { bytes: new Uint8Array(await restoreFormat(reply.bytes, format)), report: withFontReport(reply.report, fontReport), revision };
  }

  async function exportFormat(format) {
    const f = String(format).toLowerCase();
    if (['docx', 'dotx', 'docm', 'dotm'].includes(f)) {
      // The package type follows the name it is exported under (a template exported as a
      // document, a document as a template).
      const { bytes } = await exportDOCX({ format: f });
      return { blob: new Blob([bytes], { type: MIME[f] ?? MIME.docx }), name: `${st.name.replace(WORD_EXT, '')}.${f}`, warning: f === 'docx' ? '' : '원본 패키지 형식을 보존하여 내보냈습니다. 매크로는 실행하지 않습니다.' };
    }
    const base = st.name.replace(WORD_EXT, '');
    if (['txt', 'rtf', 'html', 'htm'].includes(f)) {
      return { blob: textExport(modelForSave(st.model), f), name: `${base}.${f}`, warning: '본문과 기본 문자 서식으로 내보냈습니다. 표·개체·쪽 배치는 원본과 다를 수 있습니다.' };
    }
    if (f === 'odt' || f === 'ott') {
      const { bytes } = await exportDOCX();
      // The page's format kit when it has one, else the bundle's own copy of the same exporter.
      const formats = win.KovaOfficeFormats ?? globalThis.KovaOfficeFormats;
      const odt = typeof formats?.odtExport === 'function' ? formats.odtExport : ownOdtExport;
      const out = odt(modelForSave(st.model), bytes, f);
      return { blob: new Blob([out.bytes], { type: out.mime }), name: `${base}.${f}`, warning: out.warning ?? '' };
    }
    throw err(`Writer 는 docx 로만 내보냅니다: ${format}`); // i18n-skip
  }

  function acknowledgeSaved(expected) {
    if (!st.model || st.composing || view?.composing?.()) return false;
    if (typeof expected !== 'string' || expected !== token()) return false;
    st.savedSignature = signatureOf(st.model);
    st.savedOnce = true;
    refreshDirty();
    queueChange();
    return true;
  }

  // --- recovery -------------------------------------------------------------------------------
  function scheduleRecovery(now = false) {
    clearTimeout(recovery.timer);
    if (!recoveryOn() || recovery.unusable || !st.model || !st.sourceBytes) return;
    const ticket = ++recovery.ticket;
    const gen = st.generation;
    const rev = st.revision;
    recovery.state = '예약';
    view?.recoveryChanged?.(recovery.state);
    const go = () => {
      recovery.chain = recovery.chain.then(() => writeRecovery(ticket, gen, rev));
      return recovery.chain;
    };
    if (now) return go();
    recovery.timer = setTimeout(go, RECOVERY_DELAY_MS);
    return undefined;
  }

  async function writeRecovery(ticket, gen, rev) {
    if (ticket !== recovery.ticket || gen !== st.generation || rev !== st.revision || !recoveryOn() || recovery.unusable) return;
    recovery.state = '저장 중';
    view?.recoveryChanged?.(recovery.state);
    try {
      await recoveryStore.write(
        {
          format: 2,
          name: st.name,
          sourceKey: `source:${pageToken}:${gen}`,
          model: st.model,
          sourceIsNew: st.sourceIsNew,
          time: new Date().toISOString(),
        },
        st.sourceBytes,
      );
      if (gen === st.generation) recovery.writtenFor = gen;
      recovery.state = '완료';
    } catch (e) {
      if (isUnusable(e)) {
        recovery.unusable = true;
        recovery.state = '사용할 수 없음';
      } else {
        recovery.state = '실패';
        view?.toast?.(`복구 저장 실패: ${e.message}`, { error: true });
      }
    }
    view?.recoveryChanged?.(recovery.state);
    emitTitle();
    view?.setTitle?.(title(), saveStateText());
  }

  async function readRecovery() {
    if (recovery.unusable) return null;
    try {
      return await recoveryStore.read();
    } catch (e) {
      if (isUnusable(e)) recovery.unusable = true;
      return null;
    }
  }

  function setRecovery(on) {
    storage.setItem('kova-writer-single-autosave', on ? 'true' : 'false');
    if (on) return scheduleRecovery(true);
    clearTimeout(recovery.timer);
    recovery.ticket++;
    recovery.state = '대기';
    view?.toast?.('자동 복구 저장을 껐습니다. 기존 복구본은 삭제되지 않습니다.');
    return undefined;
  }

  async function restoreRecovery(record) {
    if (!record?.bytes) return false;
    if (!(await confirmReplace())) return false;
    await openBytes(record.bytes, record.name);
    if (record.format === 2 && record.model) {
      await run(async () => {
        const model = validateModel(structuredClone(record.model));
        if (model.forcedEdit && st.model.readOnly) {
          const lifted = await st.engine.allowEdit();
          st.origRO = false;
          st.model = { ...st.model, ...lifted.model, readOnly: false, forcedEdit: true };
        }
        await st.engine.plan(model);
        st.origRO = model.readOnly === true && !model.forcedEdit;
        st.model = model;
        st.revision++;
        st.history = new History(model, firstSelection(model));
        st.selection = firstSelection(model);
        st.savedSignature = null;
        view?.render?.(model, { selection: st.selection, fresh: true });
        refreshDirty();
        queueChange();
      });
    }
    view?.hideRecoveryBanner?.();
    view?.toast?.('기존 문서 화면에 편집 복구본을 열었습니다. 저장(Ctrl+S)으로 DOCX 파일을 남겨 주세요.');
    return true;
  }

  async function clearRecovery() {
    await recoveryStore.clear();
    view?.toast?.('브라우저에 저장된 복구본을 삭제했습니다.');
  }

  // --- questions ------------------------------------------------------------------------------
  async function confirmReplace() {
    if (!st.dirty || !view?.askSave) return true;
    const gen = st.generation;
    const answer = await view.askSave(st.name);
    if (answer === 'cancel' || gen !== st.generation) return false;
    if (answer === 'discard') return true;
    try {
      await save();
    } catch {
      return false;
    }
    return gen === st.generation && !st.dirty;
  }

  async function forceEdit({ confirm } = {}) {
    if (!canForceEdit(st.model, { isNew: st.sourceIsNew })) return false;
    if (!confirm && view?.confirm && !(await view.confirm('그래도 편집'))) return false;
    return run(async () => {
      const { model } = await st.engine.allowEdit();
      const next = { ...st.model, readOnly: false, forcedEdit: true, warnings: model?.warnings ?? st.model.warnings };
      st.origRO = false;
      st.model = next;
      st.history.reset(next, st.selection);
      view?.render?.(next, { selection: st.selection });
      queueChange();
      return true;
    });
  }

  function setReadOnly(on) {
    st.ro = !!on;
    if (st.ro) view?.closeMenus?.();
    view?.setEditable?.(!readOnly());
    if (st.model) view?.render?.(st.model, { selection: st.selection });
    queueChange();
    return readOnly();
  }

  // --- search ---------------------------------------------------------------------------------
  function search(query) {
    const q = String(query ?? '');
    if (!q) {
      view?.highlightSearch?.([]);
      return { count: 0, total: 0 };
    }
    const hits = [];
    const lower = q.toLowerCase();
    for (const p of paragraphs(st.model)) {
      const text = paragraphText(p.block).toLowerCase();
      for (let i = text.indexOf(lower); i >= 0 && hits.length < 10000; i = text.indexOf(lower, i + lower.length)) {
        hits.push({ id: p.block.id, from: i, to: i + q.length });
      }
    }
    view?.highlightSearch?.(hits);
    return { count: hits.length ? 1 : 0, total: hits.length };
  }

  function select(id, from = 0, to = from) {
    if (!findParagraph(st.model, id)) throw err('문단이 없습니다.', { code: -32602 });
    setSelection({ start: { id, offset: from }, end: { id, offset: to } });
    view?.applySelection?.(st.selection, { scroll: true });
    return true;
  }

  // The reason the save-consent dialog names. Formatting part of a run splits it, and the new
  // pieces carry no source text, so the engine names new text first; with the document's text as
  // it was saved, what changed is the formatting.
  function consentReason(plan, model) {
    const reason = plan?.reason ?? '';
    if (reason !== NEW_TEXT_REASON || !st.savedModel) return reason;
    const others = (plan.reasons ?? []).filter((r) => r !== NEW_TEXT_REASON);
    if (plainText(st.savedModel) !== plainText(model)) return reason;
    return others[0] ?? RUN_FORMAT_REASON;
  }

  // --- the interface --------------------------------------------------------------------------
  const api = {
    version: VERSION,
    offline: true,
    ready: null,
    openBytes,
    async importFile(file) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      if (!(await confirmReplace())) return { ok: false, cancelled: true };
      return env.importFile ? env.importFile(bytes, file.name) : openBytes(bytes, file.name);
    },
    newDocument,
    exportDOCX,
    exportFormat,
    execute: (id, args) => env.execute?.(id, args),
    getModel: () => (st.model ? structuredClone(st.model) : null),
    update,
    getSelection: () => (st.selection ? JSON.parse(JSON.stringify(st.selection)) : null),
    select,
    search,
    getSavePlan,
    getLastSaveReport: () => (st.saveReport ? structuredClone(st.saveReport) : null),
    getLayout: () => view?.layoutInfo?.() ?? null,
    verifyLayout: () => view?.verifyLayout?.() ?? false,
    flushLayout: () => view?.flushLayout?.(),
    layoutPending: () => !!view?.layoutPending?.(),
    getDocumentStatus: () => ({ documentEpoch: st.generation, revision: st.revision, layoutEpoch: view?.layoutEpoch?.() ?? 0, zoom: st.zoom }),
    canForceEdit: () => canForceEdit(st.model, { isNew: st.sourceIsNew }),
    forceEdit,
    confirmReplace,
    flushRecovery: () => scheduleRecovery(true),
    embeddedFonts: () => st.engine?.fonts?.info?.() ?? [],
    embeddedFontStyles: (aliases) => st.engine?.fonts?.styles?.(aliases) ?? '',
    getFontEmbedding: () => fontEmbeddingOn(),
    setFontEmbedding(on) {
      const value = !!on;
      storage.setItem(FONT_OPTION_KEY, value ? 'true' : 'false');
      try {
        if (typeof win.dispatchEvent === 'function' && typeof win.CustomEvent === 'function') {
          win.dispatchEvent(new win.CustomEvent('kova-font-embedding-change', { detail: { format: 'docx', value } }));
        }
      } catch {
        // a listener's failure does not undo the option
      }
      return value;
    },
    /** What a save would embed now, issues listed rather than thrown. */
    async fontEmbeddingPlan() {
      const enabled = fontEmbeddingOn();
      if (!st.model || !st.engine) return { enabled, fonts: [], report: null };
      const { fonts, report } = await planFonts(st.engine, modelForSave(st.model), { allowPartial: true, force: true });
      return { enabled, fonts: fonts.map((f) => ({ family: f.family, weight: f.weight, style: f.style, bytes: f.bytes.byteLength })), report };
    },
    getCapabilities: () => ({ save: true, print: true, recovery: !recovery.unusable, agent: true, readOnly: readOnly() }),
    dispose: () => dispose(),
    __embed: {
      isDirty: () => st.dirty,
      revision: () => token(),
      filename: () => st.name,
      readOnly: () => readOnly(),
      canUndo: () => !!st.history?.canUndo,
      canRedo: () => !!st.history?.canRedo,
      undo,
      redo,
      save: () => save(),
      setReadOnly,
      focus: () => view?.focus?.(),
      acknowledgeSaved,
    },
  };

  // Internals the page, the adapter and the agent tools use.
  const internal = {
    st,
    recovery,
    token,
    readOnly,
    commit,
    update,
    setSelection,
    save,
    undo,
    redo,
    setReadOnly,
    setRecovery,
    readRecovery,
    restoreRecovery,
    clearRecovery,
    scheduleRecovery,
    recoveryOn,
    title,
    saveStateText,
    countParagraphs,
    onEdit(fn) {
      editListeners.add(fn);
      return () => editListeners.delete(fn);
    },
    setView(v) {
      view = v;
    },
    setSaveBack,
    replaceAt,
    run,
  };

  function dispose() {
    if (st.disposed) return;
    st.disposed = true;
    clearTimeout(planTimer);
    clearTimeout(recovery.timer);
    recovery.ticket++;
    st.engine?.destroy();
    st.engine = null;
    recoveryStore.close?.();
  }

  /** The kit's settings row for the docx option; null where the kit offers none. */
  function fontOptionControl(doc) {
    try {
      return typeof fontKit.option === 'function' ? fontKit.option('docx').control(doc) : null;
    } catch {
      return null;
    }
  }

  return { api, internal, fontOptionControl };
}

export { abortError };
