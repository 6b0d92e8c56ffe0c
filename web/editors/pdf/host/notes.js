// Note mode on the page side: the notebooks' store, whether this device writes notes, the note
// layer over the PDF and the notebook beside it, the pens' bar, and the library (list, open, rename,
// delete and new notes).
import { el } from './dom.js';
import { PAPERS, TEMPLATES, noteModeOffered } from '../note/model.js';
import { createNoteMode } from '../note/mode.js';
import { createNoteStore } from '../note/store.js';
import { createSplitView } from './split.js';
import { PANEL, REFUSED, TEXT } from './strings.js';

// The page's local-storage key that turns note mode on or off for this device.
const NOTE_SWITCH = 'kova-pdf-note';

export function notesPart(ctx) {
  const { win, doc, scope, st } = ctx;
  const { noteBar } = ctx.f;
  const item = (...a) => ctx.item(...a);

  // The notebooks of note mode: the host's notes folder, else IndexedDB, else memory.
  let noteStore = null;
  async function notes() {
    if (!noteStore) {
      noteStore = createNoteStore({ notes: win.KovaApp?.notes ?? null, indexedDB: win.indexedDB ?? null, timers: win });
      await noteStore.open();
    }
    return noteStore;
  }
  function noteCapable() {
    let param = null;
    let stored = null;
    try {
      param = new URL(win.location.href).searchParams.get('note');
    } catch {
      // no address to read
    }
    try {
      stored = noteSwitch();
    } catch {
      // storage refused: only the device decides
    }
    const screen = win.screen ?? {};
    return noteModeOffered({
      param,
      stored,
      maxTouchPoints: win.navigator?.maxTouchPoints ?? 0,
      userAgent: win.navigator?.userAgent ?? '',
      shortSide: Math.min(screen.width ?? 0, screen.height ?? 0),
    });
  }

  /**
   * The note switch is the page's own `kova-pdf-note`, the key the suite writes. Earlier builds read
   * it from this editor's prefixed storage: a value found only there moves to the page's key once.
   */
  function noteSwitch() {
    const page = scope?.host?.ownerDocument?.defaultView?.localStorage ?? null;
    const own = win.localStorage;
    let value = page?.getItem(NOTE_SWITCH) ?? null;
    const old = own && own !== page ? own.getItem(NOTE_SWITCH) : null;
    if (old !== null) {
      if (value === null) {
        value = old;
        page?.setItem(NOTE_SWITCH, old);
      }
      if (page) own.removeItem(NOTE_SWITCH);
    }
    return value;
  }

  const capable = noteCapable();
  for (const b of ctx.f.noteButtons) b.hidden = !capable;
  const noteMode = createNoteMode({
    store: notes,
    info: () => st.info,
    call: (m, a) => ctx.call(m, a),
    say: (text) => ctx.say(text),
    download: (blob, name) => ctx.download(blob, name, 'export'),
    onChange: () => ctx.viewer.setNotes((i) => noteMode.strokesOf(i), (i) => noteMode.paperMarks(i)),
  });

  const split = createSplitView({
    doc, parent: ctx.f.main, store: notes, say: (text) => ctx.say(text), tool: () => ctx.viewer.tool, onInk: () => {
      st.lastInk = split.book;
    },
  });

  /**
   * The split view on or off for the open PDF: its notebook (made now if it has none) keeps the
   * companion beside it and the mode, so that the PDF opened again comes back the same way.
   */
  async function showSplit(on) {
    ctx.needDoc();
    if (!capable) throw new Error(REFUSED.noNotes);
    if (noteMode.notebook?.meta.kind === 'note') throw new Error(REFUSED.splitPdfOnly);
    const nb = await noteMode.bind();
    if (on) {
      await split.show(nb.meta);
      await ctx.execute('noteEnter', { on: true });
    } else {
      await split.hide();
    }
    nb.meta.lastMode = on ? 'split' : 'dock';
    (await notes()).schedule(nb);
    ctx.f.root.querySelector('button[data-action="noteSplit"]')?.setAttribute('aria-pressed', String(on));
    return on;
  }
  /** A PDF notebook last used beside its companion (or fixed to that mode) opens that way again. */
  function restoreMode(meta) {
    const mode = meta?.openMode === 'split' || meta?.openMode === 'dock' ? meta.openMode : meta?.lastMode;
    if (meta?.kind === 'pdf' && meta.companion && mode === 'split') return showSplit(true).then(() => meta);
    return meta;
  }

  async function fillLibrary(body) {
    const s = await notes();
    const books = (await s.list()).filter((m) => !m.trashedAt);
    const top = el(doc, 'div', 'kpdf-row');
    top.appendChild(item(PANEL.newNote, () => newNote(), { 'data-do': 'new', 'data-action': 'noteNew' }));
    body.appendChild(top);
    if (!books.length) {
      body.appendChild(el(doc, 'p', 'kpdf-empty', {}, PANEL.noNotes));
      return;
    }
    const list = el(doc, 'ul', 'kpdf-note-list');
    for (const m of books) {
      const li = el(doc, 'li', 'kpdf-row', { 'data-book': m.id });
      const when = new Date(m.updatedAt ?? 0).toLocaleDateString('ko-KR');
      li.append(
        item(`${m.title} · ${m.strokeCount ?? 0}획 · ${when}`, () => openNotebook(m.id), { 'data-do': 'open' }),
        item('이름', () => renameNotebook(m), { 'data-do': 'rename', title: '이름 바꾸기' }),
        item('삭제', () => removeNotebook(m), { 'data-do': 'delete', title: '삭제' }),
      );
      list.appendChild(li);
    }
    body.appendChild(list);
  }

  /**
   * A PDF notebook opens with its stored PDF, whose ink the note layer then shows; a blank-paper
   * notebook opens on empty pages of its paper, ready for the pen.
   */
  async function openNotebook(id, { asked = false } = {}) {
    const s = await notes();
    const meta = await s.meta(id);
    let bytes = null;
    if (meta?.kind === 'pdf') bytes = (await s.file(id))?.bytes ?? null;
    else if (meta?.kind === 'note') bytes = noteMode.standIn(await s.load(id));
    if (!bytes) throw new Error(REFUSED.noteGone);
    if (!asked && !(await ctx.mayLeave())) return false;
    const ok = await ctx.openBytes(new Uint8Array(bytes), `${meta.title}.pdf`, { book: id });
    if (!ok) return false;
    ctx.panels.hide();
    if (meta.kind === 'note') await ctx.execute('noteEnter', { on: true });
    return true;
  }

  /** The new-note window: a title, the paper's ruling and size; the note opens ready for the pen. */
  async function newNote(args = {}) {
    const answer = args.template || args.title
      ? { title: args.title, template: args.template, paper: args.paper }
      : await ctx.formDialog({
        title: PANEL.newNote,
        className: 'kpdf-newnote',
        okLabel: PANEL.create,
        fill(box) {
          // Left empty, the note is called by the placeholder's name.
          const name = el(doc, 'input', 'kpdf-dialog-input', { type: 'text', name: 'title', 'aria-label': PANEL.noteName, maxlength: '200', placeholder: PANEL.untitled });
          const label = el(doc, 'label', 'kpdf-newnote-field', {}, PANEL.noteName);
          label.appendChild(name);
          const kinds = el(doc, 'fieldset', 'kpdf-templates');
          kinds.appendChild(el(doc, 'legend', '', {}, PANEL.template));
          for (const [key, text] of Object.entries(TEMPLATES)) {
            const option = el(doc, 'label', 'kpdf-template', { 'data-template': key });
            const radio = el(doc, 'input', '', { type: 'radio', name: 'template', value: key });
            if (key === 'plain') radio.checked = true;
            option.append(radio, el(doc, 'span', '', {}, text));
            kinds.appendChild(option);
          }
          const size = el(doc, 'select', 'kpdf-dialog-input', { name: 'paper', 'aria-label': PANEL.paper });
          for (const key of Object.keys(PAPERS)) size.appendChild(el(doc, 'option', '', { value: key }, key));
          const sizeLabel = el(doc, 'label', 'kpdf-newnote-field', {}, PANEL.paper);
          sizeLabel.appendChild(size);
          box.append(label, kinds, sizeLabel);
          return {
            field: name,
            value: () => ({ title: name.value.trim(), template: kinds.querySelector('input:checked')?.value, paper: size.value }),
          };
        },
      });
    if (!answer) return false;
    // Asked before the note is made: a cancelled question leaves no new note behind.
    if (!(await ctx.mayLeave())) return false;
    const meta = await noteMode.createBlank({ title: answer.title || PANEL.untitled, template: answer.template, paper: answer.paper });
    await ctx.panels.refresh().catch(() => {});
    return openNotebook(meta.id, { asked: true });
  }

  async function renameNotebook(m) {
    const answer = await ctx.ask({ title: PANEL.rename, message: PANEL.renamePrompt, value: m.title });
    const title = answer === null ? '' : String(answer).trim().slice(0, 200);
    if (!title) return false;
    const s = await notes();
    const meta = await s.meta(m.id);
    await s.putMeta({ ...meta, title, updatedAt: Date.now() });
    if (noteMode.notebook?.meta.id === m.id) noteMode.notebook.meta.title = title;
    await ctx.panels.refresh();
    return true;
  }

  async function removeNotebook(m) {
    const answer = await ctx.formDialog({
      title: PANEL.remove,
      okLabel: TEXT.remove,
      fill(box) {
        const p = el(doc, 'p', 'kpdf-dialog-text', {}, `'${m.title}' ${PANEL.removePrompt}`);
        box.appendChild(p);
        return { field: box, value: () => true };
      },
    });
    if (!answer) return false;
    const s = await notes();
    await s.remove(m.id);
    noteMode.forget?.(m.id);
    await ctx.panels.refresh();
    return true;
  }

  noteBar.addEventListener('click', (event) => {
    const key = event.target.closest?.('button[data-note]')?.dataset.note;
    if (!key) return;
    let job = null;
    // Undo and redo act on the notebook last written on: the PDF's or the one beside it.
    const target = split.open && st.lastInk === split.book ? split.book : noteMode;
    if (key === 'undo') job = target.undo();
    else if (key === 'redo') job = target.redo();
    else if (key === 'eraser') ctx.setTool('eraser');
    else {
      noteMode.setPen(key);
      split.setPen(key);
      st.notePen = key;
      ctx.setTool('pen');
    }
    Promise.resolve(job).catch(ctx.report);
  });

  return {
    notes, capable, noteMode, split, showSplit, restoreMode, openNotebook, newNote,
    showLibrary: (keep = true) => ctx.panels.show('notes', PANEL.notes, fillLibrary, { keep }),
  };
}
