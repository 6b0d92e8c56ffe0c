// Host functions on text, and on dates and times.

import { K, KError, Grid, err, toText } from './values.js';
import { num, int, str, bool, opt, check, fail, finite } from './coerce.js';
import { textToNumber, wildcard } from './compare.js';
import { dateSerial, serialDate, weekday, daysInMonth, parseDate, parseTime, isLeap } from './dates.js';
import { scalarFn, broadcast, firstError } from './hostargs.js';
import { textSplit } from './arrays.js';

const MAX_TEXT = 32767;
const long = (s) => {
  check(s.length <= MAX_TEXT, K.VALUE);
  return s;
};

// Bytes in a double-byte code page: characters beyond Latin-1 take two.
const width = (ch) => (ch.charCodeAt(0) > 0xff ? 2 : 1);
const byteLen = (s) => [...s].reduce((n, ch) => n + width(ch), 0);
function byteSlice(s, from, count) {
  let pos = 0, out = '';
  for (const ch of s) {
    const w = width(ch);
    if (pos >= from && pos + w <= from + count) out += ch;
    pos += w;
  }
  return out;
}

const CP1252 = { 128: 0x20ac, 130: 0x201a, 131: 0x192, 132: 0x201e, 133: 0x2026, 134: 0x2020, 135: 0x2021, 136: 0x2c6,
  137: 0x2030, 138: 0x160, 139: 0x2039, 140: 0x152, 142: 0x17d, 145: 0x2018, 146: 0x2019, 147: 0x201c, 148: 0x201d,
  149: 0x2022, 150: 0x2013, 151: 0x2014, 152: 0x2dc, 153: 0x2122, 154: 0x161, 155: 0x203a, 156: 0x153, 158: 0x17e,
  159: 0x178 };
const CP1252_BACK = new Map(Object.entries(CP1252).map(([k, v]) => [v, Number(k)]));

function search(find, within, start) {
  check(start >= 1 && start <= within.length + 1, K.VALUE);
  const re = wildcard(find);
  if (!re) {
    const i = within.toLowerCase().indexOf(find.toLowerCase(), start - 1);
    check(i >= 0, K.VALUE);
    return i + 1;
  }
  // The pattern may match anywhere: try each start with an unanchored search.
  const loose = new RegExp(re.source.slice(1, -1), 'i');
  for (let i = start - 1; i <= within.length; i++) {
    const m = loose.exec(within.slice(i));
    if (m && m.index === 0) return i + 1;
  }
  return fail(K.VALUE);
}

function value(v, date1904) {
  if (typeof v === 'number') return v;
  if (typeof v === 'boolean') fail(K.VALUE);
  if (v === null) return 0;
  const s = str(v).trim();
  let n = textToNumber(s.replace(/^([+-]?)[$₩€£¥]/, '$1'));
  if (Number.isNaN(n) && /^\(.*\)$/.test(s)) n = -textToNumber(s.slice(1, -1));
  if (Number.isNaN(n)) n = parseDate(s, date1904);
  if (Number.isNaN(n)) n = parseTime(s);
  check(!Number.isNaN(n), K.VALUE);
  return n;
}

function numberValue(s, dec, group) {
  let t = s.replace(/\s/g, '');
  if (t === '') return 0;
  t = t.split(group).join('');
  let pct = 0;
  while (t.endsWith('%')) {
    pct++;
    t = t.slice(0, -1);
  }
  if (dec !== '.') {
    check(t.split(dec).length <= 2, K.VALUE);
    t = t.replace(dec, '.');
  }
  check(/^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i.test(t), K.VALUE);
  return Number(t) / 100 ** pct;
}

function proper(s) {
  return s.toLowerCase().replace(/(^|[^\p{L}])(\p{L})/gu, (m, a, b) => a + b.toUpperCase());
}

function asc(s) {
  return s.replace(/[\uff01-\uff5e]/g, (c) => String.fromCharCode(c.charCodeAt(0) - 0xfee0)).replace(/\u3000/g, ' ');
}

