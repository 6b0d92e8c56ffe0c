// The tab ribbon: rebuilds the studio's menu bar and two tool bars as the suite's ribbon before
// the studio starts. Menu titles become tabs; the buttons stay .tb-btn[data-cmd] so the studio
// runs them, and the format controls stay inside #style-bar, where the studio looks for them.
import { attach as fitRibbon } from '../../../kit/ribbon/fit.js';
import { attach as centreTitle } from '../../../kit/ribbon/title.js';
import { VERSION as ICONS_VERSION, makeIcons } from '../../../kit/icons/icons.js';

// Fold buttons take their icons from the icon kit, so it must be there before the first fit.
if (window.KovaIcons?.version !== ICONS_VERSION) window.KovaIcons = makeIcons();

const TABS = {
  edit: [
    ['글꼴', 'keep', ['#style-bar']],
    ['문단', 3, [['format:align-left', '왼쪽 정렬'], ['format:align-center', '가운데 정렬'], ['format:align-right', '오른쪽 정렬'], ['format:align-justify', '양쪽 정렬'], ['format:bullet', '글머리표', 'tb-bullet'], ['format:numbering', '문단 번호', 'tb-numbering'], ['format:level-up', '한 수준 증가', 'tb-level-up'], ['format:level-down', '한 수준 감소', 'tb-level-down']]],
    ['스타일', 1, [['format:char-shape', '글자 모양', 'tb-shape']]],
    ['클립보드', 2, [['edit:paste', '붙이기'], ['edit:cut', '오려 두기'], ['edit:copy', '복사하기'], ['edit:undo', '실행 취소'], ['edit:redo', '다시 실행']]],
    ['찾기', 1, [['edit:find', '찾기'], ['edit:select-all', '모두 선택']]],
    ['서식 검색', 2, [['edit:find-format', '서식 찾기']]],
  ],
  view: [
    ['확대/축소', 'keep', [['view:zoom-in', '확대'], ['view:zoom-out', '축소'], ['view:zoom-100', '100%']]],
    ['표시', 2, [['view:theme-light', '밝은 화면'], ['view:theme-dark', '어두운 화면']]],
    ['창', 1, [['page:first', '첫 쪽'], ['page:last', '마지막 쪽']]],
    ['마우스', 1, [['view:mouse-select', '선택 모드']]],
  ],
  insert: [
    ['표', 'keep', [['table:create', '표 만들기']]],
    ['개체', 2, [['insert:picture', '그림'], ['insert:shape', '도형']]],
    ['문서와 차트', 1, [['insert:documents', '문서 끼워 넣기'], ['insert:chart', '차트']]],
    ['주석', 1, [['insert:footnote', '각주'], ['insert:endnote', '미주']]],
    ['링크', 1, [['insert:hyperlink', '하이퍼링크'], ['insert:bookmark', '책갈피'], ['insert:cross-reference', '상호 참조']]],
    ['필드', 1, [['insert:datetime', '날짜/시간']]],
    ['양식 개체', 1, [['insert:form', '양식 개체 넣기'], ['insert:form-properties', '양식 개체 속성']]],
    ['개체 속성', 1, [['insert:object-props', '개체 속성']]],
    ['배치', 1, [['insert:object-wrap', '배치']]],
    ['정돈', 1, [['insert:object-order', '정돈']]],
  ],
  format: [
    ['모양', 'keep', [['format:bold', '진하게'], ['format:italic', '기울임'], ['format:underline', '밑줄'], ['format:strike', '취소선']]],
    ['스타일', 1, [['format:style', '스타일']]],
    ['문단 번호', 1, [['format:para-numbering', '문단 번호 모양']]],
    ['크기와 간격', 2, [['format:size-up', '크게'], ['format:size-down', '작게']]],
    ['첨자', 1, [['format:superscript', '위 첨자'], ['format:subscript', '아래 첨자']]],
    ['자간과 장평', 1, [['format:spacing-wider', '자간 넓게'], ['format:spacing-narrower', '자간 좁게']]],
    ['글자 효과', 1, [['format:outline', '외곽선'], ['format:shadow', '그림자']]],
    ['모양 복사', 1, [['edit:format-copy', '모양 복사']]],
  ],
  page: [
    ['용지', 'keep', [['page:setup', '편집 용지']]],
    ['쪽 여백', 1, [['page:margins', '쪽 여백']]],
    ['머리말/꼬리말', 1, [['page:header', '머리말'], ['page:footer', '꼬리말'], ['page:master-page', '바탕쪽'], ['page:master-logo', '바탕쪽 로고']]],
    ['쪽 번호', 1, [['page:number', '쪽 번호 매기기']]],
    ['쪽 번호 매기기', 1, [['page:prev', '이전 쪽'], ['page:next', '다음 쪽']]],
    ['나누기', 2, [['insert:paragraph-break', '문단 나누기'], ['page:break', '쪽 나누기']]],
    ['단', 1, [['page:columns', '단']]],
    ['구역', 1, [['page:split-section', '구역 나누기']]],
  ],
  table: [
    ['표', 'keep', [['table:create', '표 만들기']]],
    ['줄/칸', 1, [['table:insert-row', '줄 추가'], ['table:insert-column', '칸 추가']]],
    ['셀', 1, [['table:merge-cells', '셀 합치기'], ['table:split-cell', '셀 나누기'], ['table:paste-cells', '셀 붙이기']]],
    ['정렬과 배치', 1, [['table:align', '정렬']]],
    ['표 스타일', 1, [['table:style', '표 스타일']]],
    ['변환', 1, [['table:to-text', '표를 글로']]],
    ['셀 테두리/배경', 1, [['table:border', '테두리'], ['table:fill', '배경']]],
    ['계산', 1, [['table:formula', '계산식']]],
    ['행/열 바꿈', 1, [['table:transpose', '행/열 바꿈']]],
    ['데이터', 1, [['table:sort', '정렬하기'], ['table:fill-down', '아래로 채우기']]],
  ],
  review: [
    ['메모', 'keep', [['review:memo', '메모 넣기']]],
    ['변경 내용', 1, [['review:track-changes', '변경 내용 추적']]],
    ['비교', 1, [['edit:compare-documents', '문서 비교']]],
  ],
  tool: [
    ['문서', 'keep', [['tool:word-count', '글자 수 세기']]],
    ['차례', 1, [['tool:toc', '차례 만들기']]],
    ['설정', 1, [['tool:settings', '환경 설정']]],
  ],
};
// Icons of the edit tab's fold buttons, which a narrow window shows without their names.
const FOLD_ICONS = { 문단: 'align-left', 스타일: 'format-painter', 클립보드: 'paste', 찾기: 'find', '서식 검색': 'find' };
const TAB_ORDER = ['edit', 'view', 'insert', 'format', 'page', 'table', 'review', 'tool'];
const NEEDED = ['menu-bar', 'icon-toolbar', 'style-bar', 'studio-head', 'tb-shape', 'tb-bullet', 'tb-numbering', 'tb-level-up', 'tb-level-down'];

