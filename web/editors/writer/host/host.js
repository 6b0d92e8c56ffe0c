// The Writer product inside its instance scope: builds the page, starts the engine with a first
// blank document, publishes window.kovaWriter and returns the adapter for the editor handle.
import { KovaLegacyClient } from '../../../kit/legacy/client.js';
import { KovaMarkdown } from '../../../kit/markdown/index.js';
import { KovaShortcuts } from '../../../kit/shortcuts/index.js';
import { attach as fitRibbon } from '../../../kit/ribbon/fit.js';
import { attach as centreTitle } from '../../../kit/ribbon/title.js';
import { wordImport as convertToDocx } from '../../../kit/formats/word-import.js';
import { createView } from '../page/view.js';
import { createWriter, VERSION } from './writer.js';
import { makeWriterTools } from '../agent/tools.js';
import { installAgent } from '../agent/writer-agent.js';

export const FORMATS = ['docx', 'dotx', 'docm', 'dotm', 'txt', 'rtf', 'html', 'htm', 'odt', 'ott', 'md', 'json-md'];
const IMPORT_NAME = /\.(doc|dot|txt|rtf|html|htm|hml|odt|ott)$/i;
const CONVERT_NAME = /\.(txt|rtf|html|htm|odt|ott|hml)$/i;
const SAVE_BACK = new Set(['txt', 'rtf', 'html', 'htm', 'odt', 'ott']);
const SAMPLE_NAME = 'KOVA_Writer_고급편집.docx'; // i18n-skip: a file name
const LOCK_FILE = 'Word가 문서를 열어 둘 때 만드는 임시 잠금 파일(~$)입니다. 이름에 ~$가 없는 원래 문서를 열어 주세요.';
const ENCRYPTED = '암호로 보호된 문서입니다. Word에서 암호를 해제하고 저장한 뒤 열어 주세요.';
const DOC_OPENED = 'DOC 변환본을 열었습니다. 일부 내용이나 서식이 달라질 수 있습니다. 원본 파일을 보관해 주세요.';
const OLE = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];
const ENCRYPTED_MARK = Uint8Array.from([...'EncryptedPackage'].flatMap((c) => [c.charCodeAt(0), 0]));

const err = (message, code) => Object.assign(new Error(message), { code });

function contains(hay, needle) {
  outer: for (let i = 0; i + needle.length <= hay.length; i++) {
    for (let j = 0; j < needle.length; j++) if (hay[i + j] !== needle[j]) continue outer;
    return true;
  }
  return false;
}

// The shared kits are page globals (the suite and the embed pages load them); without them a file
// simply stays in the Writer and the conversions report that they are unavailable.
const kit = (win, name) => win[name] ?? globalThis[name] ?? null;
const MAX_IMPORT = 256 * 1024 * 1024;
const MAX_IMPORT_BLOCKS = 200000;
const NO_CONVERTER = '이 화면에서는 문서 변환 기능을 쓸 수 없습니다.';

// The shortcut kit's command ids and the Writer's own action ids they run.
export const SHORTCUT_ACTIONS = Object.freeze({
  undo: 'undo',
  redo: 'redo',
  save: 'save',
  saveAs: 'save-as',
  open: 'open',
  new: 'new',
  print: 'print',
  bold: 'bold',
  italic: 'italic',
  underline: 'underline',
  find: 'find',
  alignLeft: 'align-left',
  alignCenter: 'align-center',
  alignRight: 'align-right',
  alignJustify: 'align-justify',
  replace: 'replace',
  font: 'font-dialog',
  paragraph: 'paragraph-dialog',
  pageSetup: 'page-setup',
  grow: 'font-grow',
  shrink: 'font-shrink',
  table: 'insert-table',
  pageBreak: 'page-break',
  line1: 'line-1',
  line15: 'line-15',
  line2: 'line-2',
  normal: 'style-normal',
  heading1: 'heading-1',
  heading2: 'heading-2',
  heading3: 'heading-3',
  strike: 'strike',
  link: 'insert-link',
});

