// Blank paper for notes: the ruling of each template, and the page-only PDF a blank-paper notebook
// is shown on (the editor's page view draws PDF pages; the paper itself is drawn with the ink).
import { PAPERS, TEMPLATES } from './model.js';

const RULE = '#c9d3e3';

function rows(out, { from, to, step, x1, x2, width = 0.5, color = RULE }) {
  for (let y = from; y <= to + 1e-6; y += step) out.lines.push({ x1, y1: y, x2, y2: y, width, color });
}

/**
 * The ruling of `template` on a page of w × h points, from the top left:
 * {lines: [{x1, y1, x2, y2, width, color}], dots: [{x, y, r, color}]}. Unknown templates are plain.
 */
export function templateMarks(template, w, h) {
  const out = { lines: [], dots: [] };
  switch (template) {
    case 'narrow':
      rows(out, { from: 56, to: h - 30, step: 17, x1: 30, x2: w - 30 });
      break;
    case 'lined':
      rows(out, { from: 64, to: h - 36, step: 22, x1: 36, x2: w - 36 });
      out.lines.push({ x1: 72, y1: 36, x2: 72, y2: h - 36, width: 0.6, color: '#e8a2a8' });
      break;
    case 'cornell':
      rows(out, { from: 72, to: h - 150, step: 22, x1: 0, x2: w });
      out.lines.push(
        { x1: 150, y1: 0, x2: 150, y2: h - 150, width: 0.8, color: RULE },
        { x1: 0, y1: h - 150, x2: w, y2: h - 150, width: 0.8, color: RULE },
        { x1: 0, y1: 52, x2: w, y2: 52, width: 0.8, color: RULE },
      );
      break;
    case 'grid':
      for (let x = 14.17; x < w; x += 14.17) out.lines.push({ x1: x, y1: 0, x2: x, y2: h, width: 0.4, color: '#dfe5ef' });
      for (let y = 14.17; y < h; y += 14.17) out.lines.push({ x1: 0, y1: y, x2: w, y2: y, width: 0.4, color: '#dfe5ef' });
      break;
    case 'dot':
      for (let y = 14.17; y < h; y += 14.17) for (let x = 14.17; x < w; x += 14.17) out.dots.push({ x, y, r: 0.75, color: '#b9c0cc' });
      break;
    default:
      break;
  }
  return out;
}

/** A template key from the list, else "plain"; a paper name from the list, else "A4". */
export const templateOf = (t) => (typeof t === 'string' && Object.hasOwn(TEMPLATES, t) ? t : 'plain');
export const paperOf = (p) => (typeof p === 'string' && Object.hasOwn(PAPERS, p) ? p : 'A4');

const num = (n) => String(Math.round(n * 100) / 100);

/** A PDF of empty pages, one per size {width, height} in points. Every part is ASCII. */
export function blankPdf(sizes) {
  const n = sizes.length;
  const count = 3 + n;
  const offsets = new Array(count).fill(0);
  let text = '%PDF-1.4\n';
  const obj = (id, body) => {
    offsets[id] = text.length;
    text += `${id} 0 obj\n${body}\nendobj\n`;
  };
  obj(1, '<< /Type /Catalog /Pages 2 0 R >>');
  obj(2, `<< /Type /Pages /Count ${n} /Kids [${sizes.map((_, i) => `${3 + i} 0 R`).join(' ')}] >>`);
  sizes.forEach((s, i) => obj(3 + i, `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${num(s.width)} ${num(s.height)}] /Resources << >> >>`));
  const xref = text.length;
  text += `xref\n0 ${count}\n0000000000 65535 f \n`;
  for (let i = 1; i < count; i++) text += `${String(offsets[i]).padStart(10, '0')} 00000 n \n`;
  text += `trailer\n<< /Size ${count} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return new TextEncoder().encode(text);
}