// TEXTBEFORE and TEXTAFTER.
function around(after, ctx, a) {
  const text = str(a[0]);
  const delims = a[1] instanceof Grid ? a[1].data.map(str) : [str(a[1])];
  let inst = Math.trunc(opt(a, 2, 1, num));
  const noCase = Math.trunc(opt(a, 3, 0, num)) === 1;
  const matchEnd = opt(a, 4, false, bool);
  check(inst !== 0 && Math.abs(inst) <= text.length + 1, K.VALUE);
  const hay = noCase ? text.toLowerCase() : text;
  const ds = delims.map((d) => (noCase ? d.toLowerCase() : d));
  const hits = [];
  if (ds.some((d) => d === '')) {
    // An empty delimiter matches at either end.
    if (inst > 0) hits.push({ at: 0, len: 0 });
    else hits.push({ at: text.length, len: 0 });
  } else {
    for (let i = 0; i < hay.length;) {
      const d = ds.find((x) => hay.startsWith(x, i));
      if (d) {
        hits.push({ at: i, len: d.length });
        i += d.length;
      } else i++;
    }
  }
  if (matchEnd) {
    if (inst > 0) hits.push({ at: text.length, len: 0 });
    else hits.unshift({ at: 0, len: 0 });
  }
  const h = inst > 0 ? hits[inst - 1] : hits[hits.length + inst];
  if (!h) return a.length > 5 ? a[5] : err(K.NA);
  return after ? text.slice(h.at + h.len) : text.slice(0, h.at);
}

// Dates.
function serial(v, ctx) {
  const n = num(v, ctx.date1904);
  check(n >= 0);
  return n;
}

function addMonths(ctx, start, months, endOfMonth) {
  const { y, m, d } = serialDate(serial(start, ctx), ctx.date1904);
  const total = y * 12 + (m - 1) + Math.trunc(months);
  const ny = Math.floor(total / 12), nm = (total % 12) + 1;
  const last = daysInMonth(ny, nm);
  const s = dateSerial(ny, nm, endOfMonth ? last : Math.min(d, last), ctx.date1904);
  check(!Number.isNaN(s));
  return s;
}

function datedif(ctx, a) {
  const s = Math.floor(serial(a[0], ctx)), e = Math.floor(serial(a[1], ctx));
  check(s <= e);
  const unit = str(a[2]).toUpperCase();
  const d1 = serialDate(s, ctx.date1904), d2 = serialDate(e, ctx.date1904);
  let months = (d2.y - d1.y) * 12 + (d2.m - d1.m);
  if (d2.d < d1.d) months--;
  switch (unit) {
    case 'D': return e - s;
    case 'M': return months;
    case 'Y': return Math.floor(months / 12);
    case 'YM': return months % 12;
    case 'MD': {
      if (d2.d >= d1.d) return d2.d - d1.d;
      const pm = d2.m === 1 ? 12 : d2.m - 1, py = d2.m === 1 ? d2.y - 1 : d2.y;
      return daysInMonth(py, pm) - d1.d + d2.d;
    }
    case 'YD': {
      let y = d2.y;
      let start = dateSerial(y, d1.m, d1.d, ctx.date1904);
      if (start > e) start = dateSerial(--y, d1.m, d1.d, ctx.date1904);
      return e - start;
    }
    default: return fail(K.NUM_ERR);
  }
}

// Weekend patterns of the .INTL functions: a code or seven 0/1 characters from Monday.
const WEEKEND = { 1: [6, 0], 2: [0, 1], 3: [1, 2], 4: [2, 3], 5: [3, 4], 6: [4, 5], 7: [5, 6], 11: [0], 12: [1], 13: [2],
  14: [3], 15: [4], 16: [5], 17: [6] };

function weekendSet(v) {
  if (v === undefined || v === null) return new Set([6, 0]);
  if (typeof v === 'string') {
    check(/^[01]{7}$/.test(v) && v !== '1111111', K.VALUE);
    return new Set([...v].map((c, i) => (c === '1' ? (i + 1) % 7 : -1)).filter((x) => x >= 0));
  }
  const days = WEEKEND[Math.trunc(num(v))];
  check(days !== undefined);
  return new Set(days);
}

