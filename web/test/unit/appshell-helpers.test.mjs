// The app shell's pure rules: time labels, the update line, default-apps rows, the window
// title, the print-preview zoom and bar colours.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { parseColour, isLight } from '../../app-shell/bar-colours.js';
import { EXTS, paintRows, itemsByExt, worthAsking } from '../../app-shell/defaults-table.js';
import { previewZoom } from '../../app-shell/frame/print-fit.js';
import { windowTitle } from '../../app-shell/frame/title.js';
import { nextMode } from '../../app-shell/theme-chip.js';
import { daysAgo, timeLabel } from '../../app-shell/time-label.js';
import { bannerWanted, updateLine } from '../../app-shell/update-text.js';

test('time labels count local calendar days', () => {
  const now = new Date(2026, 2, 10, 0, 30).getTime();
  const rows = [
    [new Date(2026, 2, 10, 0, 5), 0],
    [new Date(2026, 2, 9, 23, 59), 1],
    [new Date(2026, 2, 9, 0, 0), 1],
    [new Date(2026, 2, 8, 23, 59), 2],
    [new Date(2025, 11, 31, 12, 0), 69],
  ];
  for (const [then, days] of rows) assert.equal(daysAgo(then.getTime(), now), days, then.toString());
  const t = (s) => (s === '어제' ? 'Yesterday' : s);
  assert.equal(timeLabel(new Date(2026, 2, 9, 23, 59).getTime(), { now, locale: 'en', t }), 'Yesterday');
  assert.equal(timeLabel(new Date(2026, 2, 10, 0, 5).getTime(), { now, locale: 'en' }), '12:05 AM');
  assert.equal(timeLabel(new Date(2025, 9, 29).getTime(), { now, locale: 'ko' }), '10월 29일');
  assert.equal(timeLabel(undefined, { now, locale: 'ja' }), '0:30', 'a missing time counts as now');
  assert.equal(typeof timeLabel(now - 5 * 86_400_000, { now, locale: 'xx-invalid-!!' }), 'string', 'a locale that cannot format falls back');
});

test('the update line and the banner', () => {
  const rows = [
    [{ phase: 'idle' }, { text: '', busy: false, ready: false }],
    [{ phase: 'checking' }, { text: '확인 중…', busy: true, ready: false }],
    [{ phase: 'downloading', progress: 36.6 }, { text: '받는 중… 37%', busy: true, ready: false }],
    [{ phase: 'downloading', progress: null }, { text: '받는 중… 0%', busy: true, ready: false }],
    [{ phase: 'ready', version: '0.2.5' }, { text: '0.2.5 준비됨', busy: false, ready: true }],
    [{ phase: 'latest' }, { text: '최신 판입니다', busy: false, ready: false }],
    [{ phase: 'error', error: 'offline' }, { text: '확인하지 못했습니다', busy: false, ready: false }],
  ];
  for (const [status, want] of rows) {
    const got = updateLine(status);
    assert.deepEqual({ text: got.text, busy: got.busy, ready: got.ready }, want, status.phase);
  }
  assert.equal(updateLine({ phase: 'error', error: 'offline' }).tip, 'offline');
  const off = new Set(['0.2.5']);
  assert.equal(bannerWanted({ phase: 'ready', version: '0.2.5' }, off), false);
  assert.equal(bannerWanted({ phase: 'ready', version: '0.2.6' }, off), true);
  assert.equal(bannerWanted({ phase: 'ready', version: null }, new Set()), false);
  assert.equal(bannerWanted({ phase: 'downloading', version: '0.2.6' }, new Set()), false);
});

test('default-apps rows and the first-run question', () => {
  assert.deepEqual(EXTS, ['hwp', 'hwpx', 'docx', 'doc', 'xlsx', 'xls', 'cell', 'pptx', 'ppt', 'show', 'pdf']);
  const answer = (installed, ours) => ({ installed, items: EXTS.map((ext) => ({ ext: ext.toUpperCase(), ours: ours.includes(ext), app: null })) });
  const rows = paintRows(itemsByExt({ items: [{ ext: 'PDF', ours: true }, { ext: 'hwp', ours: true }, { ext: 'hwpx', ours: 'yes' }] }));
  assert.deepEqual(rows.map((r) => r.done), [false, false, false, false, true]);
  assert.deepEqual(rows[0].exts.map((e) => e.ours), [true, false], 'only true counts as ours');
  assert.equal(paintRows(itemsByExt(null)).some((r) => r.done), false, 'no answer: nothing is ours');
  const cases = [
    [answer(true, ['pdf']), true],
    [answer(false, []), false],
    [answer(true, EXTS), false],
    [null, false],
  ];
  for (const [a, want] of cases) assert.equal(worthAsking(a), want);
});

test('window titles, preview zoom, bar colours and theme modes', () => {
  for (const [page, want] of [
    ['● 보고서.docx ●', '● 보고서.docx'],
    ['보고서.docx ●', '보고서.docx ●'],
    ['  ', 'KOVA Suite'],
    ['●', '●'],
  ]) assert.equal(windowTitle(page), want, page);
  assert.equal(previewZoom(800), 0.97);
  assert.equal(previewZoom(824), 1);
  assert.equal(previewZoom(2000), 1);
  assert.deepEqual(parseColour('rgba(0, 79, 192, 0.4)'), [0, 79, 192, 0.4]);
  assert.deepEqual(parseColour('rgb(255 255 255 / 50%)'), [255, 255, 255, 0.5]);
  assert.deepEqual(parseColour('color(srgb 1 0 0)'), [255, 0, 0, 1]);
  assert.equal(parseColour('transparent'), null);
  assert.equal(isLight([255, 255, 255]), true);
  assert.equal(isLight([0, 79, 192]), false);
  assert.deepEqual(['light', 'dark', 'system', 'odd'].map(nextMode), ['dark', 'system', 'light', 'light']);
});
