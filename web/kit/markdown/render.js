// Blocks as Markdown (or as HTML, inside HTML tables).
import { html } from './escape.js';
import { inline, noteId, runsOf } from './inline.js';

const BULLETS = new Set(['-', '•', '●', '◦', '▪']);
const TEXT_TYPES = new Set(['paragraph', 'heading', 'list', 'quote']);

export const isTextBlock = (b) => TEXT_TYPES.has(b?.type) || b?.type === undefined;

function listMarker(block, asHtml) {
  const shown = String(block.marker ?? '').trim();
  if (shown !== '' && !/^\d+[.)]?$/.test(shown) && !BULLETS.has(shown)) return `${asHtml ? html(shown) : inline([{ text: shown }])} `;
  if (block.ordered) {
    const n = Number.isSafeInteger(block.number) ? block.number : Number.parseInt(shown, 10) || 1;
    return `${n}. `;
  }
  return '- ';
}

/** One block alone. */
export function render(block, asHtml = false) {
  const text = () => inline(runsOf(block), asHtml);
  switch (block?.type) {
    case 'anchor':
      return `<a id="${html(block.id ?? '')}"></a>`;
    case 'table':
      return table(block, asHtml);
    case 'footnote': {
      const body = Array.isArray(block.blocks) ? block.blocks.map((b) => render(b, asHtml)).join('\n\n') : text();
      return `[^${noteId(block.noteId)}]: ${body.split('\n').join('\n    ')}`;
    }
    case 'heading': {
      const level = Math.min(6, Math.max(1, Number.isInteger(block.level) ? block.level : 2));
      return asHtml ? `<h${level}>${text()}</h${level}>` : `${'#'.repeat(level)} ${text()}`;
    }
    case 'list': {
      const marker = listMarker(block, asHtml);
      if (asHtml) return `<div>${marker}${text()}</div>`;
      const level = Math.min(8, Math.max(0, Number.isInteger(block.level) ? block.level : 0));
      return `${'    '.repeat(level)}${marker}${text()}`;
    }
    case 'quote':
      return asHtml ? `<blockquote>${text()}</blockquote>` : `> ${text()}`;
    default:
      return text();
  }
}

function cellContent(cell, asHtml) {
  if (Array.isArray(cell?.blocks)) return cell.blocks.map((b) => render(b, asHtml)).join('<br />');
  return inline(runsOf(cell), asHtml);
}

function simple(block) {
  const rows = block.rows ?? [];
  if (!block.header || rows.length === 0) return false;
  const width = rows[0].length;
  return rows.every(
    (row) =>
      row.length === width &&
      row.every((c) => !c?.covered && (c?.rowSpan ?? 1) <= 1 && (c?.colSpan ?? 1) <= 1 && !(c?.blocks ?? []).some((b) => b?.type === 'table')),
  );
}

/** A table: a pipe table when it is plain enough, else an HTML table. */
export function table(block, asHtml = false) {
  const rows = block.rows ?? [];
  if (!asHtml && simple(block)) {
    const line = (row) => `| ${row.map((c) => cellContent(c, false).replace(/\r?\n/g, '<br>')).join(' | ')} |`;
    return [line(rows[0]), `| ${rows[0].map(() => '---').join(' | ')} |`, ...rows.slice(1).map(line)].join('\n');
  }
  const out = ['<table>'];
  rows.forEach((row, r) => {
    const tag = block.header && r === 0 ? 'th' : 'td';
    const cells = row
      .filter((c) => !c?.covered)
      .map((c) => {
        const rs = (c?.rowSpan ?? 1) > 1 ? ` rowspan="${c.rowSpan}"` : '';
        const cs = (c?.colSpan ?? 1) > 1 ? ` colspan="${c.colSpan}"` : '';
        return `<${tag}${rs}${cs}>${cellContent(c, true).replace(/\r?\n/g, '<br />')}</${tag}>`;
      });
    out.push(`<tr>${cells.join('')}</tr>`);
  });
  out.push('</table>');
  return out.join('\n');
}
