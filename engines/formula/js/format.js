// Number-format codes for TEXT: digit placeholders (0 # ?), thousands and
// scaling commas, percent, exponents, fractions, literals, sections, and the
// date and time codes. The editor's number-format library may replace this
// through the engine's formatNumber option.

import { serialDate, weekday, timeOfDay } from './dates.js';
import { numberText } from './values.js';

const MONTH_NAMES = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September',
  'October', 'November', 'December'];
const DAY_NAMES = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];
const KO_DAYS = ['일', '월', '화', '수', '목', '금', '토']; // i18n-skip: written into formatted values

function splitSections(code) {
  const out = [];
  let cur = '', q = false, br = false;
  for (let i = 0; i < code.length; i++) {
    const c = code[i];
    if (c === '"' && !br) q = !q;
    else if (c === '\\' && !q && i + 1 < code.length) {
      cur += c + code[++i];
      continue;
    } else if (c === '[' && !q) br = true;
    else if (c === ']' && !q) br = false;
    else if (c === ';' && !q && !br) {
      out.push(cur);
      cur = '';
      continue;
    }
    cur += c;
  }
  out.push(cur);
  return out;
}

/** Tokens: {t: 'lit', s} or {t: code}. */
function tokenize(sec) {
  const toks = [];
  const lit = (s) => {
    const last = toks[toks.length - 1];
    if (last && last.t === 'lit') last.s += s;
    else toks.push({ t: 'lit', s });
  };
  for (let i = 0; i < sec.length; i++) {
    const c = sec[i];
    const rest = sec.slice(i);
    if (c === '"') {
      const j = sec.indexOf('"', i + 1);
      lit(sec.slice(i + 1, j < 0 ? sec.length : j));
      i = j < 0 ? sec.length : j;
    } else if (c === '\\') {
      lit(sec[++i] ?? '');
    } else if (c === '_') {
      lit(' ');
      i++;
    } else if (c === '*') {
      i++;
    } else if (c === '[') {
      const j = sec.indexOf(']', i);
      const inner = sec.slice(i + 1, j < 0 ? sec.length : j);
      if (/^(h+|m+|s+)$/i.test(inner)) toks.push({ t: 'elapsed', s: inner.toLowerCase() });
      i = j < 0 ? sec.length : j;
    } else if (/^(am\/pm|a\/p|오전\/오후)/i.test(rest)) {
      const m = /^(am\/pm|a\/p|오전\/오후)/i.exec(rest)[0];
      toks.push({ t: 'ampm', s: m });
      i += m.length - 1;
    } else if (/^general/i.test(rest)) {
      toks.push({ t: 'general' });
      i += 6;
    } else if (/[yYmMdDhHsSaA]/.test(c) && !(c === 'a' || c === 'A') || /^aaa/i.test(rest)) {
      let j = i;
      while (j < sec.length && sec[j].toLowerCase() === c.toLowerCase()) j++;
      toks.push({ t: 'date', s: sec.slice(i, j).toLowerCase() });
      i = j - 1;
    } else if ('0#?'.includes(c)) {
      toks.push({ t: 'digit', s: c });
    } else if (c === '.' || c === ',' || c === '%' || c === '@' || c === '/') {
      toks.push({ t: c });
    } else if ((c === 'E' || c === 'e') && (sec[i + 1] === '+' || sec[i + 1] === '-')) {
      toks.push({ t: 'exp', s: sec[i + 1] });
      i++;
    } else {
      lit(c);
    }
  }
  return toks;
}

function roundTo(x, places) {
  const f = 10 ** places;
  const y = Number((Math.abs(x) * f).toPrecision(15));
  return (Math.sign(x) * Math.floor(y + 0.5)) / f;
}

function isDateSection(toks) {
  return toks.some((t) => t.t === 'date' || t.t === 'elapsed' || t.t === 'ampm');
}

