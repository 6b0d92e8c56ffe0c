// What the phone view decides and shows that needs no page (whether it is wanted, the shown
// name, the pager text, swipes, the menu's items), then its "more" menu and the settings menu's
// way back to it.

const PHONE_SHORT_SIDE = 600;
export const SWIPE = Object.freeze({ dx: 56, dy: 48, ms: 700 });

/** Whether the phone view is wanted: the user's choice first, else a coarse primary pointer on a small screen. */
export function wantsPhone({ choice, coarse, shortSide }) {
  if (choice === true) return true;
  if (choice === false) return false;
  return !!coarse && Number(shortSide) > 0 && Number(shortSide) <= PHONE_SHORT_SIDE;
}

/** The shown document name: the unsaved mark and a trailing " - KOVA Word" style suffix removed. */
export function docName(title, product) {
  let name = String(title ?? '').replace(/\s*[●•]\s*$/u, '');
  name = name.replace(/\s+[-–—·|]\s+KOVA\s+\S+\s*$/iu, '').trim();
  return name || product || '';
}

/** The pager's text: "3 / 12", the count alone when the position is unknown, or "". */
export function pageText(position, count) {
  const n = Number(count);
  if (!Number.isFinite(n) || n <= 0) return '';
  const p = Number(position);
  return Number.isFinite(p) && p > 0 ? `${p} / ${n}` : String(n);
}

/** A finished single-finger touch as a slide swipe: "next", "prev" or null. */
export function swipeOf({ dx, dy, ms }) {
  if (!(ms < SWIPE.ms) || !(Math.abs(dx) > SWIPE.dx) || !(Math.abs(dy) < SWIPE.dy)) return null;
  return dx < 0 ? 'next' : 'prev';
}

/**
 * The "more" menu's items for the document in front, in their order.
 * @param {{engine: string|null, mode: 'read'|'edit', flow: boolean, ribbonFold: boolean}} state
 */
export function menuItems({ engine, mode, flow, ribbonFold, saveHidden = false }) {
  const items = [];
  const doc = !!engine;
  if (engine === 'writer') items.push({ act: 'style', icon: flow ? 'page' : 'text-cursor', label: flow ? '종이 모양으로 읽기' : '화면 맞춤으로 읽기' });
  // Reading has the bar's save button, unless a narrow bar had to drop it.
  if (doc && (mode === 'edit' || saveHidden)) items.push({ act: 'save', icon: 'download', label: '내려받기' });
  if (doc) {
    items.push({ act: 'print', icon: 'print', label: '인쇄' });
    items.push({ act: 'fit', icon: 'fit-width', label: '화면 폭에 맞추기' });
    items.push(mode === 'read' ? { act: 'edit', icon: 'edit', label: '편집으로 전환' } : { act: 'read', icon: 'view', label: '보기로 전환' });
  }
  items.push({ act: 'fold', icon: 'pin', label: ribbonFold ? '리본 자동 접기 끄기' : '리본 자동 접기 켜기' });
  items.push({ act: 'new', icon: 'new', label: '새 문서' });
  items.push({ act: 'open', icon: 'folder', label: '다른 파일 열기' });
  items.push({ act: 'theme', icon: 'sun', label: '화면 밝기 바꾸기' });
  items.push({ act: 'home', icon: 'home', label: '처음 화면' });
  items.push({ act: 'pc', icon: 'monitor', label: 'PC 화면으로 보기' });
  return items;
}

/**
 * Builds the menu dialog (veil plus box) once; `run(act)` gets the pressed item's action.
 * The caller fills it through paintMenu before showing it.
 */
export function buildMenu(doc, { run, own }) {
  const menu = doc.createElement('div');
  menu.id = 'm-menu';
  menu.className = 'm-menu';
  menu.hidden = true;
  menu.setAttribute('role', 'dialog');
  menu.setAttribute('aria-modal', 'true');
  own(menu, 'aria-label', '더 보기');
  menu.setAttribute('data-i18n-ignore', '');
  const box = doc.createElement('div');
  box.id = 'm-menu-box';
  box.setAttribute('role', 'menu');
  menu.append(box);
  menu.addEventListener('click', (e) => {
    const item = e.target.closest?.('[data-m-item]');
    if (item && box.contains(item)) {
      run(item.dataset.mItem);
    } else if (!box.contains(e.target)) {
      run(null);
    }
  });
  menu.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      run(null);
    }
  });
  doc.body.append(menu);
  return menu;
}

/** Fills the menu box with translated items (icons from the icon kit). */
export function paintMenu(menu, items, { t, icon }) {
  const box = menu.querySelector('#m-menu-box');
  box.replaceChildren(
    ...items.map((item) => {
      const b = menu.ownerDocument.createElement('button');
      b.type = 'button';
      b.className = 'm-item';
      b.setAttribute('role', 'menuitem');
      b.dataset.mItem = item.act;
      b.innerHTML = icon(item.icon);
      const span = menu.ownerDocument.createElement('span');
      span.textContent = t(item.label);
      b.append(span);
      return b;
    }),
  );
}

/**
 * The settings menu's "휴대폰 화면으로 보기" button, made once at the top of #rail-menu;
 * `shown()` decides its visibility on every repaint, `press()` runs on a click.
 */
export function backToPhone(doc, { own, icon, press }) {
  const menu = doc.getElementById('rail-menu');
  if (!menu) return () => {};
  let btn = doc.getElementById('m-back-phone');
  if (!btn) {
    btn = doc.createElement('button');
    btn.type = 'button';
    btn.id = 'm-back-phone';
    btn.className = 'menu-row m-back-phone';
    btn.setAttribute('data-i18n-ignore', '');
    btn.innerHTML = icon('phone');
    const span = doc.createElement('span');
    own(span, 'text', '휴대폰 화면으로 보기');
    btn.append(span);
    btn.hidden = true;
    btn.addEventListener('click', () => press());
    menu.prepend(btn);
  }
  return (visible) => {
    btn.hidden = !visible;
  };
}
