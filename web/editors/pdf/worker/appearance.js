// The appearance of a text field whose value the engine's own fonts cannot draw (Korean and other
// text outside Windows-1252): the value set in a subset of Noto Sans KR, written as an incremental
// update that replaces the field's normal appearance stream and adds the font (a CID font over the
// OpenType subset, with widths and a ToUnicode map, so that the text draws and extracts everywhere).
import { readTables, subsetFont } from './subset.js';

const FF_MULTILINE = 1 << 12;
const FF_COMB = 1 << 24;
const FF_RICH = 1 << 25;
const LINE_GAP = 1.15;
const enc = new TextEncoder();

/** The body of object `num` (the last definition in the file), or null. */
function objectBody(text, num) {
  const re = new RegExp(`(?:^|[^0-9])${num}\\s+(\\d+)\\s+obj\\b`, 'g');
  let at = -1;
  let gen = 0;
  for (let m; (m = re.exec(text)); ) {
    at = m.index + m[0].length;
    gen = Number(m[1]);
  }
  if (at < 0) return null;
  const end = text.indexOf('endobj', at);
  return { body: text.slice(at, end < 0 ? undefined : end), gen };
}

const numbers = (s) => (s ?? '').trim().split(/\s+/).filter(Boolean).map(Number);
/** A field property from the widget, else from its parents (inheritable keys), else from the form. */
function inherited(text, body, re, acroForm) {
  let b = body;
  for (let depth = 0; b && depth < 8; depth++) {
    const m = re.exec(b);
    if (m) return m[1];
    const parent = /\/Parent\s+(\d+)\s+\d+\s+R/.exec(b);
    b = parent ? objectBody(text, Number(parent[1]))?.body : null;
  }
  return acroForm ? re.exec(acroForm)?.[1] ?? null : null;
}

/** The widget's layout facts from its dictionary (and its parents'). */
export function widgetFacts(text, body) {
  const rect = numbers(/\/Rect\s*\[([^\]]*)\]/.exec(body)?.[1]);
  if (rect.length !== 4 || rect.some((v) => !Number.isFinite(v))) return null;
  const catalogForm = /\/AcroForm\s*<<([\s\S]*?)>>/.exec(text)?.[1] ?? null;
  const da = inherited(text, body, /\/DA\s*\(((?:[^()\\]|\\.)*)\)/, catalogForm) ?? '';
  const size = Number(/([\d.]+)\s+Tf/.exec(da)?.[1] ?? 0);
  const rgb = /([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+rg/.exec(da);
  const gray = /([\d.]+)\s+g(?![a-z])/.exec(da);
  const color = rgb ? rgb.slice(1, 4).map(Number) : gray ? [Number(gray[1]), Number(gray[1]), Number(gray[1])] : [0, 0, 0];
  const mk = /\/MK\s*<<([\s\S]*?)>>/.exec(body)?.[1] ?? '';
  const bg = numbers(/\/BG\s*\[([^\]]*)\]/.exec(mk)?.[1]);
  const bc = numbers(/\/BC\s*\[([^\]]*)\]/.exec(mk)?.[1]);
  const bsw = /\/BS\s*<<[^>]*\/W\s+([\d.]+)/.exec(body)?.[1];
  return {
    width: Math.abs(rect[2] - rect[0]),
    height: Math.abs(rect[3] - rect[1]),
    size: Number.isFinite(size) ? size : 0,
    color,
    align: Number(inherited(text, body, /\/Q\s+(\d)/, catalogForm) ?? 0),
    flags: Number(inherited(text, body, /\/Ff\s+(\d+)/, null) ?? 0),
    maxLen: Number(inherited(text, body, /\/MaxLen\s+(\d+)/, null) ?? 0),
    background: [1, 3, 4].includes(bg.length) ? bg : null,
    border: [1, 3, 4].includes(bc.length) ? bc : null,
    borderWidth: bsw !== undefined ? Number(bsw) : 1,
  };
}

