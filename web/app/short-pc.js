// Low PC view: a landscape phone that chose the PC layout has little height, so the editors' ribbons
// fold away (shown on demand from their tab row) while the preference ribbonFold is on.

/** Whether the low view applies: a phone screen, the phone view off, a low but wide window. */
export function shortPc({ screenW, screenH, innerW, innerH, phone }) {
  return !phone && Math.min(screenW, screenH) <= 520 && innerH <= 520 && innerW >= 601;
}

/**
 * Direct editors: `ribbon` folds, `tabs` is the row that brings it back. An editor without a tab
 * row keeps its ribbon: folding it would leave no way to reach its commands.
 */
export const SHORT_PC_EDITORS = {
  writer: { ribbon: '.kw-groups', tabs: '.kw-tabs', keep: '.kw-ribbon' },
  slides: { ribbon: '.sl-ribbon', tabs: '.sl-tabs', keep: '.sl-ribbon, .sl-titlebar' },
  spread: { ribbon: '.tv-ribbon', tabs: '.tv-ribbon-tabs', keep: '.tv-ribbon, .tv-titlebar' },
};

/** Frame editors: their ribbon, tab row and what keeps the ribbon open, inside the frame's document. */
export const SHORT_PC_FRAMES = {
  md: { ribbon: '#ribbon', tabs: '.sro-titletabs', tab: '.sro-titletabs [role=tab]', keep: '#ribbon, .sro-titletabs, .md-head' },
  hwp: {
    ribbon: '#ribbon, #icon-toolbar, #style-bar',
    tabs: '#menu-bar',
    tab: '#menu-bar [role=tab]',
    keep: '#menu-bar, #ribbon, #studio-head, .menu-list, .dropdown',
  },
};

const FRAME_CSS = (ribbon) =>
  `@media screen{html.pc-short.pc-tabs:not(.pc-peek):not(.m-pin) :is(${ribbon}){display:none!important}}`;

const KEEP = '[role=menu],[role=dialog],dialog,.ux-ribbon-menu,.ux-menu,.tv-dd-menu';

function css() {
  const rules = [];
  for (const [engine, e] of Object.entries(SHORT_PC_EDITORS)) {
    rules.push(
      `html.pc-short:not(.m-on):not(.m-pin) .editor-host[data-editor="${engine}"]:not(.pc-peek) .kova-embed-${engine} ${e.ribbon}{display:none!important}`,
    );
  }
  // The PDF editor's title row and toolbar share one row; the title keeps only the product mark.
  const pdf = 'html.pc-short:not(.m-on) .editor-host[data-editor="pdf"]';
  rules.push(
    `${pdf} .kpdf{display:grid;grid-template-columns:auto minmax(0,1fr);grid-template-rows:auto minmax(0,1fr) auto}`,
    `${pdf} .kpdf-titlebar{grid-area:1/1;padding:0 7px}`,
    `${pdf} :is(.kpdf-title,.kpdf-savestate){display:none!important}`,
    `${pdf} .kpdf-bar{grid-area:1/2;min-width:0}`,
    `${pdf} .kpdf-main{grid-area:2/1/3/3;min-height:0}`,
    `${pdf} .kpdf-status{grid-area:3/1/4/3}`,
  );
  // The spreadsheet's own minimum height would push its sheet tabs out of a low window.
  rules.push(':is(html.pc-short, html.m-on) .editor-host[data-editor="spread"] .tv-app{min-height:0}');
  return `@media screen{${rules.join('\n')}}`;
}

export function initShortPc({ getFold, onTabs, onOpen } = {}) {
  const root = document.documentElement;
  if (!document.getElementById('pc-short')) {
    const style = document.createElement('style');
    style.id = 'pc-short';
    style.textContent = css();
    document.head.append(style);
  }
  const hosts = () => document.querySelectorAll('.editor-host');
  const unpeek = () => hosts().forEach((h) => h.classList.remove('pc-peek'));
  const later = (engine) => {
    if (engine === 'spread' || engine === 'slides') setTimeout(() => window.dispatchEvent(new Event('resize')), 30);
  };

  let on = false;
  const frameDoc = (frame) => {
    try {
      return frame.contentDocument;
    } catch {
      return null;
    }
  };
  // Frame editors cannot see the page's classes: each frame's root gets its own copy.
  const applyFrames = () => {
    for (const host of document.querySelectorAll('.editor-host')) {
      const f = SHORT_PC_FRAMES[host.dataset.editor];
      if (!f) continue;
      for (const frame of host.querySelectorAll('iframe')) {
        const doc = frameDoc(frame);
        if (!doc?.documentElement) continue;
        if (doc.head && !doc.getElementById('pc-short')) {
          const style = doc.createElement('style');
          style.id = 'pc-short';
          style.textContent = FRAME_CSS(f.ribbon);
          doc.head.append(style);
        }
        if (!doc.__kovaPcShort) {
          doc.__kovaPcShort = true;
          doc.addEventListener(
            'click',
            (event) => {
              if (!on || !getFold?.()) return;
              const t = event.target;
              const was = host.classList.contains('pc-peek');
              let peek = was;
              if (t.closest?.(f.tab)) peek = true;
              else if (!t.closest?.(`${f.keep}, ${KEEP}`)) peek = false;
              if (peek === was) return;
              host.classList.toggle('pc-peek', peek);
              applyFrames();
            },
            true,
          );
        }
        const r = doc.documentElement;
        const tabs = doc.querySelector(f.tabs);
        const tabsShown = !!tabs && doc.defaultView?.getComputedStyle(tabs).display !== 'none';
        r.classList.toggle('pc-short', on && !root.classList.contains('m-on'));
        r.classList.toggle('pc-peek', host.classList.contains('pc-peek'));
        r.classList.toggle('m-pin', !getFold?.());
        r.classList.toggle('pc-tabs', on && tabsShown);
      }
    }
  };
  document.addEventListener(
    'load',
    (e) => {
      if (e.target?.tagName === 'IFRAME' && e.target.closest('.editor-host')) applyFrames();
    },
    true,
  );
  const recompute = () => {
    const next = shortPc({
      screenW: screen.width,
      screenH: screen.height,
      innerW: innerWidth,
      innerH: innerHeight,
      phone: root.classList.contains('m-on'),
    });
    if (next !== on) {
      on = next;
      root.classList.toggle('pc-short', on);
      if (!on) unpeek();
    }
    applyFrames();
  };

  let timer = 0;
  window.addEventListener('resize', () => {
    clearTimeout(timer);
    timer = setTimeout(recompute, 150);
  });
  document.addEventListener('kova-mobile-change', recompute);
  onTabs?.(recompute);
  onOpen?.(recompute);
  document.addEventListener('kova-prefs-change', () => {
    unpeek();
    recompute();
    if (on) setTimeout(() => window.dispatchEvent(new Event('resize')), 30);
  });

  document.addEventListener(
    'click',
    (event) => {
      if (!on || !getFold?.()) return;
      const host = event.target.closest?.('.editor-host');
      const e = host && SHORT_PC_EDITORS[host.dataset.editor];
      if (!e) return;
      const was = host.classList.contains('pc-peek');
      let peek = was;
      if (event.target.closest(`${e.tabs} button, ${e.tabs} [role=tab]`)) peek = true;
      else if (!event.target.closest(`${e.keep}, ${e.tabs}, ${KEEP}`)) peek = false;
      if (peek !== was) {
        host.classList.toggle('pc-peek', peek);
        later(host.dataset.editor);
      }
    },
    true,
  );
  recompute();
  return { recompute, active: () => on };
}
