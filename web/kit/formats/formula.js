// OpenFormula ("of:=SUM([.A1:.B2];3)", "of:=[$매출.A1]*2") to A1 form, and A1 formulas with local
// references back to OpenFormula.

const CELL = /^\$?[A-Za-z]{1,3}\$?\d+$/;

// One side of a reference: an optional sheet ("$Name", "Name" or "'It''s'"), a dot, a cell.
function refPart(text) {
  let sheet = null;
  let rest = text;
  if (rest.startsWith('$')) rest = rest.slice(1);
  if (rest.startsWith("'")) {
    let j = 1;
    let name = '';
    for (; j < rest.length; j++) {
      if (rest[j] !== "'") name += rest[j];
      else if (rest[j + 1] === "'") {
        name += "'";
        j++;
      } else break;
    }
    if (j >= rest.length) return null;
    sheet = name;
    rest = rest.slice(j + 1);
  } else if (!rest.startsWith('.')) {
    const dot = rest.lastIndexOf('.');
    if (dot <= 0) return null;
    sheet = rest.slice(0, dot);
    rest = rest.slice(dot);
  }
  if (!rest.startsWith('.') || !CELL.test(rest.slice(1))) return null;
  return { sheet, cell: rest.slice(1) };
}

// A sheet name as an A1 formula writes it: quoted unless it is a plain ASCII word.
const sheetPrefix = (name) => (/^[A-Za-z_][A-Za-z0-9_]*$/.test(name) && !/^[A-Za-z]{1,3}\d+$/.test(name) ? `${name}!` : `'${name.replace(/'/g, "''")}'!`);

// "[.A1]", "[.A1:.B2]", "[$Sheet.A1]", "[$Sheet.A1:.B2]" in A1 form; null for anything else
// (other files, whole columns, 3-D ranges, errors).
function localOrSheetRef(inner) {
  const colon = inner.search(/:(?=\$?'|\$?[^']*\.[^.]*$)/);
  const [a, b] = colon < 0 ? [inner, null] : [inner.slice(0, colon), inner.slice(colon + 1)];
  const first = refPart(a);
  if (!first) return null;
  const second = b === null ? null : refPart(b);
  if (b !== null && (!second || (second.sheet !== null && second.sheet !== first.sheet))) return null;
  const prefix = first.sheet === null ? '' : sheetPrefix(first.sheet);
  return second ? `${prefix}${first.cell}:${second.cell}` : `${prefix}${first.cell}`;
}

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
      const close = refEnd(text, i);
      if (close < 0) throw new Error('Invalid OpenFormula reference');
      const ref = localOrSheetRef(text.slice(i + 1, close));
      if (ref === null) throw new Error('Only OpenFormula A1 references within the workbook can be converted');
      out += ref;
      i = close + 1;
    } else {
      out += c === ';' ? ',' : c;
      i++;
    }
  }
  return out;
}

// The index of the "]" closing a reference that starts at `i` (sheet names may be quoted).
function refEnd(text, i) {
  let quoted = false;
  for (let j = i + 1; j < text.length; j++) {
    if (text[j] === "'") quoted = !quoted;
    else if (text[j] === ']' && !quoted) return j;
  }
  return -1;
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
// A reference into another sheet: 'Quoted name'!A1 or Name!A1, optionally a range.
const SHEET_REF = /^(?:'((?:[^']|'')+)'|([A-Za-z_][A-Za-z0-9_.]*))!(\$?[A-Za-z]{1,3}\$?\d+(?::\$?[A-Za-z]{1,3}\$?\d+)?)/;
const WORD = /[A-Za-z0-9_.]/;

/** An A1 formula ("=SUM(A1:B2,3)", "='매출'!A1*2") as OpenFormula ("of:=SUM([.A1:.B2];3)", "of:=[$'매출'.A1]*2"). */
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
    if (c === "'" || (/[A-Za-z_]/.test(c) && (i === 0 || !WORD.test(text[i - 1])))) {
      const sheetRef = SHEET_REF.exec(text.slice(i));
      if (sheetRef && !/[A-Za-z0-9_(]/.test(text[i + sheetRef[0].length] ?? '')) {
        const name = sheetRef[1] !== undefined ? sheetRef[1].replace(/''/g, "'") : sheetRef[2];
        const [first, second] = sheetRef[3].split(':');
        out += `[$'${name.replace(/'/g, "''")}'.${first}${second ? `:.${second}` : ''}]`;
        i += sheetRef[0].length;
        continue;
      }
    }
    if (c === '!' || c === '[' || c === ']' || c === "'") throw new Error('ODF export supports A1 formula references within the workbook only');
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