export function createWriterHost({ win, doc, scope, ribbonCss = '' }) {
  const opening = () => global('KovaOfficeOpening');
  const route = async (file, current) => (typeof opening()?.route === 'function' ? opening().route(file, current) : false);
  const routeInput = async (bytes, name, current) => (typeof opening()?.routeInput === 'function' ? opening().routeInput(bytes, name, current) : false);
  // The converter for DOC and DOT files, from this bundle's own assets: the instance global the
  // router looks for, and handed to the router as well, since the page's router cannot see it.
  const makeLegacy = async () => {
    const [script, wasm] = await Promise.all([scope.fetchAsset('legacy/worker.bundle.js'), scope.fetchAsset('legacy/core.wasm')]);
    const client = new KovaLegacyClient({ workerSource: new TextDecoder().decode(script), wasmBytes: new Uint8Array(wasm), maxQueuedJobs: 2 });
    try {
      await client.init();
    } catch (err) {
      client.reset(err);
      throw err;
    }
    return client;
  };
  win.KOVA_OFFICE_LEGACY = makeLegacy;
  const convertLegacy = async (file, format) => {
    if (typeof opening()?.convertLegacy !== 'function') throw new Error(NO_CONVERTER);
    return opening().convertLegacy(file, format, { legacy: makeLegacy });
  };
  const pageWin = scope.host?.ownerDocument?.defaultView ?? null;
  const global = (name) => kit(win, name) ?? pageWin?.[name] ?? null;
  // Text, RTF, HTML and HWPML convert here; ODF packages need the loading kit's ZIP pre-check.
  const wordImport = async (file) => {
    const loading = global('KovaDocumentLoading');
    if (typeof loading?.LoadSession === 'function') {
      // The session's dialog is modal: it must go in every outcome, or it keeps the keyboard.
      const session = new loading.LoadSession('docx', file.name);
      try {
        return await convertToDocx(file, session);
      } finally {
        session.close();
      }
    }
    if (/\.(odt|ott)$/i.test(file.name)) throw new Error(NO_CONVERTER);
    if (file.size > MAX_IMPORT) throw new Error('파일은 최대 256 MiB까지 열 수 있습니다');
    const session = {
      name: file.name,
      read: async (f) => new Uint8Array(await f.arrayBuffer()),
      check: async (what, n) => {
        if (what === 'blocks' && n > MAX_IMPORT_BLOCKS) throw new Error('문서의 블록 수가 제한을 초과했습니다.');
      },
    };
    return convertToDocx(file, session);
  };

  const options = scope.options ?? {};
  const storage = scope.storage;
  // Recovery copies only when the host asks for them.
  storage.setItem('kova-writer-single-autosave', options.autosave === true ? 'true' : 'false');

  const writer = createWriter({ win, doc, scope, importFile: (bytes, name) => importFlow(bytes, name, { asked: true }), execute: (id, args) => execute(id, args) });
  const { api, internal } = writer;
  const st = internal.st;
  // The first layout of a large document asks through the same loading dialog as its opening.
  const loadSession = (name) => {
    const loading = global('KovaDocumentLoading');
    return typeof loading?.LoadSession === 'function' ? new loading.LoadSession('docx', name) : null;
  };
  const view = createView({ doc, win, scope, writer, onCommand: (id) => execute(id), loadSession });
  internal.setView(view);
  // The shared ribbon style sheet, scoped to this instance like every style added to its head.
  if (ribbonCss) {
    const style = doc.createElement('style');
    style.setAttribute('data-kova-ribbon', '');
    style.textContent = ribbonCss;
    doc.head.appendChild(style);
  }
  const ribbonFit = fitRibbon(view.ribbonGroups, {}, win);
  const titleCentre = centreTitle(view.titlebar);
  win.kovaWriter = api;
  win.KovaWriter = { mountViewer: () => { throw new Error('읽기 전용 보기는 이 편집기에서 지원하지 않습니다.'); } };
  api.mountViewer = win.KovaWriter.mountViewer;

  // --- commands -------------------------------------------------------------------------------
  async function execute(id, args) {
    switch (id) {
      case 'save':
        view.hideFileScreen();
        return internal.save();
      case 'save-as':
        view.hideFileScreen();
        return internal.save({ saveAs: true, name: args?.name });
      case 'undo':
        return internal.undo();
      case 'redo':
        return internal.redo();
      case 'print':
      case 'print-document':
        view.closeMenus();
        scope.allowPrint?.();
        return scope.print();
      case 'find':
        return view.showFind();
      case 'bold':
      case 'italic':
      case 'underline':
        return view.toggleMark(id);
      case 'align-left':
        return view.setAlign('left');
      case 'align-center':
        return view.setAlign('center');
      case 'align-right':
        return view.setAlign('right');
      case 'align-justify':
        return view.setAlign('both');
      case 'shortcuts':
        view.hideFileScreen();
        return shortcuts.openDialog();
      case 'file':
        return view.showFileScreen();
      case 'open':
        view.hideFileScreen();
        if (scope.denied?.('open')) return false;
        return view.pickFile();
      case 'new':
        view.hideFileScreen();
        if (!(await api.confirmReplace())) return false;
        return api.newDocument();
      case 'close-file':
        return view.hideFileScreen();
      case 'zoom-in':
        return view.setZoom(view.zoom + 0.1);
      case 'zoom-out':
        return view.setZoom(view.zoom - 0.1);
      case 'view-print':
        return view.setZoom(1);
      case 'zoom':
        // An exact zoom (a pinch); without one, the current zoom.
        if (Number.isFinite(Number(args?.zoom)) && Number(args.zoom) > 0) view.setZoom(Number(args.zoom));
        return view.zoom;
      case 'zoom-fit-width':
        return view.fitWidth();
      case 'track-changes':
        return internal.update((draft) => {
          draft.trackChanges = !draft.trackChanges;
        });
      case 'export-txt': {
        const out = await api.exportFormat('txt');
        view.download(out.blob, out.name);
        if (out.warning) view.toast(out.warning);
        return true;
      }
      case 'recovery-toggle':
        internal.setRecovery(!internal.recoveryOn());
        return view.showFileScreen();
      case 'recovery-clear':
        return internal.clearRecovery();
      case 'save-audit': {
        const report = api.getLastSaveReport();
        if (!report) return view.toast('저장 기록이 없습니다.');
        view.download(new Blob([JSON.stringify(report, null, 2)], { type: 'application/json' }), 'KOVA_Writer_save_audit.json');
        return true;
      }
      default:
        if (view.hasCommand(id)) return view.runCommand(id, args);
        throw err(`알 수 없는 명령입니다: ${id}`, -32602); // i18n-skip
    }
  }

  // --- opening --------------------------------------------------------------------------------
  async function importFlow(bytes, name, { asked = false, ask = true } = {}) {
    const file = new File([bytes], name);
    if (await route(file, 'writer')) return { routed: true };
    const last = String(name).split(/[\\/]/).pop() ?? '';
    if (last.startsWith('~$')) throw new Error(LOCK_FILE);
    const confirm = async () => asked || !ask || (await api.confirmReplace());
    if (CONVERT_NAME.test(name)) {
      if (!(await confirm())) return { ok: false, cancelled: true };
      const out = await wordImport(file);
      const result = await api.openBytes(out.bytes, `${name.replace(/\.[^.]+$/, '')}.docx`);
      // Saved back in its own format where that format can hold the text (HWPML cannot be written).
      const format = /\.([^.]+)$/.exec(name)?.[1]?.toLowerCase();
      if (SAVE_BACK.has(format)) internal.setSaveBack({ format, name: String(name).split(/[\\/]/).pop(), ...(out.textForm ?? {}) });
      if (out.warning) view.toast(out.warning);
      return result;
    }
    if (OLE.every((b, i) => bytes[i] === b)) {
      if (contains(bytes, ENCRYPTED_MARK)) throw new Error(ENCRYPTED);
      if (!(await confirm())) return { ok: false, cancelled: true };
      const docName = name.replace(/\.(docx|dotx|docm|dotm|doc|dot)$/i, '') + '.doc';
      const converted = await convertLegacy(new File([bytes], docName), 'docx');
      const result = await api.openBytes(converted.bytes, converted.name);
      view.toast(DOC_OPENED);
      return result;
    }
    if (!(await confirm())) return { ok: false, cancelled: true };
    const zipped = isZip(bytes);
    if (zipped) await precheck(bytes, name);
    return api.openBytes(bytes, zipped ? name.replace(/\.(doc|dot)$/i, '.docx') : name);
  }

  function isZip(bytes) {
    return bytes[0] === 0x50 && bytes[1] === 0x4b;
  }
  // The kit's ZIP pre-check before the engine sees a package: an entry name that climbs out of the
  // package or shadows another refuses the file, since a save would write it back. Damage the engine
  // can recover from does not.
  async function precheck(bytes, name) {
    const loading = global('KovaDocumentLoading');
    if (typeof loading?.LoadSession !== 'function') return;
    const session = new loading.LoadSession('docx', name);
    try {
      await session.prepareZip(bytes);
    } finally {
      session.close();
    }
  }

  // i18n-skip-begin: a default file name, not a text on screen
  async function open(bytes, name = '문서.docx') {
    await ready;
    if (await routeInput(bytes, name, 'writer')) return { routed: true };
    if (IMPORT_NAME.test(name) || (bytes[0] === 0xd0 && bytes[1] === 0xcf)) return importFlow(bytes, name, { ask: false });
    if (isZip(bytes)) await precheck(bytes, name || '문서.docx');
    return api.openBytes(bytes, name || '문서.docx');
    // i18n-skip-end
  }

  // --- start-up -------------------------------------------------------------------------------
  const ready = (async () => {
    const first = await api.newDocument();
    view.setEngineStatus(`WASM ${VERSION} · 로컬 처리`);
    if (options.writer?.readOnly === true) internal.setReadOnly(true);
    if (internal.recoveryOn()) {
      const record = await internal.readRecovery();
      if (record) view.showRecoveryBanner(record, () => internal.restoreRecovery(record).catch((e) => view.toast(e.message, { error: true })));
    }
    if (options.sample === true) {
      try {
        const bytes = await scope.fetchAsset('sample.docx');
        await api.openBytes(bytes, SAMPLE_NAME);
      } catch (e) {
        view.toast(e.message, { error: true });
      }
    }
    return first;
  })();
  ready.catch((e) => {
    view.notice(`시작할 수 없습니다: ${e?.message ?? e}`);
  });
  api.ready = ready;

  // --- keyboard shortcuts ------------------------------------------------------------------
  // One runner per instance; it owns every command key, so the page keeps none of its own.
  const shortcutCommands = {};
  for (const [kitId, action] of Object.entries(SHORTCUT_ACTIONS)) shortcutCommands[kitId] = () => execute(action);
  const shortcuts = KovaShortcuts.create({
    document: doc,
    storage,
    kind: 'writer',
    getFileName: () => st.name,
    commands: shortcutCommands,
    root: view.app,
    enabled: () => !st.disposed,
    isEditorTarget: (target) => view.canvas.contains(target),
    isComposing: () => !!view.composing(),
    commitComposition: () => view.commitComposition(),
    getDocumentToken: () => st.generation,
    onChange: (_state, list) => view.setKeyHints(list, SHORTCUT_ACTIONS),
    onError: (e) => view.toast(e?.message ?? String(e), { error: true }),
  });
  shortcuts.mount(view.statusBar);
  // A new document may belong to another file family.
  scope.on?.('titlechange', () => shortcuts.refresh());
  api.shortcuts = shortcuts;
  const disposeWriter = api.dispose;
  api.dispose = () => {
    shortcuts.destroy();
    ribbonFit?.detach();
    titleCentre?.detach();
    disposeWriter();
  };

  const tools = makeWriterTools({ api, internal, view, win, doc });
  const agent = installAgent({ win, doc, scope, api, internal, view, tools, agentUrl: options.writer?.agentUrl });
  api.agentChannel = agent.channel;
  api.agentTools = () => Object.keys(tools);

  // Markdown reads the laid-out pages, as every page-based editor's export does.
  function markdown() {
    return KovaMarkdown.create(async () => {
      view.flushLayout();
      const sheets = view.sheets();
      return {
        product: 'writer',
        name: st.name,
        pageUnit: 'page',
        count: sheets.length,
        async page(index) {
          const warnings = [];
          const sheet = sheets[index];
          const blocks = await KovaMarkdown.domBlocks(sheet, { warnings, scale: view.zoom });
          return { blocks, warnings, width: sheet.offsetWidth, height: sheet.offsetHeight };
        },
      };
    }, { product: 'writer' });
  }
  api.markdown = () => markdown();

  // --- the adapter ----------------------------------------------------------------------------
  const handleTools = {};
  for (const [name, tool] of Object.entries(tools)) {
    if (!name.startsWith('writer.') && name !== 'view.search') continue;
    handleTools[name] = tools.wrap(name);
  }

  const info = () => ({
    product: 'writer',
    name: st.name,
    saved: !st.dirty,
    readOnly: internal.readOnly(),
    revision: internal.token(),
    pages: view.pageCount(),
    paragraphs: internal.countParagraphs(),
    trackChanges: !!st.model?.trackChanges,
    dirty: st.dirty,
    canUndo: !!st.history?.canUndo,
    canRedo: !!st.history?.canRedo,
  });

  return {
    native: api,
    ready,
    formats: FORMATS,
    open,
    async newDocument() {
      await ready;
      return api.newDocument();
    },
    async export(format, opts = {}) {
      await ready;
      const f = String(format || 'docx').toLowerCase();
      if (f === 'md' || f === 'json-md') return markdown().export(f, opts);
      if (['dotx', 'docm', 'dotm', 'txt', 'rtf', 'html', 'htm', 'odt', 'ott'].includes(f)) return (await api.exportFormat(f)).blob;
      if (f !== 'docx') throw new Error(`Writer 는 docx 로만 내보냅니다: ${format}`); // i18n-skip
      return (await api.exportDOCX({ mode: opts.mode === 'general' ? 'general' : 'preserve' })).bytes;
    },
    async exportWithReport(format, opts = {}) {
      await ready;
      if (String(format || 'docx').toLowerCase() !== 'docx') throw new Error('Writer automation exports DOCX only.');
      const out = await api.exportDOCX({ mode: opts.mode === 'general' ? 'general' : 'preserve', report: true });
      return { bytes: out.bytes, report: out.report };
    },
    isDirty: () => st.dirty,
    acknowledgeSaved: (i) => api.__embed.acknowledgeSaved(i?.nativeRevision),
    info,
    read: (args = {}) => {
      const { all, ...rest } = args ?? {};
      return tools.run('doc.read', rest);
    },
    selection: () => tools.run('doc.selection', {}),
    capture: (args) => tools.wrap('doc.capture').run(args ?? {}),
    reveal: (target) => tools.run('doc.reveal', { target }),
    tools: handleTools,
    undo: () => internal.undo(),
    redo: () => internal.redo(),
    execute: (command, args) => execute(command, args),
    setReadOnly: (on) => internal.setReadOnly(on),
    focus: () => view.focus(),
    print: () => execute('print'),
    dispose() {
      agent?.dispose?.();
      api.dispose();
      if (win.kovaWriter === api) delete win.kovaWriter;
    },
  };
}
