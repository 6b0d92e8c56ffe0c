// Title-bar fit levels (data-kova-fit): "1" hides the document name and save state, "2" moves
// the tabs to a second row. A bar is refitted when its key (sizes, text, language) changes, and
// re-checked a few times after, since the editors fold their command search a frame later.

const BARS = '.editor-host header.titlebar, .editor-host header.tv-titlebar, #menu-bar, .md-app > #titlebar';
const RECHECKS = 3;

export const FIT_CSS =
  '[data-kova-fit] #filename,[data-kova-fit] #save-state,[data-kova-fit] .local-badge{display:none!important}' +
  '[data-kova-fit] .sro-titlemid{visibility:hidden!important}' +
  '[data-kova-fit] .sro-find .sro-find-label,[data-kova-fit] .sro-find kbd{display:none!important}' +
  '[data-kova-fit] .sro-find{width:28px!important;min-width:28px!important;height:28px!important;padding:0!important;justify-content:center}' +
  '[data-kova-fit="2"]{flex-wrap:wrap!important;height:auto!important;min-height:44px!important;align-items:flex-start!important;row-gap:0!important;padding-bottom:4px!important}' +
  '[data-kova-fit="2"]::before{content:"";order:-1;display:block;width:0;height:44px;visibility:hidden}' +
  '[data-kova-fit="2"] .sro-titlemid{height:44px!important;align-self:flex-start!important}' +
  '[data-kova-fit="2"] .sro-titletabs{order:99!important;flex:1 0 100%!important;width:100%!important}' +
  '[data-kova-fit="2"] .sro-divider{display:none!important}';

/** Whether any item of a bar reaches past its padding box, or its tab strip overflows. */
export function overflows(bar) {
  const view = bar.ownerDocument.defaultView;
  const box = bar.getBoundingClientRect();
  const cs = view.getComputedStyle(bar);
  const left = box.left + parseFloat(cs.borderLeftWidth) + parseFloat(cs.paddingLeft);
  const right = box.right - parseFloat(cs.borderRightWidth) - parseFloat(cs.paddingRight);
  const items = [];
  for (const child of bar.children) {
    if (view.getComputedStyle(child).display === 'contents') items.push(...child.children);
    else items.push(child);
  }
  for (const item of items) {
    const r = item.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) continue;
    if (r.right > right + 1 || r.left < left - 1) return true;
  }
  for (const tabs of bar.querySelectorAll('.sro-titletabs')) {
    if (tabs.scrollWidth > tabs.clientWidth + 1) return true;
    for (const c of tabs.children) if (c.scrollWidth > c.clientWidth + 1) return true;
  }
  return false;
}

export function makeFit(ctx, documents, rowWidth) {
  const { win, doc } = ctx;
  const state = new WeakMap(); // bar → { key, pending }

  function fitBar(bar) {
    if (bar.getBoundingClientRect().width === 0) return;
    const key = [win.innerWidth, rowWidth(), bar.getBoundingClientRect().left, bar.textContent.length, doc.documentElement.lang].join('|');
    const s = state.get(bar) ?? { key: null, pending: 0 };
    const level = bar.getAttribute('data-kova-fit');
    if (s.key === key && s.pending === 0 && (level === '2' || !overflows(bar))) return;
    s.pending = s.key === key ? Math.max(0, s.pending - 1) : RECHECKS;
    s.key = key;
    bar.removeAttribute('data-kova-fit');
    let next = null;
    if (overflows(bar)) {
      next = '1';
      bar.setAttribute('data-kova-fit', '1');
      if (overflows(bar)) {
        next = '2';
        bar.setAttribute('data-kova-fit', '2');
      }
    }
    if (next === level) s.pending = 0;
    state.set(bar, s);
  }

  function run() {
    const phone = doc.documentElement.classList.contains('m-on');
    for (const d of documents.list()) {
      if (!d.getElementById('kova-fit-css')) {
        const style = d.createElement('style');
        style.id = 'kova-fit-css';
        style.textContent = FIT_CSS;
        (d.head ?? d.documentElement).append(style);
      }
      for (const bar of d.querySelectorAll(BARS)) {
        if (phone) bar.removeAttribute('data-kova-fit');
        else fitBar(bar);
      }
    }
  }

  let frame = 0;
  win.addEventListener('resize', () => {
    if (frame) return;
    frame = win.requestAnimationFrame(() => {
      frame = 0;
      run();
    });
  });
  win.setInterval(run, 700);
  return run;
}
