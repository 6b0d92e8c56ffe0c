// The download page: the visitor's platform first, the "웹과 다른 점" gallery and the release log.
import { initSamples } from './samples.js';
import { initHead } from './site-head.js';
import { fmt, hydrate, t } from './ui.js';

const STEP_MS = 4_000;
const VISIBLE_SHARE = 0.35;
const SHOWN_RELEASES = 5;
const LONG_DATE = { year: 'numeric', month: 'long', day: 'numeric' };

const locale = () => window.KovaI18n?.locale || document.documentElement.getAttribute('lang') || 'ko';
const isKorean = () => locale().startsWith('ko');
// A date of the log as a local date at midnight, so no time zone moves it a day.
const localDate = (iso) => {
  const [y, m, d] = String(iso).split('-').map(Number);
  return new Date(y, (m || 1) - 1, d || 1);
};

/** Puts the visitor's card, its group and its installation column first. */
export function placeVisitor(doc = document) {
  const os = doc.documentElement.getAttribute('data-device');
  if (!os) return;
  for (const card of doc.querySelectorAll(`.dl-os-card[data-os="${os}"]`)) {
    card.classList.add('is-you');
    card.parentElement.prepend(card);
    const group = card.closest('.dl-os-group');
    group?.parentElement.prepend(group);
  }
  const col = doc.querySelector(`.dl-steps-col[data-os="${os}"]`);
  if (col) {
    col.classList.add('is-you');
    col.parentElement.prepend(col);
  }
}

/** Steps through the gallery's scenes while it is in view and not pointed at. */
export function initGallery(doc = document) {
  const body = doc.querySelector('.dlx-body');
  const scene = doc.querySelector('.dlx-scene');
  if (!body || !scene) return null;
  const pics = [...scene.querySelectorAll('img')];
  const buttons = [...doc.querySelectorAll('.dlx-list [data-scene]')];
  const count = pics.length || buttons.length;
  if (count === 0) return null;
  let index = 0;
  let hovering = false;
  let visible = false;
  let timer = 0;

  function show(i) {
    index = ((i % count) + count) % count;
    const stages = [...scene.querySelectorAll('.sample-stage')];
    pics.forEach((p, n) => p.classList.toggle('on', n === index));
    stages.forEach((s, n) => s.classList.toggle('on', n === index));
    if (pics[index]) pics[index].loading = 'eager';
    if (pics[(index + 1) % count]) pics[(index + 1) % count].loading = 'eager';
    for (const b of buttons) b.setAttribute('aria-pressed', String(Number(b.dataset.scene) === index));
  }
  function run() {
    clearTimeout(timer);
    timer = 0;
    const still = window.matchMedia?.('(prefers-reduced-motion: reduce)').matches;
    if (still || hovering || !visible) return;
    timer = setTimeout(() => {
      show(index + 1);
      run();
    }, STEP_MS);
  }
  for (const b of buttons) {
    b.addEventListener('click', () => {
      show(Number(b.dataset.scene));
      run();
    });
  }
  body.addEventListener('pointerenter', () => {
    hovering = true;
    run();
  });
  body.addEventListener('pointerleave', () => {
    hovering = false;
    run();
  });
  if (typeof IntersectionObserver === 'function') {
    new IntersectionObserver(
      (entries) => {
        for (const e of entries) visible = e.intersectionRatio >= VISIBLE_SHARE;
        run();
      },
      { threshold: [0, VISIBLE_SHARE, 1] },
    ).observe(body);
  }
  show(0);
  return { show, get index() {
    return index;
  } };
}

/** Dates in the visitor's language and the fold of the older releases. */
export function initLog(doc = document) {
  const log = doc.getElementById('dl-log');
  if (!log) return;
  const times = [...log.querySelectorAll('time')];
  for (const time of times) {
    if (!time.hasAttribute('data-ko')) time.setAttribute('data-ko', time.textContent);
    time.setAttribute('data-i18n-ignore', '');
  }
  const releases = [...log.querySelectorAll('.rel')];
  const first = releases[0]?.querySelector('.rel-v b');
  if (first && !first.nextElementSibling?.classList.contains('rel-new')) {
    const badge = doc.createElement('span');
    badge.className = 'rel-new';
    badge.textContent = '최신';
    first.after(badge);
  }
  const old = releases.slice(SHOWN_RELEASES);
  const more = log.querySelector('.rel-more');
  const toggle = more?.querySelector('.rel-tg');
  const label = toggle?.querySelector('.lbl');
  const range = more?.querySelector('.rel-range');
  label?.setAttribute('data-i18n-ignore', '');
  if (old.length > 0 && more && toggle) {
    for (const r of old) r.classList.add('is-old');
    log.classList.add('is-folded');
    log.append(more);
    more.hidden = false;
    toggle.addEventListener('click', () => {
      const folding = !log.classList.contains('is-folded');
      log.classList.toggle('is-folded', folding);
      paint();
      if (folding) more.scrollIntoView({ block: 'nearest' });
    });
  }

  function paint() {
    const lang = locale();
    for (const time of times) {
      const ko = time.getAttribute('data-ko');
      let text = ko;
      if (!isKorean()) {
        try {
          text = new Intl.DateTimeFormat(lang, LONG_DATE).format(localDate(time.getAttribute('datetime')));
        } catch {
          text = ko;
        }
      }
      if (time.textContent !== text) time.textContent = text;
    }
    if (old.length === 0 || !toggle) return;
    const folded = log.classList.contains('is-folded');
    if (label) label.textContent = folded ? fmt('이전 버전 {{0}}개 더 보기', old.length) : t('이전 버전 접기');
    toggle.setAttribute('aria-expanded', String(!folded));
    if (range) {
      const versions = old.map((r) => r.querySelector('.rel-v b')?.textContent ?? '');
      const dates = old.map((r) => localDate(r.querySelector('time')?.getAttribute('datetime'))).sort((a, b) => a - b);
      let span = '';
      try {
        const f = new Intl.DateTimeFormat(lang, LONG_DATE);
        span = dates.length > 1 && typeof f.formatRange === 'function' ? f.formatRange(dates[0], dates.at(-1)) : f.format(dates[0]);
      } catch {
        span = '';
      }
      range.textContent = `${versions.at(-1)}–${versions[0]} · ${span}`;
    }
  }
  doc.addEventListener('kova-locale-change', paint);
  paint();
}

function guarded(tag, fn) {
  try {
    fn();
  } catch (err) {
    console.warn(tag, err);
  }
}

if (typeof document === 'object' && document.body?.classList.contains('dlp')) {
  guarded('[samples]', () => initSamples());
  guarded('[hydrate]', () => hydrate());
  guarded('[head]', () => initHead());
  guarded('[download]', () => placeVisitor());
  guarded('[download]', () => initGallery());
  guarded('[download]', () => initLog());
}
