// Saving as the suite and its editors share it: the one unsaved-changes question (closing a tab,
// closing a window, moving a tab into a window of its own and replacing an editor's document all
// ask it with the same words and buttons; it answers "save", "discard" or "cancel", "cancel" also
// for Escape), and the host's word on a save an editor handed out as a download.

const PRIMARY = '#1263df';

// Questions asked while one is open wait their turn: one dialog on screen at a time.
const chains = new WeakMap(); // document → promise of the last question

/** The document's name from a page title: no "●" marks, no " - KOVA <word>" suffix. */
export function nameFromTitle(title) {
  return String(title ?? '')
    .replace(/ - KOVA \S+$/, '')
    .replace(/^\s*●\s*/, '')
    .replace(/\s*●\s*$/, '')
    .trim();
}

/** The buttons, in order: [label, value, primary]. `detach`: the save moves the tab to a new window. */
export function unsavedButtons({ detach = false } = {}) {
  const buttons = [[detach ? '저장하고 새 창으로 열기' : '저장', 'save', true]];
  if (!detach) buttons.push(['저장 안 함', 'discard', false]);
  buttons.push(['취소', 'cancel', false]);
  return buttons;
}

function show(doc, t, name, detach) {
  const dark = doc.documentElement.getAttribute('data-theme') === 'dark';
  const dialog = doc.createElement('dialog');
  dialog.id = 'kova-app-ask';
  dialog.setAttribute('data-i18n-ignore', '');
  Object.assign(dialog.style, {
    colorScheme: dark ? 'dark' : 'light',
    background: 'Canvas',
    color: 'CanvasText',
    border: '0',
    borderRadius: '12px',
    padding: '20px 22px',
    maxWidth: '440px',
    font: '14px/1.5 system-ui, sans-serif',
    boxShadow: '0 12px 40px rgba(0,0,0,.35)',
  });
  const heading = doc.createElement('div');
  heading.style.fontSize = '16px';
  heading.style.fontWeight = '600';
  heading.textContent = t('저장하지 않은 변경 내용이 있습니다');
  const text = doc.createElement('p');
  text.textContent = `${name} — ${t(detach ? '저장한 뒤 새 창으로 엽니다.' : '닫기 전에 저장할까요?')}`;
  const row = doc.createElement('div');
  Object.assign(row.style, { display: 'flex', justifyContent: 'flex-end', gap: '8px' });

  return new Promise((resolve) => {
    const finish = (value) => {
      if (dialog.open) dialog.close();
      dialog.remove();
      resolve(value);
    };
    for (const [label, value, primary] of unsavedButtons({ detach })) {
      const b = doc.createElement('button');
      b.type = 'button';
      b.value = value;
      b.textContent = t(label);
      Object.assign(b.style, {
        padding: '7px 16px',
        borderRadius: '8px',
        border: '1px solid color-mix(in srgb, CanvasText 25%, transparent)',
        background: 'transparent',
        color: 'inherit',
        font: 'inherit',
        cursor: 'pointer',
      });
      if (primary) Object.assign(b.style, { background: PRIMARY, borderColor: PRIMARY, color: '#fff' });
      b.addEventListener('click', () => finish(value));
      row.appendChild(b);
    }
    dialog.addEventListener('cancel', (event) => {
      event.preventDefault();
      finish('cancel');
    });
    dialog.append(heading, text, row);
    doc.body.appendChild(dialog);
    if (typeof dialog.showModal === 'function') dialog.showModal();
    else dialog.setAttribute('open', '');
    (row.firstChild ?? dialog).focus?.();
  });
}

/**
 * Asks about unsaved changes. `name` is the document's name (else the page title's), `t` the
 * caller's translation of the Korean phrases; answers "save", "discard" or "cancel".
 */
export function askUnsaved({ doc = globalThis.document, t = (s) => s, name = '', detach = false } = {}) {
  const shown = String(name || nameFromTitle(doc.title));
  const last = chains.get(doc) ?? Promise.resolve();
  const next = last.then(() => show(doc, t, shown, !!detach));
  chains.set(doc, next.catch(() => {}));
  return next;
}

// Inside the program a download is only the start of a save: the host writes the file and may
// fail, or the user may cancel its dialog. An editor says "saved" only once the host confirmed it.

/**
 * The host's pending answer for the download just clicked in `win`: a promise of {ok, cancelled},
 * or null in a plain browser, where the download itself is the save. Take it right after the click.
 */
export function takeHostSave(win) {
  let pending = null;
  try {
    pending = win.__kovaHostSave ?? null;
    delete win.__kovaHostSave;
  } catch {
    pending = null;
  }
  return pending && typeof pending.then === 'function' ? pending : null;
}

/** Waits for the host's answer; {ok: true} without a host. A failure of the wait counts as not saved. */
export async function hostSaved(pending) {
  if (!pending) return { ok: true, hosted: false };
  try {
    const result = await pending;
    return { ok: result?.ok === true, cancelled: result?.cancelled === true, hosted: true };
  } catch {
    return { ok: false, cancelled: false, hosted: true };
  }
}
