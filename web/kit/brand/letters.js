// A monoline letter set for drawn lettering (the wordmark, the extension labels of the file
// tiles): no font is needed, so the drawings look the same everywhere. Each glyph is a path on
// a cap height of 10 units (y 0 at the top, 10 on the baseline) with its advance width.

export const GLYPHS = Object.freeze({
  A: [7.2, 'M0 10L3.6 0L7.2 10M1.35 6.4H5.85'],
  B: [6.6, 'M0 5H3.7A2.5 2.5 0 0 0 3.7 0H0V10H4.1A2.5 2.5 0 0 0 4.1 5'],
  C: [7, 'M6.9 1.2A4.2 5 0 1 0 6.9 8.8'],
  D: [7.2, 'M0 0H2.6A4.6 5 0 0 1 2.6 10H0Z'],
  E: [6, 'M6 0H0V10H6M0 5H5.2'],
  F: [6, 'M6 0H0V10M0 5H5.2'],
  H: [7, 'M0 0V10M7 0V10M0 5H7'],
  I: [0, 'M0 0V10'],
  J: [5, 'M5 0V7.4A2.5 2.6 0 0 1 0 7.4'],
  K: [6.8, 'M0 0V10M6.6 0L0 6.4M2.3 4.2L6.8 10'],
  L: [5.6, 'M0 0V10H5.6'],
  M: [8.4, 'M0 10V0L4.2 7.2L8.4 0V10'],
  N: [7, 'M0 10V0L7 10V0'],
  O: [9.2, 'M4.6 0A4.6 5 0 1 0 4.6 10A4.6 5 0 1 0 4.6 0Z'],
  P: [6.4, 'M0 10V0H3.8A2.6 2.6 0 0 1 3.8 5.2H0'],
  R: [6.6, 'M0 10V0H3.8A2.6 2.6 0 0 1 3.8 5.2H0M3.4 5.2L6.6 10'],
  S: [6.6, 'M6.2 1.6C5.4 0.5 4.3 0 3.2 0C1.4 0 0.3 1 0.3 2.6C0.3 4.3 2 4.8 3.4 5.2C5 5.6 6.6 6.1 6.6 7.6C6.6 9.2 5.2 10 3.4 10C2 10 0.8 9.5 0 8.3'],
  T: [7, 'M0 0H7M3.5 0V10'],
  U: [7, 'M0 0V6.5A3.5 3.5 0 0 0 7 6.5V0'],
  V: [7.2, 'M0 0L3.6 10L7.2 0'],
  W: [10, 'M0 0L2.4 10L5 2.4L7.6 10L10 0'],
  X: [6.6, 'M0 0L6.6 10M6.6 0L0 10'],
  Y: [6.8, 'M0 0L3.4 5L6.8 0M3.4 5V10'],
  e: [6.2, 'M0 6.4H6.2A3.1 3.6 0 1 0 5.1 9.16'],
  i: [0, 'M0 3V10M0 0.3V0.35'],
  t: [4.2, 'M1.5 0.6V8.2A1.8 1.8 0 0 0 3.3 10H4.2M0 3H4'],
  u: [6, 'M0 3V7A3 3 0 0 0 6 7M6 3V10'],
  ' ': [2.6, ''],
});

/**
 * Lays out a text: returns { d, width } with the path in letter units (cap height 10), letters
 * `gap` units apart. Unknown characters are an error, so that a label never silently loses one.
 */
export function letterPath(text, gap = 2.4) {
  let x = 0;
  const parts = [];
  for (const ch of String(text)) {
    const g = GLYPHS[ch];
    if (!g) throw new Error(`no drawn letter for "${ch}"`);
    const [w, d] = g;
    if (d) parts.push(shift(d, x));
    x += w + gap;
  }
  return { d: parts.join(''), width: Math.max(0, x - gap) };
}

const round = (n) => String(Math.round(n * 100) / 100);

// Moves a path of absolute commands (M L H V C A Z) right by dx.
function shift(d, dx) {
  const out = [];
  for (const [, cmd, args] of d.matchAll(/([MLHVCAZ])([^MLHVCAZ]*)/g)) {
    const n = args.trim() === '' ? [] : args.trim().split(/[\s,]+/).map(Number);
    let moved;
    if (cmd === 'H') moved = n.map((v) => v + dx);
    else if (cmd === 'V' || cmd === 'Z') moved = n;
    else if (cmd === 'A') moved = n.map((v, i) => (i % 7 === 5 ? v + dx : v));
    else moved = n.map((v, i) => (i % 2 === 0 ? v + dx : v));
    out.push(cmd + moved.map(round).join(' '));
  }
  return out.join('');
}
