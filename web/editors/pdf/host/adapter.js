// The editor adapter the suite talks to (open, save, export, info, read, undo, commands, capture)
// and the native handle its automation tools work through.
import { CANCELLED } from './opening.js';
import { TEXT, err } from './strings.js';
import { makeTools, toRect } from './tools.js';

export const FORMATS = ['pdf', 'txt', 'png', 'md', 'json-md'];

function base64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

export function createAdapter(ctx) {
  const { st, viewer, scope } = ctx;
  const { root, pagesBox } = ctx.f;
  const call = (...a) => ctx.call(...a);

  const api = {
    noteMode: ctx.noteMode,
    step: ctx.step,
    notes: ctx.notes,
    call,
    edit: ctx.edit,
    get info() {
      return st.info;
    },
    get page() {
      return viewer.page;
    },
    get busy() {
      return st.busy > 0;
    },
    goTo: (i) => viewer.goTo(i),
    runSearch: ctx.runSearch,
    showHits: ctx.showHits,
    pagePng: ctx.pagePng,
    recognizePage: ctx.recognizePage,
    addOcrLayer: ctx.addOcrLayer,
    openRedacted: ctx.openRedacted,
    apply: ctx.apply,
  };

  function dispose() {
    if (st.disposed) return;
    st.disposed = true;
    viewer.dispose();
    st.client?.destroy(CANCELLED);
    root.remove();
  }
  scope.onDispose?.(dispose);

  return {
    ready: ctx.ready,
    formats: FORMATS,
    get native() {
      return api;
    },
    async open(bytes, name) {
      const ok = await ctx.openBytes(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes), name || '문서.pdf');
      if (!ok) throw new Error(TEXT.passwordCancelled);
      return { ok: true, pageCount: st.info.pageCount };
    },
    newDocument: ctx.newDocument,
    async export(format) {
      const fmt = format ?? 'pdf';
      ctx.needDoc();
      if (fmt === 'pdf') return new Blob([await call('save')], { type: 'application/pdf' });
      if (fmt === 'txt') return new Blob([await call('text', {})], { type: 'text/plain;charset=utf-8' });
      if (fmt === 'png') return (await ctx.pagePng(viewer.page)).blob;
      if (fmt === 'md' || fmt === 'json-md') return ctx.markdown.export(fmt);
      throw new Error(`${TEXT.exportRefused}${fmt}`);
    },
    info() {
      const info = st.info;
      return {
        product: 'pdf',
        name: info?.name ?? null,
        dirty: ctx.isDirty(),
        readOnly: !!info?.readOnly,
        revision: info?.revision ?? 0,
        pageCount: info?.pageCount ?? 0,
        page: viewer.page,
        hasDocument: !!info,
        canUndo: !!info?.canUndo,
        canRedo: !!info?.canRedo,
        encrypted: !!info?.isEncrypted,
        signatures: info?.signatures ?? 0,
        metadata: { title: info?.metadata?.title ?? null, author: info?.metadata?.author ?? null, subject: info?.metadata?.subject ?? null },
      };
    },
    read: ctx.read,
    selection: () => viewer.selection(),
    isDirty: ctx.isDirty,
    async acknowledgeSaved(savedInfo) {
      if (!st.info || savedInfo?.nativeRevision !== st.info.revision) return false;
      ctx.apply(await call('saved'));
      st.redacted = false;
      return true;
    },
    async reveal(target = {}) {
      ctx.needDoc();
      // Tools hand out {x, y, width, height}; the viewer works in the engine's {origin, size}.
      return viewer.goTo(Number(target.page), target.rect == null ? undefined : toRect(target.rect));
    },
    async capture(args = {}) {
      const now = ctx.needDoc();
      const page = Number.isInteger(args.page) ? args.page : viewer.page;
      if (page < 0 || page >= now.pageCount) throw err(`page 는 0 부터 ${now.pageCount - 1} 사이의 정수여야 합니다(0 부터 셈).`, -32602);
      const maxSize = Math.min(2048, Number.isInteger(args.maxSize) && args.maxSize > 0 ? args.maxSize : 2048);
      const out = await ctx.pagePng(page, Number(args.scale) > 0 ? Number(args.scale) : 2, maxSize);
      return { mime: 'image/png', page, width: out.width, height: out.height, base64: base64(new Uint8Array(await out.blob.arrayBuffer())) };
    },
    focus: () => pagesBox.focus(),
    print: ctx.print,
    execute: ctx.execute,
    undo: () => ctx.undoRedo('undo'),
    redo: () => ctx.undoRedo('redo'),
    setReadOnly(on) {
      root.toggleAttribute('data-locked', !!on);
      return true;
    },
    tools: makeTools(api),
    dispose,
  };
}
