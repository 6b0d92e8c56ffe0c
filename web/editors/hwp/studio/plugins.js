// The studio's plugins: an allow-list of built-in ones, loaded and unloaded by id. The one plugin,
// "hwpctrl", drives the engine by method name, one call at a time or a batch of calls as a single
// change step; only the engine methods listed here can be named.

const ALLOWED = ['hwpctrl'];
// Engine methods a caller may name, and whether they change the document.
const READS = ['sectionCount', 'paragraphCount', 'paragraphText', 'paragraphs', 'toText', 'table', 'tableCount', 'pageCount', 'pageSetup', 'charFormatAt', 'paraFormatAt', 'searchAllText'];
const WRITES = ['insertText', 'deleteRange', 'splitParagraph', 'setParagraphText', 'insertParagraphs', 'setCharFormat', 'setParaFormat', 'setPageSetup', 'insertTable', 'setCellText', 'setCellCharFormat', 'setCellParaFormat', 'spliceParagraphs'];

function fail(message, code = 'INVALID_PARAMS') {
  const err = new Error(message);
  err.code = code;
  return err;
}

/** studio: { doc(), edit(fn) → result, exportBytes(format), undo(), redo() }, t(text, ...values). */
export function createPlugins(studio, t = (s, ...v) => v.reduce((x, a, i) => x.replaceAll(`{{${i}}}`, String(a)), s)) {
  const loaded = new Set();
  const need = (id) => {
    if (!ALLOWED.includes(id)) throw fail(t('허용되지 않은 플러그인: {{0}}', id), 'PLUGIN_NOT_ALLOWED');
    if (!loaded.has(id)) throw fail(`Plugin is not loaded: ${id}`, 'PLUGIN_NOT_LOADED');
  };
  const call = (doc, name, args) => {
    if (typeof name !== 'string' || !(READS.includes(name) || WRITES.includes(name))) throw fail(`hwpctrl has no method ${String(name)}`);
    if (args !== undefined && !Array.isArray(args)) throw fail('hwpctrl arguments must be an array');
    return doc[name](...(args ?? []));
  };
  const hwpctrl = {
    async invoke([name, args] = []) {
      const doc = studio.doc();
      if (!doc) throw fail('No document is open.', 'NOT_READY');
      if (READS.includes(name)) return call(doc, name, args);
      return studio.edit(() => call(doc, name, args));
    },
    async batch([calls] = []) {
      if (!Array.isArray(calls) || calls.length === 0 || calls.length > 1000) throw fail('hwpctrl batch needs 1..1000 calls');
      for (const c of calls) {
        if (!c || typeof c !== 'object' || !WRITES.concat(READS).includes(c.m)) throw fail(`hwpctrl has no method ${String(c?.m)}`);
      }
      const doc = studio.doc();
      if (!doc) throw fail('No document is open.', 'NOT_READY');
      return studio.edit(() => doc.transaction(() => calls.map((c) => call(doc, c.m, c.a))));
    },
    exportBytes: ([format] = []) => studio.exportBytes(String(format ?? 'hwpx')),
    undo: () => studio.undo(),
    redo: () => studio.redo(),
  };
  return Object.freeze({
    list: () => ALLOWED.map((id) => ({ id, loaded: loaded.has(id) })),
    async load(id) {
      if (!ALLOWED.includes(id)) throw fail(t('허용되지 않은 플러그인: {{0}}', id), 'PLUGIN_NOT_ALLOWED');
      loaded.add(id);
      return { id, loaded: true };
    },
    async unload(id) {
      if (!ALLOWED.includes(id)) throw fail(t('허용되지 않은 플러그인: {{0}}', id), 'PLUGIN_NOT_ALLOWED');
      loaded.delete(id);
      return { id, loaded: false };
    },
    async invoke(id, method, args) {
      need(id);
      const fn = hwpctrl[method];
      if (typeof fn !== 'function') throw fail(`hwpctrl has no method ${String(method)}`);
      return fn(Array.isArray(args) ? args : args === undefined ? [] : [args]);
    },
  });
}
