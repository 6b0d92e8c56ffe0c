// The task list of the palette: categories, tasks, the popular ones and the search synonyms.

export const CATS = Object.freeze([
  Object.freeze({ id: '', label: '전체' }),
  Object.freeze({ id: 'open', label: '열어서 고치기' }),
  Object.freeze({ id: 'new', label: '새로 만들기' }),
  Object.freeze({ id: 'pdf', label: 'PDF 작업' }),
  Object.freeze({ id: 'out', label: '발표·내보내기' }),
]);

const task = (id, app, cat, t, d, f, kw, steps) =>
  Object.freeze({ id, app, cat, t, d, f: Object.freeze(f.split(' ')), kw, make: cat === 'new', steps: Object.freeze(steps ?? []) });

// i18n-skip-begin: search keywords are matched, never shown
const KW = {
  hwp: '한글 hwp hwpx 아래아 공문 보고서 한컴',
  word: '워드 word docx doc 문서',
  excel: '엑셀 excel xlsx xls 표 시트 계산 수식',
  ppt: '파워포인트 ppt pptx 슬라이드 발표',
  pdfText: 'pdf 글자 텍스트 수정 고치기 오타',
  newDoc: '새 문서 만들기 보고서 글쓰기 한글 워드 마크다운 이치타로',
  newSheet: '새 엑셀 표 만들기 가계부 계산',
  newDeck: '새 ppt 발표 슬라이드 만들기',
  sign: 'pdf 서명 사인 싸인 도장 계약 동의서',
  merge: 'pdf 합치기 병합 묶기 merge',
  extract: 'pdf 페이지 추출 삭제 빼기 나누기 분할 회전',
  form: 'pdf 양식 신청서 입력 체크 서식 채우기',
  note: 'pdf 메모 주석 형광펜 밑줄 검토 의견',
  ocr: 'pdf ocr 스캔 글자 인식 문자 인식 검색',
  lock: 'pdf 암호 비밀번호 잠금 보호 해제',
  show: '발표 슬라이드 쇼 프레젠테이션 ppt 화면',
  toPdf: 'pdf 변환 내보내기 저장 워드 문서',
  toImg: '이미지 그림 png svg 캡처 저장 표',
};
// i18n-skip-end

export const TASKS = Object.freeze([
  task('hwp', 'writer', 'open', '한글 문서 고치기', 'HWP·HWPX 파일을 열어 글자와 표를 고칩니다.', 'HWP HWPX', KW.hwp, [
    'HWP·HWPX 파일을 고릅니다.',
    '글자·표·그림을 고칩니다.',
    '<em>[파일] › 저장</em>으로 내 PC에 내려받습니다.',
  ]),
  task('word', 'writer', 'open', '워드 문서 고치기', 'DOCX를 열어 고치고 그대로 저장합니다.', 'DOCX DOC', KW.word, [
    'DOCX 파일을 고릅니다. DOC는 DOCX 사본으로 바꿔 엽니다.',
    '리본 메뉴로 글꼴·문단·표를 고칩니다.',
    '<kbd>Ctrl</kbd>+<kbd>S</kbd>로 DOCX를 내려받습니다.',
  ]),
  task('excel', 'spread', 'open', '엑셀 표 고치기', '수식·정렬·필터·차트까지 그대로.', 'XLSX XLS', KW.excel, [
    'XLSX·XLS 파일을 고릅니다.',
    '셀을 고치면 수식이 바로 다시 계산됩니다.',
    '<kbd>Ctrl</kbd>+<kbd>S</kbd>로 XLSX를 내려받습니다.',
  ]),
  task('ppt', 'present', 'open', '파워포인트 고치기', '슬라이드 글자·도형·차트를 고칩니다.', 'PPTX PPT', KW.ppt, [
    'PPTX·PPT 파일을 고릅니다.',
    '슬라이드를 고르고 개체를 직접 고칩니다.',
    '<kbd>Ctrl</kbd>+<kbd>S</kbd>로 PPTX를 내려받습니다.',
  ]),
  task('pdf-text', 'pdf', 'open', 'PDF 글자 고치기', 'PDF 본문 글자를 바꾸거나 더합니다.', 'PDF', KW.pdfText, [
    'PDF 파일을 고릅니다.',
    '<em>[편집] › 텍스트·영역 편집</em>을 누르고 고칠 곳을 두 번 누릅니다.',
    '<em>[파일] › 저장 사본</em>으로 내려받습니다. 원본은 그대로입니다.',
  ]),
  task('new-doc', 'writer', 'new', '새 문서 쓰기', '빈 문서에서 보고서·안내문을 씁니다.', 'HWPX DOCX MD', KW.newDoc),
  task('new-sheet', 'spread', 'new', '새 표 만들기', '빈 통합 문서로 계산을 시작합니다.', 'XLSX', KW.newSheet),
  task('new-deck', 'present', 'new', '새 발표 자료 만들기', '빈 프레젠테이션에서 시작합니다.', 'PPTX', KW.newDeck),
  task('sign', 'pdf', 'pdf', 'PDF에 서명하기', '손글씨 서명을 그려 넣습니다.', 'PDF', KW.sign, [
    'PDF 파일을 고릅니다.',
    '<em>[양식] › 손글씨 서명</em>으로 서명을 그리고 자리에 놓습니다.',
    '<em>[파일] › 저장 사본</em>으로 내려받습니다.',
  ]),
  task('merge', 'pdf', 'pdf', 'PDF 합치기', '여러 PDF를 하나로 묶습니다.', 'PDF', KW.merge, [
    '첫 번째 PDF를 고릅니다.',
    '<em>[페이지] › PDF 병합</em>으로 나머지 PDF를 더합니다.',
    '순서를 확인하고 저장 사본을 내려받습니다.',
  ]),
  task('extract', 'pdf', 'pdf', '페이지 빼내기·지우기', '필요한 쪽만 남기거나 따로 저장합니다.', 'PDF', KW.extract, [
    'PDF 파일을 고릅니다.',
    '<em>[페이지] › 페이지 추출</em> 또는 <em>삭제·회전</em>을 고릅니다.',
    '새 PDF로 내려받습니다.',
  ]),
  task('form', 'pdf', 'pdf', '양식 채우기', '신청서의 입력란·체크 상자를 채웁니다.', 'PDF', KW.form, [
    '양식 PDF를 고릅니다.',
    '<em>[양식] › 양식 채우기</em>에서 칸을 채웁니다.',
    '저장 사본을 내려받습니다.',
  ]),
  task('note', 'pdf', 'pdf', '메모·형광펜 달기', '검토 의견을 PDF 위에 남깁니다.', 'PDF', KW.note, [
    'PDF 파일을 고릅니다.',
    '<em>[주석]</em> 탭에서 형광펜·메모·밑줄을 고릅니다.',
    '저장 사본을 내려받습니다.',
  ]),
  task('ocr', 'pdf', 'pdf', '스캔 문서 글자 인식', '그림으로 된 글자를 찾을 수 있게 합니다.', 'PDF', KW.ocr, [
    '스캔한 PDF를 고릅니다.',
    '<em>[편집] › 문자 인식</em>에서 언어(한국어·영어)를 고릅니다.',
    '결과를 확인하고 저장 사본을 내려받습니다.',
  ]),
  task('lock', 'pdf', 'pdf', 'PDF 암호 걸기·풀기', '열 때 암호를 묻게 하거나 없앱니다.', 'PDF', KW.lock, [
    'PDF 파일을 고릅니다.',
    '<em>[보호] › 암호 설정</em> 또는 <em>암호 제거</em>를 누릅니다.',
    '저장 사본을 내려받습니다.',
  ]),
  task('show', 'present', 'out', '슬라이드 쇼로 발표하기', '설치 없이 브라우저에서 바로 발표합니다.', 'PPTX PPT', KW.show, [
    '발표할 PPTX를 고릅니다.',
    '<kbd>F5</kbd>를 누르면 처음부터 발표합니다.',
    '<kbd>Esc</kbd>로 끝냅니다.',
  ]),
  task('to-pdf', 'writer', 'out', '문서를 PDF로 저장', '워드 문서를 PDF로 내보냅니다.', 'DOCX', KW.toPdf, [
    '문서를 고릅니다.',
    '<em>[파일] › 내보내기 › PDF</em>를 고릅니다.',
    'PDF를 내려받습니다.',
  ]),
  task('to-img', 'spread', 'out', '표를 이미지로 저장', '시트를 PNG·SVG 그림으로 저장합니다.', 'XLSX', KW.toImg, [
    'XLSX 파일을 고릅니다.',
    '<em>[파일] › 내보내기 › 이미지</em>를 고릅니다.',
    'PNG 또는 SVG를 내려받습니다.',
  ]),
]);

