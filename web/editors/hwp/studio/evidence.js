// Evidence digests: what an agent reads before a change and must quote back unchanged, so that a
// text command lands only on the paragraph it was written for.
const HEX = /^[0-9a-f]{64}$/;

export async function sha256Hex(input) {
  const bytes = typeof input === 'string' ? new TextEncoder().encode(input) : input;
  const digest = await crypto.subtle.digest('SHA-256', bytes);
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
}

export const isHex = (v) => typeof v === 'string' && HEX.test(v);

const FORMAT_KEYS = ['bold', 'italic', 'underline', 'strike', 'sizePt', 'color', 'font'];

/** The character format as a record with a fixed key order (so that its JSON is stable). */
export function cleanFormat(f) {
  const out = {};
  for (const k of FORMAT_KEYS) out[k] = f && f[k] !== undefined ? f[k] : null;
  return out;
}

/**
 * Runs of equal character format of one paragraph: [{start, end, format}]. The engine answers
 * for a caret position, that is for the character before it, so character i is asked at i + 1.
 */
export function formatRuns(doc, section, paragraph) {
  const text = doc.paragraphText(section, paragraph);
  const at = (offset) => cleanFormat(safe(() => doc.charFormatAt({ section, paragraph, offset })));
  if (text.length === 0) return [{ start: 0, end: 0, format: at(0) }];
  const runs = [];
  for (let i = 0; i < text.length; i += 1) {
    const f = at(i + 1);
    const key = JSON.stringify(f);
    const last = runs[runs.length - 1];
    if (last && last.key === key) last.end = i + 1;
    else runs.push({ start: i, end: i + 1, format: f, key });
  }
  return runs.map(({ start, end, format }) => ({ start, end, format }));
}

function safe(fn) {
  try {
    return fn();
  } catch {
    return null;
  }
}

/** Everything a text command checks about one body paragraph. */
export async function paragraphEvidence(doc, section, paragraph) {
  const text = doc.paragraphText(section, paragraph);
  const count = doc.paragraphCount(section);
  const runs = formatRuns(doc, section, paragraph);
  const prev = paragraph > 0 ? doc.paragraphText(section, paragraph - 1) : null;
  const next = paragraph + 1 < count ? doc.paragraphText(section, paragraph + 1) : null;
  const uniform = runs.length <= 1;
  const length = text.length;
  return {
    text,
    runs,
    editable: uniform && length <= 4000,
    target: { kind: 'body_paragraph', section, paragraph, charOffset: 0, length: Math.min(length, 4000) },
    textSha256: await sha256Hex(text),
    formatSha256: await sha256Hex(JSON.stringify(runs[0].format)),
    adjacentContextSha256: await sha256Hex(JSON.stringify([prev, next])),
  };
}

/** A digest of the whole document's content: every section's paragraphs and their formats. */
export async function documentSha256(doc) {
  const parts = [`format:${doc.format}`];
  for (let s = 0; s < doc.sectionCount(); s += 1) {
    const n = doc.paragraphCount(s);
    parts.push(`section:${s}:${n}`);
    for (let p = 0; p < n; p += 1) {
      parts.push(JSON.stringify([doc.paragraphText(s, p), formatRuns(doc, s, p).map((r) => [r.start, r.end, r.format])]));
    }
  }
  return sha256Hex(parts.join('\n'));
}
