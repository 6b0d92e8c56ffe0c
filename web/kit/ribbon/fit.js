// Ribbon fit: when the ribbon overflows, shrink it in steps and then fold whole groups, least
// important first, into buttons that open the group itself as a floating panel.

export const VERSION = '1.1.1';

const GAP_BELOW = 6;
const EDGE = 8;
const FOCUSABLE =
  'button:not([disabled]),input:not([disabled]),select:not([disabled]),textarea:not([disabled]),a[href],[tabindex]:not([tabindex="-1"])';
const CLICK_CLOSES = 'button,[role="button"],[role="menuitem"]';
const CARET =
  '<svg xmlns="http://www.w3.org/2000/svg" class="sro-caret" viewBox="0 0 10 10" width="10" height="10" aria-hidden="true" focusable="false">' +
  '<path d="M2.5 4 5 6.5 7.5 4" fill="none" stroke="currentColor" stroke-width="1.4" stroke-linecap="round" stroke-linejoin="round"/></svg>';

const isKeep = (g) => g.getAttribute('data-sro-prio') === 'keep';
function prio(g) {
  const n = Number.parseFloat(g.getAttribute('data-sro-prio') ?? '');
  return Number.isFinite(n) ? n : 0;
}

/** The name of a group: data-sro-name, else aria-label, else its label's text. */
export function groupName(g) {
  return (
    g.getAttribute('data-sro-name') ||
    g.getAttribute('aria-label') ||
    g.querySelector('.sro-group-label')?.textContent?.trim() ||
    ''
  );
}

/**
 * The fold order (groups that may fold: lowest priority first, then the rightmost first) and
 * the shrink order (the fold order, then the "keep" groups). `groups` are in document order.
 */
export function orders(groups) {
  const fromRight = (list) => list.map((g, i) => ({ g, i })).sort((a, b) => b.i - a.i);
  const foldable = fromRight(groups.filter((g) => !isKeep(g)))
    .sort((a, b) => prio(a.g) - prio(b.g) || b.i - a.i)
    .map((x) => x.g);
  const keep = fromRight(groups.filter(isKeep)).map((x) => x.g);
  return { fold: foldable, shrink: [...foldable, ...keep] };
}

function parseSvg(doc, text) {
  const el = new doc.defaultView.DOMParser().parseFromString(text, 'image/svg+xml').documentElement;
  return doc.importNode(el, true);
}

