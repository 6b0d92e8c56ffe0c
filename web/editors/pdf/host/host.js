// The PDF editor's host: the frame, the page view and the shared state, with one part per job
// (opening and undo, annotations, forms, security, text, recognition, pictures, the view, chosen files,
// notes, commands, input) joined on one context, and the editor adapter over them.
import { createViewer } from './viewer.js';
import { createPanels } from './panels.js';
import { createObjectTool } from './objects.js';
import { createDialogs } from './dialogs.js';
import { createFrame } from './frame.js';
import { el } from './dom.js';
import { LABELS, TEXT, err } from './strings.js';
import { openingPart } from './opening.js';
import { annotationsPart } from './annotations.js';
import { formsPart } from './forms.js';
import { securityPart } from './security.js';
import { textPart } from './text.js';
import { recognitionPart } from './recognition.js';
import { printingPart } from './printing.js';
import { viewPart } from './view.js';
import { notesPart } from './notes.js';
import { commandsPart } from './commands.js';
import { filesPart } from './files.js';
import { wireEvents } from './events.js';
import { createAdapter } from './adapter.js';
import { LOCALE_EVENT } from '../../../kit/i18n/runtime.js';

export { FORMATS } from './adapter.js';
export { READ_LIMIT } from './text.js';
export { COMMANDS } from './commands.js';
export { LABELS, TEXT };

/**
 * win, doc: the instance's window and document; scope: the instance scope (emit, options, asset,
 * compileAsset, takeSaveIntent, onDispose). Returns the adapter.
 */
export function createPdfHost({ win, doc, scope }) {
  const options = scope.options ?? {};
  const pdfOptions = options.pdf && typeof options.pdf === 'object' ? options.pdf : {};
  const f = createFrame(doc);
  const { root, pagesBox, status, pageNumber, pageTotal, zoomBox, titleName, saveState, toolButtons } = f;
  const panels = createPanels({ doc, parent: f.main, before: pagesBox });

  const st = {
    info: null, // the open document as the worker last described it
    client: null, // the client of the open document (or the first, unused worker)
    used: false, // a document has been opened in `client`'s worker
    busy: 0,
    redacted: false,
    disposed: false,
    labels: new Map(), // revision → {label, page}
    lastInk: null, // the note mode last written on: the PDF's or the one beside it
    notePen: 'ball', // the note mode's first pen
  };

  // Each part adds its methods to the context; parts call one another through it.
  const ctx = { win, doc, scope, options, pdfOptions, f, st, panels };
  ctx.say = (text) => {
    status.textContent = text;
  };
  ctx.report = (e) => {
    ctx.say(e?.message ?? String(e));
    scope.emit('error', e);
  };
  ctx.translate = (text) => {
    try {
      return win.KovaI18n?.t?.(text) ?? text;
    } catch {
      return text;
    }
  };
  ctx.needDoc = () => {
    if (!st.info) throw err(TEXT.noDoc, -32000);
    return st.info;
  };
  ctx.isDirty = () => !!st.info?.dirty || st.redacted;
  ctx.markCurrent = (index) => {
    for (const p of pagesBox.querySelectorAll('.kpdf-page[data-current]')) if (Number(p.dataset.page) !== index) p.removeAttribute('data-current');
    pagesBox.querySelector(`.kpdf-page[data-page="${index}"]`)?.setAttribute('data-current', '');
  };
  // The title row's state, written in the interface's language (again when the language changes).
  const paintSaveState = () => {
    saveState.textContent = st.info ? ctx.translate(ctx.isDirty() ? '수정됨' : '저장됨') : '';
  };
  doc.addEventListener(LOCALE_EVENT, paintSaveState);
  /** The worker's new description of the document, shown everywhere it shows. */
  ctx.apply = (next, { label, page, rebuild = false } = {}) => {
    const before = st.info;
    st.info = next;
    if (label && next) st.labels.set(next.revision, { label, page });
    pageTotal.textContent = `/ ${next?.pageCount ?? 0}`;
    pageNumber.max = String(next?.pageCount ?? 1);
    viewer.update(next, { rebuild });
    zoomBox.textContent = `${Math.round(viewer.zoom * 100)}%`;
    root.toggleAttribute('data-readonly', !!next?.readOnly);
    if (!before || !next || before.name !== next.name) scope.emit('titlechange', { title: next?.name ?? '' });
    titleName.textContent = next?.name ?? '';
    paintSaveState();
    scope.emit('change', { reason: 'state', dirty: ctx.isDirty(), revision: next?.revision ?? 0, pageCount: next?.pageCount ?? 0 });
    ctx.markCurrent(viewer.page);
    ctx.followHits?.().catch(ctx.report);
    if (panels.kind && panels.kind !== 'notes') panels.refresh().catch(ctx.report);
  };
  ctx.item = (label, onClick, attrs = {}) => {
    const b = el(doc, 'button', 'kpdf-item', { type: 'button', ...attrs }, label);
    b.addEventListener('click', () => Promise.resolve(onClick()).catch(ctx.report));
    return b;
  };

  Object.assign(ctx, openingPart(ctx));
  const viewer = createViewer({
    doc,
    win,
    container: pagesBox,
    request: (m, a) => ctx.call(m, a),
    onPage: (index) => {
      pageNumber.value = String(index + 1);
      ctx.markCurrent(index);
    },
    onTool: (kind, detail) => ctx.toolDone(kind, detail).catch(ctx.report),
    onZoom: (z) => {
      zoomBox.textContent = `${Math.round(z * 100)}%`;
    },
    onObjects: (index) => ctx.objectTool?.laid(index),
  });
  ctx.viewer = viewer;
  ctx.objectTool = createObjectTool({
    doc,
    container: pagesBox,
    viewer,
    state: () => st.info,
    // The view stays where the objects are being moved.
    edit: (method, args, page) => ctx.edit(method, args, LABELS.content, page, { keepView: true }),
    say: ctx.say,
    report: ctx.report,
  });
  toolButtons.text.after(ctx.objectTool.group);
  Object.assign(ctx, createDialogs({ doc, root, TEXT }));

  for (const part of [annotationsPart, formsPart, securityPart, textPart, recognitionPart, printingPart, viewPart, filesPart, commandsPart]) {
    Object.assign(ctx, part(ctx));
  }
  ctx.setTool('select');
  wireEvents(ctx);
  Object.assign(ctx, notesPart(ctx));
  return createAdapter(ctx);
}
