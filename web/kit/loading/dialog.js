// The loading dialog of one session: opens modal at once but shows its card only after 300 ms,
// widens after 2 s or when it asks, follows the product's progress messages and asks consent.
import { markHTML } from './marks.js';
import { KIND_LABELS } from './policies.js';
import { START, STEPS, advance } from './progress.js';
import { ensureStyle } from './style.js';

export const SHOW_AFTER_MS = 300;
export const WIDEN_AFTER_MS = 2_000;
const MiB = 1_048_576;

const CONTINUE = { large: '계속 열기', beyond: '그래도 열기' };

function el(doc, tag, className, text) {
  const node = doc.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

/**
 * Builds and opens the dialog. `onCancel` runs when the user cancels (button or Escape).
 * Returns the controller the session drives.
 */
export function openDialog({ doc, host, kind, name, title, mark, onCancel }) {
  const win = doc.defaultView;
  ensureStyle(doc);
  const dialog = el(doc, 'dialog', 'kova-document-load sdl-root sdl-anim sdl-hidden');
  dialog.setAttribute('aria-label', title);
  const head = el(doc, 'div', 'sdl-head');
  const markBox = el(doc, 'div', 'sdl-markbox');
  markBox.innerHTML = markHTML(mark); // our own drawing, no document content
  const titles = el(doc, 'div', 'sdl-titles');
  const nameLine = el(doc, 'p', 'sdl-name', name);
  nameLine.setAttribute('data-i18n-ignore', '');
  const sub = el(doc, 'p', 'sdl-sub');
  titles.append(el(doc, 'p', 'sdl-eyebrow', title), nameLine, sub);
  head.append(markBox, titles);

  const steps = el(doc, 'ol', 'sdl-steps');
  steps.setAttribute('data-i18n-context', 'open-step');
  const stepItems = STEPS.map((s) => el(doc, 'li', '', s));
  steps.append(...stepItems);

  const line = el(doc, 'div', 'sdl-line');
  const status = el(doc, 'p', 'sdl-status');
  status.setAttribute('role', 'status');
  status.setAttribute('aria-live', 'polite');
  const pct = el(doc, 'span', 'sdl-pct');
  line.append(status, pct);
  const bar = el(doc, 'div', 'sdl-bar sdl-sheen');
  const fillBar = el(doc, 'i');
  bar.append(fillBar);

  const actions = el(doc, 'div', 'sdl-actions');
  const warn = el(doc, 'p', 'sdl-warn');
  warn.hidden = true;
  const cont = el(doc, 'button', 'sdl-continue');
  cont.type = 'button';
  cont.hidden = true;
  const cancel = el(doc, 'button', 'sdl-cancel', '열기 취소');
  cancel.type = 'button';
  actions.append(warn, cont, cancel);
  dialog.append(head, steps, line, bar, actions);

  let state = START;
  let size = null;
  let removed = false;
  let answer = null; // the pending question's resolver

  const showSub = () => {
    const label = KIND_LABELS[kind];
    const parts = [label, size === null ? null : `${(size / MiB).toFixed(1)} MB`].filter(Boolean);
    sub.textContent = parts.join(' · ');
    sub.hidden = parts.length === 0;
  };
  showSub();

  const render = () => {
    stepItems.forEach((item, i) => {
      item.classList.toggle('sdl-done', i < state.step);
      item.classList.toggle('sdl-on', i === state.step);
    });
    fillBar.style.width = `${(state.bar * 100).toFixed(1)}%`;
    bar.classList.toggle('sdl-sheen', state.fraction === null);
    pct.textContent = state.fraction === null ? '' : `${Math.round(state.bar * 100)}%`;
  };
  render();

  const widen = () => dialog.classList.add('sdl-wide');
  const reveal = () => dialog.classList.remove('sdl-hidden');
  const showTimer = win.setTimeout(reveal, SHOW_AFTER_MS);
  const wideTimer = win.setTimeout(widen, WIDEN_AFTER_MS);

  const userCancel = () => {
    cancel.disabled = true;
    onCancel();
  };
  cancel.addEventListener('click', userCancel);
  // Escape: the session ends through cancel; the dialog stays until the product closes it. (A
  // product may move the dialog into a panel of its own, so closing alone does not cancel.)
  dialog.addEventListener('cancel', (e) => {
    e.preventDefault();
    userCancel();
  });
  cont.addEventListener('click', () => {
    const done = answer;
    answer = null;
    done?.(true);
  });

  (host ?? doc.body).appendChild(dialog);
  try {
    dialog.showModal();
  } catch {
    dialog.setAttribute('open', ''); // not connected to a rendered document: shown without a backdrop
  }

  function endQuestion() {
    answer = null;
    warn.textContent = '';
    warn.hidden = true;
    cont.hidden = true;
    dialog.classList.remove('sdl-ask', 'sdl-paused');
    bar.hidden = false;
  }

  return {
    element: dialog,
    progress(message) {
      if (removed) return;
      status.textContent = message;
      state = advance(state, message);
      render();
    },
    setSize(bytes) {
      size = Number.isFinite(bytes) ? bytes : null;
      if (!removed) showSub();
    },
    /** Shows the question; resolves true on "continue". The caller races it against cancel. */
    ask(message, level) {
      win.clearTimeout(showTimer);
      reveal();
      widen();
      dialog.classList.add('sdl-ask', 'sdl-paused');
      warn.textContent = message;
      warn.hidden = false;
      cont.textContent = CONTINUE[level] ?? CONTINUE.large;
      cont.hidden = false;
      cont.focus();
      return new Promise((resolve) => {
        answer = resolve;
      });
    },
    endQuestion,
    remove() {
      if (removed) return;
      removed = true;
      win.clearTimeout(showTimer);
      win.clearTimeout(wideTimer);
      answer = null;
      try {
        if (dialog.open) dialog.close();
      } catch {
        // already closed
      }
      dialog.remove();
    },
  };
}
