// What a tab shows: its title without an editor's product suffix, and the colours taken from
// its editor's header.

export const DARK_TEXT = Object.freeze({ writer: '#003c95', spread: '#04592a', present: '#880053', pdf: '#8f0721', open: '#470db5' });

/** The tab title: the name without a trailing " - KOVA <word>" (also "–", "—" or "|"). */
export function tabTitle(name) {
  return String(name ?? '').replace(/\s+[-–—|]\s+KOVA\s+\S+$/u, '');
}

/** Relative luminance on 0..1 of 0..255 channels, as the tab colour rule weighs them. */
export const luminance = ({ r, g, b }) => (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;

/** Tab colours for an opaque header colour: white text on dark headers, else the product's dark text. */
export function tabColours(rgba, rail) {
  const bg = `rgb(${rgba.r}, ${rgba.g}, ${rgba.b})`;
  const fg = luminance(rgba) <= 0.6 ? '#ffffff' : DARK_TEXT[rail] ?? DARK_TEXT.writer;
  return { bg, fg };
}

/** The tab index a key moves to for a Ctrl+Shift key, or null. */
export function moveTarget(key, index, count) {
  switch (key) {
    case 'ArrowRight':
      return Math.min(count - 1, index + 1);
    case 'ArrowLeft':
      return Math.max(0, index - 1);
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}

/** The tab index focus goes to for a plain key (wrapping arrows), or null. */
export function focusTarget(key, index, count) {
  switch (key) {
    case 'ArrowRight':
      return (index + 1) % count;
    case 'ArrowLeft':
      return (index - 1 + count) % count;
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}
