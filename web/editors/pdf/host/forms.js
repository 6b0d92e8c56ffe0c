// Form fields on the page side: a value the user gives a field (the calculated fields follow in the
// worker) and the forms panel listing every field with its value.
import { el } from './dom.js';
import { LABELS, PANEL } from './strings.js';
import { UNSUPPORTED_NOTICE } from '../worker/calc.js';

export function formsPart(ctx) {
  const { doc } = ctx;

  /** A form value; the calculated fields follow, and the user hears of those that cannot. */
  async function fillForm(d) {
    const next = await ctx.edit('form', d, LABELS.form, d.pageIndex);
    if (next?.calculation?.unsupported > 0) ctx.say(UNSUPPORTED_NOTICE);
    return next;
  }

  /** The forms panel: each field with its value and page; a click shows the field. */
  async function fillForms(body) {
    const now = ctx.needDoc();
    const list = el(doc, 'ul', 'kpdf-form-list');
    for (const p of now.pages) {
      const { widgets } = await ctx.call('pageData', { pageIndex: p.index });
      for (const w of widgets) {
        const li = el(doc, 'li');
        const shown = w.fieldType === 2 ? (w.value && w.value !== 'Off' ? '☑' : '☐') : w.value;
        li.appendChild(ctx.item(`${w.label || w.name} · ${shown || '-'} (${p.index + 1}쪽)`, () => ctx.viewer.goTo(p.index, w.rect ?? undefined), { 'data-field': w.name }));
        list.appendChild(li);
      }
    }
    if (!list.childElementCount) body.appendChild(el(doc, 'p', 'kpdf-empty', {}, PANEL.noForms));
    else body.appendChild(list);
  }

  return { fillForm, fillForms, showForms: () => (ctx.needDoc(), ctx.panels.show('forms', PANEL.forms, fillForms)) };
}
