// The ribbon and title bar markup of the ribbon tests and screenshots: five groups of every
// kind of control, with priorities 0, 2, 0, 5 and keep from left to right.

const big = (icon, label, extra = '') =>
  `<button class="sro-big" ${extra}>__ICON_${icon}__<span class="sro-label">${label}</span></button>`;
const ctl = (icon, label, extra = '') => `<button class="sro-ctl" ${extra}>__ICON_${icon}__<span class="sro-label">${label}</span></button>`;
const seg = (...icons) => `<span class="sro-seg">${icons.map((i) => `<button aria-label="${i}">__ICON_${i}__</button>`).join('')}</span>`;

export const RIBBON = `
<div class="sro-titletabs" id="bar">
  <button class="sro-tab sro-tab-file">파일</button>
  <button class="sro-tab" aria-selected="true">홈</button>
  <button class="sro-tab">삽입</button>
  <button class="sro-tab">레이아웃</button>
  <span class="sro-divider"></span>
  <div class="sro-titlemid"><span class="sro-docname"><span class="sro-docname-base">2025년 하반기 사업 계획 보고서 최종본</span><span class="sro-docname-ext">.docx</span><span class="sro-docstate" data-state="saved">저장됨</span></span></div>
  <button class="sro-find">__ICON_search__<span class="sro-find-label">명령 검색</span><kbd>Alt+Q</kbd></button>
  <button class="sro-collapse" aria-label="리본 접기">__ICON_chevron-up__</button>
</div>
<div class="sro-ribbon" id="ribbon">
  <div class="sro-group" id="g-a" data-sro-name="클립보드" data-sro-icon="paste" data-sro-prio="0">
    <div class="sro-pack">${big('paste', '붙여넣기', 'id="first-a"')}</div>
    <div class="sro-rows">${ctl('cut', '잘라내기')}${ctl('copy', '복사')}${ctl('format-painter', '서식 복사')}</div>
    <span class="sro-group-label">클립보드</span>
  </div>
  <div class="sro-group" id="g-g" data-sro-name="스타일" data-sro-icon="styles" data-sro-prio="2">
    <div class="sro-gallery">
      <button class="sro-gallery-tile">본문</button><button class="sro-gallery-tile">제목 1</button><button class="sro-gallery-tile">제목 2</button>
      <button class="sro-gallery-tile">제목 3</button><button class="sro-gallery-tile">인용</button><button class="sro-gallery-tile">강조</button>
      <button class="sro-gallery-more" aria-haspopup="true" aria-label="더 보기">__ICON_chevron-down__</button>
    </div>
    <span class="sro-group-label">스타일</span>
  </div>
  <div class="sro-group" id="g-b" data-sro-name="글꼴" data-sro-icon="font" data-sro-prio="0">
    <div class="sro-rows">
      <span class="sro-ctl sro-font" id="font-box">맑은 고딕 __ICON_caret-down__</span>
      ${seg('bold', 'italic', 'underline', 'strikethrough')}
      <span class="sro-ctl sro-stepper">11 pt</span>
      ${seg('text-color', 'highlight', 'clear-format')}
    </div>
    <span class="sro-group-label">글꼴</span>
  </div>
  <div class="sro-group" id="g-c" data-sro-name="단락" data-sro-icon="paragraph" data-sro-prio="5">
    <div class="sro-rows">
      ${seg('list-bullet', 'list-number', 'outdent', 'indent')}
      ${ctl('line-spacing', '줄 간격', 'id="first-c"')}
      ${seg('align-left', 'align-center', 'align-right', 'align-justify')}
      ${ctl('list-bullet', '글머리 모양', 'aria-haspopup="true" id="popup-c"')}
    </div>
    <span class="sro-group-label">단락</span>
  </div>
  <div class="sro-group" id="g-k" data-sro-name="편집" data-sro-icon="search" data-sro-prio="keep">
    ${big('search', '찾기')}${big('replace', '바꾸기')}
    <span class="sro-group-label">편집</span>
  </div>
</div>
<div id="below" style="height: 200px"></div>`;

/** The fixture markup with its icons drawn by the given KovaIcons-like object. */
export function ribbonMarkup(icons) {
  return RIBBON.replace(/__ICON_([a-z-]+)__/g, (_, name) => icons.markup(name, 'writer', 'icon'));
}

export const GROUPS = ['g-a', 'g-g', 'g-b', 'g-c', 'g-k'];
export const FOLD_ORDER = ['g-b', 'g-a', 'g-g', 'g-c'];
export const SHRINK_ORDER = [...FOLD_ORDER, 'g-k'];
