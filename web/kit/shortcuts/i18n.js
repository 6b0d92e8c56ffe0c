// Texts of the shortcut trigger and dialog through the page's translation runtime, when the page
// has one; Korean otherwise.

const fill = (source, values) => String(source).replace(/\{\{(\d+)\}\}/g, (m, i) => (i < values.length ? String(values[i]) : m));

export function translator(win) {
  return {
    t: (text) => win.KovaI18n?.t?.(text) ?? text,
    format: (source, values) => win.KovaI18n?.format?.(source, values) ?? fill(source, values),
  };
}