function formatDate(value, toks, date1904) {
  const { y, m, d } = serialDate(value, date1904);
  const wd = weekday(value, date1904);
  let secs = timeOfDay(value);
  const hasAmPm = toks.some((t) => t.t === 'ampm');
  const sub = toks.find((t) => t.t === 'date' && /^s/.test(t.s));
  let hh = Math.floor(secs / 3600), mi = Math.floor((secs % 3600) / 60), ss = secs % 60;
  // "m" after an hour or before a second means minutes.
  const kinds = toks.map((t, i) => {
    if (t.t !== 'date' || t.s[0] !== 'm' || t.s.length > 2) return null;
    const before = toks.slice(0, i).reverse().find((x) => x.t === 'date' || x.t === 'elapsed');
    const after = toks.slice(i + 1).find((x) => x.t === 'date' || x.t === 'elapsed');
    if ((before && /^h/.test(before.s)) || (after && /^s/.test(after.s))) return 'minute';
    return null;
  });
  void sub;
  let out = '';
  toks.forEach((t, i) => {
    switch (t.t) {
      case 'lit': out += t.s; break;
      case 'elapsed': {
        const total = value * 86400;
        if (t.s[0] === 'h') out += String(Math.floor(total / 3600)).padStart(t.s.length, '0');
        else if (t.s[0] === 'm') out += String(Math.floor(total / 60)).padStart(t.s.length, '0');
        else out += String(Math.round(total)).padStart(t.s.length, '0');
        break;
      }
      case 'ampm': {
        const pm = hh >= 12;
        if (/오전/.test(t.s)) out += pm ? '오후' : '오전'; // i18n-skip: the format's own words
        else if (t.s.length > 3) out += pm ? 'PM' : 'AM';
        else out += pm ? 'P' : 'A';
        break;
      }
      case 'date': {
        const s = t.s;
        if (s[0] === 'y') out += s.length <= 2 ? String(y % 100).padStart(2, '0') : String(y);
        else if (s[0] === 'm' && kinds[i] === 'minute') out += s.length === 2 ? String(mi).padStart(2, '0') : String(mi);
        else if (s[0] === 'm') {
          if (s.length === 1) out += m;
          else if (s.length === 2) out += String(m).padStart(2, '0');
          else if (s.length === 3) out += MONTH_NAMES[m - 1].slice(0, 3);
          else if (s.length === 5) out += MONTH_NAMES[m - 1][0];
          else out += MONTH_NAMES[m - 1];
        } else if (s[0] === 'd') {
          if (s.length === 1) out += d;
          else if (s.length === 2) out += String(d).padStart(2, '0');
          else if (s.length === 3) out += DAY_NAMES[wd].slice(0, 3);
          else out += DAY_NAMES[wd];
        } else if (s[0] === 'a') {
          out += s.length >= 4 ? KO_DAYS[wd] + '요일' : KO_DAYS[wd]; // i18n-skip: the format's own words
        } else if (s[0] === 'h') {
          let h = hh;
          if (hasAmPm) h = h % 12 === 0 ? 12 : h % 12;
          out += s.length >= 2 ? String(h).padStart(2, '0') : String(h);
        } else if (s[0] === 's') {
          out += s.length >= 2 ? String(ss).padStart(2, '0') : String(ss);
        }
        break;
      }
      default:
        if (t.t === '.') out += '.';
        else if (t.t === '/') out += '/';
        else if (t.t === ',') out += ',';
        else if (t.t === 'digit') out += '0';
        else if (t.t === '%') out += '%';
    }
  });
  return out;
}

function fillInteger(digits, places) {
  // places: placeholder chars left to right; digits fill from the right, extra digits go first.
  const out = new Array(places.length).fill('');
  let di = digits.length - 1;
  for (let p = places.length - 1; p >= 0; p--) {
    if (di >= 0) out[p] = digits[di--];
    else out[p] = places[p] === '0' ? '0' : places[p] === '?' ? ' ' : '';
  }
  if (di >= 0 && places.length) out[0] = digits.slice(0, di + 1) + out[0];
  return out;
}

function gcd(a, b) {
  while (b) [a, b] = [b, a % b];
  return a;
}

function formatNumberSection(value, toks) {
  let scale = 1;
  const di = toks.findIndex((t) => t.t === '.');
  const ei = toks.findIndex((t) => t.t === 'exp');
  const si = toks.findIndex((t) => t.t === '/');
  const digitIdx = toks.map((t, i) => (t.t === 'digit' ? i : -1)).filter((i) => i >= 0);
  const lastDigit = digitIdx.length ? digitIdx[digitIdx.length - 1] : -1;
  const firstDigit = digitIdx.length ? digitIdx[0] : -1;
  let thousands = false;
  toks.forEach((t, i) => {
    if (t.t !== ',') return;
    if (i > firstDigit && i < lastDigit && (di < 0 || i < di)) thousands = true;
    else if (i > lastDigit || (di >= 0 && i === di - 1)) scale /= 1000;
  });
  for (const t of toks) if (t.t === '%') scale *= 100;
  let v = Math.abs(value) * scale;

  if (si >= 0) return formatFraction(v, toks, si);

  const intEnd = di >= 0 ? di : ei >= 0 ? ei : toks.length;
  const intPlaces = [], fracPlaces = [];
  toks.forEach((t, i) => {
    if (t.t !== 'digit') return;
    if (i < intEnd) intPlaces.push(i);
    else if (ei < 0 || i < ei) fracPlaces.push(i);
  });
  let exp = 0;
  if (ei >= 0 && v !== 0) {
    exp = Math.floor(Math.log10(v));
    const step = Math.max(1, intPlaces.length);
    if (intPlaces.length > 1) exp = Math.floor(exp / step) * step;
    v /= 10 ** exp;
    if (roundTo(v, fracPlaces.length) >= 10 ** Math.max(1, intPlaces.length)) {
      v /= 10;
      exp += 1;
    }
  }
  const r = roundTo(v, fracPlaces.length);
  let [ip, fp = ''] = r.toFixed(fracPlaces.length).split('.');
  if (ip === '0' && intPlaces.length && toks[intPlaces[0]].s !== '0' && intPlaces.every((i) => toks[i].s !== '0')) ip = '';
  if (thousands) ip = ip.replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  const ints = fillInteger(ip, intPlaces.map((i) => toks[i].s));
  // Trailing optional decimals are dropped.
  const fr = fp.split('');
  for (let k = fr.length - 1; k >= 0 && fr[k] === '0'; k--) {
    const s = toks[fracPlaces[k]].s;
    if (s === '#') fr[k] = '';
    else if (s === '?') fr[k] = ' ';
    else break;
  }
  let out = '', ii = 0, fi = 0;
  toks.forEach((t, i) => {
    if (t.t === 'digit') out += i < intEnd ? ints[ii++] : (ei >= 0 && i > ei) ? '' : fr[fi++] ?? '';
    else if (t.t === 'lit') out += t.s;
    else if (t.t === '.') out += '.';
    else if (t.t === '%') out += '%';
    else if (t.t === 'exp') {
      const ed = toks.slice(i + 1).filter((x) => x.t === 'digit').length;
      out += 'E' + (exp < 0 ? '-' : t.s === '+' ? '+' : '') + String(Math.abs(exp)).padStart(ed, '0');
    } else if (t.t === 'general') out += numberText(v);
  });
  if (ei >= 0) {
    // Exponent digits were written by the exponent token.
  }
  return out;
}