// The format bar as one ribbon group of two rows: font choice above, character looks and line
// spacing below. Its controls stay inside #style-bar, where the studio looks for them.
const TOP_ROW = new Set(['style-name', 'font-lang', 'font-name', 'font-size', 'btn-size-up', 'btn-size-down']);
function twoRows(doc, bar) {
  const top = doc.createElement('div');
  const bottom = doc.createElement('div');
  top.className = bottom.className = 'hs-sb-row';
  for (const el of [...bar.children]) {
    if (el.tagName === 'DATALIST') continue;
    (TOP_ROW.has(el.id) ? top : bottom).append(el);
  }
  while (bottom.firstElementChild?.classList.contains('tb-sep')) bottom.firstElementChild.remove();
  doc.getElementById('font-name')?.classList.add('sro-font');
  bar.prepend(top, bottom);
  return bar;
}

function build(doc) {
  const missing = NEEDED.filter((id) => !doc.getElementById(id));
  if (missing.length || TAB_ORDER.some((m) => !doc.querySelector(`#menu-bar .menu-item[data-menu="${m}"] .menu-title`))) {
    console.warn('KOVA HWP ribbon: rhwp toolbar markup changed; keeping the original toolbar');
    return null;
  }
  const head = doc.getElementById('studio-head');
  const bar = doc.getElementById('menu-bar');
  const tools = doc.getElementById('icon-toolbar');
  bar.classList.add('sro-titletabs');
  bar.setAttribute('role', 'tablist');

  const tabs = new Map();
  for (const item of bar.querySelectorAll('.menu-item')) {
    const name = item.dataset.menu;
    const title = item.querySelector('.menu-title');
    title.classList.add('sro-tab');
    if (name === 'file') {
      title.classList.add('sro-tab-file');
      continue;
    }
    title.setAttribute('role', 'tab');
    title.setAttribute('aria-selected', 'false');
    title.tabIndex = -1;
    const caret = doc.createElement('button');
    caret.type = 'button';
    caret.className = 'menu-caret';
    caret.title = '메뉴 열기';
    caret.setAttribute('aria-label', '메뉴 열기');
    caret.textContent = '▾';
    title.after(caret);
    tabs.set(name, title);
  }
  const mid = doc.createElement('div');
  mid.className = 'sro-titlemid';
  const docname = doc.createElement('span');
  docname.className = 'sro-docname';
  docname.setAttribute('data-i18n-ignore', '');
  mid.append(docname);
  bar.append(mid);

  const ribbon = doc.createElement('div');
  ribbon.className = 'sro-ribbon';
  ribbon.id = 'ribbon';
  ribbon.setAttribute('data-product', 'hwp');
  const byId = (id) => doc.getElementById(id);
  for (const tab of TAB_ORDER) {
    for (const [group, prio, items] of TABS[tab]) {
      const g = doc.createElement('div');
      g.className = 'sro-group';
      g.dataset.panel = tab;
      g.dataset.sroName = group;
      g.dataset.sroPrio = String(prio);
      if (FOLD_ICONS[group] && tab === 'edit') g.dataset.sroIcon = FOLD_ICONS[group];
      g.hidden = tab !== 'edit';
      const rows = doc.createElement('div');
      rows.className = 'sro-rows';
      for (const it of items) {
        if (typeof it === 'string') {
          rows.append(twoRows(doc, doc.querySelector(it)));
          continue;
        }
        const [cmd, label, id] = it;
        // The studio's own buttons move (their ids are hooks); the others are made here.
        let b = id ? byId(id) : null;
        if (!b) {
          b = doc.createElement('button');
          b.type = 'button';
          b.textContent = label;
          b.title = label;
        }
        // The label sits in .sro-label so that a shrinking ribbon can hide it beside an icon.
        for (const n of [...b.childNodes]) {
          if (n.nodeType !== 3 || !n.textContent.trim()) continue;
          const span = doc.createElement('span');
          span.className = 'sro-label';
          n.replaceWith(span);
          span.append(n);
        }
        b.classList.add('tb-btn', 'sro-ctl');
        b.dataset.cmd = cmd;
        rows.append(b);
      }
      const caption = doc.createElement('span');
      caption.className = 'sro-group-label';
      caption.textContent = group;
      g.append(rows, caption);
      ribbon.append(g);
    }
  }
  tools.hidden = true;
  tools.setAttribute('data-kova-ribbon-source', '');
  head.after(ribbon);
  doc.documentElement.setAttribute('data-kova-ribbon', 'on');

  let current = 'edit';
  const select = (name, focus = false) => {
    if (!tabs.has(name)) return false;
    current = name;
    for (const [n, title] of tabs) {
      title.setAttribute('aria-selected', n === name ? 'true' : 'false');
      title.tabIndex = n === name ? 0 : -1;
    }
    for (const g of ribbon.querySelectorAll('.sro-group')) g.hidden = g.dataset.panel !== name;
    if (focus) tabs.get(name).focus();
    ribbon.dispatchEvent(new CustomEvent('kova-ribbon-tab', { detail: { tab: name } }));
    return true;
  };
  select('edit');
  const order = [...tabs.keys()];
  const openMenu = (name) => doc.defaultView.dispatchEvent(new CustomEvent('kova-hwp-open-menu', { detail: { menu: name, focus: true } }));

  bar.addEventListener(
    'click',
    (e) => {
      const caret = e.target.closest('.menu-caret');
      const title = e.target.closest('.sro-tab');
      if (caret) {
        e.stopPropagation();
        openMenu(caret.closest('.menu-item').dataset.menu);
      } else if (title && title.getAttribute('role') === 'tab') {
        e.stopPropagation();
        select(title.closest('.menu-item').dataset.menu);
      }
    },
    true,
  );
  bar.addEventListener('keydown', (e) => {
    const title = e.target.closest?.('.sro-tab[role="tab"]');
    if (!title) return;
    const i = order.indexOf(current);
    const go = { ArrowLeft: i - 1, ArrowRight: i + 1, Home: 0, End: order.length - 1 }[e.key];
    if (go !== undefined) {
      e.preventDefault();
      select(order[(go + order.length) % order.length], true);
    } else if (e.key === 'ArrowDown' && e.altKey) {
      e.preventDefault();
      openMenu(current);
    }
  });
  const win = doc.defaultView;
  let altAlone = false;
  // Capturing, so that keys which others stop (Alt+Q) still end a lone Alt.
  win.addEventListener(
    'keydown',
    (e) => {
      altAlone = e.key === 'Alt' && !e.repeat;
      if (e.key === 'F10' && !e.shiftKey) {
        e.preventDefault();
        select(current, true);
      }
    },
    true,
  );
  win.addEventListener('keyup', (e) => {
    if (e.key === 'Alt' && altAlone) {
      altAlone = false;
      select(current, true);
    }
  });

  fitRibbon(ribbon, {}, win);
  centreTitle(bar);
  return {
    select: (name) => select(name),
    get current() {
      return current;
    },
    tabs: () => [...order],
    enterTabs: () => select(current, true),
    leaveTabs: () => win.dispatchEvent(new CustomEvent('kova-hwp-leave-tabs')),
    openMenu,
  };
}

const api = build(document);
if (api) window.kovaHwpRibbon = Object.freeze(api);
