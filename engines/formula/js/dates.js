// Date serial numbers in the 1900 system (with its fictitious 29 February 1900,
// serial 60) and the 1904 system, and parsing of date and time texts.

const DAY_MS = 86400000;
const EPOCH_1900 = Date.UTC(1899, 11, 30);
const EPOCH_1904 = Date.UTC(1904, 0, 1);

/** Serial of a calendar date (month and day may overflow); NaN outside years 1900..9999. */
export function dateSerial(y, m, d, date1904 = false) {
  y = Math.trunc(y);
  m = Math.trunc(m);
  d = Math.trunc(d);
  if (y < 0) return NaN;
  if (y < 1900) y += 1900;
  const ms = Date.UTC(y, m - 1, 1) + (d - 1) * DAY_MS;
  const year = new Date(ms).getUTCFullYear();
  if (y < 0 || y > 9999 || year > 9999) return NaN;
  if (date1904) {
    const s = (ms - EPOCH_1904) / DAY_MS;
    return s < 0 ? NaN : s;
  }
  if (y === 1900 && m === 2 && d === 29) return 60;
  let s = (ms - EPOCH_1900) / DAY_MS;
  if (s < 61) s -= 1;
  return s < 0 ? NaN : s;
}

/** {y, m, d} of a serial (its whole days); 1900 system serial 0 is 1900-01-00, 60 is 1900-02-29. */
export function serialDate(serial, date1904 = false) {
  const n = Math.floor(serial);
  if (!date1904) {
    if (n === 0) return { y: 1900, m: 1, d: 0 };
    if (n === 60) return { y: 1900, m: 2, d: 29 };
  }
  const ms = date1904 ? EPOCH_1904 + n * DAY_MS : EPOCH_1900 + (n < 60 ? n + 1 : n) * DAY_MS;
  const dt = new Date(ms);
  return { y: dt.getUTCFullYear(), m: dt.getUTCMonth() + 1, d: dt.getUTCDate() };
}

/** Day of the week, 0 = Sunday. */
export function weekday(serial, date1904 = false) {
  const n = Math.floor(serial);
  return date1904 ? (((n + 5) % 7) + 7) % 7 : (((n + 6) % 7) + 7) % 7;
}

/** Serial of a local date and time. */
export function serialOfDate(date, date1904 = false) {
  const ms = Date.UTC(date.getFullYear(), date.getMonth(), date.getDate(), date.getHours(), date.getMinutes(),
    date.getSeconds(), date.getMilliseconds());
  const days = (ms - EPOCH_1900) / DAY_MS;
  return date1904 ? days - 1462 : days;
}

/** Seconds of the day (rounded to whole seconds) of a serial's fraction. */
export function timeOfDay(serial) {
  const frac = serial - Math.floor(serial);
  let secs = Math.round(frac * 86400 * 1e6) / 1e6;
  secs = Math.round(secs);
  return secs >= 86400 ? 0 : secs;
}

export function daysInMonth(y, m) {
  if (m === 2 && y === 1900) return 29;
  return new Date(Date.UTC(y, m, 0)).getUTCDate();
}

export function isLeap(y) {
  return (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;
}

const MONTHS = ['jan', 'feb', 'mar', 'apr', 'may', 'jun', 'jul', 'aug', 'sep', 'oct', 'nov', 'dec'];

function monthOf(name) {
  const i = MONTHS.indexOf(name.slice(0, 3).toLowerCase());
  return i < 0 ? 0 : i + 1;
}

/** Fraction of a day for "h:mm[:ss][.fff] [AM|PM]" or NaN. */
export function parseTime(s) {
  const m = /^\s*(\d{1,2}):(\d{1,2})(?::(\d{1,2}(?:\.\d+)?))?\s*(am|pm|오전|오후)?\s*$/i.exec(s);
  if (!m) return NaN;
  let h = Number(m[1]);
  const mi = Number(m[2]), sec = Number(m[3] ?? 0);
  if (mi > 59 || sec >= 60) return NaN;
  if (m[4]) {
    const pm = /pm|오후/i.test(m[4]);
    if (h > 12) return NaN;
    if (h === 12) h = 0;
    if (pm) h += 12;
  }
  return (h * 3600 + mi * 60 + sec) / 86400;
}

/**
 * Serial of a date text (with an optional time): 2024-01-15, 2024/1/15, 1/15/2024,
 * 15-Jan-2024, Jan 15, 2024, 2024년 1월 15일. NaN when it is no date.
 */
export function parseDate(s, date1904 = false, thisYear = new Date().getFullYear()) {
  if (typeof s !== 'string') return NaN;
  let text = s.trim();
  let time = 0;
  const tm = /\s+(\d{1,2}:\d{1,2}(?::\d{1,2}(?:\.\d+)?)?\s*(?:am|pm)?)$/i.exec(text);
  if (tm) {
    time = parseTime(tm[1]);
    if (Number.isNaN(time)) return NaN;
    text = text.slice(0, tm.index);
  }
  let y, m, d, g;
  if ((g = /^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})$/.exec(text))) [y, m, d] = [g[1], g[2], g[3]].map(Number);
  else if ((g = /^(\d{1,2})[-/](\d{1,2})[-/](\d{2,4})$/.exec(text))) [m, d, y] = [g[1], g[2], g[3]].map(Number);
  else if ((g = /^(\d{1,2})[-/](\d{1,2})$/.exec(text))) [m, d, y] = [Number(g[1]), Number(g[2]), thisYear];
  else if ((g = /^(\d{1,2})[-\s]([a-z]{3,})[-\s,]*(\d{2,4})$/i.exec(text))) [d, m, y] = [Number(g[1]), monthOf(g[2]), Number(g[3])];
  else if ((g = /^([a-z]{3,})\.?\s+(\d{1,2}),?\s+(\d{2,4})$/i.exec(text))) [m, d, y] = [monthOf(g[1]), Number(g[2]), Number(g[3])];
  else if ((g = /^(\d{4})\s*년\s*(\d{1,2})\s*월\s*(\d{1,2})\s*일$/.exec(text))) [y, m, d] = [g[1], g[2], g[3]].map(Number);
  else return NaN;
  if (y < 100) y += y < 30 ? 2000 : 1900;
  if (!m || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return NaN;
  const serial = dateSerial(y, m, d, date1904);
  return Number.isNaN(serial) ? NaN : serial + time;
}
