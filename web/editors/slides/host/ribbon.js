// The title bar with its tabs and the ribbon of the presentation editor, in the shared open-toolbar
// markup: KovaRibbonFit folds the groups by priority when the window is narrow, KovaTitleCenter
// keeps the document name centred. Buttons carry their command as data-action.
// KovaRibbonFit and KovaTitleCenter are the window's (the product's entry loads them).
import { create as iconOf } from '../../../kit/icons/icons.js';
import { LOCALE_EVENT } from '../../../kit/i18n/runtime.js';

const big = (action, label, icon, extra = {}) => ({ kind: 'big', action, label, icon, ...extra });
const ctl = (action, label, icon, extra = {}) => ({ kind: 'ctl', action, label, icon, ...extra });

/** Tabs and their groups; prio orders folding (lowest first), "keep" never folds. */
export const TABS = [
  {
    id: 'file',
    label: '파일',
    groups: [
      { name: '저장', icon: 'save', prio: 'keep', items: [big('save', '저장', 'save'), ctl('save-as', '다른 이름으로 저장', 'save-as'), ctl('print', '인쇄', 'print')] },
      { name: '복구', icon: 'history', prio: 2, items: [big('autosave', '자동 저장', 'history', { toggle: true })] },
      {
        name: '글꼴',
        icon: 'font',
        prio: 1,
        items: [
          ctl('embed-fonts', '파일에 글꼴 포함', 'font', { toggle: true }),
          ctl('show-system-fonts', '이 PC의 글꼴 표시', 'monitor'),
          ctl('add-font-file', '글꼴 파일 추가…', 'upload'),
        ],
      },
      { name: '단축키', icon: 'keyboard', prio: 0, items: [big('shortcuts', '단축키 방식', 'keyboard', { popup: true })] },
    ],
  },
  {
    id: 'home',
    label: '홈',
    groups: [
      { name: '실행 취소', icon: 'undo', prio: 'keep', items: [ctl('undo', '실행 취소', 'undo'), ctl('redo', '다시 실행', 'redo')] },
      {
        name: '슬라이드',
        icon: 'slide',
        prio: 5,
        items: [
          big('add-slide', '새 슬라이드', 'new-slide'),
          ctl('new-slide-layout', '레이아웃으로 새 슬라이드', 'new-slide', { popup: true }),
          ctl('slide-layout', '레이아웃', 'layout', { popup: true }),
          ctl('duplicate-slide', '슬라이드 복제', 'copy'),
          ctl('delete-slide', '슬라이드 삭제', 'trash'),
          ctl('move-slide-up', '슬라이드 위로', 'arrow-up'),
          ctl('move-slide-down', '슬라이드 아래로', 'arrow-down'),
        ],
      },
      {
        name: '개체',
        icon: 'textbox',
        prio: 3,
        items: [big('add-text', '텍스트 상자', 'textbox'), ctl('add-shape', '도형', 'shapes', { popup: true }), ctl('add-table', '표', 'table'), ctl('delete-shape', '개체 삭제', 'trash')],
      },
      {
        name: '글꼴',
        icon: 'font',
        prio: 7,
        items: [
          ctl('font-family', '글꼴', 'font', { popup: true }),
          ctl('font-color', '글꼴 색', 'text-color', { popup: true }),
          ctl('font-size-up', '글꼴 크기 크게', 'font-size-up'),
          ctl('font-size-down', '글꼴 크기 작게', 'font-size-down'),
          ctl('bold', '굵게', 'bold'),
          ctl('italic', '기울임꼴', 'italic'),
          ctl('underline', '밑줄', 'underline'),
        ],
      },
      {
        name: '단락',
        icon: 'paragraph',
        prio: 6,
        items: [
          ctl('align-left', '왼쪽 맞춤', 'align-left'),
          ctl('align-center', '가운데 맞춤', 'align-center'),
          ctl('align-right', '오른쪽 맞춤', 'align-right'),
          ctl('align-justify', '양쪽 맞춤', 'align-justify'),
          ctl('bullets', '글머리 기호', 'list-bullet'),
          ctl('numbering', '번호 매기기', 'list-number'),
          ctl('line-spacing', '줄 간격', 'line-spacing', { popup: true }),
        ],
      },
      { name: '슬라이드 쇼', icon: 'present', prio: 4, items: [big('present-start', '처음부터', 'present'), ctl('present', '현재 슬라이드부터', 'present')] },
      { name: '저장', icon: 'save', prio: 0, items: [big('save', '저장', 'save')] },
    ],
  },
  {
    id: 'insert',
    label: '삽입',
    groups: [
      { name: '슬라이드', icon: 'slide', prio: 2, items: [big('add-slide', '새 슬라이드', 'new-slide')] },
      { name: '그림', icon: 'image', prio: 4, items: [big('add-picture', '그림', 'image')] },
      {
        name: '표',
        icon: 'table',
        prio: 3,
        items: [
          big('add-table', '표', 'table'),
          ctl('table-add-row', '행 추가', 'insert-row'),
          ctl('table-add-column', '열 추가', 'insert-column'),
          ctl('table-delete-row', '행 삭제', 'delete-row'),
          ctl('table-delete-column', '열 삭제', 'delete-column'),
          ctl('table-merge', '셀 병합', 'merge'),
          ctl('table-cell-fill', '셀 채우기', 'brush', { popup: true }),
        ],
      },
      { name: '도형', icon: 'shapes', prio: 'keep', items: [big('add-shape', '도형', 'shapes', { popup: true }), big('add-text', '텍스트 상자', 'textbox'), ctl('add-connector', '연결선', 'connector')] },
      { name: '차트', icon: 'chart', prio: 3, items: [big('add-chart', '차트', 'chart')] },
    ],
  },
  {
    id: 'format',
    label: '서식',
    groups: [
      { name: '도형 스타일', icon: 'palette', prio: 'keep', items: [ctl('shape-fill', '도형 채우기', 'brush', { popup: true }), ctl('shape-line', '도형 윤곽선', 'pen', { popup: true })] },
      {
        name: '정렬',
        icon: 'bring-to-front',
        prio: 3,
        items: [
          ctl('bring-to-front', '맨 앞으로 가져오기', 'bring-to-front'),
          ctl('send-to-back', '맨 뒤로 보내기', 'send-to-back'),
          ctl('rotate-right', '오른쪽으로 90도 회전', 'rotate'),
          ctl('flip-horizontal', '좌우 대칭', 'flip-horizontal'),
          ctl('group', '그룹', 'group'),
          ctl('ungroup', '그룹 해제', 'ungroup'),
        ],
      },
      { name: '그림', icon: 'image', prio: 2, items: [ctl('replace-picture', '그림 바꾸기', 'image'), ctl('crop-picture', '자르기', 'crop', { popup: true })] },
    ],
  },
  {
    id: 'view',
    label: '보기',
    groups: [
      { name: '확대/축소', icon: 'zoom-in', prio: 2, items: [ctl('zoom-in', '확대', 'zoom-in'), ctl('zoom-out', '축소', 'zoom-out')] },
      { name: '표시', icon: 'grid', prio: 1, items: [big('grid', '눈금', 'grid', { toggle: true })] },
      { name: '마스터 보기', icon: 'template', prio: 3, items: [big('master-view', '슬라이드 마스터', 'template', { toggle: true })] },
      { name: '슬라이드 쇼', icon: 'present', prio: 'keep', items: [big('present-start', '처음부터', 'present'), ctl('present', '현재 슬라이드부터', 'present')] },
    ],
  },
];
export const DEFAULT_TAB = 'home';

