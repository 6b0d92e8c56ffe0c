import { test } from 'node:test';
import assert from 'node:assert/strict';
import { canForceEdit, describeSaveReason, normaliseFileName, savePlanLabel, EDITABLE_LOCK_REASONS } from '../save-texts.js';

test('file names are made safe and typed by the source package', () => {
  const cases = [
    ['', {}, '새 문서.docx'],
    ['   ', { untitled: 'Untitled' }, 'Untitled.docx'],
    ['보고서.docx', {}, '보고서.docx'],
    ['a/b\\c:d*e?f"g<h>i|j\u0001k.DOCX', {}, 'a_b_c_d_e_f_g_h_i_j_k.docx'],
    ['macro.docm', { type: 'docm' }, 'macro.docm'],
    ['old.doc', {}, 'old.docx'],
    ['template.dotx', { type: 'dotx' }, 'template.dotx'],
    ['notes.txt', {}, 'notes.txt.docx'],
    ['가'.repeat(200) + '.docx', {}, '가'.repeat(180) + '.docx'],
  ];
  for (const [name, opts, want] of cases) assert.equal(normaliseFileName(name, opts), want, name);
});

test('save reasons, plan labels and the three read-only sentences', () => {
  assert.deepEqual(describeSaveReason('메모 변경'), { text: '메모를 바꿨습니다.' });
  assert.deepEqual(describeSaveReason('정밀 저장 크기 제한 초과'), { details: '정밀 저장 크기 제한 초과' });
  assert.equal(savePlanLabel('general', { isNew: true }), '새 문서 저장');
  assert.equal(savePlanLabel('general'), '저장할 때 확인');
  assert.equal(savePlanLabel('error'), '저장 상태 확인 필요');
  assert.equal(savePlanLabel('precision', { pending: true }), '저장 방식 확인 중');
  for (const reason of EDITABLE_LOCK_REASONS) {
    assert.equal(canForceEdit({ readOnly: true, warnings: ['x', reason] }), true);
    assert.equal(canForceEdit({ readOnly: true, warnings: [reason] }, { isNew: true }), false);
    assert.equal(canForceEdit({ readOnly: false, warnings: [reason] }), false);
  }
  assert.equal(canForceEdit({ readOnly: true, warnings: ['읽기 전용으로 열었습니다.'] }), false);
});