const colorOp = (c, stroke) => {
  const f = (v) => (Math.round(v * 1000) / 1000).toString();
  if (c.length === 1) return `${f(c[0])} ${stroke ? 'G' : 'g'}`;
  if (c.length === 4) return `${c.map(f).join(' ')} ${stroke ? 'K' : 'k'}`;
  return `${c.map(f).join(' ')} ${stroke ? 'RG' : 'rg'}`;
};
const n2 = (v) => (Math.round(v * 100) / 100).toString();

/** Grapheme clusters of a text (code points where the platform has no segmenter). */
function graphemes(text) {
  if (typeof Intl !== 'undefined' && Intl.Segmenter) return [...new Intl.Segmenter('ko', { granularity: 'grapheme' }).segment(text)].map((s) => s.segment);
  return [...text];
}

/** Font metrics for layout: advance of a code point in text-space units per point of size. */
function metricsOf(font, glyphs) {
  const t = readTables(font);
  const head = t.get('head');
  const hhea = t.get('hhea');
  const hmtx = t.get('hmtx');
  const os2 = t.get('OS/2');
  const i16 = (b, o) => ((b[o] << 8) | b[o + 1]) << 16 >> 16;
  const u16 = (b, o) => (b[o] << 8) | b[o + 1];
  const upm = u16(head, 18);
  const longs = u16(hhea, 34);
  const adv = (g) => u16(hmtx, Math.min(g, longs - 1) * 4);
  const ascent = os2 ? i16(os2, 68) : i16(hhea, 4);
  const descent = os2 ? i16(os2, 70) : i16(hhea, 6);
  const cap = os2 && u16(os2, 0) >= 2 ? i16(os2, 88) : ascent;
  const bbox = [36, 38, 40, 42].map((o) => Math.round((i16(head, o) * 1000) / upm));
  return {
    upm,
    ascent: ascent / upm,
    descent: descent / upm,
    cap: cap / upm,
    bbox,
    width: (cp) => adv(glyphs.get(cp) ?? 0) / upm,
    widths: [...new Set(glyphs.values())].sort((a, b) => a - b).map((g) => [g, Math.round((adv(g) * 1000) / upm)]),
  };
}

function toUnicodeCMap(glyphs) {
  const entries = [...glyphs].map(([cp, g]) => {
    const u = String.fromCodePoint(cp);
    const hex = [...u].flatMap((c) => {
      const code = c.codePointAt(0);
      if (code <= 0xffff) return [code];
      const v = code - 0x10000;
      return [0xd800 + (v >> 10), 0xdc00 + (v & 0x3ff)];
    }).map((x) => x.toString(16).padStart(4, '0')).join('');
    return `<${g.toString(16).padStart(4, '0')}> <${hex}>`;
  });
  const chunks = [];
  for (let i = 0; i < entries.length; i += 100) {
    const part = entries.slice(i, i + 100);
    chunks.push(`${part.length} beginbfchar\n${part.join('\n')}\nendbfchar`);
  }
  return `/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n${chunks.join('\n')}\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend`;
}

