// Ribbon tabs: a row of tabs, each showing its own page of ribbon groups. Every page stays in the
// ribbon (hidden when not shown), so commands keep one button each and the ribbon-fit kit measures
// only the shown page's groups.

/**
 * tabs: [{id, label, file}] in row order; `file` marks the File tab. Pages are created inside
 * `ribbon` in that order. Options: rowClass, tabClass, pageClass (extra classes), initial (a tab
 * id), label (the row's accessible name), keepFocus (a press on a tab leaves the focus where it
 * is, so that an editor's document keeps it), onShow(id) after a tab is shown.
 * Returns {row, page(id), show(id), current, detach()}.
 */
export function attach(doc, ribbon, tabs, { rowClass = '', tabClass = '', pageClass = '', initial, label = '리본 탭', keepFocus = false, onShow } = {}) {
  const row = doc.createElement('nav');
  row.className = rowClass;
  row.setAttribute('role', 'tablist');
  row.setAttribute('aria-label', label);
  const buttons = new Map();
  const pages = new Map();
  for (const tab of tabs) {
    const b = doc.createElement('button');
    b.type = 'button';
    b.className = ['sro-tab', tab.file ? 'sro-tab-file' : '', tabClass].filter(Boolean).join(' ');
    b.setAttribute('role', 'tab');
    b.setAttribute('aria-selected', 'false');
    b.dataset.tab = tab.id;
    b.textContent = tab.label;
    row.append(b);
    buttons.set(tab.id, b);
    const page = doc.createElement('div');
    page.className = pageClass;
    page.setAttribute('role', 'tabpanel');
    page.setAttribute('aria-label', tab.label);
    page.dataset.tab = tab.id;
    page.hidden = true;
    ribbon.append(page);
    pages.set(tab.id, page);
  }

  let current = null;
  function show(id) {
    if (!pages.has(id) || id === current) return;
    current = id;
    for (const [tab, b] of buttons) {
      b.setAttribute('aria-selected', String(tab === id));
      b.tabIndex = tab === id ? 0 : -1;
    }
    for (const [tab, page] of pages) page.hidden = tab !== id;
    ribbon.dataset.tab = id;
    onShow?.(id);
  }

  const tabOf = (e) => e.target.closest?.('[role="tab"]');
  const onClick = (e) => {
    const b = tabOf(e);
    if (b && row.contains(b)) show(b.dataset.tab);
  };
  const onPointerDown = (e) => {
    if (tabOf(e)) e.preventDefault();
  };
  const onKeyDown = (e) => {
    const ids = [...buttons.keys()];
    const i = ids.indexOf(current);
    const next = { ArrowRight: i + 1, ArrowLeft: i - 1 + ids.length, Home: 0, End: ids.length - 1 }[e.key];
    if (next === undefined || e.isComposing) return;
    e.preventDefault();
    const id = ids[next % ids.length];
    show(id);
    buttons.get(id).focus();
  };
  row.addEventListener('click', onClick);
  row.addEventListener('keydown', onKeyDown);
  if (keepFocus) row.addEventListener('pointerdown', onPointerDown);
  show(initial ?? tabs[0]?.id);

  return {
    row,
    page: (id) => pages.get(id),
    show,
    get current() {
      return current;
    },
    detach() {
      row.removeEventListener('click', onClick);
      row.removeEventListener('keydown', onKeyDown);
      row.removeEventListener('pointerdown', onPointerDown);
    },
  };
}
