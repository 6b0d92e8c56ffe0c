// The mini tool bar: half transparent above a mouse selection, opaque above the context menu. It
// fades as the pointer moves away and hides beyond 160 px or when typing starts. Its buttons press
// the studio's own format buttons, so focus and selection stay in the document.
const doc = document;
const win = window;
const root = doc.documentElement;
const BUTTONS = [
  ['btn-size-down', '글자 크기 작게', '가-'],
  ['btn-size-up', '글자 크기 크게', '가+'],
  ['btn-bold', '굵게', '가'],
  ['btn-italic', '기울임', '가'],
  ['btn-underline', '밑줄', '가'],
  ['btn-strike', '취소선', '가'],
  ['btn-text-color', '글자 색', '색'],
  ['btn-highlight', '형광펜', '형'],
];
const HIDE_AT = 160;

const bar = doc.createElement('div');
bar.className = 'hs-minibar';
bar.hidden = true;
bar.setAttribute('role', 'toolbar');
bar.setAttribute('aria-label', '미니 도구 모음');
const size = doc.createElement('span');
size.className = 'hs-minibar-size';
size.setAttribute('data-i18n-ignore', '');
bar.append(size);
const mirrors = [];
for (const [id, label, glyph] of BUTTONS) {
  const b = doc.createElement('button');
  b.type = 'button';
  b.className = `hs-minibar-btn hs-mb-${id.slice(4)}`;
  b.title = label;
  b.setAttribute('aria-label', label);
  b.textContent = glyph;
  b.addEventListener('mousedown', (e) => {
    e.preventDefault();
    const target = doc.getElementById(id);
    if (!target || target.disabled) return;
    if (id === 'btn-text-color') target.querySelector('input')?.click();
    else target.click();
    sync();
  });
  mirrors.push([b, id]);
  bar.append(b);
}
doc.body.append(bar);

let mode = null; // 'selection' or 'context'
function sync() {
  for (const [b, id] of mirrors) {
    const target = doc.getElementById(id);
    b.classList.toggle('on', !!target?.classList.contains('active'));
    b.disabled = !!target?.disabled;
  }
  size.textContent = doc.getElementById('font-size')?.value ?? '';
}
function hide() {
  bar.hidden = true;
  mode = null;
}
function showAt(left, top, opaque) {
  if (root.getAttribute('data-kova-interaction') === 'viewer') return;
  sync();
  bar.hidden = false;
  bar.style.opacity = opaque ? '1' : '0.6';
  const x = Math.max(4, Math.min(left, win.innerWidth - bar.offsetWidth - 4));
  const y = Math.max(4, top - bar.offsetHeight - 8);
  bar.style.left = `${x}px`;
  bar.style.top = `${y}px`;
}

win.addEventListener('kova-text-selection', (e) => {
  if (mode === 'context') return;
  if (!e.detail?.active) {
    hide();
    return;
  }
  // Above the topmost visible piece of the selection, once the mouse lets go.
  const place = () => {
    const marks = [...doc.querySelectorAll('.selection-layer .hs-mark')]
      .map((m) => m.getBoundingClientRect())
      .filter((r) => r.bottom > 0 && r.top < win.innerHeight);
    if (!marks.length) return;
    const top = marks.reduce((a, r) => (r.top < a.top ? r : a));
    mode = 'selection';
    showAt(top.left, top.top, false);
  };
  if (pointerDown) win.addEventListener('mouseup', () => setTimeout(place, 0), { once: true });
});
win.addEventListener('kova-context-menu', (e) => {
  if (e.detail?.open) {
    mode = 'context';
    showAt(e.detail.left, e.detail.top, true);
  } else if (mode === 'context') {
    hide();
  }
});

let pointerDown = false;
win.addEventListener('mousedown', (e) => {
  pointerDown = true;
  if (!bar.contains(e.target) && mode === 'selection') hide();
});
win.addEventListener('mouseup', () => {
  pointerDown = false;
});
win.addEventListener('mousemove', (e) => {
  if (bar.hidden || mode !== 'selection') return;
  const r = bar.getBoundingClientRect();
  const dx = Math.max(r.left - e.clientX, 0, e.clientX - r.right);
  const dy = Math.max(r.top - e.clientY, 0, e.clientY - r.bottom);
  const dist = Math.hypot(dx, dy);
  if (dist > HIDE_AT) hide();
  else bar.style.opacity = String(Math.max(0.15, 1 - dist / HIDE_AT));
});
win.addEventListener('keydown', (e) => {
  if (!bar.hidden && !e.ctrlKey && !e.metaKey && !e.altKey && e.key.length === 1) hide();
});
