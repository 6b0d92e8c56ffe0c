// Per-format allowances, the limits nothing can pass, and the sentences that explain them.

const MiB = 1_048_576;

const freezeAll = (table) => Object.freeze(Object.fromEntries(Object.entries(table).map(([k, v]) => [k, Object.freeze(v)])));

/** The normal allowance per kind and metric; a metric missing here is never limited. */
export const policies = freezeAll({
  xlsx: { file: 30 * MiB, entry: 24 * MiB, total: 96 * MiB, entries: 3_000, cells: 40_000, sheets: 20 },
  docx: {
    file: 64 * MiB, entry: 64 * MiB, total: 256 * MiB, entries: 8_192,
    blocks: 100_000, xmlElements: 600_000, pages: 1_000, layoutMs: 30_000,
  },
  pptx: { file: 256 * MiB, entry: 128 * MiB, total: 512 * MiB, entries: 20_000, slides: 4_000 },
  pdf: { file: 256 * MiB },
  hwp: { file: 128 * MiB },
  jtd: { file: 16 * MiB, pages: 1_000 },
  md: { file: 64 * MiB },
  hwpx: { file: 128 * MiB, entry: 64 * MiB, total: 1_024 * MiB, entries: 20_000 },
  legacy: { file: 128 * MiB },
});

/** What the browser can hold at all, whatever the user agrees to. */
export const platformLimits = Object.freeze({ file: 2_048 * MiB, entry: 2_048 * MiB });

/** What each engine can read at all. */
export const engineLimits = Object.freeze([
  { kind: 'hwpx', metric: 'entry', limit: 256 * MiB, reason: '한글 문서 엔진이 내부 XML 항목 하나를 256 MiB까지만 읽을 수 있습니다' },
  { kind: 'docx', metric: 'file', limit: 256 * MiB, reason: 'Word 문서 엔진이 파일 하나를 256 MiB까지만 읽을 수 있습니다' },
  { kind: 'docx', metric: 'entries', limit: 32_768, reason: 'Word 문서 엔진이 내부 항목을 32,768개까지만 읽을 수 있습니다' },
  { kind: 'docx', metric: 'xmlElements', limit: 2_400_000, reason: 'Word 문서 엔진이 문서 구성 정보를 240만 개까지만 읽을 수 있습니다' },
].map(Object.freeze));

export function engineLimit(kind, metric) {
  return engineLimits.find((l) => l.kind === kind && l.metric === metric) ?? null;
}

export function recommendedCeiling(kind, metric, normal) {
  if (kind === 'xlsx' && metric === 'sheets') return 100;
  return 4 * normal;
}

export function adviceFor(kind) {
  if (kind === 'hwpx') return '문서를 나누어 저장하거나 한컴오피스에서 열어 주세요.';
  if (kind === 'docx') return '문서를 나누어 저장하거나 Microsoft Word에서 열어 주세요.';
  return '문서를 나누어 저장한 뒤 열어 주세요.';
}

export const METRIC_LABELS = Object.freeze({
  file: '파일 크기',
  entry: '압축 해제한 내부 항목',
  total: '압축 해제한 전체 크기',
  entries: '내부 항목 수',
  cells: '전체 셀 수',
  sheets: '시트 수',
  blocks: '문단·표 등 구성 요소 수',
  xmlElements: '문서 구성 정보 수',
  slides: '슬라이드 수',
  pages: '계산한 페이지 수',
  layoutMs: '페이지 계산 시간',
});

export const KIND_LABELS = Object.freeze({
  docx: 'Word 문서',
  xlsx: 'Excel 통합 문서',
  pptx: 'PowerPoint 프레젠테이션',
  pdf: 'PDF 문서',
  hwp: '한글 문서',
  hwpx: '한글 문서',
  legacy: '이전 Office 문서',
});

const BYTE_METRICS = new Set(['file', 'entry', 'total']);

/** A value of a metric as the user reads it, in the given locale ("ko" when none). */
export function formatValue(metric, value, locale = 'ko') {
  const ko = String(locale).toLowerCase().startsWith('ko');
  if (!Number.isFinite(value)) return String(value);
  if (metric === 'layoutMs') {
    const s = Math.round(value / 1000);
    return ko ? `${s}초` : `${s} s`; // i18n-skip: the unit of the Korean form
  }
  if (BYTE_METRICS.has(metric)) return `${(value / MiB).toFixed(1)} MiB`;
  let grouped;
  try {
    grouped = new Intl.NumberFormat(locale).format(value);
  } catch {
    grouped = new Intl.NumberFormat('ko').format(value);
  }
  return ko ? `${grouped}개` : grouped; // i18n-skip: the counter of the Korean form
}

/** The refusal for a value over an engine limit; `reason` and `advice` as shown. */
export function engineRefusal(label, value, reason, advice) {
  return `${label}(${value})가 너무 커서 열 수 없습니다. ${reason}. ${advice}`;
}

export function platformRefusal(label, value, limit) {
  return `${label}(${value})가 브라우저에서 한 번에 다룰 수 있는 크기(${limit})를 넘어 열 수 없습니다. 파일을 나누거나 데스크톱 앱에서 열어 주세요.`;
}

/** The consent question; `level` "beyond" is the second, stronger one. */
export function consentQuestion({ metric, level, label, value, normal, ceiling }) {
  if (level === 'beyond') {
    // One template: the catalog translates whole sentences.
    return `${label}가 권장 상한(${ceiling})을 넘습니다: ${value}. 이 기기에서 매우 느리거나, 메모리가 부족해 열기에 실패하거나 화면이 멈출 수 있습니다. 편집 중인 다른 문서는 저장해 두는 것이 좋습니다. 그래도 열까요?`;
  }
  if (metric === 'sheets') {
    return `이 파일에는 시트가 ${value} 있습니다. 시트가 ${normal}를 넘으면 열기·편집이 느려지거나 메모리 부족으로 문제가 생길 수 있습니다. 계속 열까요?`;
  }
  return `${label}가 기본 허용량(${normal})을 넘습니다: ${value}. 파일이 커서 읽는 데 시간이 오래 걸리거나 열리지 않을 수 있습니다. 계속 열까요?`;
}
