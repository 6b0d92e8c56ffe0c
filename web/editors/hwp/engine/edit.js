// Pure edit operations on paragraphs. Paragraph objects are never mutated: every operation
// returns new ones, so history can keep the old arrays as they were.
import { normalizeRuns, fmtAt, runSpans, charFormat, ALIGNS } from './model.js';

/** Drops controls the model cannot hold; "\t" stays, line breaks are the caller's business. */
export const cleanText = (s) => String(s).replace(/[\u0000-\u0008\u000b-\u001f\u007f]/g, '').replace(/\n/g, '');

// Objects anchored in the text (tables, pictures, notes, kept controls) move with it.
const KINDS = ['tables', 'images', 'notes', 'objects', 'forms'];
function mapAnchors(p, fn) {
  const out = {};
  for (const k of KINDS) if (p[k]) out[k] = p[k].map((o) => ({ ...o, at: fn(o.at) }));
  return out;
}
function splitAnchors(p, keep) {
  const out = {};
  for (const k of KINDS) if (p[k]) out[k] = p[k].filter((o) => keep(o.at));
  return out;
}

/** Replaces text [a, b) of p with `text` formatted as `fmt` (default: format before a). */
export function replaceRange(p, a, b, text, fmt) {
  const len = text.length;
  const delta = len - (b - a);
  const use = fmt || fmtAt(p, a > 0 ? a - 1 : 0);
  const runs = [];
  for (const s of runSpans(p)) {
    if (s.start < a) runs.push({ start: s.start, fmt: s.fmt });
  }
  if (len) runs.push({ start: a, fmt: use });
  const after = runSpans(p).filter((s) => s.end > b);
  for (const s of after) runs.push({ start: Math.max(s.start, b) + delta, fmt: s.fmt });
  const newText = p.text.slice(0, a) + text + p.text.slice(b);
  const anchors = mapAnchors(p, (at) => (at <= a ? at : at <= b ? a : at + delta));
  return { ...p, text: newText, runs: normalizeRuns(runs, newText.length), ...anchors };
}

export function splitAt(p, off) {
  const first = {
    ...p,
    text: p.text.slice(0, off),
    runs: normalizeRuns(p.runs.filter((r) => r.start < off || r.start === 0), off),
    ...splitAnchors(p, (at) => at < off || off === p.text.length),
  };
  const tailFmt = fmtAt(p, off > 0 ? off - 1 : 0);
  const secondRuns = [{ start: 0, fmt: off < p.text.length ? fmtAt(p, off) : tailFmt }];
  for (const r of p.runs) if (r.start > off) secondRuns.push({ start: r.start - off, fmt: r.fmt });
  const second = {
    ...p,
    pageBreak: false,
    text: p.text.slice(off),
    runs: normalizeRuns(secondRuns, p.text.length - off),
    ...mapAnchors(splitAnchors(p, (at) => !(at < off || off === p.text.length)), (at) => at - off),
  };
  return [first, second];
}

export function joinParagraphs(a, b) {
  const off = a.text.length;
  const text = a.text + b.text;
  const runs = [...a.runs, ...b.runs.map((r) => ({ start: r.start + off, fmt: r.fmt }))];
  if (!a.text.length) runs.splice(0, a.runs.length, { start: 0, fmt: b.text.length ? b.runs[0].fmt : a.runs[0].fmt });
  const moved = mapAnchors(b, (at) => at + off);
  const joined = {};
  for (const k of KINDS) if (a[k] || moved[k]) joined[k] = [...(a[k] || []), ...(moved[k] || [])];
  return { ...a, text, runs: normalizeRuns(runs, text.length), ...joined };
}

const FORMAT_KEYS = ['bold', 'italic', 'underline', 'strike', 'sizePt', 'color', 'font'];

export function cleanPatch(patch) {
  const out = {};
  for (const k of FORMAT_KEYS) {
    if (patch == null || patch[k] === undefined) continue;
    const v = patch[k];
    if (k === 'sizePt') { const n = Number(v); if (Number.isFinite(n) && n >= 1 && n <= 4096) out.sizePt = Math.round(n * 100) / 100; }
    else if (k === 'color') { const m = /^#?([0-9a-fA-F]{6})$/.exec(String(v)); if (m) out.color = '#' + m[1].toLowerCase(); }
    else if (k === 'font') { const s = String(v).replace(/[\u0000-\u001f]/g, '').trim().slice(0, 64); if (s) out.font = s; }
    else out[k] = !!v;
  }
  return out;
}

const LS_TYPES = ['percent', 'fixed', 'between', 'atLeast'];

export function cleanParaPatch(patch) {
  const out = {};
  if (!patch) return out;
  if (ALIGNS.includes(patch.align)) out.align = patch.align;
  if (LS_TYPES.includes(patch.lineSpacingType)) out.lineSpacingType = patch.lineSpacingType;
  // Lengths in HWPUNIT, bounded to a page's worth either way.
  for (const k of ['left', 'right', 'indent', 'before', 'after']) {
    const n = Number(patch[k]);
    if (patch[k] !== undefined && Number.isFinite(n)) out[k] = Math.max(-200000, Math.min(200000, Math.round(n)));
  }
  const ls = Number(patch.lineSpacing);
  if (patch.lineSpacing !== undefined && Number.isFinite(ls) && ls > 0) out.lineSpacing = Math.min(100000, Math.round(ls));
  return out;
}

/** Applies a format patch to [a, b) of p. */
export function formatRange(p, a, b, patch) {
  if (a >= b) return p;
  const runs = [];
  for (const s of runSpans(p)) {
    const cuts = [s.start, Math.max(s.start, Math.min(a, s.end)), Math.max(s.start, Math.min(b, s.end)), s.end];
    for (let i = 0; i < 3; i++) {
      if (cuts[i + 1] <= cuts[i] && !(s.start === s.end && i === 0)) continue;
      const inside = cuts[i] >= a && cuts[i + 1] <= b && cuts[i] < cuts[i + 1];
      runs.push({ start: cuts[i], fmt: inside ? charFormat({ ...s.fmt, ...patch }) : s.fmt });
    }
  }
  return { ...p, runs: normalizeRuns(runs, p.text.length) };
}
