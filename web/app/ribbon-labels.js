// Ribbon rules for touch screens and the phone view. Touch browsers sometimes claim hover, so the
// phone view applies the touch rules whatever the media queries say.

const TOUCH = `.editor-host .tv-ribbon-content{flex-wrap:nowrap;overflow-x:auto;overscroll-behavior-x:contain;scrollbar-width:none}
.editor-host .tv-ribbon-content>*{flex:none}`;

// A phone's width keeps the ribbon groups closer together.
// The spreadsheet and presentation set their own gap on narrow windows; the phone's wins.
const PHONE = `html.m-on .editor-host :is(.sro-ribbon, .tv-ribbon-content, .sl-ribbon, .kpdf-bar){--sro-gap:12px}
html.m-on .editor-host :is(.tv-ribbon-content, .sl-ribbon){column-gap:var(--sro-gap)}`;

export const RIBBON_LABELS_CSS = `@media screen and (hover:none),screen and (pointer:coarse){${TOUCH}}
@media screen{${TOUCH.replace(/\.editor-host/g, 'html.m-on .editor-host')}
${PHONE}}`;

export function initRibbonLabels() {
  if (document.getElementById('ribbon-labels')) return;
  const style = document.createElement('style');
  style.id = 'ribbon-labels';
  style.textContent = RIBBON_LABELS_CSS;
  document.head.append(style);
}
