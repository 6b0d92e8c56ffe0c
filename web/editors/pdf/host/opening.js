// Opening, saving, editing and undo on the page side: the worker of the open document (one per
// document), the open chain with its password question, the save through the host, and every edit
// with its undo label.
import { el } from './dom.js';
import { TEXT } from './strings.js';
import { createClient } from './client.js';
import { askUnsaved, hostSaved, takeHostSave } from '../../../kit/saving.js';

const BLANK_NAME = '새 문서.pdf';
export const LINK_LIFETIME_MS = 10_000;
// What pending requests of a replaced worker fail with: the loading kit's abort text.
export const CANCELLED = '문서 열기를 취소했습니다.';

const pageLabel = (page) => (Number.isInteger(page) ? ` · ${page + 1}쪽` : '');

/** ctx: the host's shared parts (frame, state, viewer, notes…), read late so parts may call one another. */
export function openingPart(ctx) {
  const { win, scope, options, pdfOptions, st } = ctx;
  const WorkerCtor = win.Worker ?? globalThis.Worker;
  const say = (...a) => ctx.say(...a);
  const report = (...a) => ctx.report(...a);

  // A host may name its own engine file; otherwise the worker carries it.
  const wasmUrl = typeof pdfOptions.wasmUrl === 'string' ? pdfOptions.wasmUrl : undefined;
  // Font files from elsewhere, by file name (the editor's own fonts/ folder otherwise).
  const fontMap = Object.fromEntries(Object.entries(pdfOptions.fonts && typeof pdfOptions.fonts === 'object' ? pdfOptions.fonts : {})
    .filter(([k, v]) => typeof k === 'string' && typeof v === 'string'));

  async function startClient() {
    const worker = new WorkerCtor(scope.asset('worker/worker.js'), { type: 'module', name: 'kova-pdf' });
    const c = createClient(worker, { onProgress: say, timers: win });
    try {
      await c.request('init', { wasmUrl, fontBase: scope.asset('fonts/'), fontMap });
    } catch (e) {
      c.destroy();
      throw e;
    }
    return c;
  }
  const first = startClient().then((c) => {
    st.client = c;
    return c;
  });
  first.catch(() => {});
  const ready = first.then(() => undefined);

  async function call(method, args, transfer) {
    await ready;
    st.busy++;
    try {
      return await st.client.request(method, args, transfer);
    } finally {
      st.busy--;
    }
  }

  let openChain = Promise.resolve();

  /** Opens bytes in a fresh worker (or the unused first one); false when the password prompt was cancelled. */
  function openBytes(bytes, name, { password, book = null } = {}) {
    // From here to the first page's picture (pdf:first-page) is the open as a person waits for it.
    win.performance?.mark?.('pdf:bytes');
    const job = openChain.then(() => openNow(bytes, name, password, book));
    openChain = job.catch(() => {});
    return job;
  }

  async function openNow(input, name, password, book) {
    await ready;
    if (ctx.capable) await ctx.noteMode.flush().catch(report);
    if (ctx.split.open) await ctx.split.hide().catch(report);
    const reuse = !st.used;
    const c = reuse ? st.client : await startClient();
    // The worker gets its own copy, moved rather than copied again.
    let buffer = input.slice().buffer;
    let pass = password ?? (typeof pdfOptions.password === 'string' ? pdfOptions.password : '');
    let wrong = false;
    say(TEXT.analysing);
    st.busy++;
    try {
      for (;;) {
        try {
          install(c, reuse, await c.request('open', { bytes: buffer, name, password: pass, returnBytes: true }, [buffer]));
          say(TEXT.ready);
          scope.emit('change', { reason: 'open' });
          if (ctx.capable) {
            // A notebook chosen in the library is bound before anything can be written on it.
            const bound = ctx.noteMode.opened(input, { book }).then(ctx.restoreMode);
            if (book) await bound;
            else bound.catch(report);
          }
          return true;
        } catch (e) {
          const passwordNeeded = e.code === 4 || /암호|password/i.test(e.message ?? '');
          if (!passwordNeeded || !(e.bytes instanceof ArrayBuffer)) throw e;
          buffer = e.bytes;
          const answer = await ctx.ask({ title: TEXT.passwordTitle, message: wrong || pass ? TEXT.passwordAgain : TEXT.passwordFirst, password: true });
          if (answer === null) return false;
          pass = answer;
          wrong = true;
        }
      }
    } catch (e) {
      say(e.message);
      throw e;
    } finally {
      st.busy--;
      if (!reuse && st.client !== c) c.destroy(CANCELLED);
    }
  }

  /** Puts a document the worker `c` has opened in place; a fresh worker replaces the old one only now. */
  function install(c, reuse, next) {
    if (!reuse) {
      const old = st.client;
      st.client = c;
      old?.destroy(CANCELLED);
    }
    st.used = true;
    st.redacted = false;
    st.labels.clear();
    ctx.objectTool.clear();
    ctx.apply(next, { rebuild: true });
  }

  async function newDocument() {
    await ready;
    const reuse = !st.used;
    const c = reuse ? st.client : await startClient();
    install(c, reuse, await c.request('new', { name: BLANK_NAME.replace('새 문서', ctx.translate('새 문서')) }));
    // The notebook of the document before belongs to that document alone.
    if (ctx.split.open) await ctx.split.hide().catch(report);
    if (ctx.capable) await ctx.noteMode.release().catch(report);
    scope.emit('change', { reason: 'new' });
    return true;
  }

  /**
   * Whether the open document may be left for another: an unsaved one is asked about first, and
   * saved when the user says so; false when the user cancels or the save did not happen.
   */
  async function mayLeave() {
    if (!ctx.isDirty()) return true;
    const answer = await askUnsaved({ doc: ctx.doc, t: ctx.translate, name: st.info?.name ?? '' });
    if (answer === 'cancel') return false;
    return answer !== 'save' || save();
  }

  /** The user's file chosen with 열기. */
  /** A PDF the user chose ({bytes, name}), once any unsaved changes are settled. */
  async function openChosen(file) {
    if (!(await mayLeave())) return false;
    return openBytes(file.bytes, file.name);
  }

  async function download(blob, name, intent) {
    let handled = false;
    if (typeof options.onDownload === 'function') {
      try {
        handled = (await options.onDownload({ blob, name, product: 'pdf', intent })) === true;
      } catch (e) {
        console.error(e);
      }
    }
    let pending = null;
    if (!handled) {
      const a = el(ctx.doc, 'a', '', { download: name });
      const url = win.URL.createObjectURL(blob);
      a.href = url;
      if (intent) a.setAttribute('data-kova-save', intent);
      ctx.f.root.appendChild(a);
      a.click();
      pending = takeHostSave(win);
      a.remove();
      win.setTimeout(() => win.URL.revokeObjectURL(url), LINK_LIFETIME_MS);
    }
    scope.emit('download', { blob, name, handled, intent });
    return hostSaved(pending);
  }

  async function save() {
    const now = ctx.needDoc();
    const bytes = await call('save');
    const intent = typeof scope.takeSaveIntent === 'function' ? scope.takeSaveIntent(win) : null;
    let name = now.name;
    if (now.signatures > 0 && now.modified && intent !== 'save-as') name = name.replace(/(\.pdf)?$/i, '-edited$1');
    // Inside the program the host writes the file: saved only once it says so.
    if (!(await download(new Blob([bytes], { type: 'application/pdf' }), name, intent)).ok) return false;
    // An edit made while the host wrote the file is not in it.
    if (st.info?.revision !== now.revision) return true;
    ctx.apply(await call('saved'));
    st.redacted = false;
    say(TEXT.saved);
    return true;
  }

  async function edit(method, args, label, page, { keepView = false } = {}) {
    const before = st.info;
    const next = await call(method, args);
    if (ctx.capable) ctx.noteMode.pdfChanged({ method, args, before, after: next });
    ctx.apply(next, { label, page, rebuild: method === 'structure' || method === 'import' });
    if (!keepView && Number.isInteger(page) && page < next.pageCount) ctx.viewer.goTo(page);
    return next;
  }

  async function undoRedo(which) {
    const now = ctx.needDoc();
    const can = which === 'undo' ? now.canUndo : now.canRedo;
    if (!can) return false;
    const fromRevision = now.revision;
    const next = await call(which, {});
    if (ctx.capable) ctx.noteMode.pdfChanged({ method: which, before: now, after: next });
    const step = which === 'undo' ? st.labels.get(fromRevision) : st.labels.get(next.revision);
    ctx.apply(next, { rebuild: true });
    say(`${which === 'undo' ? TEXT.undone : TEXT.redone}: ${step?.label ?? ''}${pageLabel(step?.page)}`);
    if (Number.isInteger(step?.page) && step.page < next.pageCount) ctx.viewer.goTo(step.page);
    return true;
  }

  /** One undo or redo step without its status line (the automation tools' own). */
  async function step(which) {
    const before = ctx.needDoc();
    const next = await call(which, {});
    if (ctx.capable) ctx.noteMode.pdfChanged({ method: which, before, after: next });
    ctx.apply(next, { rebuild: true });
    return next;
  }

  /** A redacted copy opened in place of the document: unsaved until written. */
  function openRedacted(bytes, name) {
    return openBytes(bytes, name).then((ok) => {
      if (ok) {
        st.redacted = true;
        ctx.apply(st.info); // tells the host about the unsaved copy
      }
      return ok;
    });
  }

  return { ready, call, openBytes, mayLeave, openChosen, openRedacted, newDocument, download, save, edit, undoRedo, step };
}
