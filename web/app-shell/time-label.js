// The time label of a recent entry: the time for today, "어제" for the day before, else the
// short month and day; local calendar days.

const dayStart = (ms) => {
  const d = new Date(ms);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
};

/** Whole local calendar days from `then` to `now` (0 today, 1 yesterday). */
export function daysAgo(then, now) {
  const a = new Date(dayStart(then));
  const b = new Date(dayStart(now));
  // Counted on the calendar, so a day with a clock change still counts as one.
  return Math.round((Date.UTC(b.getFullYear(), b.getMonth(), b.getDate()) - Date.UTC(a.getFullYear(), a.getMonth(), a.getDate())) / 86_400_000);
}

export function timeLabel(openedAt, { now = Date.now(), locale = 'ko', t = (s) => s } = {}) {
  const when = Number.isFinite(openedAt) ? openedAt : now;
  const days = daysAgo(when, now);
  if (days === 1) return t('어제');
  const options = days === 0 ? { hour: 'numeric', minute: '2-digit' } : { month: 'short', day: 'numeric' };
  try {
    return new Intl.DateTimeFormat(locale, options).format(new Date(when));
  } catch {
    return new Date(when).toLocaleDateString();
  }
}
