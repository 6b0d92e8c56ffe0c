// The font lists of the ribbon's font-name box and the cell-format dialog: the workbook's own
// fonts, the fonts added in this session, the base list, this PC's fonts and the local-font
// kit's closing actions. Typing narrows the list to the names that begin with the text.

export const BASE_FONTS = Object.freeze([
  '맑은 고딕', '굴림', '굴림체', '돋움', '돋움체', '바탕', '바탕체', '궁서', '궁서체', '나눔고딕', '나눔명조', // i18n-skip
  'Arial', 'Calibri', 'Cambria', 'Consolas', 'Courier New', 'Georgia', 'Segoe UI', 'Tahoma', 'Times New Roman', 'Verdana',
]);
const USED_MAX = 100;
const USED_SCAN = 200_000;

/** A name a cell may carry: non-blank, at most 80 characters, no markup or line breaks. */
export function validFontName(name) {
  return typeof name === 'string' && name.trim() !== '' && name.length <= 80 && !/[<>\r\n\0]/.test(name);
}

const key = (name) => name.trim().toLocaleLowerCase();

/** The distinct font names the workbook's cells use, in first-seen order, at most 100. */
export function usedFonts(sheets) {
  const seen = new Map();
  let scanned = 0;
  for (const sheet of sheets ?? []) {
    for (const cell of Object.values(sheet?.cells ?? {})) {
      if (++scanned > USED_SCAN) return [...seen.values()];
      const name = (cell?.effectiveStyle ?? cell)?.fontName;
      if (!validFontName(name) || seen.has(key(name))) continue;
      seen.set(key(name), name.trim());
      if (seen.size >= USED_MAX) return [...seen.values()];
    }
  }
  return [...seen.values()];
}

/**
 * The rows of a font list. used: the workbook's fonts; sections: the local-font kit's sections
 * (base list excluded); query: the typed text. Rows are {head} or {name}.
 */
export function fontRows({ used = [], sections = [], query = '' } = {}) {
  const files = sections.find((s) => s.id === 'files')?.names ?? [];
  const system = sections.find((s) => s.id === 'system')?.names ?? [];
  const q = String(query ?? '').trim().toLocaleLowerCase();
  if (q) {
    const seen = new Set();
    const rows = [];
    for (const name of [...used, ...files, ...BASE_FONTS, ...system]) {
      const k = key(name);
      if (seen.has(k) || !k.startsWith(q)) continue;
      seen.add(k);
      rows.push({ name });
    }
    return rows;
  }
  const rows = [];
  const group = (head, names) => {
    if (names.length === 0) return;
    rows.push({ head });
    for (const name of names) rows.push({ name });
  };
  group('문서에 사용된 글꼴', used);
  group('추가한 글꼴', files);
  group('모든 글꼴', [...BASE_FONTS]);
  group('이 PC의 글꼴', system);
  return rows;
}

/**
 * A font list bound to a text input: a drop-down, or with `inline` a list that stays open below
 * it (the dialog's). ctx: { doc, input, t, fonts (the local-font kit), connection (its font-list
 * UI), used() → names, onPick(name), inline }.
 */
export function attachFontList(ctx) {
  const { doc, input, t, fonts, connection } = ctx;
  const list = doc.createElement('div');
  const inline = !!ctx.inline;
  list.className = inline ? 'tv-font-list tv-font-list-inline' : 'tv-font-list';
  list.setAttribute('role', 'listbox');
  list.setAttribute('aria-label', t('글꼴'));
  list.hidden = true;
  input.setAttribute('role', 'combobox');
  input.setAttribute('aria-autocomplete', 'list');
  input.setAttribute('aria-expanded', 'false');
  input.autocomplete = 'off';
  input.spellcheck = false;
  input.after(list);

  let options = [];
  let current = -1;
  let before = '';

  function highlight(i) {
    options[current]?.classList.remove('tv-on');
    current = options.length === 0 ? -1 : Math.max(0, Math.min(options.length - 1, i));
    const o = options[current];
    if (!o) return;
    o.classList.add('tv-on');
    o.scrollIntoView?.({ block: 'nearest' });
  }

  function render(query = '') {
    const sections = fonts?.sections?.({ exclude: [...BASE_FONTS] }) ?? [];
    const rows = fontRows({ used: ctx.used(), sections, query });
    const nodes = [];
    options = [];
    for (const row of rows) {
      const n = doc.createElement('div');
      if (row.head) {
        n.className = 'tv-font-head';
        n.textContent = t(row.head);
      } else {
        n.className = 'tv-font-item';
        n.setAttribute('role', 'option');
        n.dataset.font = row.name;
        n.textContent = row.name;
        // Each entry shows in its own face.
        n.style.fontFamily = `"${row.name.replace(/"/g, '')}", var(--tv-font)`;
        n.addEventListener('pointerdown', (e) => e.preventDefault());
        n.addEventListener('click', () => pick(row.name));
        options.push(n);
      }
      nodes.push(n);
    }
    if (query && rows.length === 0 && connection) nodes.push(connection.empty(query));
    if (connection) {
      const footer = connection.group();
      for (const action of connection.actions()) {
        const row = connection.render(doc.createElement('div'), action);
        row.addEventListener('pointerdown', (e) => e.preventDefault());
        row.addEventListener('click', () => {
          Promise.resolve(connection.run(action)).finally(() => {
            if (!list.hidden) render(input.value === before ? '' : input.value);
          });
        });
        footer.append(row);
      }
      nodes.push(footer);
    }
    list.replaceChildren(...nodes);
    current = -1;
    const at = options.findIndex((o) => key(o.dataset.font) === key(query || input.value || ''));
    if (query || at >= 0) highlight(Math.max(0, at));
  }

  function open() {
    if (!list.hidden && (!inline || options.length > 0)) return;
    before = input.value;
    list.hidden = false;
    input.setAttribute('aria-expanded', 'true');
    render('');
  }
  function close() {
    if (inline) return;
    list.hidden = true;
    input.setAttribute('aria-expanded', 'false');
  }
  function pick(name) {
    close();
    if (!validFontName(name)) {
      input.value = before;
      return;
    }
    input.value = name.trim();
    before = input.value;
    if (inline) render('');
    ctx.onPick(input.value);
  }

  input.addEventListener('focus', () => {
    open();
    input.select();
  });
  if (inline) open();
  input.addEventListener('click', () => open());
  input.addEventListener('input', () => {
    if (list.hidden) open();
    render(input.value);
  });
  input.addEventListener('keydown', (e) => {
    if (e.isComposing || e.keyCode === 229) return;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (list.hidden) open();
      highlight(current + (e.key === 'ArrowDown' ? 1 : -1));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      e.stopPropagation();
      // A highlighted entry, else the typed name as it is.
      const o = options[current];
      pick(o && !list.hidden && (input.value === before || key(o.dataset.font).startsWith(key(input.value))) ? o.dataset.font : input.value);
    } else if (e.key === 'Escape') {
      if (list.hidden || inline) return;
      e.preventDefault();
      e.stopPropagation();
      input.value = before;
      close();
    }
  });
  input.addEventListener('blur', () => {
    if (list.hidden || inline) return;
    input.value = before;
    close();
  });

  return {
    list,
    open,
    close,
    refresh: () => {
      if (!list.hidden) render(input.value === before ? '' : input.value);
    },
    get isOpen() {
      return !inline && !list.hidden;
    },
  };
}