function holidaySet(ctx, arg) {
  const set = new Set();
  if (!arg || arg.missing) return set;
  for (const v of arg.grid().data) {
    if (v === null) continue;
    if (v instanceof KError) throw v;
    set.add(Math.floor(num(v, ctx.date1904)));
  }
  return set;
}

function networkdays(ctx, args, intl) {
  const a = args.map((x) => (x.missing ? null : x.value()));
  const s = Math.floor(serial(a[0], ctx)), e = Math.floor(serial(a[1], ctx));
  const weekend = intl ? weekendSet(args.length > 2 && !args[2].missing ? a[2] : undefined) : new Set([6, 0]);
  const hol = holidaySet(ctx, args[intl ? 3 : 2]);
  const [lo, hi, sign] = s <= e ? [s, e, 1] : [e, s, -1];
  let n = 0;
  for (let d = lo; d <= hi; d++) if (!weekend.has(weekday(d, ctx.date1904)) && !hol.has(d)) n++;
  return n * sign;
}

function workday(ctx, args, intl) {
  const a = args.map((x) => (x.missing ? null : x.value()));
  let d = Math.floor(serial(a[0], ctx));
  let days = Math.trunc(num(a[1]));
  const weekend = intl ? weekendSet(args.length > 2 && !args[2].missing ? a[2] : undefined) : new Set([6, 0]);
  check(weekend.size < 7, K.VALUE);
  const hol = holidaySet(ctx, args[intl ? 3 : 2]);
  const step = days >= 0 ? 1 : -1;
  while (days !== 0) {
    d += step;
    if (!weekend.has(weekday(d, ctx.date1904)) && !hol.has(d)) days -= step;
  }
  check(d >= 0);
  return d;
}

function isoWeek(n, date1904) {
  const { y, m, d } = serialDate(n, date1904);
  const t = new Date(Date.UTC(y, m - 1, d));
  const day = (t.getUTCDay() + 6) % 7;
  t.setUTCDate(t.getUTCDate() - day + 3);
  const first = new Date(Date.UTC(t.getUTCFullYear(), 0, 4));
  return 1 + Math.round(((t - first) / 86400000 - 3 + ((first.getUTCDay() + 6) % 7)) / 7);
}

const WEEKNUM_START = { 1: 0, 2: 1, 11: 1, 12: 2, 13: 3, 14: 4, 15: 5, 16: 6, 17: 0 };

function weeknum(ctx, a) {
  const n = Math.floor(serial(a[0], ctx));
  const type = Math.trunc(opt(a, 1, 1, num));
  if (type === 21) return isoWeek(n, ctx.date1904);
  const start = WEEKNUM_START[type];
  check(start !== undefined);
  const { y } = serialDate(n, ctx.date1904);
  const jan1 = dateSerial(y, 1, 1, ctx.date1904);
  const offset = (weekday(jan1, ctx.date1904) - start + 7) % 7;
  return Math.floor((n - jan1 + offset) / 7) + 1;
}

function days360(s, e, european) {
  let { y: y1, m: m1, d: d1 } = s, { y: y2, m: m2, d: d2 } = e;
  if (european) {
    if (d1 === 31) d1 = 30;
    if (d2 === 31) d2 = 30;
  } else {
    const lastFeb = (p) => p.m === 2 && p.d === daysInMonth(p.y, 2);
    if (lastFeb(s) && lastFeb(e)) d2 = 30;
    if (lastFeb(s)) d1 = 30;
    if (d2 === 31 && d1 >= 30) d2 = 30;
    if (d1 === 31) d1 = 30;
  }
  return (y2 - y1) * 360 + (m2 - m1) * 30 + (d2 - d1);
}

