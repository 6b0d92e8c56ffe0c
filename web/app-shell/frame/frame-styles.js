// Style elements that the shell puts into the HWP and Markdown editor frames, whose title bars
// the page's own style sheet cannot reach: the product colour (kova-app-chrome) and room for the
// window buttons (kova-wc-space).

const BLUE = '#004fc0';

// The Markdown studio's title row is the tab row at the top of its header (.md-head); the older
// layout had a #titlebar of its own.
const MD_BAR = '.md-app>#titlebar,.md-head>.sro-titletabs';
const MD_PARTS = '.md-head>.sro-titletabs';

export function chromeRules(hwp) {
  const bar = hwp ? '#menu-bar' : MD_BAR;
  return `:is(${bar}){background:${BLUE}!important;color:#fff!important;border-bottom:0!important;--title-bg:${BLUE};--title-text:#fff;--title-text-2:rgba(255,255,255,.9);--title-hover:rgba(255,255,255,.16);--title-line:rgba(255,255,255,.34);--title-fill:rgba(255,255,255,.14);--title-border:rgba(255,255,255,.42);--focus:#fff}` +
    (hwp
      ? '#menu-bar .kova-tab-menu{color:rgba(255,255,255,.9)!important}'
      : `${MD_PARTS} .sro-tab{color:#fff!important}${MD_PARTS} .sro-tab:hover{background:rgba(255,255,255,.16)!important}` +
        `${MD_PARTS} .sro-tab[aria-selected=true]{background:#fff!important;color:${BLUE}!important}` +
        `${MD_PARTS} :is(.sro-docname,.sro-docstate,.md-find-count){color:rgba(255,255,255,.86)!important}`);
}

/** Right padding rules for a frame's title bars, for a row width like "138px". */
export function spaceRules(width, solo) {
  let css = '';
  if (solo) css += `#menu-bar,${MD_BAR}{padding-right:calc(${width} + 8px)!important}${MD_PARTS}{min-height:44px!important;box-sizing:border-box}`;
  if (width) css += `html.m-on.m-edit.m-land #menu-bar,html.m-on.m-edit.m-land #titlebar,html.m-on.m-edit.m-land #topbar{padding-right:calc(216px + ${width})!important}`;
  return css;
}

function putStyle(d, id, css) {
  let el = d.getElementById(id);
  if (!el) {
    el = d.createElement('style');
    el.id = id;
    (d.head ?? d.documentElement).append(el);
  }
  if (el.textContent !== css) el.textContent = css;
  return el;
}

export function makeFrameStyles(ctx, documents) {
  const { win, doc, app } = ctx;
  let width = '';

  const inFrame = (d) => d !== doc;
  const phone = () => doc.documentElement.classList.contains('m-on');

  function refresh() {
    for (const d of documents.list()) {
      if (!inFrame(d)) continue;
      const hwp = !!d.getElementById('menu-bar');
      const md = !!d.querySelector(MD_BAR);
      if (!hwp && !md) continue;
      const chrome = d.getElementById('kova-app-chrome') ?? putStyle(d, 'kova-app-chrome', chromeRules(hwp));
      chrome.disabled = phone();
      putStyle(d, 'kova-wc-space', spaceRules(width, app.solo));
    }
  }

  win.setInterval(refresh, 500);
  return {
    refresh,
    setWidth(w) {
      width = w;
      refresh();
    },
  };
}
