// The save intent of a download: "save-as" or "export" on the link, or the window fields an editor
// sets just before it downloads. Reading the window fields removes them.

export const INTENT_MAX_AGE_MS = 600_000;

export function readIntent(link, w) {
  const marked = link?.getAttribute?.('data-kova-save');
  // An export (Markdown, a picture of a page) is a file of its own, never the document saved.
  let intent = marked === 'save-as' || marked === 'export' ? marked : null;
  try {
    if (w && w.__kovaSaveIntent === 'save-as' && intent !== 'export') {
      const at = w.__kovaSaveIntentAt;
      if (typeof at !== 'number' || Date.now() - at <= INTENT_MAX_AGE_MS) intent = 'save-as';
    }
    if (w) {
      delete w.__kovaSaveIntent;
      delete w.__kovaSaveIntentAt;
    }
  } catch {
    // a window of another origin
  }
  return intent;
}

/**
 * The tab a download belongs to: the link's own or closest `data-doc-tab`, else that of the
 * frame element holding its document, up to the top window.
 */
export function tabKeyOf(link) {
  let el = link;
  for (let depth = 0; el && depth < 8; depth++) {
    const holder = el.closest?.('[data-doc-tab]');
    if (holder) return holder.getAttribute('data-doc-tab') || null;
    try {
      el = el.ownerDocument?.defaultView?.frameElement ?? null;
    } catch {
      return null;
    }
  }
  return null;
}
