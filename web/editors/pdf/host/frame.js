// The PDF editor's frame: the title row, the toolbar with its buttons, the note pens, the search box,
// the page column and the status line.
import { el } from './dom.js';

// The pens, the eraser and the notes' own undo, shown while writing.
export const NOTE_TOOLS = [
  ['fountain', '만년필'], ['ball', '볼펜'], ['pencil', '연필'], ['marker', '형광펜'], ['eraser', '지우개'],
  ['undo', '필기 실행 취소'], ['redo', '필기 다시 실행'],
];

/** Builds the frame in `doc`'s body; returns its parts. */
export function createFrame(doc) {
  const root = el(doc, 'div', 'kpdf', { 'data-kova-pdf': '' });
  const bar = el(doc, 'div', 'kpdf-bar', { role: 'toolbar' });
  const button = (action, label, title = label) => {
    const b = el(doc, 'button', 'kpdf-btn', { type: 'button', 'data-action': action, title, 'aria-label': title }, label);
    bar.appendChild(b);
    return b;
  };
  const sep = () => bar.appendChild(el(doc, 'span', 'kpdf-sep'));
  button('nav', '☰', '쪽 목록');
  button('open', '열기');
  button('save', '저장');
  button('print', '인쇄');
  button('markdown', 'Markdown', 'Markdown으로 내보내기');
  button('info', 'ⓘ', '문서 정보');
  button('forms', '양식');
  sep();
  button('undo', '↶', '실행 취소');
  button('redo', '↷', '다시 실행');
  sep();
  button('prev', '‹', '이전 쪽');
  const pageNumber = el(doc, 'input', 'kpdf-pagenum', { id: 'page-number', type: 'number', min: '1', value: '1', 'aria-label': '쪽 번호' });
  bar.appendChild(pageNumber);
  const pageTotal = el(doc, 'span', 'kpdf-total', {}, '/ 0');
  bar.appendChild(pageTotal);
  button('next', '›', '다음 쪽');
  sep();
  button('zoom-out', '−', '축소');
  const zoomBox = el(doc, 'span', 'kpdf-zoom', { id: 'zoom' }, '100%');
  bar.appendChild(zoomBox);
  button('zoom-in', '+', '확대');
  button('width', '↔', '폭 맞춤');
  button('fit', '▣', '쪽 맞춤');
  sep();
  const toolButtons = {
    select: button('tool-select', '선택'),
    objects: button('tool-objects', '개체', '개체 선택·이동'),
    highlight: button('tool-highlight', '형광펜'),
    note: button('tool-note', '메모'),
    ink: button('tool-ink', '펜'),
    text: button('tool-text', '글상자'),
  };
  const noteButtons = [button('noteEnter', '필기'), button('noteSplit', '나란히', '나란히 노트'), button('noteExport', '필기 내보내기')];
  for (const b of noteButtons) b.hidden = true;
  const noteBar = el(doc, 'span', 'kpdf-notebar', { role: 'group', 'aria-label': '필기 도구', hidden: '' });
  const noteToolButtons = Object.fromEntries(NOTE_TOOLS.map(([key, label]) => {
    const b = el(doc, 'button', 'kpdf-btn', { type: 'button', 'data-note': key, title: label, 'aria-label': label }, label);
    noteBar.appendChild(b);
    return [key, b];
  }));
  bar.appendChild(noteBar);
  sep();
  button('rotate', '⟳', '쪽 회전');
  button('delete', '쪽 삭제');
  button('move-up', '쪽 앞으로');
  button('move-down', '쪽 뒤로');
  button('blank', '빈 쪽');
  button('merge', 'PDF 병합', 'PDF 병합 — 다른 PDF의 쪽을 끝에 붙입니다');
  button('image', '그림');
  button('furniture', '머리글·쪽번호');
  button('ocr', '문자 인식');
  sep();
  const searchPanel = el(doc, 'span', 'kpdf-search', { id: 'search-panel' });
  const searchBox = el(doc, 'input', 'kpdf-query', { type: 'search', 'aria-label': '찾기', placeholder: '찾기' });
  searchPanel.appendChild(searchBox);
  bar.appendChild(searchPanel);
  button('search', '찾기');

  // The pages carry the document's own text and notes: never translated.
  const pagesBox = el(doc, 'div', 'kpdf-pages', { tabindex: '0', 'data-i18n-ignore': '' });
  const status = el(doc, 'div', 'kpdf-status', { role: 'status', 'aria-live': 'polite' });
  const printBox = el(doc, 'div', 'kpdf-print');
  // The title row: the window frame colours it and keeps room for the window buttons.
  const titleName = el(doc, 'span', 'kpdf-title', { 'data-i18n-ignore': '' });
  const saveState = el(doc, 'span', 'kpdf-savestate', { id: 'save-state' });
  const titlebar = el(doc, 'header', 'titlebar kpdf-titlebar');
  titlebar.append(el(doc, 'span', 'kpdf-product', {}, 'KOVA PDF'), titleName, saveState);
  const main = el(doc, 'div', 'kpdf-main');
  main.appendChild(pagesBox);
  root.append(titlebar, bar, main, status, printBox);
  doc.body.appendChild(root);

  return {
    root, bar, main, button, pageNumber, pageTotal, zoomBox, toolButtons,
    noteButtons, noteBar, noteToolButtons, searchBox, pagesBox, status, printBox, titleName, saveState,
  };
}
