// What the page shows about save plans and read-only documents, and the saved file's name.

export const GENERAL_EXPORT_REQUIRED = 'GENERAL_EXPORT_REQUIRED';

// Engine reason -> words of the "저장 방식" dialog.
export const SAVE_REASON_TEXT = new Map([
  ['SmartArt/내장 문서 텍스트 변경', 'SmartArt 또는 삽입된 문서의 텍스트를 바꿨습니다.'],
  ['구역별 용지·다단·페이지 번호 변경', '구역의 용지·단·페이지 번호를 바꿨습니다.'],
  ['각주 추가·본문 편집', '각주를 추가하거나 고쳤습니다.'],
  ['용지·여백 설정 변경', '용지나 여백을 바꿨습니다.'],
  ['머리말·꼬리말 변경', '머리글이나 바닥글을 바꿨습니다.'],
  ['메모 변경', '메모를 바꿨습니다.'],
  ['스타일 정의 변경', '스타일을 바꿨습니다.'],
  ['번호 정의 변경', '번호 매기기 형식을 바꿨습니다.'],
  ['변경 추적 설정 변경', '변경 내용 추적 설정을 바꿨습니다.'],
  ['문단·표 구조 추가 또는 삭제', '단락이나 표를 추가하거나 삭제했습니다.'],
  ['문단 서식·블록 순서·개체 속성 변경', '단락 서식, 순서 또는 개체 속성을 바꿨습니다.'],
  ['표 행 구조 변경', '표의 행을 추가하거나 삭제했습니다.'],
  ['표 행·열 속성 변경', '표의 행·열 속성을 바꿨습니다.'],
  ['셀 병합·너비·배경 속성 변경', '셀 병합·너비·음영을 바꿨습니다.'],
  ['새 글자·빈 문단 입력 또는 출처가 없는 붙여넣기', '새 텍스트나 빈 단락을 입력했거나 붙여 넣었습니다.'],
  ['원본 글자 조각 순서 변경', '텍스트의 순서를 바꿨습니다.'],
  ['필드·수식·그림 등 개체 변경', '필드·수식·그림 같은 개체를 바꿨습니다.'],
  ['글자 서식·하이퍼링크·변경 추적 내용 변경', '글자 서식, 하이퍼링크 또는 추적된 변경 내용을 바꿨습니다.'],
  ['필드·개체·탭·줄바꿈 삭제', '필드·개체·탭·줄 바꿈을 삭제했습니다.'],
  ['텍스트에 줄바꿈·탭·제어문자 포함', '텍스트에 줄 바꿈이나 탭이 들어 있습니다.'],
]);

// {text} for a known reason; {details} (shown under "자세한 정보") for any other.
export function describeSaveReason(reason) {
  const text = SAVE_REASON_TEXT.get(reason);
  return text ? { text } : { details: String(reason ?? '') };
}

export function savePlanLabel(mode, { isNew = false, pending = false } = {}) {
  if (pending) return '저장 방식 확인 중';
  switch (mode) {
    case 'original': return '변경 내용 없음';
    case 'precision': return '바꾼 텍스트만 반영';
    case 'comments': return '메모만 반영';
    case 'general': return isNew ? '새 문서 저장' : '저장할 때 확인';
    default: return '저장 상태 확인 필요';
  }
}

// The engine's read-only reasons the user may override, by their exact text.
export const EDITABLE_LOCK_REASONS = Object.freeze([
  '문서 보호가 설정되어 있어 읽기 전용으로 열었습니다.',
  '전자서명 문서는 서명 무효화를 방지하기 위해 읽기 전용으로 열었습니다.',
  '손상된 파일을 복구해 읽기 전용으로 열었습니다. 일부 내용이 빠졌을 수 있습니다.',
]);

export function canForceEdit(model, { isNew = false } = {}) {
  if (isNew || !model || model.readOnly !== true || !Array.isArray(model.warnings)) return false;
  return model.warnings.some((w) => EDITABLE_LOCK_REASONS.includes(w));
}

const WORD_EXTENSION = /\.(docx|dotx|docm|dotm|doc|dot)$/i;

// The saved file's name: unsafe characters replaced, cut to 180 characters, the source's package
// type as extension.
export function normaliseFileName(name, { type = 'docx', untitled = '새 문서' } = {}) {
  let base = typeof name === 'string' ? name : '';
  if (!base.trim()) base = `${untitled}.docx`;
  // eslint-disable-next-line no-control-regex
  base = base.replace(/[\\/:*?"<>|\u0000-\u001f\u007f]/g, '_');
  base = Array.from(base).slice(0, 180).join('');
  base = base.replace(WORD_EXTENSION, '');
  return `${base}.${type}`;
}
