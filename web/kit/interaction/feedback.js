// What a drag shows: status hints, the drag tooltip, the fading mini toolbar and the styles of
// the cursor layer, tooltip and guides.

export const HINTS = Object.freeze({
  move: 'Shift: 수평·수직으로만 · Ctrl: 복사 · Alt: 맞춤 없이 · Esc: 취소',
  resize: 'Shift: 비율 유지 · Ctrl: 가운데 기준 · Alt: 맞춤 없이 · Esc: 취소',
  rotate: 'Shift: 15° 단위 · Esc: 취소',
  select: 'Shift: 선택 확장 · Esc: 취소',
  border: '두 번 클릭: 내용에 맞춤 · Esc: 취소',
  text: 'Ctrl: 복사 · Esc: 취소',
  fill: 'Ctrl: 연속 채우기와 복사 바꾸기 · Esc: 취소',
});

const STYLE_ID = 'kova-interaction-css';
const CSS = [
  '.kova-drag-shield{position:fixed;inset:0;z-index:2147483645;background:transparent}',
  '.kova-drag-tip{position:fixed;z-index:2147483646;pointer-events:none;padding:2px 6px;border-radius:3px;background:rgba(32,33,36,.92);color:#fff;font:12px/1.4 system-ui,"Segoe UI","Malgun Gothic",sans-serif;white-space:nowrap}',
  '.kova-drag-tip[hidden]{display:none}',
  '.kova-guide{position:absolute;pointer-events:none;z-index:10}',
  '.kova-guide[data-axis="x"]{height:0;border-top:1px solid #e8368f}',
  '.kova-guide[data-axis="y"]{width:0;border-left:1px solid #e8368f}',
  '.kova-guide-center[data-axis="x"]{border-top-style:dashed}',
  '.kova-guide-center[data-axis="y"]{border-left-style:dashed}',
  '.kova-guide-spacing[data-axis="x"]{border-top-color:#0b84f3}',
  '.kova-guide-spacing[data-axis="y"]{border-left-color:#0b84f3}',
].join('\n');

export function installStyles(doc = globalThis.document) {
  if (!doc || doc.getElementById(STYLE_ID)) return;
  const style = doc.createElement('style');
  style.id = STYLE_ID;
  style.textContent = CSS;
  (doc.head || doc.documentElement).appendChild(style);
}

/** Sends a status hint; each editor shows it at the left of its status bar (empty restores it). */
export function hint(text, win = globalThis) {
  const detail = { text: String(text ?? '') };
  win.dispatchEvent(new win.CustomEvent('kova-interaction-hint', { detail }));
}

export function modifierHint(kind, win = globalThis) {
  hint(HINTS[kind] ?? '', win);
}

/** The one drag tooltip of a document: 16px right of and 20px below the pointer, 4px inside the window. */
export function tooltip(doc = globalThis.document) {
  const win = doc.defaultView;
  let el = null;
  return {
    show(x, y, text) {
      installStyles(doc);
      if (!el || !el.isConnected) {
        el = doc.querySelector('body>.kova-drag-tip') ?? doc.createElement('div');
        el.className = 'kova-drag-tip';
        el.setAttribute('role', 'status');
        if (!el.isConnected) doc.body.appendChild(el);
      }
      el.hidden = false;
      el.textContent = String(text ?? '');
      const w = el.offsetWidth;
      const h = el.offsetHeight;
      const left = Math.max(4, Math.min(x + 16, win.innerWidth - w - 4));
      const top = Math.max(4, Math.min(y + 20, win.innerHeight - h - 4));
      el.style.left = `${left}px`;
      el.style.top = `${top}px`;
    },
    hide() {
      if (el) el.hidden = true;
    },
  };
}

/**
 * Fades a mini toolbar with the pointer's distance from it: opaque within `near`, gone beyond
 * `far`. Returns true when fully faded (the caller hides it).
 */
export function fadeByDistance(element, x, y, { near = 24, far = 160 } = {}) {
  const r = element.getBoundingClientRect();
  const dx = Math.max(r.left - x, 0, x - r.right);
  const dy = Math.max(r.top - y, 0, y - r.bottom);
  const d = Math.hypot(dx, dy);
  const opacity = d <= near ? 1 : d >= far ? 0 : 1 - (d - near) / (far - near);
  element.style.opacity = String(opacity);
  element.style.pointerEvents = opacity < 0.2 ? 'none' : '';
  return opacity === 0;
}
