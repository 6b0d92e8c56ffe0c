// The RTF reader: text with basic character formatting, and with `withLayout` the paragraph
// properties, flat tables, page settings and the document's plain header and footer.
import { lex } from './rtf-lex.js';
import { makeLayout } from './rtf-layout.js';

const MAX_PARAGRAPHS = 100_000;
const MAX_COLORS = 4096;

const CHARSETS = { 0: 'windows-1252', 128: 'shift_jis', 129: 'euc-kr', 134: 'gbk', 136: 'big5' };
const CODEPAGES = { 949: 'euc-kr', 932: 'shift_jis', 65001: 'utf-8' };
const SYMBOLS = {
  '~': '\u00a0', '-': '\u00ad', _: '\u2011', emdash: '\u2014', endash: '\u2013', bullet: '\u2022',
  lquote: '\u2018', rquote: '\u2019', ldblquote: '\u201c', rdblquote: '\u201d', line: '\n', tab: '\t',
  '\\': '\\', '{': '{', '}': '}',
};
const SKIPPED = new Set([
  'stylesheet', 'info', 'pict', 'object', 'filetbl', 'datastore', 'xmlnstbl', 'listtable', 'listoverridetable',
  'generator', 'fldinst', 'nonesttables', 'themedata', 'colorschememapping', 'latentstyles', 'revtbl', 'rsidtbl',
  'header', 'footer', 'headerl', 'headerr', 'headerf', 'footerl', 'footerr', 'footerf', 'footnote', 'annotation',
  'nonshppict',
]);
const MAX_PICTURE_HEX = 128 * 1024 * 1024;
const CJK_CHARSET = (cs) => cs >= 128 && cs <= 136;

function decoderFor(label) {
  try {
    return new TextDecoder(label, { fatal: true });
  } catch {
    return new TextDecoder('windows-1252', { fatal: true });
  }
}

/**
 * Reads an RTF text. Without layout: a list of paragraphs (lists of runs {text, marks} or
 * {pageBreak: true}). With layout: {paragraphs, blocks (null when the table structure did not
 * add up), page}.
 */
