// The editor's page chrome around the grid: title bar, ribbon, formula bar, sheet tabs and status
// bar. Buttons report actions by name; the editor decides what they do. The ribbon is the shared
// open-toolbar markup (sro- groups) that the ribbon-fit kit shrinks and folds in narrow windows; its
// tabs sit in the title bar, so a low window can fold the ribbon away and keep a way back to it.
import { attach as attachRibbonFit } from '../../../kit/ribbon/fit.js';
import { attach as attachRibbonTabs } from '../../../kit/ribbon/tabs.js';
import { attach as attachTitleCenter } from '../../../kit/ribbon/title.js';

// Ribbon tabs in the title bar; each group below names the tab it sits under.
const TABS = [
  { id: 'file', label: '파일', file: true },
  { id: 'home', label: '홈' },
  { id: 'insert', label: '삽입' },
  { id: 'page', label: '페이지 레이아웃' },
];
const DEFAULT_TAB = 'home';

// Ribbon groups: tab, name, icon of the icon kit, fold priority (lowest folds first; "keep" never).
const BUTTONS = [
  { group: { tab: 'file', name: '파일', icon: 'save', prio: '1' } },
  { action: 'save', label: '저장', title: '저장 (Ctrl+S)', command: 'save' },
  { action: 'save-as', label: '다른 이름으로 저장', title: '다른 이름으로 저장 (Ctrl+Shift+S)', command: 'saveAs' },
  { action: 'print', label: '인쇄', title: '인쇄 (Ctrl+P)', command: 'print' },
  { group: { tab: 'home', name: '실행 취소', icon: 'undo', prio: '3' } },
  { action: 'undo', label: '실행 취소', title: '실행 취소 (Ctrl+Z)', command: 'undo' },
  { action: 'redo', label: '다시 실행', title: '다시 실행 (Ctrl+Y)', command: 'redo' },
  { group: { tab: 'home', name: '글꼴', icon: 'font', prio: 'keep' } },
  { fontBox: true },
  { action: 'format-dialog', label: '셀 서식', title: '셀 서식', command: 'font' },
  { action: 'bold', label: '굵게', title: '굵게 (Ctrl+B)', toggle: 'bold', command: 'bold' },
  { action: 'italic', label: '기울임꼴', title: '기울임꼴 (Ctrl+I)', toggle: 'italic', command: 'italic' },
  { action: 'underline', label: '밑줄', title: '밑줄 (Ctrl+U)', toggle: 'underline', command: 'underline' },
  { group: { tab: 'home', name: '맞춤', icon: 'align-left', prio: '2' } },
  { action: 'wrap', label: '텍스트 줄 바꿈', title: '텍스트 줄 바꿈', toggle: 'wrap' },
  { action: 'align', value: 'left', label: '왼쪽 맞춤', title: '왼쪽 맞춤', command: 'alignLeft' },
  { action: 'align', value: 'center', label: '가운데 맞춤', title: '가운데 맞춤', command: 'alignCenter' },
  { action: 'align', value: 'right', label: '오른쪽 맞춤', title: '오른쪽 맞춤', command: 'alignRight' },
  { group: { tab: 'home', name: '셀', icon: 'cell', prio: '0' } },
  { action: 'structure', value: 'row-insert', label: '행 삽입', title: '선택한 행 위에 행 삽입' },
  { action: 'structure', value: 'row-delete', label: '행 삭제', title: '선택한 행 삭제' },
  { action: 'structure', value: 'column-insert', label: '열 삽입', title: '선택한 열 왼쪽에 열 삽입' },
  { action: 'structure', value: 'column-delete', label: '열 삭제', title: '선택한 열 삭제' },
  // Right of the cell group at its priority, so that a narrow window folds these first.
  { group: { tab: 'home', name: '테두리', icon: 'borders', prio: '0' } },
  { action: 'borders', value: 'all', label: '모든 테두리', title: '선택한 셀마다 네 변에 선' },
  { action: 'borders', value: 'outside', label: '바깥쪽 테두리', title: '선택 영역의 바깥쪽에 선' },
  { action: 'borders', value: 'bottom', label: '아래쪽 테두리', title: '선택 영역의 아래쪽에 선' },
  { action: 'borders', value: 'none', label: '테두리 없음', title: '선택 영역의 선 지우기' },
  { borderStyle: true },
  { group: { tab: 'insert', name: '그림', icon: 'image', prio: '0' } },
  { action: 'picture', label: '그림 넣기', title: 'PNG 또는 JPEG 그림을 활성 셀에 넣기 (선택한 그림은 끌어서 옮기고 Delete로 지우기)' },
  { group: { tab: 'insert', name: '차트', icon: 'chart', prio: '0' } },
  { action: 'chart', value: 'column', label: '세로 막대형', title: '선택한 표(첫 행은 머리글, 첫 열은 항목)로 세로 막대형 차트 만들기 (선택한 차트는 Delete로 지우기)' },
  { action: 'chart', value: 'bar', label: '가로 막대형', title: '선택한 표로 가로 막대형 차트 만들기' },
  { action: 'chart', value: 'line', label: '꺾은선형', title: '선택한 표로 꺾은선형 차트 만들기' },
  { action: 'chart', value: 'pie', label: '원형', title: '선택한 표로 원형 차트 만들기' },
  { group: { tab: 'page', name: '페이지 레이아웃', icon: 'page', prio: '0' } },
  { action: 'page-orientation', value: 'portrait', label: '세로', title: '세로 방향으로 인쇄', pressed: 'portrait' },
  { action: 'page-orientation', value: 'landscape', label: '가로', title: '가로 방향으로 인쇄', pressed: 'landscape' },
  { pageSelect: 'paper' },
  { pageSelect: 'margins' },
  { action: 'page-fit', label: '너비에 맞춤', title: '모든 열을 한 페이지 너비에 맞추어 인쇄', pressed: 'fit' },
  { action: 'page-area', label: '인쇄 영역', title: '선택한 범위를 인쇄 영역으로 설정 (한 셀만 선택하면 해제)' },
  { action: 'page-titles', label: '인쇄 제목', title: '선택한 행을 페이지마다 위에 반복 (한 셀만 선택하면 해제)' },
  { action: 'print-preview', label: '인쇄 미리 보기', title: '페이지 나누기와 함께 인쇄될 페이지 보기' },
];

