// The task list and the task search, on the cases users type.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { CATS, POPULAR, SYNONYMS, TASKS } from '../../app/tasks.js';
import { searchTasks, searchWords } from '../../app/task-search.js';

const NAMES = { writer: 'KOVA Writer', spread: 'KOVA Spread', present: 'KOVA Present', pdf: 'KOVA PDF' };
const ids = (list) => list.map((t) => t.id);

test('the task table holds together', () => {
  const known = new Set(ids(TASKS));
  assert.equal(known.size, TASKS.length, 'ids are unique');
  assert.deepEqual(CATS.map((c) => c.id), ['', 'open', 'new', 'pdf', 'out']);
  for (const id of POPULAR) assert.ok(known.has(id), id);
  for (const lang of Object.keys(SYNONYMS)) assert.deepEqual(Object.keys(SYNONYMS[lang]).sort(), [...known].sort(), lang);
  for (const task of TASKS) {
    assert.equal(task.make, task.cat === 'new', task.id);
    assert.equal(task.steps.length, task.make ? 0 : 3, task.id);
    assert.ok(CATS.some((c) => c.id === task.cat), task.id);
  }
  assert.equal(TASKS.filter((t) => t.cat === 'pdf').length, 7);
});

test('query words: NFKC, lower case, split at spaces, commas, 、 and ·', () => {
  for (const [query, words] of [
    ['  PDF  서명 ', ['pdf', '서명']],
    ['ＰＤＦ,한글', ['pdf', '한글']],
    ['表、画像·PNG', ['表', '画像', 'png']],
    ['', []],
    [' , ', []],
  ]) {
    assert.deepEqual(searchWords(query), words, JSON.stringify(query));
  }
});

test('search results by language', () => {
  for (const [query, locale, want] of [
    ['pdf 서명', 'ko', ['sign']],
    ['pdf서명', 'ko', ['sign']],
    ['ppt', 'ko', ['ppt', 'new-deck', 'show']],
    ['merge', 'en', ['merge']],
    ['combine', 'en', ['merge']],
    ['combine', 'ko', []],
    ['結合', 'ja', ['merge']],
    ['spread', 'ko', ['excel', 'new-sheet', 'to-img']],
    ['', 'ko', []],
  ]) {
    assert.deepEqual(ids(searchTasks(TASKS, query, { locale, names: NAMES })), want, `${locale} ${query}`);
  }
  const pdf = ids(searchTasks(TASKS, 'pdf', { names: NAMES }));
  assert.equal(pdf.length, 9);
  assert.equal(pdf.at(-1), 'to-pdf');
});

test('the translated title and description are searched too', () => {
  const translate = (s) => (s === 'PDF 합치기' ? 'Fusionner des PDF' : s);
  assert.deepEqual(ids(searchTasks(TASKS, 'fusionner', { translate })), ['merge']);
});
