// Typed cell input: the text a user enters becomes a value, a formula or literal text, with the
// number format Excel would give it.
import * as numfmt from 'numfmt';

export const MSG_FINITE = '유한한 숫자만 입력할 수 있습니다.';
export const MSG_TOO_LONG = '셀 입력은 32,767자 이하 문자열이어야 합니다.';
export const MSG_FORMULA_BYTES = '이 버전의 수식 길이 제한은 2,048바이트입니다.';
export const MSG_BAD_DATE = '유효한 YYYY-MM-DD 날짜를 입력하세요.';

const utf8 = new TextEncoder();

function serialOf(y, m, d, date1904) {
  if (m < 1 || m > 12 || d < 1) return null;
  const t = Date.UTC(y, m - 1, d);
  const dt = new Date(t);
  if (dt.getUTCFullYear() !== y || dt.getUTCMonth() !== m - 1 || dt.getUTCDate() !== d) return null;
  const base = date1904 ? Date.UTC(1904, 0, 1) : Date.UTC(1899, 11, 30);
  const serial = Math.round((t - base) / 86400000);
  // Excel counts 29 February 1900, so earlier dates sit one lower.
  if (!date1904 && serial <= 60) return serial - 1 <= 0 ? null : serial - 1;
  return serial;
}

const isDateFmt = (code) => !!code && code !== 'General' && numfmt.isDateFormat(code);
const isTextFmt = (code) => code === '@';

/** The number-format code a cell's style stands for ('' when none). */
export function formatCode(cell) {
  if (!cell) return '';
  if (cell.excelFormat) return cell.excelFormat;
  switch (cell.fmt) {
    case 'number': return '#,##0';
    case 'decimal': return '#,##0.00';
    case 'percent': return '0%';
    case 'currency': return '"₩"#,##0';
    default: return '';
  }
}

const significant = (digits) => digits.replace(/^[-+]?0*/, '').replace('.', '').replace(/^0+/, '').replace(/e.*$/i, '').length;

/**
 * Parses one input for `cell` (the current stored cell, for its format). Returns
 * {kind: 'clear'} | {kind: 'value', v, fmt?} | {kind: 'formula', f} | {kind: 'maybeFormula', f, text}
 * (a signed reference expression, a formula only when the kernel accepts it).
 * Throws an Error with the user-facing message on invalid input.
 */
