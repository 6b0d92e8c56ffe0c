// Paints the kit's icons into the studio's buttons: by command (data-cmd) or by button id, and
// again whenever the bars change (menus refill, the ribbon rebuilds).
import { VERSION, makeIcons } from '../../../kit/icons/icons.js';

if (window.KovaIcons?.version !== VERSION) window.KovaIcons = makeIcons();
const icons = window.KovaIcons;
const PRODUCT = 'hwp';

const BY_COMMAND = {
  'file:new-doc': 'new-doc', 'file:open': 'folder', 'file:save': 'save', 'file:save-as': 'save-as', 'file:print': 'print',
  'edit:undo': 'undo', 'edit:redo': 'redo', 'edit:cut': 'cut', 'edit:copy': 'copy', 'edit:paste': 'paste',
  'edit:format-copy': 'format-painter', 'edit:find-format': 'find', 'edit:compare-documents': 'compare',
  'view:zoom-in': 'zoom-in', 'view:zoom-out': 'zoom-out', 'view:theme-light': 'sun', 'view:theme-dark': 'moon',
  'table:create': 'table', 'table:sort': 'sort', 'insert:picture': 'picture', 'insert:shape': 'shape', 'insert:chart': 'chart',
  'insert:hyperlink': 'link', 'insert:footnote': 'footnote', 'insert:endnote': 'footnote', 'page:header': 'header', 'page:footer': 'footer',
  'page:number': 'page-number', 'page:columns': 'columns', 'page:break': 'page-break', 'page:margins': 'margins',
  'review:memo': 'memo', 'review:track-changes': 'track-changes', 'tool:word-count': 'word-count', 'tool:settings': 'settings',
  'format:bold': 'bold', 'format:italic': 'italic', 'format:underline': 'underline', 'format:strike': 'strike',
  'format:size-up': 'font-size-up', 'format:size-down': 'font-size-down', 'format:numbering': 'numbering',
  'edit:find': 'find', 'format:align-left': 'align-left', 'format:align-center': 'align-center',
  'format:align-right': 'align-right', 'format:align-justify': 'align-justify', 'format:level-up': 'indent', 'format:level-down': 'outdent', 'format:highlight': 'highlight',
};
const BY_ID = {
  'btn-bold': 'bold', 'btn-italic': 'italic', 'btn-underline': 'underline', 'btn-strike': 'strike',
  'btn-size-up': 'font-size-up', 'btn-size-down': 'font-size-down', 'btn-text-color': 'text-color', 'btn-highlight': 'highlight',
  'btn-ls-up': 'line-spacing', 'btn-ls-down': 'line-spacing',
};

function iconFor(el) {
  const name = BY_ID[el.id] ?? BY_COMMAND[el.dataset.cmd];
  return name && icons.resolve(name, PRODUCT) != null ? name : null;
}

function paint(el) {
  const name = iconFor(el);
  if (!name || el.querySelector(':scope > .kova-icon')) return;
  const svg = new DOMParser().parseFromString(icons.markup(name, PRODUCT, 'kova-icon'), 'image/svg+xml').documentElement;
  const icon = document.importNode(svg, true);
  icon.setAttribute('aria-hidden', 'true');
  if (BY_ID[el.id]) {
    // The format bar's glyph buttons become icon buttons; their title keeps the name.
    for (const n of [...el.childNodes]) if (n.nodeType === 3) n.remove();
    el.querySelector(':scope > span')?.remove();
  }
  el.prepend(icon);
}

const BARS = ['#menu-bar', '#icon-toolbar', '#style-bar', '.sro-ribbon', '.hs-context'];
function paintAll() {
  for (const el of document.querySelectorAll(BARS.map((b) => `${b} [data-cmd], ${b} [id^="btn-"]`).join(','))) paint(el);
}
paintAll();
let queued = false;
new MutationObserver(() => {
  if (queued) return;
  queued = true;
  queueMicrotask(() => {
    queued = false;
    paintAll();
  });
}).observe(document.body, { childList: true, subtree: true });
