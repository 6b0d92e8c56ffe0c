// The editor's page chrome around the grid: title bar, ribbon, formula bar, sheet tabs and status
// bar. Buttons report actions by name; the editor decides what they do.

const BUTTONS = [
  { action: 'save', label: '저장', title: '저장 (Ctrl+S)' },
  { action: 'save-as', label: '다른 이름으로 저장', title: '다른 이름으로 저장 (Ctrl+Shift+S)' },
  { action: 'print', label: '인쇄', title: '인쇄 (Ctrl+P)' },
  { sep: true },
  { action: 'undo', label: '실행 취소', title: '실행 취소 (Ctrl+Z)' },
  { action: 'redo', label: '다시 실행', title: '다시 실행 (Ctrl+Y)' },
  { sep: true },
  { action: 'bold', label: '굵게', title: '굵게 (Ctrl+B)', toggle: 'bold' },
  { action: 'italic', label: '기울임꼴', title: '기울임꼴 (Ctrl+I)', toggle: 'italic' },
  { action: 'underline', label: '밑줄', title: '밑줄 (Ctrl+U)', toggle: 'underline' },
  { action: 'wrap', label: '텍스트 줄 바꿈', title: '텍스트 줄 바꿈', toggle: 'wrap' },
  { sep: true },
  { action: 'align', value: 'left', label: '왼쪽 맞춤', title: '왼쪽 맞춤' },
  { action: 'align', value: 'center', label: '가운데 맞춤', title: '가운데 맞춤' },
  { action: 'align', value: 'right', label: '오른쪽 맞춤', title: '오른쪽 맞춤' },
  { sep: true },
  { action: 'structure', value: 'row-insert', label: '행 삽입', title: '선택한 행 위에 행 삽입' },
  { action: 'structure', value: 'row-delete', label: '행 삭제', title: '선택한 행 삭제' },
  { action: 'structure', value: 'column-insert', label: '열 삽입', title: '선택한 열 왼쪽에 열 삽입' },
  { action: 'structure', value: 'column-delete', label: '열 삭제', title: '선택한 열 삭제' },
];

const NUMBER_FORMATS = [
  ['general', '일반'],
  ['number', '숫자'],
  ['decimal', '소수'],
  ['currency', '통화'],
  ['percent', '백분율'],
];

const SVG = 'http://www.w3.org/2000/svg';
function saveIcon(doc) {
  const svg = doc.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 16 16');
  svg.setAttribute('width', '16');
  svg.setAttribute('height', '16');
  svg.setAttribute('aria-hidden', 'true');
  const path = doc.createElementNS(SVG, 'path');
  path.setAttribute('d', 'M2 2h9l3 3v9H2zM4 2v4h6V2M4 14V9h8v5');
  path.setAttribute('fill', 'none');
  path.setAttribute('stroke', 'currentColor');
  path.setAttribute('stroke-width', '1.3');
  svg.append(path);
  return svg;
}