// The page-layout group's lists: [value, label] by the print page's member.
const PAGE_SELECTS = {
  paper: { label: '용지 크기', options: [['A4', 'A4'], ['A3', 'A3'], ['A5', 'A5'], ['B4', 'B4'], ['B5', 'B5'], ['Letter', 'Letter'], ['Legal', 'Legal']] },
  margins: { label: '여백', options: [['normal', '보통'], ['narrow', '좁게'], ['wide', '넓게'], ['custom', '사용자 지정']] },
};

const NUMBER_FORMATS = [
  ['general', '일반'],
  ['number', '숫자'],
  ['decimal', '소수'],
  ['currency', '통화'],
  ['percent', '백분율'],
];

const BORDER_STYLES = [
  ['thin', '가는 실선'],
  ['medium', '중간 실선'],
  ['dashed', '파선'],
  ['dotted', '점선'],
  ['double', '이중 실선'],
  ['hair', '아주 가는 선'],
];

const SVG = 'http://www.w3.org/2000/svg';
// A 16 px outline icon drawn with the text colour.
function strokeIcon(doc, d) {
  const svg = doc.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 16 16');
  svg.setAttribute('width', '16');
  svg.setAttribute('height', '16');
  svg.setAttribute('aria-hidden', 'true');
  const path = doc.createElementNS(SVG, 'path');
  path.setAttribute('d', d);
  path.setAttribute('fill', 'none');
  path.setAttribute('stroke', 'currentColor');
  path.setAttribute('stroke-width', '1.3');
  svg.append(path);
  return svg;
}
const saveIcon = (doc) => strokeIcon(doc, 'M2 2h9l3 3v9H2zM4 2v4h6V2M4 14V9h8v5');
const exportIcon = (doc) => strokeIcon(doc, 'M8 10V2M5 5l3-3 3 3M3 9v5h10V9');

// The text exports, from the title bar's export menu (the ribbon has no room to spare for them).
const EXPORTS = [
  ['csv', 'CSV(쉼표로 분리)로 내보내기'],
  ['tsv', '텍스트(탭으로 분리)로 내보내기'],
];

