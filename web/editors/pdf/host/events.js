// The editor's own input: toolbar clicks, the page number, a double click on a line of the page's
// text, the search box's Enter, the editor's keys and the selection the suite is told about.

export function wireEvents(ctx) {
  const { win, doc, st, viewer } = ctx;
  const { root, bar, pageNumber, pagesBox, searchBox } = ctx.f;

  bar.addEventListener('click', (event) => {
    const b = event.target.closest?.('button[data-action]');
    if (!b || !bar.contains(b)) return;
    const action = b.dataset.action;
    let job;
    if (action.startsWith('tool-')) job = ctx.execute('tool', { tool: action.slice(5) });
    else if (action === 'move-up') job = ctx.execute('move', { by: -1 });
    else if (action === 'move-down') job = ctx.execute('move', { by: 1 });
    else if (action === 'noteSplit') job = ctx.showSplit(!ctx.split.open);
    else if (action === 'markdown') job = ctx.openMarkdown();
    else job = ctx.execute(action);
    Promise.resolve(job).catch(ctx.report);
  });
  pageNumber.addEventListener('change', () => viewer.goTo(Number(pageNumber.value) - 1));
  // A double click on a line of the page's own text (select tool) edits that text object.
  pagesBox.addEventListener('dblclick', (event) => {
    const info = st.info;
    if (viewer.tool !== 'select' || !info || info.readOnly) return;
    const box = event.target.closest?.('.kpdf-page');
    if (!box || event.target.closest('.kpdf-field, .kpdf-annot')) return;
    const index = Number(box.dataset.page);
    const size = info.pages[index]?.size;
    if (!size) return;
    const b = box.getBoundingClientRect();
    const k = b.width / size.width;
    ctx.editTextAt(index, { x: (event.clientX - b.left) / k, y: (event.clientY - b.top) / k }).catch(ctx.report);
  });
  searchBox.addEventListener('keydown', (e) => {
    // Enter shows the next hit, Shift+Enter the one before.
    if (e.key === 'Enter' && !e.isComposing) ctx.showHits(searchBox.value, { step: e.shiftKey ? -1 : 1 }).catch(ctx.report);
  });
  root.addEventListener('keydown', (e) => {
    const mod = e.ctrlKey || e.metaKey;
    // Saving works from anywhere in the editor, the Find box included, as the toolbar button does.
    if (mod && !e.shiftKey && !e.altKey && e.key.toLowerCase() === 's' && !e.target?.closest?.('.kpdf-dialog')) {
      e.preventDefault();
      if (st.info) ctx.execute('save').catch(ctx.report);
      return;
    }
    if (e.target?.closest?.('input, textarea, .kpdf-dialog')) return;
    if (ctx.objectTool.keydown(e)) return;
    let job = null;
    if (mod && !e.shiftKey && e.key.toLowerCase() === 'z') job = ctx.execute('undo');
    else if (mod && (e.key.toLowerCase() === 'y' || (e.shiftKey && e.key.toLowerCase() === 'z'))) job = ctx.execute('redo');
    else if (mod && e.key.toLowerCase() === 'f') {
      searchBox.focus();
      job = Promise.resolve();
    } else if (!mod && e.key === 'PageDown') job = ctx.execute('next');
    else if (!mod && e.key === 'PageUp') job = ctx.execute('prev');
    if (!job) return;
    e.preventDefault();
    job.catch(ctx.report);
  });
  doc.addEventListener('selectionchange', () => {
    const s = viewer.selection();
    if (s) ctx.scope.emit('selectionchange', s);
  });
}
