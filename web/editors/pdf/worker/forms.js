// Form fields: filling them, their appearances and calculations, and new fields.
import { needsOwnAppearance, writeFieldAppearance } from './appearance.js';
import { calculate } from './calc.js';
import { ANNOT, BIT, FIELD_READONLY, MSG, fail, run } from './common.js';

/** ctx: the document service's engine, state and every part's methods (called late, so parts may call one another). */
export function formsPart(ctx) {
  const { engine, m, st } = ctx;
  const checkRect = (...args) => ctx.checkRect(...args);
  const ctxPtr = (...args) => ctx.ctxPtr(...args);
  const edit = (...args) => ctx.edit(...args);
  const need = (...args) => ctx.need(...args);
  const newId = (...args) => ctx.newId(...args);
  const pageAnnots = (...args) => ctx.pageAnnots(...args);
  const pageOf = (...args) => ctx.pageOf(...args);
  const rawSave = (...args) => ctx.rawSave(...args);
  const textFont = (...args) => ctx.textFont(...args);
  const wideOut = (...args) => ctx.wideOut(...args);
  const withPage = (...args) => ctx.withPage(...args);

  async function form({ pageIndex, id, value } = {}) {
    const page = pageOf(pageIndex);
    const w = (await pageAnnots(page)).find((x) => x.id === id && x.type === ANNOT.widget);
    if (!w) throw fail(MSG.noAnnot);
    if (((w.field?.flag ?? 0) & FIELD_READONLY) !== 0) throw fail(MSG.readOnlyField);
    const ok = value && ['text', 'checked', 'selection'].includes(value.kind);
    if (!ok) throw fail(MSG.readOnlyField);
    if (value.kind === 'text') value = { kind: 'text', text: String(value.text ?? '') };
    const own = value.kind === 'text' && needsOwnAppearance(value.text) && !st.doc.isEncrypted;
    const font = own ? await textFont() : null;
    return edit(BIT.fill, async () => {
      await run(engine.setFormFieldValue(st.doc, page, w, value), MSG.save);
      const calc = await runCalculations();
      let bytes;
      if (font) {
        // The engine draws only what its standard fonts hold; the value gets an appearance of ours.
        bytes = rawSave(ctxPtr());
        for (const num of widgetNumbers(w.field?.name)) bytes = (await writeFieldAppearance(bytes, num, value.text, font)) || bytes;
      }
      return { bytes, extra: { calculation: calc } };
    });
  }

  /** The object numbers of the widgets of the field `name`. */
  function widgetNumbers(name) {
    const out = [];
    eachWidget(ctxPtr(), st.doc.pages, (a, form, field) => {
      if (field === name) out.push(m.EPDFAnnot_GetObjectNumber(a));
    });
    return out.filter((n) => n > 0);
  }

  /** fn(annotation, form handle, field name) for every form widget of the pages, under one form environment. */
  function eachWidget(ptr, pages, fn) {
    const infoPtr = m.PDFiumExt_OpenFormFillInfo();
    const form = m.PDFiumExt_InitFormFillEnvironment(ptr, infoPtr);
    try {
      for (const pg of pages) {
        withPage(ptr, pg.index, (p) => {
          const count = m.FPDFPage_GetAnnotCount(p);
          for (let i = 0; i < count; i++) {
            const a = m.FPDFPage_GetAnnot(p, i);
            if (!a) continue;
            try {
              if (m.FPDFAnnot_GetSubtype(a) === ANNOT.widget) fn(a, form, wideOut((b, n) => m.FPDFAnnot_GetFormFieldName(form, a, b, n)));
            } finally {
              m.FPDFPage_CloseAnnot(a);
            }
          }
        });
      }
    } finally {
      m.PDFiumExt_ExitFormFillEnvironment(form);
      m.PDFiumExt_CloseFormFillInfo(infoPtr);
    }
  }

  /** Every widget's field name, type and calculate and format scripts, read once per opened document. */
  function formScripts() {
    if (st.scripts) return st.scripts;
    const doc = need();
    const ptr = ctxPtr();
    const out = [];
    if (!(m.FPDF_GetFormType(ptr) > 0)) return (st.scripts = { fields: out, order: [] });
    eachWidget(ptr, doc.pages, (a, form, name) => {
      if (!name || out.some((f) => f.name === name)) return;
      out.push({
        name,
        type: m.FPDFAnnot_GetFormFieldType(form, a),
        calculate: wideOut((b, n) => m.FPDFAnnot_GetFormAdditionalActionJavaScript(form, a, 15, b, n)) || null,
        format: wideOut((b, n) => m.FPDFAnnot_GetFormAdditionalActionJavaScript(form, a, 13, b, n)) || null,
      });
    });
    const order = out.some((f) => f.calculate) ? calculationOrder(st.current) : [];
    return (st.scripts = { fields: out, order });
  }

  /** The field names of the document's calculation order (/CO, the last in the file). */
  function calculationOrder(bytes) {
    if (bytes.length > 64 * 1024 * 1024) return [];
    const text = new TextDecoder('latin1').decode(bytes);
    const all = [...text.matchAll(/\/CO\s*\[([\s\d R]*)\]/g)];
    if (!all.length) return [];
    const names = [];
    for (const ref of all.at(-1)[1].matchAll(/(\d+)\s+(\d+)\s+R/g)) {
      const at = text.search(new RegExp(`(^|[^\\d])${ref[1]}\\s+${ref[2]}\\s+obj\\b`));
      if (at < 0) continue;
      const end = text.indexOf('endobj', at);
      const body = text.slice(at, end < 0 ? undefined : end);
      const t = /\/T\s*\(((?:[^()\\]|\\.)*)\)/.exec(body);
      if (t) names.push(t[1].replace(/\\(.)/g, '$1'));
    }
    return names;
  }

  /** Runs the recognised calculations over the open document's fields and writes the changed ones. */
  async function runCalculations() {
    const { fields, order } = formScripts();
    if (!fields.some((f) => f.calculate)) return { updated: [], unsupported: 0 };
    const widgets = new Map();
    for (const pg of st.doc.pages) {
      for (const a of await pageAnnots(pg)) {
        const name = a.type === ANNOT.widget ? a.field?.name : null;
        if (name && !widgets.has(name)) widgets.set(name, { page: pg, annot: a });
      }
    }
    const list = fields.map((f) => ({
      name: f.name,
      value: widgets.get(f.name)?.annot.field?.value ?? '',
      text: f.type === 6,
      calculate: f.calculate,
      format: f.format,
    }));
    const { updates, unsupported } = calculate(list, order);
    const updated = [];
    for (const [name, text] of updates) {
      const w = widgets.get(name);
      if (!w) continue;
      await run(engine.setFormFieldValue(st.doc, w.page, w.annot, { kind: 'text', text }), MSG.save);
      updated.push(name);
    }
    return { updated, unsupported };
  }

  async function createField({ pageIndex, rect, kind, name, label } = {}) {
    const page = pageOf(pageIndex);
    const r = checkRect(page, rect);
    if (typeof name !== 'string' || !/^[A-Za-z0-9_.-]{1,100}$/.test(name)) throw fail(MSG.fieldName);
    if (kind !== 'text' && kind !== 'checkbox') throw fail(MSG.unknown);
    for (const p of st.doc.pages) {
      if ((await pageAnnots(p)).some((a) => a.type === ANNOT.widget && a.field?.name === name)) throw fail(MSG.fieldTaken);
    }
    const text = kind === 'text';
    const widget = {
      id: newId(),
      type: ANNOT.widget,
      pageIndex,
      rect: r,
      flags: ['print'],
      field: { type: text ? 6 : 2, name, alternateName: typeof label === 'string' ? label : '', value: text ? '' : 'Off', flag: 0 },
      exportValue: 'Yes',
      fontFamily: 0,
      fontSize: 12,
      fontColor: '#202124',
      color: '#ffffff',
      strokeColor: '#7192b8',
      strokeWidth: 1,
    };
    return edit(BIT.modify, async () => {
      await run(engine.createPageAnnotation(st.doc, page, widget), MSG.annotate);
      return { extra: { fieldId: widget.id } };
    });
  }

  return { form, widgetNumbers, eachWidget, formScripts, calculationOrder, runCalculations, createField };
}
