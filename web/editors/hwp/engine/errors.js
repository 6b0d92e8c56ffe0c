// Errors the engine throws. Messages are shown to the user as they are; a size refusal keeps the
// words "byte limit" so callers can tell it apart without parsing Korean text.

export const LIMITS = Object.freeze({
  document: 512 * 1024 * 1024, // whole HWP/HWPX/HML input
  stream: 256 * 1024 * 1024, // one decompressed HWP body/DocInfo stream
  xmlEntry: 256 * 1024 * 1024, // one HWPX XML entry after inflating
});

export class HwpError extends Error {
  constructor(message, code = 'HWP_ERROR') {
    super(message);
    this.name = 'HwpError';
    this.code = code;
  }
}

export function limitError(limit) {
  return new HwpError(`문서가 너무 큽니다 (byte limit ${limit} 초과).`, 'BYTE_LIMIT');
}

export const MESSAGES = Object.freeze({
  encrypted: '암호가 걸린 한글 문서는 열 수 없습니다.',
  distribution: '배포용 한글 문서는 열 수 없습니다.',
  unknownFormat: '한글 문서(HWP, HWPX, HML)가 아닙니다.',
  damaged: '한글 문서가 손상되어 열 수 없습니다.',
  unsupportedVersion: '지원하지 않는 한글 문서 버전입니다.',
  badPosition: '문서 위치가 올바르지 않습니다.',
  mergedCells: '합쳐진 셀이 있는 범위는 정렬할 수 없습니다.',
  badPicture: '그림 파일(PNG, JPEG, GIF, BMP, WebP)이 아니거나 크기가 올바르지 않습니다.',
});

export function fail(key, code = 'HWP_ERROR') {
  return new HwpError(MESSAGES[key], code);
}

// Tables inside cells nest; past a sane depth the file is treated as damaged (the layout and the
// writers recurse as well).
const MAX_TABLE_NESTING = 16;

/** Runs `read` one table level deeper on the reader's context; too deep is a damaged file. */
export function nestedTable(ctx, read) {
  ctx.depth = (ctx.depth || 0) + 1;
  try {
    if (ctx.depth > MAX_TABLE_NESTING) throw fail('damaged', 'DAMAGED');
    return read();
  } finally {
    ctx.depth--;
  }
}
