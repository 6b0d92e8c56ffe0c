// Screen helpers of the suite page: message templates, marks and icons, notices, the one
// choice dialog and downloads.

const i18n = () => globalThis.window?.KovaI18n ?? null;

export function esc(text) {
  return String(text ?? '').replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
}

/** Fills "{{n}}" slots with already escaped HTML values; the whole source is the catalog key. */
export function fmt(source, ...values) {
  const rt = i18n();
  if (typeof rt?.format === 'function') return rt.format(source, values);
  return String(source).replace(/\{\{(\d+)\}\}/g, (whole, n) => (Number(n) < values.length ? String(values[Number(n)]) : whole));
}

/** Translation of a text, falling back to the Korean source. */
export function t(text, context) {
  const rt = i18n();
  if (typeof rt?.t !== 'function') return text;
  try {
    return rt.t(text, context);
  } catch {
    return text;
  }
}

/**
 * Settles once the page's language catalog is here, or after `limit` ms: a question asked in the first
 * moments after start waits for its words rather than show them untranslated.
 */
export function languageReady(limit = 5_000) {
  const rt = i18n();
  if (typeof rt?.ready !== 'function') return Promise.resolve();
  let timer = 0;
  const late = new Promise((resolve) => {
    timer = setTimeout(resolve, limit);
  });
  return Promise.race([rt.ready(), late]).finally(() => clearTimeout(timer));
}

export function fileName(name) {
  return `<b data-i18n-ignore>${esc(name)}</b>`;
}

export function mark(id, size = 24, variant) {
  const brand = window.KovaBrand;
  if (!brand?.svg) return '';
  try {
    if (variant === 'swap') return brand.svg(id, { size }) + brand.svg(id, { size, variant: 'tile' });
    return brand.svg(id, { size, variant });
  } catch {
    return '';
  }
}

export function icon(name, cls = '') {
  const kit = window.KovaIcons;
  if (!kit?.markup) return '';
  try {
    return kit.markup(name, undefined, ['ic', cls].filter(Boolean).join(' '));
  } catch {
    return '';
  }
}

export function hydrate(root = document) {
  const brand = window.KovaBrand;
  for (const el of root.querySelectorAll('[data-mark],[data-logo],[data-wordmark]')) {
    if (el.hasAttribute('data-done')) continue;
    if (el.childElementCount === 0 && brand) {
      let html = '';
      try {
        if (el.hasAttribute('data-mark')) {
          html = mark(el.dataset.mark, Number(el.dataset.size) || 24, el.dataset.variant);
        } else {
          const height = Number(el.dataset.height) || 28;
          const full = (el.dataset.logo ?? el.dataset.wordmark) !== 'short';
          html = el.hasAttribute('data-logo') ? brand.logo({ height, full }) : brand.wordmark({ height, full });
        }
      } catch {
        html = '';
      }
      if (!html) continue;
      el.innerHTML = html;
    }
    el.setAttribute('data-done', '');
  }
  for (const i of root.querySelectorAll('i[data-ic]')) {
    const html = icon(i.dataset.ic, i.className);
    if (html) i.outerHTML = html;
  }
}

const TOAST_MS = 4_500;
const TOAST_AFTER_LEAVE_MS = 2_000;

function toastArea() {
  let area = document.getElementById('toasts');
  if (!area) {
    area = document.createElement('div');
    area.id = 'toasts';
    document.body.append(area);
  }
  return area;
}

/** A notice; `html` is a message made with fmt() whose values went through esc() or fileName(). */
export function toast(html, { error = false, ms = TOAST_MS, action } = {}) {
  const el = document.createElement('div');
  el.className = error ? 'toast is-error' : 'toast';
  el.setAttribute('role', error ? 'alert' : 'status');
  el.innerHTML = `${icon(error ? 'warning' : 'info')}<div class="toast-msg">${html}</div>`;
  if (action?.label) {
    const btn = document.createElement('button');
    btn.type = 'button';
    btn.className = 'toast-act';
    btn.textContent = action.label;
    btn.addEventListener('click', () => {
      el.remove();
      action.run?.();
    });
    el.append(btn);
  }
  let timer = setTimeout(() => el.remove(), ms);
  let held = false;
  el.addEventListener('pointerenter', () => {
    if (held) return;
    held = true;
    clearTimeout(timer);
  });
  el.addEventListener('pointerleave', () => {
    if (!held) return;
    clearTimeout(timer);
    timer = setTimeout(() => el.remove(), TOAST_AFTER_LEAVE_MS);
  });
  toastArea().append(el);
  return el;
}

let dialogChain = Promise.resolve();

function dialogParts() {
  let dlg = document.getElementById('dlg');
  if (!dlg) {
    dlg = document.createElement('dialog');
    dlg.id = 'dlg';
    dlg.innerHTML = '<h2 id="dlg-title"></h2><div id="dlg-body"></div><div id="dlg-acts"></div>';
    document.body.append(dlg);
  }
  return { dlg, title: dlg.querySelector('#dlg-title'), body: dlg.querySelector('#dlg-body'), acts: dlg.querySelector('#dlg-acts') };
}

function ask({ title = '', body = '', buttons = [] }) {
  return new Promise((resolve) => {
    const { dlg, title: h, body: b, acts } = dialogParts();
    h.textContent = title;
    b.innerHTML = body;
    acts.replaceChildren();
    let answer = 'cancel';
    let focus = null;
    for (const spec of buttons) {
      const btn = document.createElement('button');
      btn.type = 'button';
      btn.className = `btn ${spec.kind ? `btn-${spec.kind}` : 'btn-line'}`;
      if (spec.app) btn.dataset.app = spec.app;
      btn.value = String(spec.value);
      btn.textContent = spec.label;
      btn.addEventListener('click', () => {
        answer = spec.value;
        dlg.close();
      });
      acts.append(btn);
      if (spec.kind && !focus) focus = btn;
    }
    focus ??= acts.lastElementChild;
    dlg.addEventListener(
      'close',
      () => {
        resolve(answer);
      },
      { once: true },
    );
    dlg.showModal();
    focus?.focus();
  });
}

/** The value of the pressed button, or "cancel" (Escape). One dialog at a time, in call order. */
export function choose(spec) {
  const next = dialogChain.then(() => ask(spec));
  dialogChain = next.catch(() => {});
  return next;
}

/** Downloads a blob; `key` names the tab it belongs to, so a host that saves it knows the tab. */
export function download(blob, name, key) {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  if (key) a.setAttribute('data-doc-tab', key);
  a.style.display = 'none';
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}
