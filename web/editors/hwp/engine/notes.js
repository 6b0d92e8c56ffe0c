// Footnotes and endnotes put in at a body position: the note's text is its own paragraph, anchored
// at the offset like the notes a reader finds, so every writer keeps it as its format's own note.
import { fail } from './errors.js';
import { paragraph } from './model.js';

const KINDS = ['footnote', 'endnote'];
const clean = (v) => String(v ?? '').replace(/[\u0000-\u0008\u000b-\u001f\u007f]/g, '').slice(0, 10000);

export const noteMethods = {
  /** A footnote or endnote holding `text` (one paragraph a line) at a body position. One undo step. */
  insertNote(position, kind, text) {
    // Notes live in the body: a table cell holds none.
    if (!KINDS.includes(kind) || (position?.cell ?? null) !== null) throw fail('badPosition', 'BAD_POSITION');
    const at = { section: position?.section, paragraph: position?.paragraph, offset: position?.offset };
    this._check(at);
    const p = this._para(at.section, at.paragraph);
    const lines = clean(text).split('\n');
    const note = { at: at.offset, kind, paragraphs: lines.map((line) => paragraph(line)) };
    const list = this._section(at.section).paragraphs.slice();
    this._commit(at.section, list, () => {
      list[at.paragraph] = { ...p, notes: [...(p.notes || []), note].sort((a, b) => a.at - b.at) };
    });
  },
};