/** The drawing of the field: background, border and the text, clipped to the inside. */
export function appearanceContent(facts, text, metrics, glyphs) {
  const { width: w, height: h } = facts;
  const bw = facts.border ? Math.max(0, facts.borderWidth) : 0;
  const pad = bw + 1;
  const innerW = Math.max(1, w - 2 * pad);
  const innerH = Math.max(1, h - 2 * pad);
  const multiline = (facts.flags & FF_MULTILINE) !== 0;
  const comb = (facts.flags & FF_COMB) !== 0 && facts.maxLen > 0 && !multiline;
  const span = metrics.ascent - metrics.descent;
  const textWidth = (s) => [...s].reduce((n, c) => n + metrics.width(c.codePointAt(0)), 0);
  const flat = text.replace(/\r\n?|\n/g, multiline ? '\n' : ' ');
  let size = facts.size;
  if (!(size > 0)) {
    if (multiline) size = 12;
    else size = Math.max(1, Math.min(12, innerH / (span || 1), textWidth(flat) > 0 ? innerW / textWidth(flat) : 12));
  }
  const ops = [];
  if (facts.background) ops.push(`${colorOp(facts.background, false)} 0 0 ${n2(w)} ${n2(h)} re f`);
  if (bw > 0) ops.push(`${n2(bw)} w ${colorOp(facts.border, true)} ${n2(bw / 2)} ${n2(bw / 2)} ${n2(w - bw)} ${n2(h - bw)} re S`);
  ops.push('/Tx BMC q', `${n2(bw)} ${n2(bw)} ${n2(w - 2 * bw)} ${n2(h - 2 * bw)} re W n`, 'BT', `/KV ${n2(size)} Tf ${colorOp(facts.color, false)}`);
  const hex = (s) => `<${[...s].map((c) => (glyphs.get(c.codePointAt(0)) ?? 0).toString(16).padStart(4, '0')).join('')}>`;
  const lineX = (lw) => (facts.align === 1 ? pad + (innerW - lw) / 2 : facts.align === 2 ? w - pad - lw : pad);
  if (comb) {
    const cell = w / facts.maxLen;
    const base = (h - size * span) / 2 - size * metrics.descent;
    [...flat].slice(0, facts.maxLen).forEach((c, i) => {
      const cw = textWidth(c) * size;
      ops.push(`1 0 0 1 ${n2(i * cell + (cell - cw) / 2)} ${n2(base)} Tm ${hex(c)} Tj`);
    });
  } else if (multiline) {
    const lines = [];
    for (const para of flat.split('\n')) {
      let line = '';
      for (const g of graphemes(para)) {
        if (line && textWidth(line + g) * size > innerW) {
          lines.push(line);
          line = g.trimStart();
        } else line += g;
      }
      lines.push(line);
    }
    let y = h - pad - size * metrics.ascent;
    for (const line of lines) {
      if (y < -size) break;
      ops.push(`1 0 0 1 ${n2(lineX(textWidth(line) * size))} ${n2(y)} Tm ${hex(line)} Tj`);
      y -= size * LINE_GAP;
    }
  } else {
    const base = (h - size * span) / 2 - size * metrics.descent;
    ops.push(`1 0 0 1 ${n2(lineX(textWidth(flat) * size))} ${n2(base)} Tm ${hex(flat)} Tj`);
  }
  ops.push('ET', 'Q EMC');
  return ops.join('\n');
}

async function deflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

/** Whether a value needs the editor's own appearance: characters outside Windows-1252. */
export const needsOwnAppearance = (text) =>
  !/^[\x00-\x7e\xa0-\xff\u20ac\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u017d\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u017e\u0178]*$/.test(text);

/**
 * bytes: a PDF as the engine saved it (classic cross-reference table, not encrypted); widget: the
 * object number of the field's widget; value: the text; font: the OpenType font file. Returns the
 * PDF with the widget's appearance replaced, or null when the file's shape does not allow it
 * (no appearance stream to replace, a rich-text field, an unreadable trailer).
 */
