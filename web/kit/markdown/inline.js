// Runs as Markdown inline content. Marks are written as HTML tags so that they stay valid
// across adjacent style changes and inside table cells.
import { escape, html } from './escape.js';
import { safeUrl } from './url.js';

const WRAP = [
  ['bold', 'strong'],
  ['italic', 'em'],
  ['strike', 'del'],
  ['underline', 'u'],
  ['sup', 'sup'],
  ['sub', 'sub'],
];

export const noteId = (id) => String(id ?? '').replace(/[^A-Za-z0-9_-]/g, '_');

function run(r, asHtml) {
  const text = asHtml ? html : escape;
  if (r?.type === 'image') {
    const src = safeUrl(r.src, true);
    if (src) return `<img src="${html(src)}" alt="${html(r.alt ?? '')}" />`;
    return text(r.alt || '[그림]');
  }
  if (r?.type === 'break') return '<br />';
  if (r?.type === 'code') return `<code>${html(r.text ?? '')}</code>`;
  if (r?.type === 'footnote') return `[^${noteId(r.id)}]`;
  let out = String(r?.text ?? '')
    .split(/\r\n|\r|\n/)
    .map(text)
    .join('<br />');
  if (out === '') return '';
  const marks = r.marks ?? {};
  for (const [mark, tag] of WRAP) {
    if (marks[mark] || (mark === 'strike' && marks.strikethrough)) out = `<${tag}>${out}</${tag}>`;
  }
  const href = safeUrl(r.link, false);
  if (href) out = `<a href="${html(href)}">${out}</a>`;
  return out;
}

/** Runs (or a block with `inlines` or `text`) as inline Markdown, or as HTML when asHtml. */
export function inline(runs, asHtml = false) {
  return (runs ?? []).map((r) => run(r, asHtml)).join('');
}

/** The runs of a block: its `inlines`, else its `text` as one run. */
export function runsOf(block) {
  if (Array.isArray(block?.inlines)) return block.inlines;
  if (typeof block?.text === 'string') return [{ text: block.text }];
  return [];
}