export function buildChrome({ win, doc, app, t, onAction, defaultFont = '' }) {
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
  const quickExport = el('button', 'tv-quick');
  quickExport.append(exportIcon(doc));
  quickExport.type = 'button';
  quickExport.title = '현재 시트 내보내기';
  quickExport.setAttribute('aria-label', '내보내기');
  quickExport.setAttribute('aria-haspopup', 'menu');
  quickExport.setAttribute('aria-expanded', 'false');
  const exportMenu = el('div', 'tv-menu');
  exportMenu.setAttribute('role', 'menu');
  exportMenu.hidden = true;
  const closeExportMenu = () => {
    exportMenu.hidden = true;
    quickExport.setAttribute('aria-expanded', 'false');
  };
  for (const [format, label] of EXPORTS) {
    const item = el('button', 'tv-menu-item', label);
    item.type = 'button';
    item.setAttribute('role', 'menuitem');
    item.dataset.export = format;
    item.addEventListener('click', () => {
      closeExportMenu();
      onAction('export', format);
    });
    exportMenu.append(item);
  }
  quickExport.addEventListener('click', () => {
    if (!exportMenu.hidden) return closeExportMenu();
    exportMenu.hidden = false;
    quickExport.setAttribute('aria-expanded', 'true');
    exportMenu.firstElementChild.focus();
  });
  exportMenu.addEventListener('keydown', (e) => {
    const items = [...exportMenu.children];
    const at = items.indexOf(doc.activeElement);
    if (e.key === 'Escape') {
      closeExportMenu();
      quickExport.focus();
    } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      items[(at + (e.key === 'ArrowDown' ? 1 : items.length - 1)) % items.length].focus();
    } else return;
    e.preventDefault();
  });
  exportMenu.addEventListener('focusout', (e) => {
    if (!exportMenu.contains(e.relatedTarget) && e.relatedTarget !== quickExport) closeExportMenu();
  });
  const exportWrap = el('span', 'tv-menu-anchor');
  exportWrap.append(quickExport, exportMenu);
  quick.append(exportWrap);
  const divider = el('span', 'tv-title-divider');
  const titleMid = el('div', 'sro-titlemid');
  // The name stays centred on the whole title bar (title-centring kit).
  const nameWrap = el('span', 'sro-docname');
  const docName = el('span', 'tv-docname sro-docname-base');
  const dirtyMark = el('span', 'tv-dirty', '●');
  dirtyMark.hidden = true;
  const roMark = el('span', 'tv-ro-mark', '읽기 전용');
  roMark.hidden = true;
  nameWrap.append(dirtyMark, docName, roMark);
  titleMid.append(nameWrap);

  const ribbon = el('section', 'tv-ribbon');
  const content = el('div', 'tv-ribbon-content sro-ribbon');
  ribbon.append(content);
  // The fit kit is attached below, once the groups are in; a tab change closes its open panel.
  let fit = null;
  const ribbonTabs = attachRibbonTabs(doc, content, TABS, {
    rowClass: 'tv-ribbon-tabs',
    tabClass: 'tv-ribbon-tab',
    pageClass: 'tv-ribbon-page',
    initial: DEFAULT_TAB,
    keepFocus: true,
    onShow: () => fit?.close(),
  });
  titlebar.append(mark, quick, divider, ribbonTabs.row, titleMid);
  let rows = null;
  const group = ({ tab, name, icon, prio }) => {
    const g = el('div', 'sro-group');
    g.setAttribute('role', 'group');
    g.setAttribute('aria-label', name);
    g.dataset.sroName = name;
    g.dataset.sroIcon = icon;
    g.dataset.sroPrio = prio;
    rows = el('div', 'sro-rows');
    g.append(rows, el('span', 'sro-group-label', name));
    ribbonTabs.page(tab).append(g);
    return g;
  };
  const toggles = new Map();
  const pageSelects = new Map();
  const pagePressed = new Map();
  const buttons = new Map();
  const commandButtons = [];
  const fontLabel = el('label', 'tv-fontbox');
  const fontBox = el('input', 'tv-font-box sro-font');
  fontBox.title = '글꼴';
  fontBox.setAttribute('aria-label', '글꼴');
  fontLabel.append(fontBox);
  const lineLabel = el('label', 'tv-line-style');
  const lineSelect = el('select', 'tv-line-select sro-ctl');
  lineSelect.title = '선 스타일';
  lineSelect.setAttribute('aria-label', '선 스타일');
  for (const [value, label] of BORDER_STYLES) {
    const o = el('option', null, label);
    o.value = value;
    lineSelect.append(o);
  }
  lineLabel.append(lineSelect);
  for (const b of BUTTONS) {
    if (b.group) {
      group(b.group);
      continue;
    }
    if (b.fontBox) {
      rows.append(fontLabel);
      continue;
    }
    if (b.borderStyle) {
      rows.append(lineLabel);
      continue;
    }
    if (b.pageSelect) {
      const spec = PAGE_SELECTS[b.pageSelect];
      const select = el('select', 'tv-page-select sro-ctl');
      select.title = spec.label;
      select.setAttribute('aria-label', spec.label);
      select.dataset.page = b.pageSelect;
      for (const [value, label] of spec.options) {
        const o = el('option', null, label);
        o.value = value;
        if (value === 'custom') o.disabled = true;
        select.append(o);
      }
      select.addEventListener('change', () => onAction(`page-${b.pageSelect}`, select.value));
      pageSelects.set(b.pageSelect, select);
      rows.append(select);
      continue;
    }
    const button = el('button', 'tv-btn sro-ctl', b.label);
    button.type = 'button';
    button.title = b.title;
    button.dataset.action = b.action;
    if (b.value) button.dataset.value = b.value;
    if (b.toggle) {
      button.setAttribute('aria-pressed', 'false');
      toggles.set(b.toggle, button);
    }
    if (b.pressed) {
      button.setAttribute('aria-pressed', 'false');
      pagePressed.set(b.pressed, button);
    }
    // Keep the grid's focus (and an edit in progress) when a ribbon button is pressed.
    button.addEventListener('pointerdown', (e) => e.preventDefault());
    button.addEventListener('click', () => onAction(b.action, b.value));
    buttons.set(b.value ? `${b.action}:${b.value}` : b.action, button);
    if (b.command) commandButtons.push({ button, label: b.label, command: b.command });
    rows.append(button);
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
  group({ tab: 'home', name: '표시 형식', icon: 'percent', prio: '1' });
  rows.append(fmtLabel);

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
  let tabsShown = null;
  tabs.setAttribute('aria-label', '시트');
  const status = el('footer', 'tv-status');
  const statusText = el('span', 'tv-status-text');
  const busy = el('span', 'tv-busy', '계산 중…');
  busy.hidden = true;
  const hintText = el('span', 'tv-status-hint');
  hintText.hidden = true;
  const zoomText = el('span', 'tv-zoom', '100%');
  zoomText.setAttribute('aria-label', '확대/축소');
  status.append(hintText, statusText, busy, zoomText);
  const bottom = el('div', 'tv-bottom');
  bottom.append(tabs, status);
  const printArea = el('div', 'tv-print-area');
  printArea.id = 'print-area';

  app.append(titlebar, ribbon, bar, notice, gridHost, bottom, printArea);
  // The fit script's own window draws fold-button icons through the instance's icon kit.
  fit = win ? attachRibbonFit(content, {}, win) : null;
  const centring = win ? attachTitleCenter(titlebar) : null;

  return {
    gridHost,
    formula,
    nameBox,
    printArea,
    fontBox,
    status,
    ribbon: content,
    fitRibbon: () => fit?.update(),
    dispose: () => {
      ribbonTabs.detach();
      fit?.detach();
      centring?.detach();
    },
    /** Button tips follow the keys of the shortcut profile in effect (keyFor: id → key or null). */
    setKeys(keyFor) {
      for (const { button, label, command } of commandButtons) {
        const k = keyFor(command);
        button.title = k ? `${t(label)} (${k})` : t(label);
      }
      const k = keyFor('save');
      quickSave.title = k ? `${t('저장')} (${k})` : t('저장');
    },
    // Each answer of the worker sets the title, tabs and status again: only a change is written, since
    // any change to the title bar makes it measure itself again (a forced layout of the whole page).
    setTitle(name, dirty, readOnly) {
      if (docName.textContent !== name) docName.textContent = name;
      if (dirtyMark.hidden !== !dirty) dirtyMark.hidden = !dirty;
      if (roMark.hidden !== !readOnly) roMark.hidden = !readOnly;
    },
    setTabs(list) {
      const key = JSON.stringify(list.map((s) => [s.id, s.name, !!s.active]));
      if (key === tabsShown && tabs.childElementCount === list.length) return;
      tabsShown = key;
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
      if (statusText.textContent !== text) statusText.textContent = text;
    },
    setZoom(z) {
      zoomText.textContent = `${Math.round(z * 100)}%`;
    },
    /** A drag's hint replaces the status text while it runs. */
    setHint(text) {
      hintText.textContent = text;
      hintText.hidden = !text;
      statusText.hidden = !!text;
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
    /** The page-layout group shows the sheet's print page ({orientation, paper, margins preset, fit}). */
    setPageLayout({ orientation, paper, margins, fit }) {
      for (const [key, value] of [['paper', paper], ['margins', margins]]) {
        const select = pageSelects.get(key);
        if (select && doc.activeElement !== select) select.value = value;
      }
      pagePressed.get('fit')?.setAttribute('aria-pressed', fit ? 'true' : 'false');
      pagePressed.get('portrait')?.setAttribute('aria-pressed', orientation === 'portrait' ? 'true' : 'false');
      pagePressed.get('landscape')?.setAttribute('aria-pressed', orientation === 'landscape' ? 'true' : 'false');
    },
    /** The line style the border buttons draw with. */
    borderStyle: () => lineSelect.value,
    setFormatState(style) {
      for (const [key, button] of toggles) {
        const on = key === 'underline' ? !!style.underline && style.underline !== 'none' : !!style[key];
        button.setAttribute('aria-pressed', on ? 'true' : 'false');
      }
      const f = NUMBER_FORMATS.some(([v]) => v === style.fmt) ? style.fmt : 'general';
      fmtSelect.value = f;
      if (doc.activeElement !== fontBox) fontBox.value = style.fontName ?? defaultFont;
    },
  };
}