export function parseInput(input, cell, { date1904 = false, year = new Date().getFullYear() } = {}) {
  if (typeof input === 'number') {
    if (!Number.isFinite(input)) throw new Error(MSG_FINITE);
    return { kind: 'value', v: input };
  }
  if (typeof input === 'boolean') return { kind: 'value', v: input };
  if (input === null || input === undefined || input === '') return { kind: 'clear' };
  if (typeof input !== 'string') throw new Error(MSG_FINITE);
  if (input.length > 32767) throw new Error(MSG_TOO_LONG);
  const code = formatCode(cell);
  if (input.startsWith("'")) return { kind: 'value', v: input.slice(1), literal: true };
  if (isTextFmt(code)) return { kind: 'value', v: input };
  if (input.startsWith('=') && input.length > 1) {
    if (utf8.encode(input.slice(1)).length > 2048) throw new Error(MSG_FORMULA_BYTES);
    return { kind: 'formula', f: input };
  }
  const t = input.trim();
  const dated = (serial, fmt) => ({ kind: 'value', v: serial, fmt: isDateFmt(code) ? undefined : fmt });
  let m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(t);
  if (m) {
    const s = serialOf(+m[1], +m[2], +m[3], date1904);
    if (s === null) throw new Error(MSG_BAD_DATE);
    return dated(s, 'yyyy-mm-dd');
  }
  if (/\/\?+$|\?+\/\?+/.test(code) || /# \?/.test(code)) {
    m = /^(-?)(?:(\d+) )?(\d+)\/(\d+)$/.exec(t);
    if (m && +m[4] !== 0) {
      const v = (+(m[2] ?? 0) + +m[3] / +m[4]) * (m[1] ? -1 : 1);
      return { kind: 'value', v };
    }
  }
  m = /^(\d{4})[-/](\d{1,2})[-/](\d{1,2})$/.exec(t);
  if (m) {
    const s = serialOf(+m[1], +m[2], +m[3], date1904);
    if (s !== null) return dated(s, 'yyyy-mm-dd');
    return { kind: 'value', v: input };
  }
  m = /^(\d{1,2})[-/](\d{1,2})$/.exec(t) || /^(\d{1,2})월\s*(\d{1,2})일$/.exec(t);
  if (m) {
    const s = serialOf(year, +m[1], +m[2], date1904);
    if (s !== null) return dated(s, 'mm"월" dd"일"'); // i18n-skip
    return { kind: 'value', v: input };
  }
  m = /^(\d{4})년\s*(\d{1,2})월\s*(\d{1,2})일$/.exec(t);
  if (m) {
    const s = serialOf(+m[1], +m[2], +m[3], date1904);
    if (s !== null) return dated(s, 'yyyy"년" m"월" d"일"'); // i18n-skip
    return { kind: 'value', v: input };
  }
  m = /^(-?)([$₩])(-?)(\d{1,3}(?:,\d{3})*|\d+)(\.\d+)?$/.exec(t);
  if (m) {
    const v = Number(m[4].replace(/,/g, '') + (m[5] ?? '')) * (m[1] || m[3] ? -1 : 1);
    const sym = m[2] === '$' ? '$' : '"₩"';
    return { kind: 'value', v, fmt: `${sym}${m[5] ? '#,##0.00' : '#,##0'}` };
  }
  m = /^\((\d{1,3}(?:,\d{3})+|\d+)(\.\d+)?\)$/.exec(t);
  if (m) {
    const v = -Number(m[1].replace(/,/g, '') + (m[2] ?? ''));
    return { kind: 'value', v, fmt: m[1].includes(',') ? (m[2] ? '#,##0.00' : '#,##0') : undefined };
  }
  m = /^(-?)(\d+) (\d+)\/(\d+)$/.exec(t);
  if (m && +m[4] !== 0 && +m[3] < +m[4]) {
    const v = (+m[2] + +m[3] / +m[4]) * (m[1] ? -1 : 1);
    return { kind: 'value', v, fmt: `# ${'?'.repeat(Math.min(3, m[4].length))}/${'?'.repeat(Math.min(3, m[4].length))}` };
  }
  if (/^[-+][\s$A-Za-z0-9.()+\-*/^]+$/.test(t) && /[A-Za-z]+\$?\d+/.test(t) && !/^[-+]?\d/.test(t)) {
    return { kind: 'maybeFormula', f: '=' + t.replace(/\s+/g, '').toUpperCase(), text: input };
  }
  if (/^0\d+$/.test(t) && /^0+$/.test(code)) return { kind: 'value', v: Number(t) };
  m = /^(\d{1,4}):(\d{2})(?::(\d{2}))?$/.exec(t);
  if (m) {
    const elapsed = /\[[hm]\]/i.test(code);
    const h = +m[1];
    const mi = +m[2];
    const se = m[3] === undefined ? 0 : +m[3];
    if ((elapsed || h < 24) && mi < 60 && se < 60) {
      return { kind: 'value', v: (h * 3600 + mi * 60 + se) / 86400, fmt: isDateFmt(code) ? undefined : m[3] === undefined ? 'hh:mm' : 'hh:mm:ss' };
    }
  }
  m = /^(-?\d+(?:\.\d+)?)%$/.exec(t);
  if (m) return { kind: 'value', v: Number(m[1]) / 100, fmt: '0%' };
  if (/^(true|false)$/i.test(t)) return { kind: 'value', v: t.toLowerCase() === 'true' };
  m = /^-?\d{1,3}(?:,\d{3})+(\.\d+)?$/.exec(t);
  if (m && significant(t.replace(/,/g, '')) <= 15) {
    return { kind: 'value', v: Number(t.replace(/,/g, '')), fmt: m[1] ? '#,##0.00' : '#,##0' };
  }
  if (/^[-+]?(\d+\.?\d*|\.\d+)(e[-+]?\d+)?$/i.test(t)) {
    if (/^[-+]?0\d/.test(t) || significant(t) > 15) return { kind: 'value', v: input };
    const v = Number(t);
    if (Number.isFinite(v)) return { kind: 'value', v };
  }
  return { kind: 'value', v: input };
}

/** Display text of a value under a format code (General when empty). */
export function displayValue(v, code, date1904 = false) {
  if (v === null || v === undefined) return '';
  if (typeof v === 'boolean') return v ? 'TRUE' : 'FALSE';
  if (typeof v === 'number') {
    // General shows a whole number of up to ten digits as its digits: no need for the format library.
    if (!code && Number.isInteger(v) && v > -1e10 && v < 1e10) return String(v === 0 ? 0 : v);
    try {
      return numfmt.format(code || 'General', v, { dateSpanLarge: true, date1904 });
    } catch {
      return String(v);
    }
  }
  if (code && code.includes('@') && code.includes(';') === false) {
    try {
      return numfmt.format(code, v);
    } catch {
      return String(v);
    }
  }
  return String(v);
}

export function isValidFormat(code) {
  try {
    return numfmt.isValidFormat(code);
  } catch {
    return false;
  }
}