export function buildChrome({ doc, app, t, onAction }) {
  const el = (tag, cls, text) => {
    const n = doc.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  };

  const titlebar = el('header', 'tv-titlebar');
  const mark = el('span', 'tv-appmark', 'KOVA Spread');
  const quick = el('div', 'tv-quick-actions');
  const quickSave = el('button', 'tv-quick');
  quickSave.append(saveIcon(doc));
  quickSave.type = 'button';
  quickSave.title = '저장 (Ctrl+S)';
  quickSave.setAttribute('aria-label', '저장');
  quickSave.addEventListener('click', () => onAction('save'));
  quick.append(quickSave);
  const divider = el('span', 'tv-title-divider');
  const titleMid = el('div', 'sro-titlemid');
  const docName = el('span', 'tv-docname');
  const dirtyMark = el('span', 'tv-dirty', '●');
  dirtyMark.hidden = true;
  const roMark = el('span', 'tv-ro-mark', '읽기 전용');
  roMark.hidden = true;
  titleMid.append(dirtyMark, docName, roMark);
  titlebar.append(mark, quick, divider, titleMid);

  const ribbon = el('section', 'tv-ribbon');
  const content = el('div', 'tv-ribbon-content');
  ribbon.append(content);
  const toggles = new Map();
  const buttons = new Map();
  for (const b of BUTTONS) {
    if (b.sep) {
      content.append(el('span', 'tv-sep'));
      continue;
    }
    const button = el('button', 'tv-btn', b.label);
    button.type = 'button';
    button.title = b.title;
    button.dataset.action = b.action;
    if (b.value) button.dataset.value = b.value;
    if (b.toggle) {
      button.setAttribute('aria-pressed', 'false');
      toggles.set(b.toggle, button);
    }
    // Keep the grid's focus (and an edit in progress) when a ribbon button is pressed.
    button.addEventListener('pointerdown', (e) => e.preventDefault());
    button.addEventListener('click', () => onAction(b.action, b.value));
    buttons.set(b.value ? `${b.action}:${b.value}` : b.action, button);
    content.append(button);
  }
  const fmtLabel = el('label', 'tv-fmt');
  const fmtText = el('span', null, '표시 형식');
  const fmtSelect = el('select', 'tv-fmt-select');
  fmtSelect.title = '표시 형식';
  for (const [value, label] of NUMBER_FORMATS) {
    const o = el('option', null, label);
    o.value = value;
    fmtSelect.append(o);
  }
  fmtSelect.addEventListener('change', () => onAction('fmt', fmtSelect.value));
  fmtLabel.append(fmtText, fmtSelect);
  content.append(fmtLabel);

  const bar = el('div', 'tv-formula-bar');
  const nameBox = el('input', 'tv-namebox');
  nameBox.setAttribute('aria-label', '이름 상자');
  nameBox.spellcheck = false;
  const fx = el('span', 'tv-fx', 'fx');
  const formula = el('input', 'tv-formula');
  formula.setAttribute('aria-label', '수식 입력줄');
  formula.spellcheck = false;
  bar.append(nameBox, fx, formula);
  nameBox.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      onAction('goto', nameBox.value);
    }
  });
  formula.addEventListener('keydown', (e) => {
    if (e.isComposing) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      onAction('formula-commit', formula.value);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      onAction('formula-cancel');
    }
  });
  formula.addEventListener('input', () => onAction('formula-input', formula.value));

  const notice = el('div', 'tv-notice');
  notice.hidden = true;
  notice.setAttribute('role', 'status');
  const noticeText = el('span', 'tv-notice-text');
  const noticeAction = el('button', 'tv-notice-action');
  noticeAction.type = 'button';
  noticeAction.hidden = true;
  let noticeFn = null;
  noticeAction.addEventListener('click', () => noticeFn?.());
  notice.append(noticeText, noticeAction);

  const gridHost = el('div', 'tv-grid-host');
  const tabs = el('nav', 'tv-sheet-tabs');
  tabs.setAttribute('aria-label', '시트');
  const status = el('footer', 'tv-status');
  const statusText = el('span', 'tv-status-text');
  const busy = el('span', 'tv-busy', '계산 중…');
  busy.hidden = true;
  status.append(statusText, busy);
  const bottom = el('div', 'tv-bottom');
  bottom.append(tabs, status);
  const printArea = el('div', 'tv-print-area');
  printArea.id = 'print-area';

  app.append(titlebar, ribbon, bar, notice, gridHost, bottom, printArea);

  return {
    gridHost,
    formula,
    nameBox,
    printArea,
    setTitle(name, dirty, readOnly) {
      docName.textContent = name;
      dirtyMark.hidden = !dirty;
      roMark.hidden = !readOnly;
    },
    setTabs(list) {
      tabs.replaceChildren(
        ...list.map((s) => {
          const b = el('button', 'tv-sheet-tab', s.name);
          b.type = 'button';
          b.dataset.sheet = s.id;
          if (s.active) {
            b.classList.add('tv-on');
            b.setAttribute('aria-current', 'true');
          }
          b.addEventListener('pointerdown', (e) => e.preventDefault());
          b.addEventListener('click', () => onAction('sheet', s.id));
          return b;
        }),
      );
    },
    setStatus(text) {
      statusText.textContent = text;
    },
    setBusy(on) {
      busy.hidden = !on;
    },
    setNotice(text, error = false) {
      noticeText.textContent = text ? t(text) : '';
      notice.hidden = !text && noticeAction.hidden;
      notice.classList.toggle('tv-error', !!error);
    },
    setNoticeAction(label, fn) {
      noticeAction.textContent = label ?? '';
      noticeAction.hidden = !label;
      noticeFn = label ? fn : null;
      notice.hidden = !noticeText.textContent && noticeAction.hidden;
    },
    setUndo(canUndo, canRedo) {
      buttons.get('undo').disabled = !canUndo;
      buttons.get('redo').disabled = !canRedo;
    },
    setFormatState(style) {
      for (const [key, button] of toggles) {
        const on = key === 'underline' ? !!style.underline && style.underline !== 'none' : !!style[key];
        button.setAttribute('aria-pressed', on ? 'true' : 'false');
      }
      const f = NUMBER_FORMATS.some(([v]) => v === style.fmt) ? style.fmt : 'general';
      fmtSelect.value = f;
    },
  };
}
