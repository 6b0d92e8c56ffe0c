// The route table of the suite pages: one record per route, read by the shell for titles and
// by the site build, which generates each route's page head and headline from it.

/** The operator's public site and publisher record. */
export const SITE_ORIGIN = 'https://kova.veltrima.com';

// i18n-skip-begin: the publisher's legal record is shown as registered
export const PUBLISHER = Object.freeze({
  name: 'Veltrima',
  legalName: 'Veltrima Inc.',
  address: 'Seoul, Republic of Korea',
  email: 'support@veltrima.com',
  telephone: '+82-2-0000-0000',
  registration: '000-00-00000',
});
// i18n-skip-end

export const COMMON_KEYWORDS = ['무료 웹 오피스', '설치 없는 오피스', '브라우저 문서 편집', '온라인 문서 편집기', 'KOVA Suite', 'Veltrima'];

const route = (r) =>
  Object.freeze({
    ...r,
    keywords: [...r.keywords, ...COMMON_KEYWORDS].join(', '),
    features: Object.freeze(r.features),
  });

export const ROUTES = Object.freeze({
  home: route({
    path: '/',
    file: 'index.html',
    name: 'KOVA Suite',
    title: 'KOVA Suite — 설치 없이 쓰는 무료 웹 오피스 | 한글·워드·엑셀·PPT·PDF 편집',
    desc: '한글, 워드, 엑셀, 파워포인트와 PDF 파일을 설치 없이 브라우저에서 바로 열고 고칩니다. 파일은 서버로 올라가지 않습니다.',
    h1: '가진 파일 그대로, 바로 편집을 시작해요',
    lead: '문서, 표 계산, 발표 자료와 PDF를 한 곳에서 열고 고치는 무료 웹 오피스입니다.',
    keywords: ['한글 편집', '워드 편집', '엑셀 편집', 'PPT 편집', 'PDF 편집'],
    features: [
      '한글(HWP·HWPX) 문서 편집',
      '워드(DOCX) 문서 편집',
      '엑셀(XLSX) 표 계산',
      '파워포인트(PPTX) 발표 자료 편집',
      'PDF 서명·합치기·편집',
      'Markdown 문서 작성',
      '옛 DOC·XLS·PPT 파일 변환',
      '설치와 회원 가입 없이 사용',
      '파일을 서버로 올리지 않는 편집',
    ],
  }),
  writer: route({
    path: '/writer',
    file: 'writer.html',
    name: 'KOVA Writer',
    title: 'KOVA Writer — 한글(HWP)·워드(DOCX) 문서 무료 온라인 편집 | KOVA Suite',
    desc: '한글(HWP·HWPX), 워드(DOCX·DOC)와 Markdown 문서를 브라우저에서 바로 열고 고칩니다.',
    h1: '한글·워드 문서를 브라우저에서 바로 고치세요',
    lead: '한글과 워드 문서를 설치 없이 열고 원래 형식 그대로 저장합니다.',
    keywords: ['한글 편집', 'HWP 편집', '워드 편집', 'DOCX 편집'],
    features: [
      '한글(HWP·HWPX) 문서 편집',
      '워드(DOCX) 문서 편집',
      '옛 DOC 파일 변환',
      'Markdown 문서 작성',
      '쪽 나누기와 인쇄',
      '변경 내용 추적',
    ],
  }),
  spread: route({
    path: '/spread',
    file: 'spread.html',
    name: 'KOVA Spread',
    title: 'KOVA Spread — 엑셀(XLSX) 파일 무료 온라인 편집 | KOVA Suite',
    desc: '엑셀(XLSX·XLS), CSV와 한셀 파일을 브라우저에서 바로 열고 계산합니다.',
    h1: '엑셀 파일을 브라우저에서 바로 계산하세요',
    lead: '엑셀 파일을 설치 없이 열고 수식과 서식을 그대로 저장합니다.',
    keywords: ['엑셀 편집', 'XLSX 편집', 'CSV 편집'],
    features: ['엑셀(XLSX) 표 계산', '수식 계산', '필터와 정렬', '차트', 'CSV 가져오기와 내보내기'],
  }),
  present: route({
    path: '/present',
    file: 'present.html',
    name: 'KOVA Present',
    title: 'KOVA Present — 파워포인트(PPTX) 무료 온라인 편집·발표 | KOVA Suite',
    desc: '파워포인트(PPTX·PPT)와 한쇼 파일을 브라우저에서 바로 열고 고치고 발표합니다.',
    h1: '발표 자료를 브라우저에서 만들고 바로 발표하세요',
    lead: '발표 자료를 설치 없이 열고 고친 뒤 그 자리에서 발표합니다.',
    keywords: ['PPT 편집', 'PPTX 편집', '발표 자료 편집'],
    features: ['파워포인트(PPTX) 편집', '옛 PPT 파일 변환', '슬라이드 쇼', 'Office 테마 입히기', '인쇄'],
  }),
  pdf: route({
    path: '/pdf',
    file: 'pdf.html',
    name: 'KOVA PDF',
    title: 'KOVA PDF — PDF 서명·합치기·편집 무료 온라인 | KOVA Suite',
    desc: 'PDF 파일에 서명하고, 여러 파일을 합치고, 쪽을 정리하고, 메모를 남깁니다.',
    h1: 'PDF에 서명하고, 합치고, 바로 고치세요',
    lead: 'PDF 파일을 설치 없이 열고 서명, 합치기, 쪽 정리를 바로 합니다.',
    keywords: ['PDF 편집', 'PDF 서명', 'PDF 합치기'],
    features: ['PDF 서명', 'PDF 합치기', '쪽 정리', '주석과 메모', '양식 채우기', '글자 인식(OCR)'],
  }),
});

