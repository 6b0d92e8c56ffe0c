// The RTF tokenizer with its bounds: at most 16 Mi characters, 2,000,000 tokens and 128 levels
// of groups. Tokens: {t: '{'} {t: '}'} {t: 'w', w: word, n: number|null} for control words and
// symbols, {t: 'x', v: byte} for \'hh, {t: 'c', v: text} for plain text.

export const MAX_CHARS = 16 * 1024 * 1024;
const MAX_TOKENS = 2_000_000;
const MAX_DEPTH = 128;

const isLetter = (c) => (c >= 97 && c <= 122) || (c >= 65 && c <= 90);
const isDigit = (c) => c >= 48 && c <= 57;
const HEX = /^[0-9a-fA-F]{2}$/;

/** Calls `emit(token)` for each token of `text`; `emit` may return a number of characters to skip (for \bin). */
export function lex(text, emit) {
  if (text.length > MAX_CHARS) throw new Error('RTF exceeds 16 MiB');
  if (!/^\s*\{\\rtf\d/.test(text.slice(0, 1024))) throw new Error('Invalid RTF header');
  let tokens = 0;
  let depth = 0;
  let i = 0;
  const count = () => {
    if (++tokens > MAX_TOKENS) throw new Error('RTF token limit exceeded');
  };
  while (i < text.length) {
    const c = text.charCodeAt(i);
    if (c === 123) {
      count();
      if (++depth > MAX_DEPTH) throw new Error('RTF nesting limit exceeded');
      emit({ t: '{' });
      i++;
    } else if (c === 125) {
      count();
      if (--depth < 0) throw new Error('Unbalanced RTF');
      emit({ t: '}' });
      i++;
      // Whatever follows the document group (padding, NUL bytes) is not part of it.
      if (depth === 0) return;
    } else if (c === 92) {
      count();
      if (i + 1 >= text.length) throw new Error('Truncated RTF escape');
      const d = text.charCodeAt(i + 1);
      if (isLetter(d)) {
        let j = i + 1;
        while (j < text.length && isLetter(text.charCodeAt(j)) && j - i <= 32) j++;
        const word = text.slice(i + 1, j);
        let k = j;
        if (text[k] === '-') k++;
        while (k < text.length && isDigit(text.charCodeAt(k)) && k - j < 11) k++;
        const digits = text.slice(j, k);
        let n = null;
        if (digits !== '' && digits !== '-') n = Number(digits);
        else k = j;
        if (text[k] === ' ') k++;
        i = k;
        const skip = emit({ t: 'w', w: word, n });
        if (skip !== undefined) {
          if (!Number.isSafeInteger(skip) || skip < 0 || i + skip > text.length) throw new Error('Invalid RTF binary length');
          i += skip;
        }
      } else if (d === 39) {
        const hex = text.slice(i + 2, i + 4);
        if (!HEX.test(hex)) throw new Error('Malformed RTF hex escape');
        emit({ t: 'x', v: parseInt(hex, 16) });
        i += 4;
      } else if (d === 10 || d === 13) {
        emit({ t: 'w', w: 'par', n: null });
        i += 2;
      } else {
        emit({ t: 'w', w: text[i + 1], n: null });
        i += 2;
      }
    } else if (c === 10 || c === 13) {
      i++;
    } else {
      let j = i;
      while (j < text.length) {
        const e = text.charCodeAt(j);
        if (e === 123 || e === 125 || e === 92 || e === 10 || e === 13) break;
        j++;
      }
      count();
      emit({ t: 'c', v: text.slice(i, j) });
      i = j;
    }
  }
  if (depth !== 0) throw new Error('Unbalanced RTF');
}