export async function writeFieldAppearance(bytes, widget, value, font, { tag } = {}) {
  const text = new TextDecoder('latin1').decode(bytes);
  const obj = objectBody(text, widget);
  if (!obj) return null;
  const facts = widgetFacts(text, obj.body);
  if (!facts || (facts.flags & FF_RICH) !== 0) return null;
  const ap = /\/AP\s*<<[^>]*?\/N\s+(\d+)\s+(\d+)\s+R/.exec(obj.body);
  const trailerAt = text.lastIndexOf('trailer');
  const startxref = /startxref\s+(\d+)\s*%%EOF\s*$/.exec(text.slice(-64));
  if (!ap || trailerAt < 0 || !startxref) return null;
  const trailer = /<<([\s\S]*?)>>\s*startxref/.exec(text.slice(trailerAt))?.[1] ?? '';
  if (/\/Encrypt\b/.test(trailer)) return null;
  const size = Number(/\/Size\s+(\d+)/.exec(trailer)?.[1]);
  const root = /\/Root\s+(\d+\s+\d+\s+R)/.exec(trailer)?.[1];
  if (!Number.isInteger(size) || !root) return null;
  const info = /\/Info\s+(\d+\s+\d+\s+R)/.exec(trailer)?.[1];
  const id = /\/ID\s*(\[[^\]]*\])/.exec(trailer)?.[1];

  const shown = value.replace(/[\u0000-\u0009\u000b\u000c\u000e-\u001f]/g, '');
  const sub = subsetFont(font, [...shown].map((c) => c.codePointAt(0)).filter((cp) => cp >= 0x20), { tag });
  const metrics = metricsOf(sub.bytes, sub.glyphs);
  const content = enc.encode(appearanceContent(facts, shown, metrics, sub.glyphs));
  const [type0, cid, desc, file, cmap] = [size, size + 1, size + 2, size + 3, size + 4];
  const fontFile = await deflate(sub.bytes);
  const cmapBytes = await deflate(enc.encode(toUnicodeCMap(sub.glyphs)));
  const name = `/${sub.name}`;
  const w = metrics.widths.map(([g, wd]) => `${g} [${wd}]`).join(' ');
  const pieces = [];
  const offsets = new Map();
  let pos = bytes.length + 1;
  const add = (num, gen, head, stream) => {
    offsets.set(num, { at: pos, gen });
    const parts = stream
      ? [enc.encode(`${num} ${gen} obj\n${head}\nstream\n`), stream, enc.encode('\nendstream\nendobj\n')]
      : [enc.encode(`${num} ${gen} obj\n${head}\nendobj\n`)];
    for (const p of parts) pieces.push(p), (pos += p.length);
  };
  add(Number(ap[1]), Number(ap[2]),
    `<< /Type /XObject /Subtype /Form /BBox [0 0 ${n2(facts.width)} ${n2(facts.height)}] /Resources << /Font << /KV ${type0} 0 R >> >> /Length ${content.length} >>`, content);
  add(type0, 0, `<< /Type /Font /Subtype /Type0 /BaseFont ${name} /Encoding /Identity-H /DescendantFonts [${cid} 0 R] /ToUnicode ${cmap} 0 R >>`);
  add(cid, 0, `<< /Type /Font /Subtype /CIDFontType0 /BaseFont ${name} /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ${desc} 0 R /DW 1000 /W [${w}] >>`);
  add(desc, 0, `<< /Type /FontDescriptor /FontName ${name} /Flags 4 /FontBBox [${metrics.bbox.join(' ')}] /ItalicAngle 0 /Ascent ${Math.round(metrics.ascent * 1000)} /Descent ${Math.round(metrics.descent * 1000)} /CapHeight ${Math.round(metrics.cap * 1000)} /StemV 80 /FontFile3 ${file} 0 R >>`);
  add(file, 0, `<< /Subtype /OpenType /Filter /FlateDecode /Length ${fontFile.length} >>`, fontFile);
  add(cmap, 0, `<< /Filter /FlateDecode /Length ${cmapBytes.length} >>`, cmapBytes);
  const xrefAt = pos;
  const nums = [...offsets.keys()].sort((a, b) => a - b);
  let xref = 'xref\n';
  for (let i = 0; i < nums.length; ) {
    let j = i;
    while (j + 1 < nums.length && nums[j + 1] === nums[j] + 1) j++;
    xref += `${nums[i]} ${j - i + 1}\n`;
    for (let k = i; k <= j; k++) {
      const o = offsets.get(nums[k]);
      xref += `${String(o.at).padStart(10, '0')} ${String(o.gen).padStart(5, '0')} n \n`;
    }
    i = j + 1;
  }
  xref += `trailer\n<< /Size ${size + 5} /Root ${root}${info ? ` /Info ${info}` : ''}${id ? ` /ID ${id}` : ''} /Prev ${startxref[1]} >>\nstartxref\n${xrefAt}\n%%EOF\n`;
  pieces.push(enc.encode(xref));
  const total = bytes.length + 1 + pieces.reduce((n, p) => n + p.length, 0);
  const out = new Uint8Array(total);
  out.set(bytes, 0);
  out[bytes.length] = 0x0a;
  let at = bytes.length + 1;
  for (const p of pieces) out.set(p, at), (at += p.length);
  return out;
}