export const ROUTE_KEYS = Object.freeze(['home', 'writer', 'spread', 'present', 'pdf']);

/** The route of a path: its first segment when it names a rail, else "home". */
export function routeOfPath(pathname) {
  const first = String(pathname ?? '').replace(/^\/+|\/+$/g, '').split('/')[0];
  return first !== 'home' && Object.hasOwn(ROUTES, first) ? first : 'home';
}

export const pathOfRoute = (key) => (key === 'home' ? '/' : `/${key}`);

// i18n-skip-begin: the operator's release data, shown as published
/** The installable apps: the newest release per platform (the download page's structured data). */
export const DOWNLOADS = Object.freeze([
  Object.freeze({ os: 'win', system: 'Windows', version: '1.4.0', date: '2026-12-01', url: `${SITE_ORIGIN}/download#win` }),
  Object.freeze({ os: 'mac', system: 'macOS', version: '1.4.0', date: '2026-12-01', url: `${SITE_ORIGIN}/download#mac` }),
  Object.freeze({ os: 'android', system: 'Android', version: '1.4.0', date: '2026-12-01', url: `${SITE_ORIGIN}/download#android` }),
  Object.freeze({ os: 'ios', system: 'iOS', version: '1.4.0', date: '2026-12-01', url: `${SITE_ORIGIN}/download#ios` }),
]);
// i18n-skip-end

/** The home's questions and answers: its FAQ section and its FAQPage structured data. */
export const FAQ = Object.freeze([
  ['정말 무료인가요?', '네. 모든 편집기를 회원 가입 없이 무료로 쓸 수 있어요.'],
  ['파일이 서버로 올라가나요?', '아니요. 파일은 이 기기의 브라우저 안에서만 열고 고치며 어디로도 보내지 않아요.'],
  ['어떤 파일을 열 수 있나요?', '한글, 워드, 엑셀, 파워포인트, PDF, Markdown과 이치타로 파일을 열 수 있어요.'],
  ['설치해야 하나요?', '아니요. 브라우저에서 바로 쓸 수 있고, 원하면 Windows와 Mac 앱으로 설치할 수도 있어요.'],
  ['고친 문서는 어떻게 저장하나요?', '원래 형식 그대로 내 PC에 내려받아요. 앱에서는 원래 파일에 바로 저장해요.'],
  ['휴대폰에서도 쓸 수 있나요?', '네. 휴대폰과 태블릿에서는 읽기 좋은 화면으로 열려요.'],
  ['인터넷이 끊겨도 쓸 수 있나요?', '이미 연 문서는 계속 고칠 수 있어요. 새 편집기를 처음 열 때만 연결이 필요해요.'],
].map(([q, a]) => Object.freeze({ q, a })));