/**
 * Builds the title bar and the ribbon into `app` (before its first child). Returns
 * {titlebar, ribbon, setName(name, dirty), showTab(id), buttons(), detach()}.
 */
export function buildRibbon({ doc, win, app, product = 'slides' }) {
  const h = (tag, props = {}, ...children) => {
    const node = doc.createElement(tag);
    for (const [k, v] of Object.entries(props)) {
      if (k === 'class') node.className = v;
      else if (k === 'text') node.textContent = v;
      else node.setAttribute(k, v);
    }
    node.append(...children);
    return node;
  };
  const icon = (name, cls = 'icon') => iconOf(name, product, cls, doc);

  // Title bar: tabs, the centred document name and the collapse button.
  const tabButtons = TABS.map((t) =>
    h('button', {
      type: 'button',
      class: t.id === 'file' ? 'sro-tab sro-tab-file' : 'sro-tab',
      role: 'tab',
      'data-tab': t.id,
      'aria-selected': String(t.id === DEFAULT_TAB),
      text: t.label,
    }),
  );
  const tabs = h('div', { class: 'sl-tabs', role: 'tablist', 'aria-label': '리본 탭' }, ...tabButtons);
  const base = h('span', { class: 'sro-docname-base sl-title', 'data-i18n-ignore': '' });
  const ext = h('span', { class: 'sro-docname-ext', 'data-i18n-ignore': '' });
  const docstate = h('span', { class: 'sro-docstate sl-savestate' });
  const docname = h('span', { class: 'sro-docname' }, base, ext, docstate);
  const mid = h('div', { class: 'sro-titlemid' }, docname);
  const collapse = h('button', { type: 'button', class: 'sro-collapse', 'aria-label': '리본 접기', title: '리본 접기', 'aria-expanded': 'true' }, icon('chevron-up'));
  const titlebar = h(
    'header',
    { class: 'titlebar sl-titlebar sro-titletabs' },
    h('span', { class: 'sl-product', text: 'KOVA Present' }),
    h('span', { class: 'sro-divider' }),
    tabs,
    mid,
    collapse,
  );

  const ribbon = h('div', { class: 'sl-ribbon sro-ribbon', role: 'toolbar', 'aria-label': '슬라이드 도구' });

  function control(item) {
    const attrs = { type: 'button', class: item.kind === 'big' ? 'sro-big' : 'sro-ctl', 'data-action': item.action, title: item.label };
    if (item.toggle) attrs['aria-pressed'] = 'false';
    if (item.popup) attrs['aria-haspopup'] = 'dialog';
    return h('button', attrs, icon(item.icon), h('span', { class: 'sro-label', text: item.label }));
  }

  function group(tab, g) {
    const bigs = g.items.filter((i) => i.kind === 'big').map(control);
    const ctls = g.items.filter((i) => i.kind === 'ctl').map(control);
    const el = h('div', { class: 'sro-group', role: 'group', 'aria-label': g.name, 'data-sro-name': g.name, 'data-sro-icon': g.icon, 'data-sro-prio': String(g.prio), 'data-group': `${tab}:${g.name}` });
    if (bigs.length) el.append(...bigs);
    // Small controls stack in rows of two beside the big buttons.
    for (let i = 0; i < ctls.length; i += 2) el.append(h('div', { class: 'sro-rows' }, ...ctls.slice(i, i + 2)));
    el.append(h('span', { class: 'sro-group-label', text: g.name }));
    return el;
  }

  const pages = new Map(TABS.map((t) => [t.id, t.groups.map((g) => group(t.id, g))]));
  let current = null;
  let fit = null;
  function showTab(id) {
    if (!pages.has(id) || id === current) return;
    current = id;
    fit?.close();
    for (const b of tabButtons) b.setAttribute('aria-selected', String(b.dataset.tab === id));
    // Only the shown tab's groups are in the ribbon, so each command has one button at a time.
    ribbon.replaceChildren(...pages.get(id));
    ribbon.setAttribute('data-tab', id);
  }
  tabs.addEventListener('click', (e) => {
    const b = e.target.closest?.('[data-tab]');
    if (b) showTab(b.dataset.tab);
  });
  tabs.addEventListener('keydown', (e) => {
    if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
    const i = tabButtons.findIndex((b) => b.dataset.tab === current);
    const next = tabButtons[(i + (e.key === 'ArrowRight' ? 1 : tabButtons.length - 1)) % tabButtons.length];
    showTab(next.dataset.tab);
    next.focus();
    e.preventDefault();
  });
  collapse.addEventListener('click', () => {
    const hide = !ribbon.hidden;
    ribbon.hidden = hide;
    collapse.setAttribute('aria-expanded', String(!hide));
    const label = hide ? '리본 펼치기' : '리본 접기';
    collapse.setAttribute('aria-label', label);
    collapse.title = label;
    collapse.replaceChildren(icon(hide ? 'chevron-down' : 'chevron-up'));
  });

  // The translation runtime renames a group's aria-label; the fold button takes its name from
  // data-sro-name, which follows.
  const names = new win.MutationObserver((records) => {
    for (const r of records) {
      const g = r.target;
      const name = g.classList?.contains('sro-group') ? g.getAttribute('aria-label') : null;
      if (name && g.getAttribute('data-sro-name') !== name) g.setAttribute('data-sro-name', name);
    }
  });
  names.observe(ribbon, { subtree: true, attributes: true, attributeFilter: ['aria-label'] });

  // The save state is set in code: written in the interface language, and again when it changes (also
  // once that language's catalog has arrived).
  const tr = (text) => win.KovaI18n?.t?.(text) ?? text;
  let named = null;
  const showState = () => {
    if (named) docstate.textContent = named.name ? tr(named.dirty ? '수정됨' : '저장됨') : '';
  };
  doc.addEventListener(LOCALE_EVENT, showState);

  app.prepend(titlebar, ribbon);
  showTab(DEFAULT_TAB);
  fit = win.KovaRibbonFit?.attach(ribbon) ?? null;
  const title = win.KovaTitleCenter?.attach(titlebar) ?? null;

  return {
    titlebar,
    ribbon,
    showTab,
    get tab() {
      return current;
    },
    /** Every command button of every tab (attached or not). */
    buttons: () => [...pages.values()].flat().flatMap((g) => [...g.querySelectorAll('button[data-action]')]),
    setName(name, dirty) {
      const text = String(name ?? '');
      const dot = text.lastIndexOf('.');
      base.textContent = dot > 0 ? text.slice(0, dot) : text;
      ext.textContent = dot > 0 ? text.slice(dot) : '';
      named = { name: text, dirty: !!dirty };
      showState();
      docstate.setAttribute('data-state', dirty ? 'dirty' : 'saved');
      title?.update();
    },
    update() {
      fit?.update();
      title?.update();
    },
    detach() {
      doc.removeEventListener(LOCALE_EVENT, showState);
      names.disconnect();
      fit?.detach();
      title?.detach();
    },
  };
}
