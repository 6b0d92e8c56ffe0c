// HTML to paragraphs. The text is parsed as an inert document (no script runs, nothing loads)
// and only its text and basic marks are read.
import { disarmHandlers } from './html-handlers.js';

const MAX_CHARS = 16 * 1024 * 1024;
const DROP = new Set(['script', 'style', 'iframe', 'object', 'embed', 'link', 'meta', 'template', 'svg', 'math', 'img', 'noscript']);
const BLOCKS = new Set(['p', 'div', 'section', 'article', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'li', 'tr', 'blockquote', 'pre']);
const MARKS = { b: 'bold', strong: 'bold', i: 'italic', em: 'italic', u: 'underline', s: 'strike', strike: 'strike', del: 'strike' };

/** Paragraphs (lists of runs {text, marks}) of an HTML text. */
export function html(text) {
  const source = String(text);
  if (source.length > MAX_CHARS) throw new Error('HTML exceeds 16 MiB');
  const doc = new DOMParser().parseFromString(disarmHandlers(source), 'text/html');
  for (const el of [...doc.querySelectorAll([...DROP].join(','))]) el.remove();

  const paragraphs = [];
  let runs = [];
  let space = true; // the paragraph so far ends in white space (or is empty)
  const flush = () => {
    const last = runs.at(-1);
    if (last && last.text.endsWith(' ')) last.text = last.text.replace(/ +$/, '');
    runs = runs.filter((r) => r.text !== '');
    if (runs.length > 0) paragraphs.push(runs);
    runs = [];
    space = true;
  };
  const add = (value, marks, raw = false) => {
    let t = raw ? value : value.replace(/[ \t\n\r\f]+/g, ' ');
    if (space && !raw) t = t.replace(/^ +/, '');
    if (t === '') return;
    space = /[ \n\t]$/.test(t);
    const last = runs.at(-1);
    if (last && sameMarks(last.marks, marks)) last.text += t;
    else runs.push({ text: t, marks: { ...marks } });
  };
  const walk = (node, marks) => {
    for (let c = node.firstChild; c; c = c.nextSibling) {
      if (c.nodeType === 3) {
        add(c.nodeValue, marks);
        continue;
      }
      if (c.nodeType !== 1) continue;
      const tag = c.localName;
      if (tag === 'br') {
        const last = runs.at(-1);
        if (last) last.text = last.text.replace(/ +$/, '');
        add('\n', marks, true);
        continue;
      }
      const inner = { ...marks };
      if (MARKS[tag]) inner[MARKS[tag]] = true;
      const heading = /^h([1-6])$/.exec(tag);
      if (heading) {
        inner.bold = true;
        inner.size = 24 - 2 * (Number(heading[1]) - 1);
      }
      const block = BLOCKS.has(tag);
      if (block) flush();
      if (tag === 'li') add('• ', inner);
      walk(c, inner);
      if (tag === 'td' || tag === 'th') {
        const last = runs.at(-1);
        if (last) last.text = last.text.replace(/ +$/, '');
        add('\t', marks, true);
      }
      if (block) flush();
    }
  };
  walk(doc.body ?? doc.documentElement, {});
  flush();
  return paragraphs;
}

function sameMarks(a, b) {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const k of keys) if ((a[k] ?? false) !== (b[k] ?? false)) return false;
  return true;
}
