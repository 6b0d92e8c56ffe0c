// The phone view inside the editors that run in a frame (HWP, Markdown). The page's style rules
// cannot reach a frame's document, so each frame gets its own style element and a copy of the
// page's phone classes on its root; the page keeps deciding everything.

const PRESS = `touch-action:manipulation;-webkit-tap-highlight-color:transparent`;
const SIDEWAYS = `flex-wrap:nowrap!important;overflow-x:auto!important;overflow-y:hidden;overscroll-behavior-x:auto;scrollbar-width:none`;
const FOLDED = `html.m-on.m-edit:is(.m-land,.m-kb):not(.m-peek):not(.m-pin)`;

/** Per engine: when its frame is ready, its ribbon tabs, what keeps a peek open, and its rules. */
export const FRAME_EDITORS = {
  hwp: {
    ready: '#scroll-container',
    tab: '#menu-bar [role=tab], #menu-bar .menu-caret',
    keep: '#menu-bar, #ribbon, #studio-head, [role=menu], [role=dialog], dialog, .menu-list, .dropdown',
    css: `
html.m-on #status-bar, html.m-on .sro-titlemid, html.m-on .kova-titlebar{display:none!important}
html.m-on.m-read :is(#studio-head, #ribbon, .sro-ribbon){display:none!important}
html.m-on.m-edit #menu-bar{${SIDEWAYS};flex:none}
html.m-on.m-edit #menu-bar>*{flex:none}
html.m-on.m-edit #menu-bar .sro-find{display:none!important}
html.m-on.m-edit :is(#ribbon, #icon-toolbar-viewport, #style-bar){${SIDEWAYS}}
html.m-on.m-edit :is(#ribbon, #style-bar)>*{flex:none}
html.m-on.m-edit .tb-scroll-nav{display:none!important}
html.m-on.m-land.m-edit #menu-bar{padding-right:216px}
${FOLDED} :is(#ribbon, #icon-toolbar, #style-bar){display:none!important}
html.m-on .hs-pages{align-items:safe center}
html.m-on .sro-fold-btn{position:relative}
html.m-on .hs-content{padding:8px 0 24px;min-width:fit-content}
html.m-on.m-find .selection-layer .hs-mark{background:rgba(255,152,0,.45)!important;outline:2px solid #ff8f00;outline-offset:1px}`,
  },
  md: {
    ready: '#main',
    tab: '.sro-titletabs [role=tab]',
    keep: '.md-head, #ribbon, [role=menu], [role=dialog], dialog',
    css: `
html.m-on #status, html.m-on #nav, html.m-on .sro-titlemid{display:none!important}
html.m-on.m-read .md-head{display:none!important}
html.m-on.m-edit .sro-titletabs{${SIDEWAYS};min-height:34px;flex:none}
html.m-on.m-edit .sro-titletabs>*{flex:none}
html.m-on.m-edit #ribbon{${SIDEWAYS}}
html.m-on.m-edit #ribbon>*{flex:none}
html.m-on.m-land.m-edit .sro-titletabs{padding-right:216px}
${FOLDED} #ribbon{display:none!important}
html.m-on .md-main{grid-template-columns:0 1fr 0!important}
html.m-on .md-main>.md-preview{display:none!important}
html.m-on:is(.m-read,[data-mode="read"]) .md-main{grid-template-columns:0 0 1fr!important}
html.m-on:is(.m-read,[data-mode="read"]) .md-main>.md-preview{display:block!important}
html.m-on:is(.m-read,[data-mode="read"]) .md-main>.md-source{display:none!important}
html.m-on .md-preview{overflow-wrap:anywhere}
html.m-on .md-preview :is(pre,table){max-width:100%;overflow-x:auto}
@media screen{::highlight(m-find-all){background-color:rgba(255,196,0,.38)}::highlight(m-find){background-color:#ff9800;color:#111}}`,
  },
};

const STYLE_ID = 'm-frame';
const CLASSES = ['m-on', 'm-read', 'm-edit', 'm-land', 'm-kb', 'm-peek', 'm-pin', 'm-find'];

const BUTTONS = ':is(button, [role=tab], [role=menuitem])';
const pressCss = `html.m-on ${BUTTONS}{${PRESS}}\nhtml.m-on ${BUTTONS}:active{background-color:rgba(127,127,127,.18)}
html.m-on :is(.sro-ribbon, #ribbon, #icon-toolbar, #style-bar){--sro-gap:12px}`;

/** The frame document of an editor host, when it is ours to read. */
export function frameDoc(host) {
  for (const frame of host?.querySelectorAll('iframe') ?? []) {
    try {
      const doc = frame.contentDocument;
      if (doc?.documentElement) return doc;
    } catch {
      // another origin: not ours
    }
  }
  return null;
}

