// The loading screen a host may ask for; it leaves when the editor is ready.

export const LOADING_TEXT = {
  ko: '문서를 불러오는 중…',
  en: 'Loading document…',
  ja: '文書を読み込んでいます…',
  'zh-CN': '正在加载文档…',
};
const LEAVE_MS = 220;

export function loadingText(locale) {
  const l = String(locale ?? '');
  if (Object.hasOwn(LOADING_TEXT, l)) return LOADING_TEXT[l];
  const two = l.slice(0, 2).toLowerCase();
  return Object.hasOwn(LOADING_TEXT, two) ? LOADING_TEXT[two] : LOADING_TEXT.ko;
}

/** The loading setting as an object, or null for none. */
export function loadingConfig(value) {
  if (value === true) return {};
  if (typeof value === 'function') return { render: value };
  if (typeof value === 'string') return { text: value };
  if (value && typeof value === 'object') return value;
  return null;
}

function logoElement(doc, logo) {
  if (logo && typeof logo === 'object' && logo.nodeType === 1) return logo;
  const text = String(logo);
  if (text.trimStart().startsWith('<')) {
    const holder = doc.createElement('div');
    holder.className = 'kova-embed-logo';
    const shadow = holder.attachShadow({ mode: 'open' });
    shadow.innerHTML = `<style>svg,img{display:block;height:40px;width:auto}</style>${text}`;
    return holder;
  }
  const img = doc.createElement('img');
  img.className = 'kova-embed-logo';
  img.alt = '';
  img.src = text;
  img.style.height = '40px';
  img.style.width = 'auto';
  return img;
}

export function showLoading({ win, doc, host, root, options, onDispose }) {
  const config = loadingConfig(options.ui?.loading);
  if (!config) return null;
  const el = doc.createElement('div');
  el.className = 'kova-embed-loading';
  el.setAttribute('role', 'status');
  const mode = options.theme?.mode;
  const prefersDark = () => !!win.matchMedia?.('(prefers-color-scheme: dark)').matches;
  if (mode === 'dark' || (mode === 'system' && prefersDark())) el.setAttribute('data-mode', 'dark');
  if (config.background) el.style.background = String(config.background);
  if (config.color) el.style.color = String(config.color);
  host.appendChild(el);

  let cleanup = null;
  if (typeof config.render === 'function') {
    try {
      const r = config.render(el);
      if (typeof r === 'function') cleanup = r;
    } catch (err) {
      console.error(err);
    }
  } else {
    if (config.logo) el.appendChild(logoElement(doc, config.logo));
    if (config.spinner !== false) {
      const spin = doc.createElement('div');
      spin.className = 'kova-embed-spinner';
      el.appendChild(spin);
    }
    if (config.text !== false) {
      const label = doc.createElement('div');
      label.className = 'kova-embed-loading-label';
      label.textContent = typeof config.text === 'string' ? config.text : loadingText(options.locale);
      el.appendChild(label);
    }
  }

  let timer = 0;
  const runCleanup = () => {
    const fn = cleanup;
    cleanup = null;
    try {
      fn?.();
    } catch (err) {
      console.error(err);
    }
  };
  const watch = new win.MutationObserver(() => {
    if (root.hasAttribute('data-kova-loading')) return;
    watch.disconnect();
    runCleanup();
    el.setAttribute('data-leaving', '');
    timer = win.setTimeout(() => el.remove(), LEAVE_MS);
  });
  watch.observe(root, { attributes: true, attributeFilter: ['data-kova-loading'] });
  onDispose(() => {
    watch.disconnect();
    win.clearTimeout(timer);
    runCleanup();
    el.remove();
  });
  return el;
}
