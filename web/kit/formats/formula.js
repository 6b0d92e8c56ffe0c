// OpenFormula ("of:=SUM([.A1:.B2];3)") to A1 form and back, for local references only.

const LOCAL_REF = /^\.(\$?[A-Za-z]{1,3}\$?\d+)(?::\.(\$?[A-Za-z]{1,3}\$?\d+))?$/;

/** An OpenFormula text in A1 form ("=SUM(A1:B2,3)"). */
export function odfFormula(value) {
  const text = String(value ?? '');
  if (!text.startsWith('of:=')) throw new Error('Unsupported OpenFormula prefix');
  let out = '=';
  for (let i = 4; i < text.length; ) {
    const c = text[i];
    if (c === '"') {
      const end = stringEnd(text, i, 'Unterminated OpenFormula string');
      out += text.slice(i, end);
      i = end;
    } else if (c === '[') {
      const close = text.indexOf(']', i);
      if (close < 0) throw new Error('Invalid OpenFormula reference');
      const m = LOCAL_REF.exec(text.slice(i + 1, close));
      if (!m) throw new Error('Only local OpenFormula A1 references can be converted');
      out += m[2] ? `${m[1]}:${m[2]}` : m[1];
      i = close + 1;
    } else {
      out += c === ';' ? ',' : c;
      i++;
    }
  }
  return out;
}

// The index after a string literal starting at `i` (quotes inside are doubled).
function stringEnd(text, i, message) {
  for (let j = i + 1; j < text.length; j++) {
    if (text[j] !== '"') continue;
    if (text[j + 1] === '"') j++;
    else return j + 1;
  }
  throw new Error(message);
}

const A1 = /\$?[A-Za-z]{1,3}\$?\d+(?::\$?[A-Za-z]{1,3}\$?\d+)?/y;
const WORD = /[A-Za-z0-9_.]/;

/** An A1 formula ("=SUM(A1:B2,3)") as OpenFormula ("of:=SUM([.A1:.B2];3)"). */
export function formulaToOdf(value) {
  let text = String(value ?? '');
  if (text.startsWith('=')) text = text.slice(1);
  let out = '';
  for (let i = 0; i < text.length; ) {
    const c = text[i];
    if (c === '"') {
      const end = stringEnd(text, i, 'Unterminated formula string');
      out += text.slice(i, end);
      i = end;
      continue;
    }
    if (c === '!' || c === '[' || c === ']' || c === "'") throw new Error('ODF export supports local A1 formula references only');
    if (/[A-Za-z$]/.test(c) && (i === 0 || !WORD.test(text[i - 1]))) {
      A1.lastIndex = i;
      const m = A1.exec(text);
      if (m) {
        const after = text[i + m[0].length] ?? '';
        if (!/[A-Za-z0-9_(]/.test(after)) {
          out += `[${m[0].split(':').map((r) => `.${r}`).join(':')}]`;
          i += m[0].length;
          continue;
        }
      }
      // A function or name: copy the whole word so that its tail is not read as a reference.
      const word = /^[A-Za-z0-9_.$]+/.exec(text.slice(i))[0];
      out += word;
      i += word.length;
      continue;
    }
    out += c === ',' ? ';' : c;
    i++;
  }
  return `of:=${out}`;
}
