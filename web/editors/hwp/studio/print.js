// The print page: every page of the studio's document, one sheet each, sized as the paper. The
// studio that opened it in a frame hands over the pages; printing prints this page alone.
const status = document.getElementById('print-status');
const sheets = document.getElementById('print-sheets');
const root = document.documentElement;

function show() {
  let studio = null;
  try {
    studio = window.parent !== window ? window.parent.rhwpStudio : null;
  } catch {
    studio = null; // a parent of another origin
  }
  const i18n = window.parent?.KovaI18n;
  const tr = (text, ...values) => (i18n ? (values.length ? i18n.format(text, values) : i18n.t(text)) : values.reduce((s, v, n) => s.replaceAll(`{{${n}}}`, String(v)), text));
  if (i18n?.lang) root.lang = i18n.lang;
  status.textContent = tr('인쇄 미리보기를 준비하고 있습니다…');
  const data = studio?.printData?.();
  if (!data || !data.pages.length) {
    status.textContent = tr('인쇄할 문서가 없습니다.');
    root.dataset.printReady = 'empty';
    return;
  }
  document.title = tr('{{0}} — 인쇄 미리보기', data.name);
  const first = data.pages[0];
  const rule = document.createElement('style');
  // The paper of the first page; sheets of other sizes scale into it.
  rule.textContent = `@page { size: ${first.width}px ${first.height}px; margin: 0; }`;
  document.head.append(rule);
  for (const page of data.pages) {
    const sheet = document.createElement('section');
    sheet.className = 'print-sheet';
    sheet.style.width = `${page.width}px`;
    sheet.style.height = `${page.height}px`;
    // The engine's own SVG: every document text in it is escaped, pictures are data URLs.
    sheet.innerHTML = page.svg;
    sheets.append(sheet);
  }
  status.hidden = true;
  root.dataset.printReady = String(data.pages.length);
}

show();