/** The frame document once it passes the engine's ready test, else null. */
export function readyDoc(engine, host) {
  const spec = FRAME_EDITORS[engine];
  const doc = spec && frameDoc(host);
  return doc?.head && doc.querySelector(spec.ready) ? doc : null;
}

/**
 * Gives a frame editor its phone rules and classes; `state` holds the page's view (`mode`, `land`,
 * `kb`, `pin`). Answers the document, or null while the frame is not ready.
 */
export function applyFrame(engine, host, state) {
  const doc = readyDoc(engine, host);
  if (!doc) return null;
  if (!doc.getElementById(STYLE_ID)) {
    const style = doc.createElement('style');
    style.id = STYLE_ID;
    style.textContent = `@media screen{${FRAME_EDITORS[engine].css}\n${pressCss}}`;
    doc.head.append(style);
  }
  const r = doc.documentElement.classList;
  r.add('m-on');
  r.toggle('m-read', state.mode === 'read');
  r.toggle('m-edit', state.mode !== 'read');
  r.toggle('m-land', !!state.land);
  r.toggle('m-kb', !!state.kb);
  r.toggle('m-pin', !!state.pin);
  r.toggle('m-peek', host.classList.contains('m-peek'));
  if (engine === 'hwp') readOnlyFields(doc, state.mode === 'read');
  return doc;
}

/** Takes the phone rules and classes out of a frame editor again. */
export function releaseFrame(host) {
  const doc = frameDoc(host);
  if (!doc) return;
  doc.getElementById(STYLE_ID)?.remove();
  doc.documentElement.classList.remove(...CLASSES);
  readOnlyFields(doc, false);
}

// Reading HWP must not raise the keyboard through the studio's hidden input.
function readOnlyFields(doc, on) {
  if (on) {
    for (const el of doc.querySelectorAll('textarea:not([readonly])')) {
      el.readOnly = true;
      el.setAttribute('data-m-ro', '');
    }
    return;
  }
  for (const el of doc.querySelectorAll('textarea[data-m-ro]')) {
    el.readOnly = false;
    el.removeAttribute('data-m-ro');
  }
}

/**
 * Peeking inside a frame: a tap on one of its ribbon tabs shows the folded ribbon, a tap elsewhere
 * outside the ribbon folds it again. Set once per document; `can` tells whether folding applies.
 */
export function watchFramePeek(engine, host, doc, { can, changed }) {
  if (doc.__kovaMPeek) return;
  doc.__kovaMPeek = true;
  const spec = FRAME_EDITORS[engine];
  doc.addEventListener(
    'click',
    (e) => {
      if (!can()) return;
      const t = e.target;
      if (t.closest?.('.sro-tab-file, [data-menu="file"]')) return;
      const was = host.classList.contains('m-peek');
      let peek = was;
      if (t.closest?.(spec.tab)) peek = true;
      else if (!t.closest?.(spec.keep)) peek = false;
      if (peek === was) return;
      host.classList.toggle('m-peek', peek);
      changed();
    },
    true,
  );
}

/** The largest whole percentage (10–100) at which a page `page` px wide at 100 % fits `room` px. */
export function exactFit(page, room) {
  if (!(page > 0) || !(room > 0)) return null;
  return Math.max(10, Math.min(100, Math.floor((room / page) * 100)));
}

function inner(el) {
  const cs = el.ownerDocument.defaultView.getComputedStyle(el);
  return el.clientWidth - (parseFloat(cs.paddingLeft) || 0) - (parseFloat(cs.paddingRight) || 0);
}

/**
 * Fits the HWP page to the frame's width through the studio's own zoom box (its percentage field
 * takes exact values; the zoom commands step by 10 %). `to` of 100 gives the computer's scale.
 */
export function fitHwp(host, { pc = false } = {}) {
  const doc = readyDoc('hwp', host);
  const box = doc?.getElementById('sb-zoom-val');
  const scroller = doc?.getElementById('scroll-container');
  if (!box || !scroller) return false;
  const zoom = (parseFloat(box.value) || 100) / 100;
  let widest = 0;
  for (const p of doc.querySelectorAll('.hs-page')) widest = Math.max(widest, p.getBoundingClientRect().width);
  if (!widest) return false;
  const room = inner(scroller) - 2;
  let want = exactFit(widest / zoom, room);
  if (pc) want = widest / zoom <= room ? 100 : want;
  if (want === null || want === Math.round(zoom * 100)) return true;
  box.value = `${want}%`;
  box.dispatchEvent(new Event('change'));
  return true;
}
