// The save policy for embedding whole font files: which faces a document needs, which it
// already carries, and which local file serves each. No face is ever dropped silently.
import { inspectForEmbedding } from './embed-inspect.js';
import { normName } from './inspect.js';
import { variant } from './session.js';

const MAX_REQUESTS = 64;
const MAX_TOTAL = 64 * 1024 * 1024;
// White space, zero-width marks and variation selectors need no glyph of their own.
const IGNORED = /[\s\u200b-\u200f\ufe00-\ufe0f]/u;

/** The set of faces a document uses, with the characters used in each. */
export function requests() {
  const map = new Map();
  return {
    add(family, weight, style, text) {
      if (typeof family !== 'string' || family.trim() === '') return;
      const v = variant(weight, style);
      const key = `${normName(family)}|${v}`;
      let r = map.get(key);
      if (!r) {
        if (map.size >= MAX_REQUESTS) throw new Error('포함할 글꼴 면은 최대 64개입니다.');
        const [w, s] = v.split('/');
        r = { family: family.trim(), weight: w, style: s, chars: new Set() };
        map.set(key, r);
      }
      for (const ch of String(text ?? '')) if (!IGNORED.test(ch)) r.chars.add(ch);
    },
    list: () => [...map.values()].map((r) => ({ family: r.family, weight: r.weight, style: r.style, characters: [...r.chars].join('') })),
    get size() {
      return map.size;
    },
  };
}

const HANGUL = /[\u1100-\u11ff\u3130-\u318f\ua960-\ua97f\uac00-\ud7a3\ud7b0-\ud7ff]/u;
const EAST_ASIAN = /[\u2e80-\u2fdf\u3000-\u303f\u3040-\u30ff\u3100-\u312f\u3190-\u31ff\u3200-\u9fff\uf900-\ufaff\ufe30-\ufe4f\uff00-\uffef\u{20000}-\u{3134f}]/u;

/** Splits text into runs of Hangul, other East Asian and remaining characters. */
export function scriptSegments(text) {
  const out = [];
  for (const ch of String(text ?? '')) {
    const kind = HANGUL.test(ch) ? 'hangul' : EAST_ASIAN.test(ch) ? 'eastAsian' : 'other';
    const last = out[out.length - 1];
    if (last && last.kind === kind) last.text += ch;
    else out.push({ kind, text: ch });
  }
  return out;
}

/** The East Asian font of a run, with the word processor's fallbacks. */
export function eastAsianFont(marks, fonts = {}) {
  const explicit = marks?.fontEA;
  const name = explicit || fonts.eastAsia || '';
  if (explicit && normName(explicit) === 'arial') return 'Batang';
  if (normName(name) === 'times new roman') return (marks?.fontEATheme ?? fonts.eastAsiaTheme) === 'minor' ? 'Malgun Gothic' : 'Batang';
  return name;
}

function* paragraphs(blocks) {
  for (const b of blocks ?? []) {
    if (b?.type === 'paragraph') yield b;
    else if (b?.type === 'table') for (const row of b.rows ?? []) for (const cell of row.cells ?? []) yield* paragraphs(cell.blocks);
  }
}

/** The embedding requests of a word-processor document model. */
export function writerRequests(model, fonts = {}) {
  const set = requests();
  for (const p of paragraphs(model?.blocks)) {
    for (const run of p.runs ?? []) {
      if (typeof run?.text !== 'string' || run.text === '') continue;
      const marks = run.marks ?? {};
      const weight = marks.bold ? '700' : '400';
      const style = marks.italic ? 'italic' : 'normal';
      for (const seg of scriptSegments(run.text)) {
        const family = seg.kind === 'other' ? marks.font || fonts.latin : eastAsianFont(marks, fonts);
        if (family) set.add(family, weight, style, seg.text);
      }
    }
  }
  return set.list();
}

const WEIGHT_LABELS = { '400/normal': '일반', '700/normal': '굵게', '400/italic': '일반·기울임', '700/italic': '굵게·기울임' };
const weightLabel = (i) => WEIGHT_LABELS[`${i.weight}/${i.style}`];

/**
 * used: [{family, weight, style, characters}]; existing: the document's embedded fonts
 * [{family, weight, style, editable, subsetted}]; sources: font files the caller offers first;
 * localFaces(used): the session's faces for the requests.
 */
export async function planEmbedding(used, { existing = [], sources = [], allowPartial = false } = {}, localFaces = async () => []) {
  const fonts = [];
  const report = { included: [], retained: [], issues: [], bytes: 0 };
  const inspected = new Map();
  let local = null;
  let localError = null;
  const inspectOnce = (c) => {
    if (!inspected.has(c)) {
      try {
        inspected.set(c, { info: inspectForEmbedding(c.bytes) });
      } catch (error) {
        inspected.set(c, { error });
      }
    }
    return inspected.get(c);
  };

  for (const req of used ?? []) {
    const v = variant(req.weight, req.style);
    const [weight, style] = v.split('/');
    const face = { family: req.family, weight, style };
    const kept = existing.find(
      (e) => normName(e.family) === normName(req.family) && variant(e.weight, e.style) === v && e.editable !== false && !e.subsetted,
    );
    if (kept) {
      report.retained.push(face);
      continue;
    }
    local ??= await localFaces(used).catch((err) => {
      localError = err?.message ?? null;
      return [];
    });
    let reason = localError;
    let taken = null;
    for (const c of [...sources, ...local]) {
      if (c.weight !== undefined && c.style !== undefined && variant(c.weight, c.style) !== v) continue;
      const { info, error } = inspectOnce(c);
      if (error) {
        if (c.family && normName(c.family) === normName(req.family)) reason = error.message;
        continue;
      }
      if (![info.family, ...info.aliases].some((n) => normName(n) === normName(req.family))) continue;
      if (variant(info.weight, info.style) !== v) {
        reason = '요청한 굵기·기울임에 맞는 글꼴 파일이 필요합니다.';
        continue;
      }
      const missing = [...String(req.characters ?? '')].filter((ch) => !IGNORED.test(ch) && !info.hasGlyph(ch.codePointAt(0)));
      if (missing.length) {
        reason = `사용한 글자 중 일부가 이 글꼴 파일에 없습니다: ${missing.slice(0, 8).join('')}`;
        continue;
      }
      const size = info.view.byteLength;
      if (report.bytes + size > MAX_TOTAL) {
        reason = '포함할 글꼴 합계가 64 MiB를 넘습니다.';
        continue;
      }
      taken = { ...face, bytes: new Uint8Array(info.view.buffer.slice(info.view.byteOffset, info.view.byteOffset + size)) };
      report.bytes += size;
      break;
    }
    if (taken) {
      fonts.push(taken);
      report.included.push({ ...face, bytes: taken.bytes.byteLength });
    } else {
      report.issues.push({ ...face, reason: reason ?? '이 창에서 글꼴 파일을 읽을 수 없습니다.' });
    }
  }

  if (report.issues.length && !allowPartial) {
    const lines = report.issues.slice(0, 5).map((i) => `${i.family} (${weightLabel(i)}): ${i.reason}`);
    const err = new Error(
      `포함할 수 없는 글꼴: ${lines.join('\n')}\n파일 > 옵션에서 PC 글꼴을 읽거나 글꼴 파일을 추가해 주세요. 글꼴 포함 옵션을 끄면 기존 방식으로 저장합니다.`,
    );
    err.code = 'FONT_EMBEDDING_INCOMPLETE';
    err.report = report;
    throw err;
  }
  return { fonts, report };
}
