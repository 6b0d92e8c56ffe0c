// The PDF editor's wording on the page side: status lines, dialog and panel texts, undo labels and
// the refusals of commands it cannot carry out.

export const TEXT = Object.freeze({
  analysing: 'PDF 페이지를 분석하는 중…',
  passwordTitle: 'PDF 암호',
  passwordFirst: '문서를 열기 위한 암호를 입력해 주세요.',
  passwordAgain: '암호가 맞지 않습니다. 다시 입력해 주세요.',
  passwordCancelled: 'PDF 를 열지 못했습니다(암호 입력 취소).',
  saved: 'PDF 저장 사본을 다운로드했습니다.',
  exportRefused: 'PDF 는 pdf · txt · png(지금 쪽) 로 내보냅니다: ',
  unknownCommand: '알 수 없는 명령: ',
  undone: '실행 취소',
  redone: '다시 실행',
  noText: '글자를 뽑을 수 없습니다(복사 금지 문서 등).',
  notePrompt: '메모 내용을 입력해 주세요.',
  textPrompt: '넣을 글자를 입력해 주세요.',
  noteTitle: '메모',
  textTitle: '텍스트 상자',
  ok: '확인',
  cancel: '취소',
  ownerTitle: '소유자 암호',
  ownerPrompt: '소유자 암호를 입력해 주세요.',
  noDoc: 'PDF 파일을 먼저 열어 주세요.',
  ready: '준비됨',
  found: '검색 결과',
  notFound: '찾는 글자가 없습니다.',
  printing: '인쇄할 쪽을 준비하는 중…',
  annotTitle: '주석',
  editTitle: '텍스트 편집',
  editPrompt: '바꿀 글자를 입력해 주세요.',
  font: '글꼴',
  fontDefault: '기본값',
  fontOwn: 'Noto Sans KR · 고딕',
  addFont: '글꼴 파일 추가…',
  remove: '삭제',
});

export const LABELS = Object.freeze({
  annotate: '주석 추가',
  deleteAnnotation: '주석 삭제',
  editContents: '주석 내용 수정',
  editStyle: '주석 서식',
  editMove: '주석 이동',
  content: '개체 편집',
  structure: '페이지 편집',
  form: '양식 입력',
  furniture: '머리글·쪽번호',
  metadata: '문서 정보',
  import: '문서 병합',
  encrypt: '암호 설정',
  removeEncryption: '암호 해제',
  image: '그림 넣기',
  ocrLayer: '검색층',
});


// The worker's refusal for signed documents, raised here before a slow recognition.
export const SIGNED_TEXT = '전자서명 문서는 읽기 전용입니다. 문서 정보에서 편집 사본 만들기를 선택해 주세요.';

export const PANEL = Object.freeze({
  nav: '쪽',
  outline: '책갈피',
  info: '문서 정보',
  forms: '양식',
  noForms: '이 문서에는 양식 칸이 없습니다.',
  notes: '노트',
  noNotes: '아직 노트가 없습니다. 필기 모드에서 펜으로 쓰면 노트가 만들어집니다.',
  newNote: '새 노트',
  create: '만들기',
  noteName: '노트 이름',
  untitled: '노트',
  template: '종이',
  paper: '용지 크기',
  rename: '노트 이름 바꾸기',
  renamePrompt: '새 이름을 입력해 주세요.',
  remove: '노트 삭제',
  removePrompt: '노트를 삭제할까요? 필기가 모두 지워집니다.',
  metadata: '문서 정보 편집',
  crop: '쪽 자르기',
  cropPrompt: '네 가장자리에서 잘라 낼 여백(mm)',
});
// Commands that this editor cannot carry out say so rather than doing nothing.
export const REFUSED = Object.freeze({
  sample: '이 설치본에는 예제 PDF가 없습니다. 열기로 PDF 파일을 선택해 주세요.',
  noteGone: '노트를 찾을 수 없습니다.',
  noNotes: '이 기기에서는 필기를 쓸 수 없습니다.',
  splitPdfOnly: '나란히 노트는 PDF 옆에만 펼칠 수 있습니다.',
  redactNothing: '가릴 글자를 먼저 선택해 주세요.',
});

/** An error with a JSON-RPC code and, when given, data. */
export const err = (message, code, data) => Object.assign(new Error(message), { code }, data === undefined ? {} : { data });
