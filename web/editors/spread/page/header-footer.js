// A page header or footer as spreadsheet files write it (oddHeader, oddFooter): three sections
// (&L, &C, &R) of text with field codes — &P page number, &N number of pages, &D date, &T time,
// &F file name, &A sheet name, && an ampersand — and look codes (&"font,style",
// &<size>, &B, &I, &U, &E, &S, &X, &Y, &K<colour>, &G picture) that are left out of the text.

const pad = (n) => String(n).padStart(2, '0');

/**
 * The texts of the three sections for one page: {left, center, right}. `at` gives the page
 * {page, pages, file, sheet, now (Date)}.
 */
export function headerFooterText(code, at) {
  const out = { left: '', center: '', right: '' };
  if (typeof code !== 'string' || !code) return out;
  let part = 'center';
  const now = at.now ?? new Date();
  for (let i = 0; i < code.length; i++) {
    const ch = code[i];
    if (ch !== '&') {
      out[part] += ch;
      continue;
    }
    const next = code[i + 1];
    if (next === undefined) break;
    i++;
    switch (next) {
      case 'L': part = 'left'; break;
      case 'C': part = 'center'; break;
      case 'R': part = 'right'; break;
      case 'P': {
        // &P+2 and &P-1 shift the number as the page settings of spreadsheet programs do.
        const m = /^([+-])(\d+)/.exec(code.slice(i + 1));
        const shift = m ? (m[1] === '+' ? 1 : -1) * Number(m[2]) : 0;
        if (m) i += m[0].length;
        out[part] += String((at.page ?? 1) + shift);
        break;
      }
      case 'N': out[part] += String(at.pages ?? 1); break;
      case 'D': out[part] += `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`; break;
      case 'T': out[part] += `${pad(now.getHours())}:${pad(now.getMinutes())}`; break;
      case 'F': out[part] += at.file ?? ''; break;
      case 'A': out[part] += at.sheet ?? ''; break;
      case '&': out[part] += '&'; break;
      case '"': {
        // &"font,style": up to the closing quote.
        const end = code.indexOf('"', i + 1);
        i = end < 0 ? code.length : end;
        break;
      }
      case 'K': i += 6; break; // &Krrggbb (or a theme colour of the same length)
      default:
        // &<size> (digits), &+n / &-n after &P, and the one-letter look codes.
        if (/[0-9]/.test(next)) {
          // &<size>, and the one space that parts it from text beginning with a digit.
          while (/[0-9]/.test(code[i + 1] ?? '')) i++;
          if (code[i + 1] === ' ') i++;
        }
        else if ((next === '+' || next === '-') && /[0-9]/.test(code[i + 1] ?? '')) {
          // A page offset written as its own code (&P&+2): applied to the page number just written.
          let digits = '';
          while (/[0-9]/.test(code[i + 1] ?? '')) digits += code[++i];
          const m = /(\d+)$/.exec(out[part]);
          if (m) out[part] = out[part].slice(0, -m[1].length) + String(Number(m[1]) + (next === '+' ? 1 : -1) * Number(digits));
        }
    }
  }
  return out;
}
