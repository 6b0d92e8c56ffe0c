// Checks a document model before the page adopts it (from the engine, a recovery copy or a
// shared copy). Throws an Error with the user-facing message.

export const MAX_TABLE_DEPTH = 64;
export const MAX_BLOCKS = 200000;

const BAD_MODEL = '문서 모델 형식이 잘못되었습니다.';
const BAD_BLOCK = '문서 블록 형식이 잘못되었습니다.';
const BAD_ROW = '표 행 형식이 잘못되었습니다.';
const BAD_CELL = '표 셀 형식이 잘못되었습니다.';
const TOO_DEEP = '문서의 표 중첩 깊이가 제한을 초과했습니다.';
const TOO_MANY = '문서의 블록 수가 제한을 초과했습니다.';

const notArray = (path) => `문서 구조 오류: ${path}는 배열이어야 합니다.`;
const badRuns = (id) => `단락 ${id}의 글자 항목 형식이 잘못되었습니다.`;

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

export function validateModel(model) {
  if (!isObject(model)) throw new Error(BAD_MODEL);
  if (!Array.isArray(model.blocks)) throw new Error(notArray('model.blocks'));
  let count = 0;
  // Block lists still to check, with their table depth.
  const stack = [{ blocks: model.blocks, depth: 0 }];
  while (stack.length) {
    const { blocks, depth } = stack.pop();
    for (const block of blocks) {
      if (!isObject(block)) throw new Error(BAD_BLOCK);
      if (++count > MAX_BLOCKS) throw new Error(TOO_MANY);
      if (block.type === 'paragraph') {
        if (!Array.isArray(block.runs) || !block.runs.every(isObject)) throw new Error(badRuns(block.id));
      } else if (block.type === 'table') {
        if (depth + 1 > MAX_TABLE_DEPTH) throw new Error(TOO_DEEP);
        if (!Array.isArray(block.rows)) throw new Error(notArray('table.rows'));
        for (const row of block.rows) {
          if (!isObject(row)) throw new Error(BAD_ROW);
          if (!Array.isArray(row.cells)) throw new Error(notArray('row.cells'));
          for (const cell of row.cells) {
            if (!isObject(cell)) throw new Error(BAD_CELL);
            if (!Array.isArray(cell.blocks)) throw new Error(notArray('cell.blocks'));
            stack.push({ blocks: cell.blocks, depth: depth + 1 });
          }
        }
      }
    }
  }
  return model;
}
