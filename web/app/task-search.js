// Task search: every query word must be found in what a task is known by, in any of its
// languages, with white space ignored (so "pdf서명" finds the signing task).
import { SYNONYMS } from './tasks.js';

const SPLIT = /[\s,、·]+/u;
const fold = (text) => String(text ?? '').normalize('NFKC').toLowerCase();

/** The words of a query: NFKC, lower case, split at white space, commas, "、" and "·". */
export function searchWords(query) {
  return fold(query)
    .split(SPLIT)
    .filter((w) => w !== '');
}

/** The text a task is matched against, without white space. */
export function haystack(task, { locale = 'ko', translate = (s) => s, names = {} } = {}) {
  const lang = String(locale ?? 'ko').slice(0, 2);
  const parts = [
    translate(task.t),
    translate(task.d),
    task.t,
    task.d,
    task.kw,
    ...(task.f ?? []),
    names[task.app] ?? '',
    SYNONYMS[lang]?.[task.id] ?? '',
  ];
  return fold(parts.join(' ')).replace(/\s+/gu, '');
}

/** The tasks that match every word of the query, in list order; none for an empty query. */
export function searchTasks(tasks, query, options = {}) {
  const words = searchWords(query);
  if (words.length === 0) return [];
  return tasks.filter((task) => {
    const hay = haystack(task, options);
    return words.every((w) => hay.includes(w));
  });
}
