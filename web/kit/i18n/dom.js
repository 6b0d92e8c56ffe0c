// What the translation runtime may touch in a document: the translated attributes, the subtrees
// it never enters, and where the language picker goes.

export const ATTRS = Object.freeze(['title', 'aria-label', 'placeholder', 'alt']);

// Document content, measurement nodes, names the user gave and drawings: never translated.
const EXCLUDED = [
  '[contenteditable]', 'textarea', 'script', 'style', 'noscript', 'svg', 'canvas', '#paper',
  '[data-product="slides"] #stage', '#slide-list', '#presentation-slide', '#print-area', '#editor-area',
  '[data-product="convert"] #results', '.tv-grid', '.tv-cell', '.tv-page', '.tv-chart-object', '.tv-sheet-tabs', '.tv-docname',
  '#layers', '#filename', '#object-name', '[data-product="pdf"] #text-layer',
  ...['.doc-page', '.sh-grid', '.sh-chart', '.sh-formula', '.sh-tabs', '.sl', '.sl-notes', '.cv-name', '.so-tree',
    '.cm-head', '.cm-quote', '.cm-text', '.rev'].map((s) => `[data-product="design"] ${s}`),
  '[data-i18n-ignore]', '.layout-measure', '#font-name option',
].join(',');
// On the site shell the mounted editors translate themselves.
const EXCLUDED_WEB = `${EXCLUDED},.mount`;

/** The selector of subtrees never entered, for a root whose data-product is `product`. */
export function excludedSelector(product) {
  return product === 'web' ? EXCLUDED_WEB : EXCLUDED;
}

const EDITABLE = 'textarea,[contenteditable]';

export const PICKER_HOSTS = Object.freeze([
  '[data-i18n-picker-host]', '.head', '.top-actions', '.titlebar .title-spacer', '.tv-titlebar', '#menu-bar',
  '[data-product="convert"] .nav', '[data-product="pdf"] .quick-end', '.page-top',
]);

/**
 * Exclusion tests bound to one runtime root. `selector()` is read on every test, since the
 * root's product may be set after the runtime starts.
 */
export function makeExclusion(root, selector) {
  /** Whether el or an ancestor up to the root is excluded. */
  function hidden(el) {
    const sel = selector();
    for (let e = el; e; e = e === root ? null : e.parentElement) {
      if (e.matches(sel)) return true;
    }
    return false;
  }
  /** Whether an element's own attributes are translated (an editable area's are, its content is not). */
  function attrsAllowed(el) {
    if (!el.matches(selector())) return !hidden(el.parentElement);
    return el.matches(EDITABLE) && !el.hasAttribute('data-i18n-ignore') && !hidden(el.parentElement);
  }
  return { hidden, attrsAllowed };
}

/**
 * Visits `start` and its subtree, skipping excluded subtrees whole: onAttrs(el) for elements
 * whose attributes are translated, onText(node) for text nodes.
 */
export function walk(doc, start, selector, { onAttrs, onText }) {
  if (start.nodeType === 3) {
    onText(start);
    return;
  }
  if (start.nodeType !== 1) return;
  const sel = selector();
  const enter = (el) => {
    if (!el.matches(sel)) return true;
    if (el.matches(EDITABLE) && !el.hasAttribute('data-i18n-ignore')) onAttrs(el);
    return false;
  };
  if (!enter(start)) return;
  onAttrs(start);
  const w = doc.createTreeWalker(start, 0x1 | 0x4, {
    acceptNode: (n) => (n.nodeType === 1 && !enter(n) ? 2 : 1),
  });
  for (let n = w.nextNode(); n; n = w.nextNode()) {
    if (n.nodeType === 3) onText(n);
    else onAttrs(n);
  }
}
