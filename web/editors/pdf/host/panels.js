// The side panel of the PDF editor: one panel at a time (pages, document information, form
// fields, the note library), opened by its command and closed by the same command or its button.

export function createPanels({ doc, parent, before }) {
  const box = doc.createElement('aside');
  box.className = 'kpdf-panel';
  box.hidden = true;
  const head = doc.createElement('div');
  head.className = 'kpdf-panel-head';
  const title = doc.createElement('h2');
  title.className = 'kpdf-panel-title';
  const close = doc.createElement('button');
  close.type = 'button';
  close.className = 'kpdf-btn';
  close.textContent = '×';
  close.title = '닫기';
  close.setAttribute('aria-label', '닫기');
  head.append(title, close);
  const body = doc.createElement('div');
  body.className = 'kpdf-panel-body';
  box.append(head, body);
  parent.insertBefore(box, before);
  let kind = null;
  let filler = null;

  function hide() {
    kind = null;
    filler = null;
    box.hidden = true;
    box.removeAttribute('data-panel');
    body.replaceChildren();
  }
  close.addEventListener('click', hide);

  /** Shows the panel `name` filled by fill(body); the same name again closes it unless `keep`. */
  async function show(name, label, fill, { keep = false } = {}) {
    if (kind === name && !keep) {
      hide();
      return false;
    }
    kind = name;
    filler = fill;
    title.textContent = label;
    box.dataset.panel = name;
    box.hidden = false;
    body.replaceChildren();
    await fill(body);
    return true;
  }

  /** Fills the open panel again (after the document changed). */
  async function refresh() {
    if (!kind || !filler) return;
    const fill = filler;
    body.replaceChildren();
    await fill(body);
  }

  return {
    show,
    hide,
    refresh,
    get kind() {
      return kind;
    },
    element: box,
  };
}