export const POPULAR = Object.freeze(['hwp', 'sign', 'excel', 'merge', 'new-doc']);

export const SYNONYMS = Object.freeze({
  en: Object.freeze({
    hwp: 'hancom hangul document edit',
    word: 'word document edit',
    excel: 'spreadsheet workbook excel formula filter sort',
    ppt: 'powerpoint presentation slides edit',
    'pdf-text': 'pdf edit text typo change',
    'new-doc': 'create new document write',
    'new-sheet': 'create new spreadsheet workbook',
    'new-deck': 'create new presentation slides',
    sign: 'pdf sign signature handwritten signing',
    merge: 'pdf merge combine join concatenate',
    extract: 'pdf extract split separate delete remove rotate pages',
    form: 'pdf fill form fields checkbox application',
    note: 'pdf annotate annotation comment highlight underline',
    ocr: 'pdf ocr scanned text recognition searchable',
    lock: 'pdf password encrypt decrypt unlock protect remove password',
    show: 'slideshow present presentation',
    'to-pdf': 'word document export convert pdf',
    'to-img': 'spreadsheet sheet export image picture png svg',
  }),
  ja: Object.freeze({
    hwp: 'ハンコム ハングル 文書 編集',
    word: 'ワード 文書 編集',
    excel: 'エクセル 表計算 ブック シート 数式 並べ替え フィルター',
    ppt: 'パワーポイント プレゼン スライド 編集',
    'pdf-text': 'PDF テキスト 文字 編集 修正 誤字',
    'new-doc': '新規 文書 作成',
    'new-sheet': '新規 表計算 ブック 作成',
    'new-deck': '新規 プレゼン スライド 作成',
    sign: 'PDF 署名 サイン 手書き',
    merge: 'PDF 結合 マージ まとめる 連結',
    extract: 'PDF ページ 抽出 分割 削除 回転 切り出し',
    form: 'PDF フォーム 入力 記入 チェック 申込書',
    note: 'PDF 注釈 コメント メモ ハイライト マーカー 下線',
    ocr: 'PDF OCR スキャン 文字認識 テキスト化 検索可能',
    lock: 'PDF パスワード 暗号化 解除 ロック 保護',
    show: 'スライドショー プレゼン 発表',
    'to-pdf': 'ワード 文書 PDF 変換 出力 エクスポート',
    'to-img': 'シート 表 画像 変換 出力 エクスポート PNG SVG',
  }),
});
