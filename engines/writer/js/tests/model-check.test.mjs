import { test } from 'node:test';
import assert from 'node:assert/strict';
import { validateModel, MAX_BLOCKS } from '../model-check.js';

const p = (id, runs = []) => ({ id, type: 'paragraph', runs });
const table = (cells) => ({ id: 't', type: 'table', rows: [{ cells }] });

function nested(depth) {
  let blocks = [p('leaf')];
  for (let i = 0; i < depth; i++) blocks = [table([{ blocks }])];
  return { blocks };
}

test('model invariants and their messages', () => {
  const cases = [
    [[], '문서 모델 형식이 잘못되었습니다.'],
    [null, '문서 모델 형식이 잘못되었습니다.'],
    [{}, '문서 구조 오류: model.blocks는 배열이어야 합니다.'],
    [{ blocks: [1] }, '문서 블록 형식이 잘못되었습니다.'],
    [{ blocks: [p('p7', [{ type: 'text' }, 'x'])] }, '단락 p7의 글자 항목 형식이 잘못되었습니다.'],
    [{ blocks: [{ id: 'p8', type: 'paragraph' }] }, '단락 p8의 글자 항목 형식이 잘못되었습니다.'],
    [{ blocks: [{ type: 'table' }] }, '문서 구조 오류: table.rows는 배열이어야 합니다.'],
    [{ blocks: [{ type: 'table', rows: [[]] }] }, '표 행 형식이 잘못되었습니다.'],
    [{ blocks: [{ type: 'table', rows: [{}] }] }, '문서 구조 오류: row.cells는 배열이어야 합니다.'],
    [{ blocks: [table([null])] }, '표 셀 형식이 잘못되었습니다.'],
    [{ blocks: [table([{}])] }, '문서 구조 오류: cell.blocks는 배열이어야 합니다.'],
    [{ blocks: [table([{ blocks: [7] }])] }, '문서 블록 형식이 잘못되었습니다.'],
    [nested(65), '문서의 표 중첩 깊이가 제한을 초과했습니다.'],
    [{ blocks: Array.from({ length: MAX_BLOCKS + 1 }, (_, i) => p(`p${i}`)) }, '문서의 블록 수가 제한을 초과했습니다.'],
  ];
  for (const [model, message] of cases) assert.throws(() => validateModel(model), { message }, message);
});

test('valid models pass, engine-opaque blocks included', () => {
  const model = nested(64);
  model.blocks.push({ id: 'o', type: 'opaque', kind: 'contentControl' }, p('x', [{ type: 'image', src: 'data:image/png;base64,' }]));
  assert.equal(validateModel(model), model);
  assert.doesNotThrow(() => validateModel({ blocks: Array.from({ length: MAX_BLOCKS }, (_, i) => p(`p${i}`)) }));
});
