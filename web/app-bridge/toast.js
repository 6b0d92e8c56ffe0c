// The bridge's notice: one element at the bottom centre, apart from the site's own notices.

const SHOW_MS = 2600;
// An error stays longer: its reason must be readable.
const ERROR_MS = 6000;

export function makeToast(win, doc) {
  let el = null;
  let timer = 0;
  function make() {
    el = doc.createElement('div');
    el.setAttribute('role', 'status');
    Object.assign(el.style, {
      position: 'fixed',
      left: '50%',
      transform: 'translateX(-50%)',
      bottom: 'calc(24px + env(safe-area-inset-bottom, 0px))',
      zIndex: '2147483647',
      maxWidth: 'calc(100vw - 32px)',
      padding: '10px 16px',
      borderRadius: '10px',
      font: '14px/1.4 system-ui, sans-serif',
      color: '#fff',
      boxShadow: '0 4px 16px rgba(0,0,0,.25)',
      pointerEvents: 'none',
      opacity: '0',
      transition: 'opacity .2s',
    });
    doc.body.appendChild(el);
  }
  return function toast(text, error = false) {
    if (!el || !el.isConnected) make();
    el.textContent = String(text);
    el.style.background = error ? '#b3261e' : '#1f2329';
    el.style.opacity = '1';
    win.clearTimeout(timer);
    timer = win.setTimeout(() => {
      el.style.opacity = '0';
    }, error ? ERROR_MS : SHOW_MS);
  };
}