/** win: the window whose KovaIcons draws fold-button icons (an editor instance passes its own). */
export function attach(ribbon, { reserve = 0 } = {}, win = ribbon?.ownerDocument?.defaultView) {
  if (!ribbon) return null;
  const doc = ribbon.ownerDocument;
  const view = doc.defaultView;
  const buttons = new Map(); // group → { button, name }
  let open = null;
  let frame = 0;
  let detached = false;

  function iconFor(group) {
    const name = group.getAttribute('data-sro-icon');
    const icons = win?.KovaIcons;
    if (name && icons?.resolve?.(name, group.closest('[data-product]')?.getAttribute('data-product')) != null) {
      const product = group.closest('[data-product]')?.getAttribute('data-product');
      return parseSvg(doc, icons.markup(name, product, 'sro-fold-icon'));
    }
    const first = group.querySelector('svg');
    if (!first) return null;
    const copy = first.cloneNode(true);
    copy.removeAttribute('id');
    for (const el of copy.querySelectorAll('[id]')) el.removeAttribute('id');
    copy.classList.add('sro-fold-icon');
    return copy;
  }

  function buttonFor(group) {
    let entry = buttons.get(group);
    if (!entry) {
      const button = doc.createElement('button');
      button.type = 'button';
      button.className = 'sro-fold-btn';
      button.setAttribute('aria-haspopup', 'true');
      button.setAttribute('aria-expanded', 'false');
      button.hidden = true;
      const icon = iconFor(group);
      if (icon) button.appendChild(icon);
      const label = doc.createElement('span');
      label.className = 'sro-fold-name';
      button.appendChild(label);
      button.appendChild(parseSvg(doc, CARET));
      button.addEventListener('click', () => (open === group ? close(false) : openGroup(group)));
      group.before(button);
      entry = { button, label, name: null };
      buttons.set(group, entry);
    }
    // Written only when the group's name changed, so that a translation of the button stays.
    const name = groupName(group);
    if (name !== entry.name) {
      entry.name = name;
      entry.label.textContent = name;
      entry.button.title = name;
    }
    return entry.button;
  }

  const visible = (el) => el.getClientRects().length > 0;

  function fits() {
    const box = ribbon.getBoundingClientRect();
    const pad = Number.parseFloat(view.getComputedStyle(ribbon).paddingRight) || 0;
    let right = -Infinity;
    for (const el of ribbon.querySelectorAll('.sro-group,.sro-fold-btn')) {
      if (el === open || !visible(el)) continue;
      right = Math.max(right, el.getBoundingClientRect().right);
    }
    return right <= box.right - pad - reserve + 0.5;
  }

  function fit() {
    frame = 0;
    if (detached) return;
    // A panel the user opened stays open across a refit (a translated label, a resize) while its
    // group still folds.
    const was = open;
    if (open) close(false);
    ribbon.classList.add('sro-fit-on');
    ribbon.classList.remove('sro-fit-1', 'sro-fit-2', 'sro-fit-3');
    for (const g of ribbon.querySelectorAll('.sro-group')) g.classList.remove('sro-folded', 'sro-fit-2');
    for (const { button } of buttons.values()) button.hidden = true;

    const groups = [...ribbon.querySelectorAll('.sro-group')].filter(visible);
    if (!fits()) shrinkAndFold(groups);
    if (was && was.classList.contains('sro-folded') && buttons.get(was)?.button.hidden === false) openGroup(was, false);
  }

  function shrinkAndFold(groups) {
    const { fold, shrink } = orders(groups);
    ribbon.classList.add('sro-fit-1');
    for (let i = 0; i < shrink.length && !fits(); i++) shrink[i].classList.add('sro-fit-2');
    if (!fits()) ribbon.classList.add('sro-fit-3');
    for (let i = 0; i < fold.length && !fits(); i++) {
      const button = buttonFor(fold[i]);
      fold[i].classList.add('sro-folded');
      button.hidden = false;
    }
    for (const [g] of buttons) if (g.classList.contains('sro-folded')) buttonFor(g);
  }

  function update() {
    if (!frame && !detached) frame = view.requestAnimationFrame(fit);
  }

  // The open group: the group itself floats as a fixed panel below its button.
  function onPointerDown(e) {
    if (!open) return;
    const button = buttons.get(open)?.button;
    if (open.contains(e.target) || button?.contains(e.target)) return;
    close(false);
  }
  function onKeyDown(e) {
    if (!open || e.key !== 'Escape') return;
    e.preventDefault();
    e.stopImmediatePropagation();
    close(true);
  }
  function onGroupClick(e) {
    const control = e.target.closest?.(CLICK_CLOSES);
    if (!control || !open?.contains(control)) return;
    const popup = control.hasAttribute('aria-haspopup') && control.getAttribute('aria-haspopup') !== 'false';
    if (popup || control.getAttribute('aria-expanded') === 'true' || control.closest('[data-sro-keep-open]')) return;
    close(false);
  }

  function openGroup(group, focus = true) {
    if (open) close(false);
    const button = buttons.get(group).button;
    open = group;
    group.classList.remove('sro-folded');
    group.classList.add('sro-fold-open');
    const at = button.getBoundingClientRect();
    group.style.top = `${Math.round(at.bottom + GAP_BELOW)}px`;
    group.style.left = `${Math.round(at.left)}px`;
    const width = group.getBoundingClientRect().width;
    const left = Math.max(EDGE, Math.min(at.left, view.innerWidth - EDGE - width));
    group.style.left = `${Math.round(left)}px`;
    button.setAttribute('aria-expanded', 'true');
    doc.addEventListener('pointerdown', onPointerDown, true);
    doc.addEventListener('keydown', onKeyDown, true);
    group.addEventListener('click', onGroupClick);
    if (focus) group.querySelector(FOCUSABLE)?.focus();
  }

  function close(refocus) {
    const group = open;
    if (!group) return;
    open = null;
    const button = buttons.get(group).button;
    group.classList.remove('sro-fold-open');
    group.style.top = '';
    group.style.left = '';
    if (!button.hidden) group.classList.add('sro-folded');
    button.setAttribute('aria-expanded', 'false');
    doc.removeEventListener('pointerdown', onPointerDown, true);
    doc.removeEventListener('keydown', onKeyDown, true);
    group.removeEventListener('click', onGroupClick);
    if (refocus) button.focus();
  }

  // Re-fitting: the fit's own changes (classes on the ribbon and groups, fold buttons, writes
  // that change nothing, anything inside the open group) are not causes. Text changes are:
  // a translated label changes a group's width.
  const isFoldButton = (n) => n.nodeType === 1 && n.classList.contains('sro-fold-btn');
  function matters(r) {
    const t = r.target;
    if (open && open.contains(t)) return false;
    const el = t.nodeType === 1 ? t : t.parentElement;
    if (el?.closest('.sro-fold-btn')) return false;
    if (r.type === 'attributes') {
      if (t.getAttribute(r.attributeName) === r.oldValue) return false;
      if (r.attributeName === 'class' && (t === ribbon || t.classList.contains('sro-group'))) return false;
      return true;
    }
    if (r.type === 'childList') {
      const nodes = [...r.addedNodes, ...r.removedNodes];
      return !(nodes.length > 0 && nodes.every(isFoldButton));
    }
    return true;
  }
  const mutations = new view.MutationObserver((records) => {
    if (records.some(matters)) update();
  });
  mutations.observe(ribbon, {
    subtree: true,
    childList: true,
    characterData: true,
    attributes: true,
    attributeOldValue: true,
    attributeFilter: ['hidden', 'class', 'data-sro-name', 'aria-label'],
  });
  const resize = new view.ResizeObserver(() => update());
  resize.observe(ribbon);
  view.addEventListener('resize', update);
  doc.fonts?.addEventListener?.('loadingdone', update);
  doc.fonts?.ready?.then(update, () => {});
  update();

  return {
    update,
    close: () => close(false),
    detach() {
      detached = true;
      if (frame) view.cancelAnimationFrame(frame);
      frame = 0;
      close(false);
      mutations.disconnect();
      resize.disconnect();
      view.removeEventListener('resize', update);
      doc.fonts?.removeEventListener?.('loadingdone', update);
    },
  };
}
