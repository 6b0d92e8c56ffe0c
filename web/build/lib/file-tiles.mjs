// Generates kit/file-tiles.svg, the sprite of file illustrations of the site pages: five
// file-kind symbols (k-<kind>) and one extension label (l-<ext>) for every extension the suite
// opens, lettered with the kit's drawn letters. Run after changing the list:
//   node build/lib/file-tiles.mjs > kit/file-tiles.svg
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { letterPath } from '../../kit/brand/letters.js';
import { tint } from '../../kit/brand/marks.js';

export const KIND_COLORS = { document: '#2270ED', text: '#5F6B7A', spread: '#23B861', present: '#FF51AB', pdf: '#EF394C' };

export const EXTENSIONS = {
  document: ['hwp', 'hwpx', 'docx', 'dotx', 'docm', 'dotm', 'doc', 'dot', 'jtd', 'jtt', 'jtdc', 'jttc', 'odt', 'ott', 'rtf', 'hml'],
  text: ['md', 'markdown', 'mdown', 'mkd', 'mkdn', 'mdwn', 'mdtxt', 'mdtext', 'mdx', 'txt', 'html', 'htm'],
  spread: ['cell', 'xlsx', 'xlsm', 'xlsb', 'xltx', 'xltm', 'xls', 'xlt', 'csv', 'tsv', 'ods', 'ots'],
  present: ['show', 'pptx', 'pptm', 'ppsx', 'ppsm', 'potx', 'potm', 'ppt', 'pps', 'pot', 'odp', 'otp', 'thmx'],
  pdf: ['pdf'],
};

const PAGE = 'M8 2H25L38 15V42A4 4 0 0 1 34 46H8A4 4 0 0 1 4 42V6A4 4 0 0 1 8 2Z';
const FOLD = 'M25 2V11A4 4 0 0 0 29 15H38Z';
const line = (d, w = 3) => `<path d="${d}" fill="none" stroke="#fff" stroke-width="${w}" stroke-linecap="round" stroke-linejoin="round"/>`;
const EMBLEMS = {
  document: line('M11 24H30M11 30H30M11 36H23'),
  text: line('M11 24H23M11 30H29M11 36H19', 2.4),
  spread: line('M12 22H29A1.5 1.5 0 0 1 30.5 23.5V37.5A1.5 1.5 0 0 1 29 39H12A1.5 1.5 0 0 1 10.5 37.5V23.5A1.5 1.5 0 0 1 12 22ZM10.5 30.5H30.5M18 22V39', 2.6),
  present: `${line('M20.5 23A8 8 0 1 0 28.5 31', 3)}<path d="M23 20.5A8.5 8.5 0 0 1 31 28.5H23Z" fill="#fff"/>`,
  pdf: line('M14.5 38V24H19.5A4 4 0 0 1 19.5 32H14.5M24.5 38V24H26A7 7 0 0 1 26 38Z', 2.6),
};

function kindSymbol(kind) {
  const color = KIND_COLORS[kind];
  return (
    `<symbol id="k-${kind}" viewBox="0 0 42 48"><path d="${PAGE}" fill="${color}"/>` +
    `<path d="${FOLD}" fill="${tint(color, 0.45)}"/>${EMBLEMS[kind]}</symbol>`
  );
}

const r2 = (n) => Math.round(n * 100) / 100;

function labelSymbol(ext, kind) {
  const scale = 0.8;
  const stroke = 1.5;
  const { d, width } = letterPath(ext.toUpperCase(), 2.2);
  const pad = 5;
  const w = r2(pad * 2 + width * scale);
  return (
    `<symbol id="l-${ext}" viewBox="0 0 ${w} 16"><rect width="${w}" height="16" rx="4" fill="${KIND_COLORS[kind]}"/>` +
    `<path transform="translate(${pad} 4) scale(${scale})" d="${d}" fill="none" stroke="#fff" stroke-width="${r2(stroke / scale)}" ` +
    `stroke-linecap="round" stroke-linejoin="round"/></symbol>`
  );
}

export function fileTilesSvg() {
  const parts = Object.keys(KIND_COLORS).map(kindSymbol);
  for (const [kind, list] of Object.entries(EXTENSIONS)) for (const ext of list) parts.push(labelSymbol(ext, kind));
  return `<svg xmlns="http://www.w3.org/2000/svg" aria-hidden="true" style="display:none">\n${parts.join('\n')}\n</svg>\n`;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  process.stdout.write(fileTilesSvg());
}
