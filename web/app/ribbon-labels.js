// Ribbon rules for touch screens and the phone view, in the page and in every frame editor's
// document. Touch browsers sometimes claim hover, so the phone view applies the touch rules
// whatever the media queries say.

// Touch: group names float under their groups (shown with the key tips a keyboard brings); a finger
// has no key tips, so only an open fold panel names its group. The spreadsheet's ribbon scrolls
// sideways rather than folding away what a finger can reach by swiping.
const touch = (s) => `${s} .sro-group:not(.sro-fold-open)>.sro-group-label{display:none!important}
${s} .tv-ribbon-content{flex-wrap:nowrap;overflow-x:auto;overscroll-behavior-x:contain;scrollbar-width:none}
${s} :is(.tv-ribbon-content, .tv-ribbon-page)>*{flex:none}`;

// Every ribbon of the editors: the page's direct editors and the frame editors' own.
const RIBBONS = '.sro-ribbon, .tv-ribbon-content, .sl-ribbon, .kpdf-bar, #ribbon, #icon-toolbar, #style-bar';

// A phone's width keeps the ribbon groups closer together. The spreadsheet and presentation set
// their own gap on narrow windows; the phone's wins.
const phone = (s) => `${s} :is(${RIBBONS}){--sro-gap:12px}
${s} :is(.tv-ribbon-content, .sl-ribbon){column-gap:var(--sro-gap)}`;

const rules = (scope, phoneScope) => `@media screen and (hover:none),screen and (pointer:coarse){${touch(scope)}}
@media screen{${touch(phoneScope)}
${phone(phoneScope)}}`;

/** The page's rules (scope: the editor hosts). */
export const RIBBON_LABELS_CSS = rules('.editor-host', 'html.m-on .editor-host');
/** A frame editor's rules: its root carries the page's phone classes. */
export const FRAME_RIBBON_LABELS_CSS = rules('html', 'html.m-on');

const ID = 'ribbon-labels';

function addTo(doc, css) {
  if (!doc?.head || doc.getElementById(ID)) return;
  const style = doc.createElement('style');
  style.id = ID;
  style.textContent = css;
  doc.head.append(style);
}

function frames() {
  for (const frame of document.querySelectorAll('.editor-host iframe')) {
    try {
      addTo(frame.contentDocument, FRAME_RIBBON_LABELS_CSS);
    } catch {
      // another origin: not ours
    }
  }
}

export function initRibbonLabels({ onTabs, onOpen } = {}) {
  addTo(document, RIBBON_LABELS_CSS);
  onTabs?.(frames);
  onOpen?.(frames);
  document.addEventListener(
    'load',
    (e) => {
      if (e.target?.tagName === 'IFRAME' && e.target.closest('.editor-host')) frames();
    },
    true,
  );
  frames();
}