function yearfrac(ctx, a) {
  let s = Math.floor(serial(a[0], ctx)), e = Math.floor(serial(a[1], ctx));
  const basis = Math.trunc(opt(a, 2, 0, num));
  check(basis >= 0 && basis <= 4);
  if (s > e) [s, e] = [e, s];
  const ds = serialDate(s, ctx.date1904), de = serialDate(e, ctx.date1904);
  switch (basis) {
    case 0: return days360(ds, de, false) / 360;
    case 2: return (e - s) / 360;
    case 3: return (e - s) / 365;
    case 4: return days360(ds, de, true) / 360;
    default: {
      if (ds.y === de.y || (de.y === ds.y + 1 && (de.m < ds.m || (de.m === ds.m && de.d <= ds.d)))) {
        let len = 365;
        if (ds.y === de.y) len = isLeap(ds.y) ? 366 : 365;
        else if ((isLeap(ds.y) && (ds.m < 3)) || (isLeap(de.y) && (de.m > 2 || (de.m === 2 && de.d === 29)))) len = 366;
        return (e - s) / len;
      }
      let days = 0;
      for (let y = ds.y; y <= de.y; y++) days += isLeap(y) ? 366 : 365;
      return (e - s) / (days / (de.y - ds.y + 1));
    }
  }
}

export const TEXT_FUNCTIONS = {
  SEARCH: scalarFn(2, 3, (c, a) => search(str(a[0]), str(a[1]), Math.trunc(opt(a, 2, 1, num)))),
  REPLACE: scalarFn(4, 4, (c, a) => {
    const s = str(a[0]), st = Math.trunc(num(a[1])), n = Math.trunc(num(a[2]));
    check(st >= 1 && n >= 0, K.VALUE);
    return long(s.slice(0, st - 1) + str(a[3]) + s.slice(st - 1 + n));
  }),
  PROPER: scalarFn(1, 1, (c, a) => proper(str(a[0]))),
  VALUE: scalarFn(1, 1, (c, a) => value(a[0], c.date1904)),
  NUMBERVALUE: scalarFn(1, 3, (c, a) => numberValue(str(a[0]), opt(a, 1, '.', (v) => str(v)[0] ?? '.'), opt(a, 2, ',', (v) => str(v)[0] ?? ','))),
  CHAR: scalarFn(1, 1, (c, a) => {
    const n = Math.trunc(num(a[0]));
    check(n >= 1 && n <= 255, K.VALUE);
    return String.fromCharCode(CP1252[n] ?? n);
  }),
  CODE: scalarFn(1, 1, (c, a) => {
    const s = str(a[0]);
    check(s.length > 0, K.VALUE);
    const cp = s.codePointAt(0);
    return CP1252_BACK.get(cp) ?? cp;
  }),
  UNICHAR: scalarFn(1, 1, (c, a) => {
    const n = Math.trunc(num(a[0]));
    check(n >= 1 && n <= 0x10ffff && !(n >= 0xd800 && n <= 0xdfff), K.VALUE);
    return String.fromCodePoint(n);
  }),
  UNICODE: scalarFn(1, 1, (c, a) => {
    const s = str(a[0]);
    check(s.length > 0, K.VALUE);
    return s.codePointAt(0);
  }),
  TEXTBEFORE: scalarFn(2, 6, (c, a) => around(false, c, a), [0]),
  TEXTAFTER: scalarFn(2, 6, (c, a) => around(true, c, a), [0]),
  HYPERLINK: scalarFn(1, 2, (c, a) => (a.length > 1 && a[1] !== null ? a[1] : str(a[0]))),
  LEFTB: scalarFn(1, 2, (c, a) => byteSlice(str(a[0]), 0, Math.trunc(opt(a, 1, 1, num)))),
  RIGHTB: scalarFn(1, 2, (c, a) => {
    const s = str(a[0]), n = Math.trunc(opt(a, 1, 1, num));
    check(n >= 0, K.VALUE);
    return byteSlice(s, Math.max(0, byteLen(s) - n), n);
  }),
  MIDB: scalarFn(3, 3, (c, a) => {
    const st = Math.trunc(num(a[1])), n = Math.trunc(num(a[2]));
    check(st >= 1 && n >= 0, K.VALUE);
    return byteSlice(str(a[0]), st - 1, n);
  }),
  LENB: scalarFn(1, 1, (c, a) => byteLen(str(a[0]))),
  ASC: scalarFn(1, 1, (c, a) => asc(str(a[0]))),
  TEXTJOIN: {
    min: 3, max: 254,
    call(ctx, args) {
      const delims = args[0].grid().data.map((v) => {
        if (v instanceof KError) throw v;
        return toText(v);
      });
      const skip = bool(args[1].value());
      const parts = [];
      for (const a of args.slice(2)) {
        for (const v of a.values().list) {
          if (v instanceof KError) return v;
          if (skip && (v === null || v === '')) continue;
          parts.push(toText(v));
        }
      }
      let out = '';
      parts.forEach((p, i) => {
        out += (i ? delims[(i - 1) % delims.length] : '') + p;
      });
      return out.length > MAX_TEXT ? err(K.VALUE) : out;
    },
  },
  CONCAT: {
    min: 1, max: 254,
    call(ctx, args) {
      let out = '';
      for (const a of args) {
        const { list } = a.values();
        const e = firstError(list);
        if (e) return e;
        for (const v of list) out += toText(v);
      }
      return out.length > MAX_TEXT ? err(K.VALUE) : out;
    },
  },
  TEXTSPLIT: {
    min: 2, max: 6,
    call(ctx, args) {
      const get = (i, def) => (i < args.length && !args[i].missing ? args[i] : null);
      const text = args[0].value();
      if (text instanceof KError) return text;
      const delimsOf = (a) => (a ? a.grid().data.filter((v) => v !== null).map(toText) : []);
      const cols = delimsOf(get(1)), rows = delimsOf(get(2));
      if (!cols.length && !rows.length) return err(K.VALUE);
      if (cols.some((d) => d === '') || rows.some((d) => d === '')) return err(K.VALUE);
      const ignore = get(3) ? bool(get(3).value()) : false;
      const mode = get(4) ? Math.trunc(num(get(4).value())) : 0;
      const pad = get(5) ? get(5).value() : err(K.NA);
      return textSplit(toText(text), cols, rows, ignore, mode === 0, pad);
    },
  },
};

