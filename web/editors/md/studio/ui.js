// The studio's screen parts: ribbon tabs and commands, the outline, the search box, the name and
// state in the title, notes in the status bar and the yes/no question.
import { t } from './i18n.js';
import { NEW_NAME } from './doc.js';

export function makeUi(doc) {
  const $ = (id) => doc.getElementById(id);
  const ui = {
    source: $('source'),
    preview: $('preview'),
    nav: $('nav'),
  };
  let noteTimer = 0;

  for (const tab of doc.querySelectorAll('.sro-tab[data-tab]')) {
    tab.addEventListener('click', () => {
      for (const other of doc.querySelectorAll('.sro-tab[data-tab]')) other.setAttribute('aria-selected', String(other === tab));
      for (const g of doc.querySelectorAll('.sro-group[data-panel]')) g.hidden = g.getAttribute('data-panel') !== tab.getAttribute('data-tab');
      doc.defaultView.dispatchEvent(new Event('resize'));
    });
  }

  ui.onCommand = (fn) => {
    doc.getElementById('ribbon').addEventListener('click', (e) => {
      const button = e.target.closest('[data-cmd]');
      if (button) fn(button.getAttribute('data-cmd'));
    });
  };

  ui.onOutline = (fn) => {
    ui.nav.addEventListener('click', (e) => {
      const item = e.target.closest('[data-line]');
      if (item) fn(Number(item.getAttribute('data-line')));
    });
  };

  // The outline: only the rows near its view are in the page (laying out thousands of them held
  // up the first paint of a long document); the list keeps the height of all rows.
  const ROW = 24;
  const SPARE = 20; // rows beyond the view on either side
  let outline = [];
  let outlineKey = '';
  let shown = [0, 0];
  const list = doc.createElement('div');
  list.className = 'md-nav-list';
  ui.nav.replaceChildren(list);
  function paintOutline(force = false) {
    const top = Math.max(0, ui.nav.getBoundingClientRect().top - list.getBoundingClientRect().top);
    const rows = Math.ceil((ui.nav.clientHeight || 800) / ROW);
    const at = Math.floor(top / ROW);
    if (!force && shown[0] <= Math.max(0, at - SPARE / 2) && shown[1] >= Math.min(outline.length, at + rows + SPARE / 2)) return;
    const first = Math.max(0, at - SPARE);
    const last = Math.min(outline.length, at + rows + SPARE);
    shown = [first, last];
    const items = [];
    for (let i = first; i < last; i++) {
      const h = outline[i];
      const b = doc.createElement('button');
      b.type = 'button';
      b.className = `md-nav-item md-nav-${h.level}`;
      b.style.top = `${i * ROW}px`;
      b.setAttribute('data-line', String(h.line));
      b.textContent = h.text;
      items.push(b);
    }
    list.replaceChildren(...items);
  }
  ui.nav.addEventListener('scroll', () => paintOutline(), { passive: true });
  new doc.defaultView.ResizeObserver(() => paintOutline()).observe(ui.nav);
  ui.showOutline = (headings) => {
    const key = JSON.stringify(headings);
    if (key === outlineKey) return;
    outlineKey = key;
    outline = headings;
    list.style.height = `${headings.length * ROW}px`;
    paintOutline(true);
  };

  const find = $('find');
  ui.onFind = (fn) => {
    find.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') fn(find.value);
    });
    find.addEventListener('search', () => fn(find.value));
  };
  ui.focusFind = () => find.focus();
  ui.showFind = (query, total) => {
    if (find.value !== query) find.value = query;
    $('find-count').textContent = query ? t('{{0}}개 찾음', total) : '';
  };

  ui.showName = (given, dirty, readOnly) => {
    // A new document's name is shown in the interface language (the name it is saved under is too).
    const name = given === NEW_NAME ? `${t('새 문서')}.md` : given;
    // The base name is cut with an ellipsis when space runs out; the extension stays.
    const dot = name.lastIndexOf('.');
    const cut = dot > 0 ? dot : name.length;
    $('doc-base').textContent = name.slice(0, cut);
    $('doc-ext').textContent = name.slice(cut);
    $('doc-name').title = name;
    doc.title = `${name} · KOVA Writer`;
    const state = $('doc-state');
    state.setAttribute('data-state', readOnly ? 'readonly' : dirty ? 'dirty' : 'saved');
    state.textContent = readOnly ? t('읽기 전용') : dirty ? t('수정됨') : t('저장됨');
  };

  ui.showInfo = (info) => {
    $('status-info').textContent = `${info.encoding}${info.bom ? ' BOM' : ''} · ${info.eol} · ${info.lines} / ${info.chars}`;
  };

  ui.note = (text) => {
    const note = $('status-note');
    note.textContent = text;
    clearTimeout(noteTimer);
    noteTimer = setTimeout(() => (note.textContent = ''), 8000);
  };

  /** Asks a question; resolves true when the user takes `yes`. */
  ui.ask = (text, yes) =>
    new Promise((resolve) => {
      const dialog = $('ask');
      $('ask-text').textContent = text;
      $('ask-yes').textContent = yes;
      const done = (answer) => {
        $('ask-yes').onclick = null;
        $('ask-no').onclick = null;
        dialog.onclose = null;
        if (dialog.open) dialog.close();
        resolve(answer);
      };
      $('ask-yes').onclick = () => done(true);
      $('ask-no').onclick = () => done(false);
      dialog.onclose = () => done(false);
      dialog.showModal();
    });

  ui.pickFile = () =>
    new Promise((resolve) => {
      const input = $('file-input');
      input.value = '';
      input.onchange = () => resolve(input.files?.[0] ?? null);
      input.click();
    });

  return ui;
}
