// Form objects ("양식 개체"): check boxes, radio buttons, combo boxes, input boxes and command
// buttons anchored in a paragraph of the body or of a table cell. They are drawn below the
// paragraph's text; every writer holds them as its format's own form controls.
import { HwpError, fail } from './errors.js';

export const FORM_TYPES = Object.freeze(['checkbox', 'radio', 'combobox', 'edit', 'button']);
const isInt = (v) => Number.isSafeInteger(v) && v >= 0;
const clean = (v, max = 1000) => String(v ?? '').replace(/[\u0000-\u001f\u007f]/g, '').slice(0, max);

/** A cell path as JSON text: null, "" or [] for the body, else [{control, cell, cellParagraph}]. */
function cellOf(path) {
  const v = typeof path === 'string' ? (path.trim() ? JSON.parse(path) : null) : path;
  const step = Array.isArray(v) ? (v.length > 1 ? undefined : v[0] ?? null) : v;
  if (step === undefined) throw new HwpError('표 안의 표에는 양식 개체를 넣을 수 없습니다.', 'NESTED_CELL');
  if (step === null) return null;
  const { control = 0, cell, cellParagraph = 0 } = step;
  if (![control, cell, cellParagraph].every(isInt)) throw fail('badPosition', 'BAD_POSITION');
  return { control, cell, cellParagraph };
}

/** A form from properties; `base` is the form being edited. Unknown types are refused. */
function formOf(props, base = {}) {
  const type = props.type ?? base.type ?? 'checkbox';
  if (!FORM_TYPES.includes(type)) throw new HwpError(`지원하지 않는 양식 개체 종류입니다: ${clean(type, 40)}`, 'BAD_FORM');
  const items = Array.isArray(props.items) ? props.items.slice(0, 200).map((x) => clean(x, 200)) : base.items ?? [];
  return {
    type,
    name: clean(props.name ?? base.name ?? '', 100),
    caption: clean(props.caption ?? base.caption ?? ''),
    value: clean(props.value ?? base.value ?? ''),
    checked: typeof props.checked === 'boolean' ? props.checked : !!base.checked,
    enabled: typeof props.enabled === 'boolean' ? props.enabled : base.enabled !== false,
    items,
  };
}

/** A form read from a file, at its text offset; null when the properties name no form we know. */
export function formFromFile(props, at) {
  if (!props || typeof props !== 'object' || !FORM_TYPES.includes(props.type)) return null;
  return { at, ...formOf(props) };
}

export const formMethods = {
  /** The forms of a body or cell paragraph: [{index, type, name, caption, value, checked, enabled, items, offset}]. */
  kovaListForms(section, paragraph, cellPath) {
    const p = this._formHolder(section, paragraph, cellOf(cellPath)).p;
    return JSON.stringify((p.forms || []).map((f, index) => ({ index, ...f, at: undefined, offset: f.at })));
  },
  /** Inserts a form at offset, or with properties.index edits that form (properties.remove deletes it). One undo step. */
  kovaSetForm(section, paragraph, offset, cellPath, properties) {
    const props = (typeof properties === 'string' ? JSON.parse(properties) : properties) || {};
    const cell = cellOf(cellPath);
    const { p } = this._formHolder(section, paragraph, cell);
    const forms = (p.forms || []).slice();
    if (props.index !== undefined) {
      if (!isInt(props.index) || props.index >= forms.length) throw fail('badPosition', 'BAD_POSITION');
      if (props.remove === true) forms.splice(props.index, 1);
      else forms[props.index] = { at: forms[props.index].at, ...formOf(props, forms[props.index]) };
    } else {
      if (!isInt(offset) || offset > p.text.length) throw fail('badPosition', 'BAD_POSITION');
      forms.push({ at: offset, ...formOf(props) });
      forms.sort((a, b) => a.at - b.at);
    }
    const next = { ...p };
    if (forms.length) next.forms = forms;
    else delete next.forms;
    if (cell) {
      this._editCell({ section, paragraph, ...cell }, () => next);
      return;
    }
    const list = this._section(section).paragraphs.slice();
    this._commit(section, list, () => { list[paragraph] = next; });
  },
  _formHolder(section, paragraph, cell) {
    if (!cell) return { p: this._para(section, paragraph) };
    return { p: this._cell({ section, paragraph, ...cell }).p };
  },
};