export const DATE_FUNCTIONS = {
  EDATE: scalarFn(2, 2, (c, a) => addMonths(c, a[0], num(a[1]), false)),
  EOMONTH: scalarFn(2, 2, (c, a) => addMonths(c, a[0], num(a[1]), true)),
  DATEDIF: scalarFn(3, 3, (c, a) => datedif(c, a)),
  NETWORKDAYS: { min: 2, max: 3, call: (ctx, args) => guarded(() => networkdays(ctx, args, false)) },
  'NETWORKDAYS.INTL': { min: 2, max: 4, call: (ctx, args) => guarded(() => networkdays(ctx, args, true)) },
  WORKDAY: { min: 2, max: 3, call: (ctx, args) => guarded(() => workday(ctx, args, false)) },
  'WORKDAY.INTL': { min: 2, max: 4, call: (ctx, args) => guarded(() => workday(ctx, args, true)) },
  WEEKNUM: scalarFn(1, 2, (c, a) => weeknum(c, a)),
  ISOWEEKNUM: scalarFn(1, 1, (c, a) => isoWeek(Math.floor(serial(a[0], c)), c.date1904)),
  YEARFRAC: scalarFn(2, 3, (c, a) => yearfrac(c, a)),
  DAYS360: scalarFn(2, 3, (c, a) => {
    const s = serialDate(serial(a[0], c), c.date1904), e = serialDate(serial(a[1], c), c.date1904);
    return days360(s, e, opt(a, 2, false, bool));
  }),
  TIME: scalarFn(3, 3, (c, a) => {
    const secs = Math.trunc(num(a[0])) * 3600 + Math.trunc(num(a[1])) * 60 + Math.trunc(num(a[2]));
    check(secs >= 0);
    return (secs % 86400) / 86400;
  }),
  TIMEVALUE: scalarFn(1, 1, (c, a) => {
    const s = str(a[0]).trim();
    let t = parseTime(s);
    if (Number.isNaN(t)) {
      const d = parseDate(s, c.date1904);
      check(!Number.isNaN(d), K.VALUE);
      t = d - Math.floor(d);
    }
    return t;
  }),
  DATEVALUE: scalarFn(1, 1, (c, a) => {
    const d = parseDate(str(a[0]), c.date1904);
    check(!Number.isNaN(d), K.VALUE);
    return Math.floor(d);
  }),
};

function guarded(f) {
  try {
    const v = f();
    return typeof v === 'number' ? finite(v) : v;
  } catch (e) {
    if (e instanceof KError) return e;
    throw e;
  }
}

