// The three keyboard profiles, the command titles and the file families that choose a profile.

export const names = Object.freeze({ office: 'Office식', hancom: '한컴식', ichitaro: '一太郎식' });

const COMMON = {
  undo: ['Ctrl+Z'],
  redo: ['Ctrl+Shift+Z'],
  save: ['Ctrl+S'],
  saveAs: ['Ctrl+Shift+S'],
  open: ['Ctrl+O'],
  print: ['Ctrl+P'],
  bold: ['Ctrl+B'],
  italic: ['Ctrl+I'],
  underline: ['Ctrl+U'],
  find: ['Ctrl+F'],
};

const OWN = {
  office: {
    new: ['Ctrl+N'],
    redo: ['Ctrl+Y', 'Ctrl+Shift+Z'],
    replace: ['Ctrl+H'],
    pageBreak: ['Ctrl+Enter'],
    alignLeft: ['Ctrl+L'],
    alignCenter: ['Ctrl+E'],
    alignRight: ['Ctrl+R'],
    alignJustify: ['Ctrl+J'],
    font: ['Ctrl+D'],
    grow: ['Ctrl+Shift+Period'],
    shrink: ['Ctrl+Shift+Comma'],
    goto: ['Ctrl+G', 'F5'],
    formatCopy: ['Ctrl+Shift+C'],
    formatApply: ['Ctrl+Shift+V'],
    line1: ['Ctrl+1'],
    line15: ['Ctrl+5'],
    line2: ['Ctrl+2'],
    normal: ['Ctrl+Alt+0'],
    heading1: ['Ctrl+Alt+1'],
    heading2: ['Ctrl+Alt+2'],
    heading3: ['Ctrl+Alt+3'],
    link: ['Ctrl+K'],
    repeat: ['F4'],
  },
  hancom: {
    new: ['Alt+N'],
    save: ['Ctrl+S', 'Alt+S'],
    open: ['Ctrl+O', 'Alt+O'],
    print: ['Ctrl+P', 'Alt+P'],
    saveAs: ['Alt+V', 'Ctrl+Shift+S'],
    replace: ['Ctrl+F2', 'Ctrl+H'],
    pageBreak: ['Ctrl+Enter'],
    alignLeft: ['Ctrl+Shift+L'],
    alignCenter: ['Ctrl+Shift+C', 'Alt+Shift+C'],
    alignRight: ['Ctrl+Shift+R', 'Alt+Shift+H'],
    alignJustify: ['Ctrl+Shift+M'],
    font: ['Alt+L'],
    paragraph: ['Alt+T'],
    pageSetup: ['F7'],
    grow: ['Alt+Shift+E', 'Ctrl+BracketRight'],
    shrink: ['Alt+Shift+R', 'Ctrl+BracketLeft'],
    goto: ['Alt+G'],
    formatCopy: ['Alt+C'],
    spacingLess: ['Alt+Shift+N'],
    spacingMore: ['Alt+Shift+W'],
    ratioLess: ['Alt+Shift+J'],
    ratioMore: ['Alt+Shift+K'],
    lineLess: ['Alt+Shift+A'],
    lineMore: ['Alt+Shift+Z'],
    deleteLine: ['Ctrl+Y'],
  },
  ichitaro: {
    new: ['Ctrl+N'],
    redo: ['Ctrl+Shift+Z'],
    saveAs: ['Ctrl+2', 'Ctrl+Shift+S'],
    find: ['Ctrl+Equal'],
    replace: ['Ctrl+Shift+Equal'],
    pageBreak: ['Ctrl+Y'],
    alignLeft: ['Ctrl+4'],
    alignCenter: ['Ctrl+5'],
    alignRight: ['Ctrl+6'],
    font: ['F7'],
    paragraph: ['Ctrl+F'],
    grow: ['Ctrl+ArrowUp'],
    shrink: ['Ctrl+ArrowDown'],
    goto: ['Ctrl+J'],
    repeat: ['Ctrl+R'],
    table: ['Ctrl+Backslash'],
  },
};

const freezeMap = (m) => Object.freeze(Object.fromEntries(Object.entries(m).map(([k, v]) => [k, Object.freeze([...v])])));
export const profiles = Object.freeze(
  Object.fromEntries(Object.entries(OWN).map(([name, own]) => [name, freezeMap({ ...COMMON, ...own })])),
);

export const titles = Object.freeze({
  undo: '실행 취소', redo: '다시 실행', save: '저장', saveAs: '다른 이름으로 저장', open: '열기', new: '새 문서',
  print: '인쇄', bold: '굵게', italic: '기울임꼴', underline: '밑줄', find: '찾기', replace: '바꾸기',
  pageBreak: '쪽 나누기', alignLeft: '왼쪽 맞춤', alignCenter: '가운데 맞춤', alignRight: '오른쪽 맞춤',
  alignJustify: '양쪽 맞춤', font: '글자 모양', paragraph: '문단 모양', pageSetup: '편집 용지', grow: '글자 크게',
  shrink: '글자 작게', goto: '이동', formatCopy: '서식 복사', formatApply: '서식 붙여넣기', repeat: '마지막 작업 반복',
  table: '표 만들기', line1: '줄 간격 1줄', line15: '줄 간격 1.5줄', line2: '줄 간격 2줄', normal: '본문 스타일',
  heading1: '제목 1', heading2: '제목 2', heading3: '제목 3', spacingLess: '자간 좁게', spacingMore: '자간 넓게',
  ratioLess: '장평 좁게', ratioMore: '장평 넓게', lineLess: '줄 간격 좁게', lineMore: '줄 간격 넓게',
  deleteLine: '한 줄 지우기', strike: '취소선', fillDown: '아래로 채우기', fillRight: '오른쪽으로 채우기',
  filter: '자동 필터', link: '링크',
});

/** The file family of a file name (or any text ending in an extension). */
export function family(file) {
  const name = String(typeof file === 'object' && file ? file.name ?? '' : file ?? '');
  const m = /\.([A-Za-z0-9]+)\s*$/.exec(name);
  const ext = m ? m[1].toLowerCase() : '';
  if (['hwp', 'hwpx', 'hml'].includes(ext)) return 'hwp';
  if (['jtd', 'jtt', 'jtdc', 'jttc'].includes(ext)) return 'jtd';
  if (/^(xls|xlt|csv|tsv|ods)/.test(ext)) return 'sheet';
  if (/^(ppt|pps|pot|odp|otp)/.test(ext)) return 'slides';
  if (ext === 'md') return 'markdown';
  return 'word';
}

export function defaultProfile(file) {
  const f = family(file);
  return f === 'hwp' ? 'hancom' : f === 'jtd' ? 'ichitaro' : 'office';
}

const keysOf = (v) => (v === null || v === undefined ? [] : Array.isArray(v) ? v : [v]).map(String).filter(Boolean);

/**
 * The key bindings of a profile for the commands an editor supplies (`commands`: id → function,
 * or a list of ids), with the editor's overrides for that profile (id → key or keys; empty
 * removes the command's keys).
 */
export function bindings(profile, commands, overrides) {
  const table = profiles[profile];
  if (!table) return [];
  const supplied = new Set(Array.isArray(commands) ? commands : Object.keys(commands ?? {}));
  const own = overrides?.[profile] ?? {};
  const ids = [...Object.keys(table), ...Object.keys(own).filter((id) => !Object.hasOwn(table, id))];
  const out = [];
  for (const id of ids) {
    if (!supplied.has(id)) continue;
    for (const key of Object.hasOwn(own, id) ? keysOf(own[id]) : table[id]) out.push({ id, key });
  }
  return out;
}