function formatFraction(v, toks, si) {
  const before = toks.slice(0, si), after = toks.slice(si + 1);
  const denPlaces = after.filter((t) => t.t === 'digit').length;
  const fixedDen = Number((after.find((t) => t.t === 'lit' && /^\d+/.test(t.s)) || {}).s?.match(/^\d+/)?.[0]);
  const numIdx = before.map((t, i) => (t.t === 'digit' ? i : -1)).filter((i) => i >= 0);
  // Digits before the numerator (separated by a literal) are the whole part.
  let split = numIdx.length;
  for (let k = numIdx.length - 1; k > 0; k--) {
    if (numIdx[k] - numIdx[k - 1] > 1) {
      split = k;
      break;
    }
    if (k === 1) split = 0;
  }
  const hasWhole = split > 0 && split < numIdx.length;
  let whole = hasWhole ? Math.floor(v) : 0;
  let frac = v - whole;
  let num, den;
  if (fixedDen) {
    den = fixedDen;
    num = Math.round(frac * den);
  } else {
    const maxDen = 10 ** Math.max(1, denPlaces) - 1;
    let best = [Math.round(frac), 1], bestErr = Math.abs(frac - best[0]);
    for (let q = 1; q <= maxDen; q++) {
      const p = Math.round(frac * q);
      const e = Math.abs(frac - p / q);
      if (e < bestErr - 1e-15) {
        best = [p, q];
        bestErr = e;
      }
    }
    [num, den] = best;
    const g = gcd(num, den) || 1;
    num /= g;
    den /= g;
  }
  if (hasWhole && num === den) {
    whole += 1;
    num = 0;
  }
  let out = '';
  let seenDigit = 0;
  before.forEach((t, i) => {
    if (t.t === 'digit') {
      if (hasWhole && seenDigit < split) {
        if (seenDigit === split - 1) out += whole || !hasWhole ? String(whole) : '';
      } else if (seenDigit === (hasWhole ? numIdx.length - 1 : numIdx.length - 1)) {
        out += hasWhole && num === 0 ? '' : String(num);
      }
      seenDigit++;
    } else if (t.t === 'lit') {
      out += t.s;
    }
    void i;
  });
  if (hasWhole && num === 0) return out.trimEnd();
  out += '/';
  after.forEach((t) => {
    if (t.t === 'lit') out += fixedDen ? '' : t.s;
  });
  const denText = fixedDen ? String(fixedDen) : String(den).padEnd(denPlaces, ' ');
  return out + denText;
}

/** Formats a value with a number-format code. */
export function formatCode(value, code, date1904 = false) {
  const sections = splitSections(String(code));
  if (typeof value === 'string') {
    const sec = sections[3] ?? (sections[0].includes('@') ? sections[0] : null);
    if (sec === null) return value;
    return tokenize(sec).map((t) => (t.t === '@' ? value : t.t === 'lit' ? t.s : '')).join('');
  }
  if (typeof value === 'boolean') return value ? 'TRUE' : 'FALSE';
  if (value === null || value === undefined) value = 0;
  let sec = sections[0];
  let neg = value < 0;
  if (value < 0 && sections.length >= 2 && sections[1] !== '') {
    sec = sections[1];
    neg = false;
  } else if (value === 0 && sections.length >= 3) {
    sec = sections[2];
  }
  const toks = tokenize(sec);
  if (toks.length === 1 && toks[0].t === 'general') return numberText(value);
  if (isDateSection(toks)) {
    if (value < 0) return '#'.repeat(10);
    return formatDate(value, toks, date1904);
  }
  if (!toks.some((t) => t.t === 'digit' || t.t === 'general')) {
    return (neg ? '-' : '') + toks.map((t) => (t.t === 'lit' ? t.s : t.t === '%' ? '%' : '')).join('');
  }
  const text = formatNumberSection(value, toks);
  return neg && /[1-9]/.test(text) ? '-' + text : text;
}
