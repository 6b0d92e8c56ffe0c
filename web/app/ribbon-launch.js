// The spreadsheet's cell-format button on a phone. The ribbon folds its groups into buttons that
// open the group as a panel; on a phone the font group folds too (it stays open on a computer), and
// while it is folded its "셀 서식" button, which opens the cell-format dialog, moves to the end of the
// panel as a full-width button a finger finds. Elsewhere it goes back to its place in the group.

const LAUNCHER = '.tv-btn[data-action="format-dialog"]';
const RIBBON = '.editor-host[data-editor="spread"] .tv-ribbon-content';
// The font group is never folded on a computer; on a phone it folds last.
const PHONE_PRIO = '9';

// On a phone an open panel spans the screen, and its rows wrap.
const CSS = `@media screen{
html.m-on .editor-host .tv-ribbon .sro-group.sro-fold-open{left:8px!important;right:8px;width:auto;max-width:none}
html.m-on .editor-host .tv-ribbon .sro-group.sro-fold-open>.sro-rows{flex:1 1 100%;min-width:0;flex-wrap:wrap}
html.m-on .editor-host .tv-ribbon .sro-group.sro-fold-open:has(> .sro-rows > .tv-launch) .sro-rows{column-gap:0;row-gap:8px}
html.m-on .editor-host .tv-ribbon .sro-group .tv-btn.tv-launch{flex:1 0 100%;width:100%;height:40px;display:flex;align-items:center;justify-content:center;border-radius:10px;background:var(--hover,#e9eaee);color:inherit;font-weight:600;font-size:13px}
}`;

const homes = new WeakMap(); // launcher → { rows, next }

/** Where the launcher belongs: at the end of its folded group's panel on a phone, else at home. */
export function launcherPlace({ phone, folded }) {
  return phone && folded ? 'panel' : 'home';
}

function placeIn(ribbon, phone) {
  const launcher = ribbon.querySelector(LAUNCHER);
  const group = launcher?.closest('.sro-group');
  const rows = launcher?.parentElement;
  if (!group || !rows) return false;
  if (!homes.has(launcher)) homes.set(launcher, { rows, next: launcher.nextElementSibling });
  let refit = false;
  if (group.dataset.sroPrio === 'keep' || group.dataset.kovaPrio) {
    group.dataset.kovaPrio ??= group.dataset.sroPrio;
    const want = phone ? PHONE_PRIO : group.dataset.kovaPrio;
    if (group.dataset.sroPrio !== want) {
      group.dataset.sroPrio = want;
      refit = true;
    }
  }
  const folded = group.classList.contains('sro-folded') || group.classList.contains('sro-fold-open');
  const home = homes.get(launcher);
  if (launcherPlace({ phone, folded }) === 'panel') {
    if (launcher !== home.rows.lastElementChild) home.rows.append(launcher);
    if (!launcher.classList.contains('tv-launch')) launcher.classList.add('tv-launch');
  } else {
    const next = home.next?.parentElement === home.rows ? home.next : null;
    if (launcher.nextElementSibling !== next || launcher.parentElement !== home.rows) home.rows.insertBefore(launcher, next);
    if (launcher.classList.contains('tv-launch')) launcher.classList.remove('tv-launch');
  }
  return refit;
}

const watched = new WeakSet();

export function initRibbonLaunch({ onTabs, onOpen } = {}) {
  const root = document.documentElement;
  if (!document.getElementById('ribbon-launch')) {
    const style = document.createElement('style');
    style.id = 'ribbon-launch';
    style.textContent = CSS;
    document.head.append(style);
  }
  let refitTimer = 0;
  const place = () => {
    const phone = root.classList.contains('m-on');
    let refit = false;
    for (const ribbon of document.querySelectorAll(RIBBON)) {
      if (placeIn(ribbon, phone)) refit = true;
      if (!watched.has(ribbon)) {
        watched.add(ribbon);
        // The ribbon folds and unfolds its groups by their classes; a redrawn ribbon is found anew.
        new MutationObserver(place).observe(ribbon, { subtree: true, childList: true, attributes: true, attributeFilter: ['class'] });
      }
    }
    // The ribbon fits itself on a window resize: a changed fold order is fitted then.
    if (refit) {
      clearTimeout(refitTimer);
      refitTimer = setTimeout(() => window.dispatchEvent(new Event('resize')), 30);
    }
  };
  new MutationObserver(place).observe(root, { attributes: true, attributeFilter: ['class'] });
  const opened = () => {
    place();
    setTimeout(place, 300);
  };
  onTabs?.(place);
  onOpen?.(opened);
  place();
}