export function rtf(text, withLayout = false) {
  const fonts = new Map(); // number → {name, charset}
  const colors = [];
  let docDecoder = decoderFor('windows-1252');
  let deff = null;
  let deffEA = null;
  let paragraphCount = 0;
  const layout = withLayout ? makeLayout() : null;

  const fresh = () => ({ bold: false, italic: false, underline: false, strike: false, size: null, f: deff, fEA: deffEA, dbch: false, uc: 1 });
  let state = { skip: false, dest: null, sink: null, ...fresh() };
  const stack = [];

  // Output targets: the body, and with layout the plain header and footer.
  const makeSink = () => ({ paragraphs: [], plain: [], cur: [] });
  const body = makeSink();
  const headerFooter = { header: null, footer: null };
  const sinkOf = () => state.sink ?? body;

  let pendingBytes = [];
  let fallback = 0; // characters still to skip after \u
  let fontDef = null; // the font table entry being read
  let color = null;

  const marksOf = () => {
    const m = { bold: state.bold, italic: state.italic, underline: state.underline, strike: state.strike };
    if (state.size !== null) m.size = state.size;
    const latin = fonts.get(state.f);
    if (latin?.name) m.font = latin.name;
    const ea = fonts.get(state.fEA) ?? (latin && CJK_CHARSET(latin.charset) ? latin : null);
    if (ea?.name) m.fontEA = ea.name;
    return m;
  };
  const push = (runs, t, marks) => {
    const last = runs.at(-1);
    if (last && last.text !== undefined && sameMarks(last.marks, marks)) last.text += t;
    else runs.push({ text: t, marks });
  };
  const emitText = (t) => {
    if (t === '' || state.skip) return;
    const sink = sinkOf();
    const marks = marksOf();
    push(sink.plain, t, marks);
    push(sink.cur, t, { ...marks });
  };
  const flushBytes = () => {
    if (pendingBytes.length === 0) return;
    const bytes = new Uint8Array(pendingBytes);
    pendingBytes = [];
    const font = fonts.get(state.dbch ? (state.fEA ?? state.f) : state.f);
    const label = font ? CHARSETS[font.charset] : undefined;
    let t;
    try {
      t = (label ? decoderFor(label) : docDecoder).decode(bytes);
    } catch {
      t = new TextDecoder(docDecoder.encoding).decode(bytes);
    }
    text_(t);
  };
  // Text from the document: font and colour tables read their own text, skipped groups none.
  const text_ = (t) => {
    if (state.skip) return;
    if (state.dest === 'pict') {
      state.pict.length += t.length;
      if (state.pict.length > MAX_PICTURE_HEX) throw new Error('RTF picture exceeds 64 MiB');
      state.pict.hex.push(t);
      return;
    }
    if (state.dest === 'fonttbl') {
      if (fontDef) {
        fontDef.name += t;
        const semi = fontDef.name.indexOf(';');
        if (semi >= 0) {
          fontDef.name = fontDef.name.slice(0, semi).trim();
          fonts.set(fontDef.n, { name: fontDef.name, charset: fontDef.charset });
          fontDef = null;
        }
      }
      return;
    }
    if (state.dest === 'colortbl') {
      for (const ch of t) {
        if (ch !== ';') continue;
        if (colors.length >= MAX_COLORS) throw new Error('RTF colour table exceeds 4,096 entries');
        colors.push(color ? hex(color) : null);
        color = null;
      }
      return;
    }
    emitText(t);
  };
  const picture = (pict) => {
    if (!pict.type || state.skip) return;
    const hex = pict.hex.join('').replace(/[^0-9a-fA-F]/g, '');
    if (hex.length < 16) return;
    const bytes = new Uint8Array(hex.length >> 1);
    for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(hex.substr(i * 2, 2), 16);
    // Sizes in twips (goal) scaled by percent, written in EMU (635 per twip); 2 × 1.5 inches unknown.
    const width = pict.w > 0 ? (pict.w * pict.sx * 635) / 100 : 1_828_800;
    const height = pict.h > 0 ? (pict.h * pict.sy * 635) / 100 : 1_371_600;
    const run = { image: { bytes, type: pict.type, width, height } };
    const sink = sinkOf();
    sink.plain.push(run);
    sink.cur.push({ ...run });
  };
  const endParagraph = () => {
    if (state.skip) return;
    const sink = sinkOf();
    if (sink === body && ++paragraphCount > MAX_PARAGRAPHS) throw new Error('Paragraph limit exceeded');
    sink.paragraphs.push(sink.plain);
    if (sink === body && layout) layout.paragraph(sink.cur, state);
    sink.plain = [];
    sink.cur = [];
  };

  const word = (w, n) => {
    // Destinations first: they decide whether anything else in the group counts.
    if (w === '*') {
      state.skip = true;
      state.star = true;
      return;
    }
    // Footnotes and comments are read into sinks of their own and become one run of the body
    // paragraph they sit in (a comment is written "{\*\annotation …}", so its star is undone).
    const outerSkip = stack.at(-1)?.skip ?? false;
    // Pictures: PNG and JPEG data of "\pict" (also inside "{\*\shppict …}") become picture runs.
    if (w === 'shppict' && state.star && !outerSkip) {
      state.skip = false;
      state.dest = 'shppict';
      return;
    }
    if (w === 'pict' && !state.skip) {
      state.dest = 'pict';
      state.pict = { hex: [], length: 0, type: null, w: 0, h: 0, sx: 100, sy: 100 };
      return;
    }
    if (state.dest === 'pict') {
      const pict = state.pict;
      if (w === 'pngblip') pict.type = 'image/png';
      else if (w === 'jpegblip') pict.type = 'image/jpeg';
      else if (w === 'picwgoal') pict.w = Math.max(0, n ?? 0);
      else if (w === 'pichgoal') pict.h = Math.max(0, n ?? 0);
      else if (w === 'picscalex') pict.sx = Math.max(1, Math.min(1000, n ?? 100));
      else if (w === 'picscaley') pict.sy = Math.max(1, Math.min(1000, n ?? 100));
      else if (w === 'bin') {
        if (n === null || n < 0) throw new Error('Invalid RTF binary length');
        pict.type = null; // binary picture data is not read
        return n;
      }
      return;
    }
    if ((w === 'footnote' || (w === 'annotation' && state.star)) && !outerSkip && !state.sink && state.dest === null) {
      const sink = makeSink();
      sink.note = w;
      state.skip = false;
      state.sink = sink;
      state.dest = w;
      return;
    }
    if (w === 'fonttbl' || w === 'colortbl') {
      state.dest = w;
      return;
    }
    if (withLayout && (w === 'header' || w === 'footer') && !state.skip && !state.sink) {
      const sink = makeSink();
      headerFooter[w] = sink;
      state.sink = sink;
      state.dest = w;
      return;
    }
    if (w === 'field' && state.sink) {
      // A cached field result in a header or footer (a page number) belongs to another page.
      state.skip = true;
      return;
    }
    if (SKIPPED.has(w)) {
      state.skip = true;
      return;
    }
    if (w === 'bin') {
      if (n === null || n < 0) throw new Error('Invalid RTF binary length');
      return n;
    }
    if (state.dest === 'fonttbl') {
      if (w === 'f') fontDef = { n, name: '', charset: null };
      else if (w === 'fcharset' && fontDef) fontDef.charset = n ?? 0;
      return;
    }
    if (state.dest === 'colortbl') {
      if (w === 'red' || w === 'green' || w === 'blue') {
        color ??= { red: 0, green: 0, blue: 0 };
        color[w] = Math.max(0, Math.min(255, n ?? 0));
      }
      return;
    }
    if (w === 'u') {
      if (n === null || n < -32_768 || n > 65_535) throw new Error('Invalid RTF Unicode');
      flushBytes();
      text_(String.fromCharCode(n < 0 ? n + 65_536 : n));
      fallback = state.uc;
      return;
    }
    if (w === 'uc') {
      if (n === null || n < 0 || n > 16) throw new Error('Invalid RTF Unicode fallback');
      state.uc = n;
      return;
    }
    if (Object.hasOwn(SYMBOLS, w)) {
      text_(SYMBOLS[w]);
      return;
    }
    const on = n === null || n !== 0;
    switch (w) {
      case 'ansicpg':
        docDecoder = decoderFor(CODEPAGES[n] ?? `windows-${n}`);
        return;
      case 'deff':
        deff = n;
        if (state.f === null) state.f = n;
        return;
      case 'stshfdbch':
        deffEA = n;
        if (state.fEA === null) state.fEA = n;
        return;
      case 'b':
        state.bold = on;
        return;
      case 'i':
        state.italic = on;
        return;
      case 'ul':
        state.underline = on;
        return;
      case 'ulnone':
        state.underline = false;
        return;
      case 'strike':
        state.strike = on;
        return;
      case 'fs':
        if (n === null || n < 2 || n > 800) throw new Error('Invalid RTF font size');
        state.size = n / 2;
        return;
      case 'plain':
        Object.assign(state, { bold: false, italic: false, underline: false, strike: false, size: 11, f: deff, fEA: deffEA });
        return;
      case 'f': {
        if (state.dbch) state.fEA = n;
        else state.f = n;
        if (CJK_CHARSET(fonts.get(n)?.charset)) state.fEA = n;
        return;
      }
      case 'af':
        if (state.dbch) state.fEA = n;
        return;
      case 'loch':
      case 'hich':
        state.dbch = false;
        return;
      case 'dbch':
        state.dbch = true;
        return;
      case 'par':
        endParagraph();
        return;
      case 'page':
        if (!state.skip) {
          const sink = sinkOf();
          sink.plain.push({ pageBreak: true });
          sink.cur.push({ pageBreak: true });
        }
        return;
      case 'sect':
        if (!state.skip && sinkOf() === body) {
          if (body.plain.length > 0) endParagraph();
          layout?.section();
        }
        return;
      case 'cell':
      case 'nestcell':
        if (state.skip) return;
        text_('\t');
        if (layout && sinkOf() === body) {
          // The tab is for the plain text only.
          const cur = body.cur;
          const last = cur.at(-1);
          if (last?.text !== undefined) last.text = last.text.slice(0, -1);
          if (last?.text === '') cur.pop();
          layout.cell(w, cur, state);
          body.cur = [];
        }
        return;
      case 'row':
      case 'nestrow':
        if (state.skip) return;
        if (layout && sinkOf() === body) {
          layout.row(w);
          body.cur = [];
        }
        if (sinkOf().plain.length > 0 || w === 'row') endParagraphPlainOnly();
        return;
      default:
        if (layout && !state.skip && sinkOf() === body) layout.word(w, n, state, colors);
    }
  };
  // A row ends a plain paragraph; its cells already went into the table.
  const endParagraphPlainOnly = () => {
    const sink = sinkOf();
    if (sink === body && ++paragraphCount > MAX_PARAGRAPHS) throw new Error('Paragraph limit exceeded');
    sink.paragraphs.push(sink.plain);
    sink.plain = [];
  };

  lex(String(text), (tok) => {
    if (tok.t === 'x') {
      if (fallback > 0) {
        fallback--;
        return;
      }
      if (!state.skip) pendingBytes.push(tok.v);
      return;
    }
    flushBytes();
    if (tok.t === 'c') {
      let t = tok.v;
      if (fallback > 0) {
        const n = Math.min(fallback, t.length);
        t = t.slice(n);
        fallback -= n;
      }
      text_(t);
      return;
    }
    fallback = 0;
    if (tok.t === '{') {
      stack.push(state);
      state = { ...state };
      if (state.para) state.para = { ...state.para };
      return;
    }
    if (tok.t === '}') {
      if (state.dest === 'fonttbl' && fontDef && stack.at(-1)?.dest === 'fonttbl') {
        // An entry group closed without its semicolon.
        fonts.set(fontDef.n, { name: fontDef.name.trim(), charset: fontDef.charset });
        fontDef = null;
      }
      const closing = state;
      state = stack.pop() ?? state;
      if (closing.dest === 'pict' && state.dest !== 'pict') picture(closing.pict);
      if (closing.sink && !state.sink) {
        if (closing.sink.plain.length > 0) closing.sink.paragraphs.push(closing.sink.plain);
        closing.sink.plain = [];
        if (closing.sink.note && !state.skip) {
          const paragraphs = closing.sink.paragraphs;
          const run = closing.sink.note === 'footnote' ? { footnote: paragraphs } : { comment: { author: '', paragraphs } };
          body.plain.push(run);
          body.cur.push({ ...run });
        }
      }
      return;
    }
    return word(tok.w, tok.n);
  });
  flushBytes();
  if (body.plain.length > 0) endParagraph();

  if (!withLayout) return body.paragraphs;
  const hf = (sink) => (sink ? sink.paragraphs : null);
  return { paragraphs: body.paragraphs, ...layout.result({ header: hf(headerFooter.header), footer: hf(headerFooter.footer) }) };
}

function hex({ red, green, blue }) {
  return [red, green, blue].map((v) => v.toString(16).padStart(2, '0')).join('').toUpperCase();
}

function sameMarks(a, b) {
  if (!a || !b) return false;
  for (const k of ['bold', 'italic', 'underline', 'strike', 'size', 'font', 'fontEA']) if ((a[k] ?? null) !== (b[k] ?? null)) return false;
  return true;
}
