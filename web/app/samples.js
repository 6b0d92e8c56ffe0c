// Translatable stand-ins for pictures of Korean screens: for visitors of other languages the
// style sheet hides the pictures and shows these mock-ups, whose texts the runtime translates.

const PRODUCTS = [
  ['writer', 'Writer', '문서'],
  ['spread', 'Spread', '표 계산'],
  ['present', 'Present', '발표'],
  ['pdf', 'PDF', 'PDF'],
];
// i18n-skip-begin: file names are shown as written
const DOCS = [
  ['사업계획서.hwpx', 'writer'],
  ['회의록.docx', 'writer'],
  ['월별 매출.xlsx', 'spread'],
  ['신제품 발표.pptx', 'present'],
  ['계약서.pdf', 'pdf'],
  ['README.md', 'writer'],
];
// i18n-skip-end
const KINDS = { writer: '문서', spread: '표 계산', present: '발표', pdf: 'PDF' };
const NAMES = Object.fromEntries(PRODUCTS.map(([id, name]) => [id, name]));

function el(doc, tag, attrs = {}, children = []) {
  const node = doc.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === 'text') node.textContent = v;
    else node.setAttribute(k, v);
  }
  for (const c of children) if (c) node.append(c);
  return node;
}

const mark = (doc, id, size) => el(doc, 'span', { 'data-mark': id, 'data-size': String(size) });
const fname = (doc, name) => el(doc, 'span', { class: 'sm-name', 'data-i18n-ignore': '', text: name });

function workspace(doc) {
  return el(doc, 'div', { class: 'sm-ws' }, [
    el(doc, 'div', { class: 'sm-head' }, [mark(doc, 'suite', 16), el(doc, 'b', { 'data-i18n-ignore': '', text: 'KOVA Suite' }), el(doc, 'span', { class: 'sm-btn', text: '파일 열기' })]),
    el(doc, 'div', { class: 'sm-tiles' }, PRODUCTS.map(([id, name, line]) => el(doc, 'div', { class: 'sm-tile', 'data-app': id }, [mark(doc, id, 18), el(doc, 'b', { 'data-i18n-ignore': '', text: name }), el(doc, 'small', { text: line })]))),
    el(doc, 'div', { class: 'sm-list' }, [
      el(doc, 'b', { text: '최근 문서' }),
      ...DOCS.map(([name, app]) => el(doc, 'div', { class: 'sm-row' }, [fname(doc, name), el(doc, 'small', { text: KINDS[app] }), el(doc, 'small', { 'data-i18n-ignore': '', text: NAMES[app] })])),
    ]),
  ]);
}

function folder(doc) {
  return el(doc, 'div', { class: 'sm-folder' }, [
    el(doc, 'div', { class: 'sm-head' }, [el(doc, 'b', { text: '내 문서' })]),
    el(doc, 'div', { class: 'sm-row sm-cols' }, [el(doc, 'span', { text: '이름' }), el(doc, 'span', { text: '종류' }), el(doc, 'span', { text: '열리는 곳' })]),
    ...DOCS.map(([name, app]) => el(doc, 'div', { class: 'sm-row' }, [fname(doc, name), el(doc, 'small', { text: KINDS[app] }), el(doc, 'small', { 'data-i18n-ignore': '', text: NAMES[app] })])),
  ]);
}

function docWindow(doc, [name, app]) {
  return el(doc, 'div', { class: 'sm-doc', 'data-app': app }, [
    el(doc, 'div', { class: 'sm-head' }, [mark(doc, app, 14), fname(doc, name)]),
    el(doc, 'div', { class: 'sm-paper' }, [el(doc, 'i'), el(doc, 'i'), el(doc, 'i'), el(doc, 'i')]),
  ]);
}

const note = (doc, title, line) => el(doc, 'div', { class: 'sm-note' }, [el(doc, 'b', { text: title }), line ? el(doc, 'small', { text: line }) : null]);

function stages(doc) {
  return [
    ['open', [folder(doc)]],
    ['save', [docWindow(doc, DOCS[1])]],
    ['windows', [docWindow(doc, DOCS[0]), docWindow(doc, DOCS[2])]],
    ['drop', [folder(doc), workspace(doc)]],
    ['update', [docWindow(doc, DOCS[3]), note(doc, '새 버전을 받아 두었어요', '다시 시작하거나 앱을 닫을 때 설치돼요.')]],
    ['local', [folder(doc), docWindow(doc, DOCS[4]), note(doc, '파일은 서버로 올라가지 않아요')]],
  ].map(([kind, children], i) => el(doc, 'div', { class: `sample-stage${i === 0 ? ' on' : ''}`, 'data-stage': kind, 'aria-hidden': 'true' }, children));
}

/** Inserts the mock-ups beside the pictures of Korean screens; runs once per page. */
export function initSamples(doc = document) {
  for (const img of doc.querySelectorAll('img.cta-img, img.dlh-dev')) {
    if (img.classList.contains('sample-original')) continue;
    img.classList.add('sample-original');
    const layout = img.classList.contains('cta-img') ? 'cta-img' : 'dlh-dev';
    const box = el(doc, 'div', { class: `${layout} sample-devices`, 'data-i18n-context': 'web-sample', 'aria-hidden': 'true' }, [
      el(doc, 'div', { class: 'sm-pc' }, [workspace(doc)]),
      el(doc, 'div', { class: 'sm-phone' }, [workspace(doc)]),
    ]);
    img.after(box);
  }
  const gallery = doc.querySelector('.dlx-scene');
  if (gallery && !gallery.querySelector('.sample-stage')) {
    for (const img of gallery.querySelectorAll('img')) img.classList.add('sample-original');
    gallery.setAttribute('data-i18n-context', 'web-sample');
    gallery.append(...stages(doc));
  }
}
