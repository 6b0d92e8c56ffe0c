// Escaping for Markdown text and for HTML text inside the Markdown.

const ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
const SPECIAL = /[\\`*_[\]{}()#+.!|~>-]/g;

/** HTML text: entity escapes only. */
export function html(text) {
  return String(text ?? '').replace(/[&<>"]/g, (c) => ENTITIES[c]);
}

/**
 * Markdown text that stays text: entities, then a backslash before every mark character, then
 * tabs and line-leading runs of four or more spaces as character references (after the
 * backslash pass, whose "#" would otherwise break them).
 */
export function escape(text) {
  return html(text)
    .replace(SPECIAL, '\\$&')
    .replace(/\t/g, '&#9;')
    .replace(/^ {4,}/gm, (m) => '&#32;'.repeat(m.length));
}
