// Body composition for automation: new paragraphs, tables and pictures inserted after one body
// paragraph or in place of a run of them, with an optional page setup, as one undo step. Every
// input is checked and the new paragraphs are built before anything changes; an error of that
// stage says so in its data.

// i18n-skip-begin: automation errors, read by programs
const PROOF = Object.freeze({ version: 1, phase: 'preflight', nativeTool: 'hwp.composeBody', nativeExecutionStarted: false, sideEffects: false });
// i18n-skip-end
const MM = 7200 / 25.4;
const PT = 100;
const MAX_BLOCKS = 64;
const MAX_CELLS = 1000;
const MAX_CHARS = 120000;
const MAX_PIXELS = 50_000_000;
const ALIGN = { justify: 'justify', left: 'left', right: 'right', center: 'center', distribute: 'distribute', split: 'divide' };
// New paragraphs take these unless the block's own formats say otherwise.
const ROLES = {
  body: { fmt: { font: 'Noto Serif KR', sizePt: 15 }, para: { lineSpacing: 160, lineSpacingType: 'percent' } },
  title: { fmt: { font: 'Noto Sans KR', sizePt: 22, bold: true }, para: {}, style: '제목' }, // i18n-skip
  heading: { fmt: { font: 'Noto Sans KR', sizePt: 22, bold: true }, para: {}, style: '제목 1' }, // i18n-skip
  reference: { fmt: { font: 'Noto Sans KR', sizePt: 13 }, para: {} },
};
const isObj = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const isInt = (v, min = 0) => Number.isSafeInteger(v) && v >= min;
const CONTROL = /[\u0000-\u0009\u000b-\u001f\u007f]/;

function preflight(message, code = 'INVALID_PARAMS', data = {}) {
  const err = new Error(message);
  err.code = code;
  err.data = { ...data, nativeMutationProof: { ...PROOF } };
  return err;
}

function charPatch(f) {
  const patch = {};
  if (!isObj(f)) return patch;
  if (typeof f.fontFamily === 'string' && f.fontFamily) patch.font = f.fontFamily.slice(0, 256);
  if (typeof f.fontSizePt === 'number' && Number.isFinite(f.fontSizePt)) patch.sizePt = Math.max(1, Math.min(200, f.fontSizePt));
  for (const [from, to] of [['bold', 'bold'], ['italic', 'italic'], ['underline', 'underline'], ['strikethrough', 'strike']]) {
    if (typeof f[from] === 'boolean') patch[to] = f[from];
  }
  if (typeof f.textColor === 'string' && /^#[0-9a-fA-F]{6}$/.test(f.textColor)) patch.color = f.textColor.toLowerCase();
  return patch;
}

function paraPatch(f) {
  const patch = {};
  if (!isObj(f)) return patch;
  if (f.alignment !== undefined) {
    if (!ALIGN[f.alignment]) throw preflight('paragraphFormat.alignment is not known');
    patch.align = ALIGN[f.alignment];
  }
  if (typeof f.lineSpacingPercent === 'number' && Number.isFinite(f.lineSpacingPercent)) {
    patch.lineSpacing = Math.max(0, Math.min(1000, f.lineSpacingPercent));
    patch.lineSpacingType = 'percent';
  }
  for (const [from, to] of [['leftPt', 'left'], ['rightPt', 'right'], ['indentPt', 'indent'], ['beforePt', 'before'], ['afterPt', 'after']]) {
    if (typeof f[from] === 'number' && Number.isFinite(f[from])) patch[to] = Math.round(f[from] * PT);
  }
  return patch;
}

function text(v, what, max) {
  if (typeof v !== 'string' || v.length > max || CONTROL.test(v)) throw preflight(`${what} must be a text of at most ${max} characters without control characters`);
  return v;
}

/** Width and height in pixels of PNG or JPEG bytes, with the MIME type; null for anything else. */
export function imageSize(b) {
  if (b.length > 24 && b[0] === 0x89 && b[1] === 0x50 && b[2] === 0x4e && b[3] === 0x47) {
    const dv = new DataView(b.buffer, b.byteOffset, b.byteLength);
    return { mime: 'image/png', width: dv.getUint32(16), height: dv.getUint32(20) };
  }
  if (b.length > 4 && b[0] === 0xff && b[1] === 0xd8) {
    let i = 2;
    while (i + 9 < b.length) {
      if (b[i] !== 0xff) return null;
      const marker = b[i + 1];
      const len = (b[i + 2] << 8) | b[i + 3];
      // Start-of-frame markers (not DHT, JPG or DAC) hold the size.
      if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
        return { mime: 'image/jpeg', height: (b[i + 5] << 8) | b[i + 6], width: (b[i + 7] << 8) | b[i + 8] };
      }
      i += 2 + len;
    }
  }
  return null;
}

function decodeBase64(s) {
  const body = String(s).replace(/^data:image\/(?:png|jpeg);base64,/, '');
  if (!/^[A-Za-z0-9+/]*={0,2}$/.test(body) || body.length % 4 !== 0) return null;
  const bin = atob(body);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

function imageParagraph(block, base, index) {
  if (typeof block.imageBase64 !== 'string' || block.imageBase64.length > 3_145_728) throw preflight(`blocks[${index}].imageBase64 must be a PNG or JPEG in base64`);
  const bytes = decodeBase64(block.imageBase64);
  const size = bytes && imageSize(bytes);
  if (!size || !(size.width > 0) || !(size.height > 0)) throw preflight(`blocks[${index}] is not a PNG or JPEG picture`, 'IMAGE_DECODE_FAILED');
  const w = Number(block.widthMm), h = Number(block.heightMm);
  if (!(w >= 1 && w <= 1000 && h >= 1 && h <= 1000)) throw preflight(`blocks[${index}].widthMm and heightMm must be 1..1000`);
  if (size.width * size.height > MAX_PIXELS) throw preflight(`blocks[${index}] has more than ${MAX_PIXELS} pixels`, 'IMAGE_TOO_LARGE', { sourceWidthPx: size.width, sourceHeightPx: size.height });
  const difference = Math.abs(w / h / (size.width / size.height) - 1);
  if (difference > 0.025) {
    throw preflight(`blocks[${index}] does not keep the picture's aspect ratio`, 'IMAGE_ASPECT_MISMATCH', {
      sourceWidthPx: size.width, sourceHeightPx: size.height, providedWidthMm: w, providedHeightMm: h,
      suggestedHeightMm: Math.round((w * size.height / size.width) * 100) / 100, aspectRatioDifference: Math.round(difference * 10000) / 10000,
    });
  }
  const ext = size.mime === 'image/png' ? 'png' : 'jpg';
  return {
    ...base,
    text: '',
    images: [{ at: 0, image: { width: Math.round(w * MM), height: Math.round(h * MM), mime: size.mime, data: bytes, name: `composed${index + 1}.${ext}` } }],
  };
}

function tableParagraph(block, base, index, bodyWidth, counts) {
  const grid = block.cells;
  if (!Array.isArray(grid) || grid.length < 1 || grid.length > 100 || !grid.every((r) => Array.isArray(r) && r.length <= 40)) {
    throw preflight(`blocks[${index}].cells must be 1..100 rows of at most 40 texts`);
  }
  const rows = grid.length;
  const cols = Math.max(1, ...grid.map((r) => r.length));
  counts.cells += rows * cols;
  const texts = grid.map((r) => Array.from({ length: cols }, (_, c) => [text(r[c] ?? '', `blocks[${index}].cells`, 4000)]));
  for (const cp of Array.isArray(block.cellParagraphs) ? block.cellParagraphs : []) {
    if (!isObj(cp) || !isInt(cp.row) || !isInt(cp.column) || cp.row >= rows || cp.column >= cols || !Array.isArray(cp.paragraphs) || cp.paragraphs.length < 1 || cp.paragraphs.length > 50) {
      throw preflight(`blocks[${index}].cellParagraphs holds a cell outside the table`);
    }
    texts[cp.row][cp.column] = cp.paragraphs.map((t) => text(t, `blocks[${index}].cellParagraphs`, 4000));
  }
  for (const r of texts) for (const c of r) for (const t of c) counts.chars += t.length;
  const widths = Array.isArray(block.columnWidthsMm) ? block.columnWidthsMm.map((w) => Number(w)) : [];
  if (widths.length) {
    const total = widths.reduce((a, b) => a + b, 0);
    const available = bodyWidth / MM;
    if (total > available + 0.5) {
      throw preflight(`blocks[${index}].columnWidthsMm exceed the body width`, 'INVALID_PARAMS', {
        field: `args.blocks[${index}].columnWidthsMm`, availableWidthMm: Math.round(available * 100) / 100, suppliedTotalWidthMm: total,
      });
    }
  }
  const heights = Array.isArray(block.rowHeightsMm) ? block.rowHeightsMm.map((h) => Number(h)) : [];
  const fmt = base.runs[0].fmt;
  const cellPara = { ...base.para };
  const cells = [];
  const covered = new Set();
  const spans = new Map();
  for (const m of Array.isArray(block.merges) ? block.merges : []) {
    if (!isObj(m) || ![m.startRow, m.startColumn, m.endRow, m.endColumn].every((v) => isInt(v)) || m.endRow < m.startRow || m.endColumn < m.startColumn || m.endRow >= rows || m.endColumn >= cols) {
      throw preflight(`blocks[${index}].merges holds a range outside the table`);
    }
    for (let r = m.startRow; r <= m.endRow; r++) {
      for (let c = m.startColumn; c <= m.endColumn; c++) {
        const key = `${r}:${c}`;
        if (covered.has(key) || spans.has(key)) throw preflight(`blocks[${index}].merges overlap`);
        if (r !== m.startRow || c !== m.startColumn) covered.add(key);
      }
    }
    spans.set(`${m.startRow}:${m.startColumn}`, { rowSpan: m.endRow - m.startRow + 1, colSpan: m.endColumn - m.startColumn + 1 });
  }
  for (let r = 0; r < rows; r++) {
    for (let c = 0; c < cols; c++) {
      if (covered.has(`${r}:${c}`)) continue;
      const span = spans.get(`${r}:${c}`) ?? { rowSpan: 1, colSpan: 1 };
      const width = widths.length ? widths.slice(c, c + span.colSpan).reduce((a, b) => a + (b || 0), 0) * MM : (bodyWidth / cols) * span.colSpan;
      cells.push({
        row: r, col: c, ...span,
        width: Math.round(width), height: Math.round(heights[r] > 0 ? heights[r] * MM : 1000),
        paragraphs: texts[r][c].map((t) => ({ text: t, para: cellPara, runs: [{ start: 0, fmt }], tables: [] })),
      });
    }
  }
  return { ...base, text: '', tables: [{ at: 0, table: { rows, cols, cells } }] };
}

/**
 * Checks a compose command against the document and builds its paragraphs. → {section, from,
 * count, paragraphs, page} for the engine's spliceParagraphs. `hashOf(section, paragraph)` gives a
 * paragraph's evidence hash as the body reading reports it.
 */
export async function prepareCompose(doc, cmd, hashOf, { charFormat, paraFormat }) {
  const target = cmd.target;
  if (!isObj(target) || Object.keys(target).length !== 1 || !(isObj(target.after) || isObj(target.range))) {
    throw preflight('target needs exactly one of after and range');
  }
  let section, from, count, expected;
  if (target.after) {
    ({ section } = target.after);
    const { paragraph } = target.after;
    if (!isInt(section) || !isInt(paragraph) || section >= doc.sectionCount() || paragraph >= doc.paragraphCount(section)) throw preflight('target.after paragraph does not exist', 'TARGET_NOT_FOUND');
    from = paragraph + 1;
    count = 0;
    expected = [paragraph];
  } else {
    const { fromParagraph, toParagraph } = target.range;
    section = target.range.section;
    if (!isInt(section) || section >= doc.sectionCount()) throw preflight('target.range section does not exist', 'TARGET_NOT_FOUND');
    // The first paragraph holds the section's own controls and is never replaced.
    if (!isInt(fromParagraph, 1) || !isInt(toParagraph, fromParagraph) || toParagraph >= doc.paragraphCount(section)) {
      throw preflight('target.range must be paragraphs 1 or later of the section, fromParagraph <= toParagraph', 'TARGET_NOT_FOUND');
    }
    if (toParagraph - fromParagraph + 1 > MAX_BLOCKS) throw preflight(`target.range may hold at most ${MAX_BLOCKS} paragraphs`);
    from = fromParagraph;
    count = toParagraph - fromParagraph + 1;
    expected = Array.from({ length: count }, (_, i) => from + i);
  }
  const given = Array.isArray(cmd.expectedParagraphs) ? cmd.expectedParagraphs : [];
  if (given.length !== expected.length || !given.every((e, i) => isObj(e) && e.paragraph === expected[i])) {
    throw preflight(`expectedParagraphs must be the evidence of paragraphs ${expected[0]}..${expected[expected.length - 1]} in order`);
  }
  for (const e of given) {
    if (e.paragraphSha256 !== (await hashOf(section, e.paragraph))) throw preflight('The body changed since it was read; read it again with hwp.readBody.', 'STALE_DOCUMENT');
  }
  const blocks = cmd.blocks;
  if (!Array.isArray(blocks) || blocks.length < 1 || blocks.length > MAX_BLOCKS) throw preflight(`blocks must hold 1..${MAX_BLOCKS} blocks`);
  const setup = doc.pageSetup(section);
  const bodyWidth = (setup.landscape ? setup.height : setup.width) - setup.left - setup.right - (setup.gutter || 0);
  const counts = { cells: 0, chars: 0 };
  const paragraphs = blocks.map((block, i) => {
    if (!isObj(block)) throw preflight(`blocks[${i}] must be an object`);
    const role = ROLES[block.styleRole ?? 'body'];
    if (!role) throw preflight(`blocks[${i}].styleRole is not known`);
    const base = {
      text: '',
      para: paraFormat({ ...role.para, ...paraPatch(block.paragraphFormat) }),
      runs: [{ start: 0, fmt: charFormat({ ...role.fmt, ...charPatch(block.characterFormat) }) }],
      tables: [],
      ...(role.style && block.kind === 'paragraph' ? { style: role.style } : {}),
    };
    if (block.kind === 'paragraph') {
      const t = text(block.text ?? '', `blocks[${i}].text`, 20000);
      counts.chars += t.length;
      return { ...base, text: t };
    }
    if (block.kind === 'table') return tableParagraph(block, base, i, bodyWidth, counts);
    if (block.kind === 'image') return imageParagraph(block, base, i);
    throw preflight(`blocks[${i}].kind must be paragraph, table or image`);
  });
  if (counts.cells > MAX_CELLS || counts.chars > MAX_CHARS) throw preflight(`The composition exceeds ${MAX_CELLS} cells or ${MAX_CHARS} characters.`, 'LIMIT_EXCEEDED');
  let page = null;
  if (cmd.page !== undefined) {
    if (!isObj(cmd.page)) throw preflight('page must be an object');
    page = {};
    const keys = { widthMm: 'width', heightMm: 'height', leftMm: 'left', rightMm: 'right', topMm: 'top', bottomMm: 'bottom', headerMm: 'header', footerMm: 'footer', gutterMm: 'gutter' };
    for (const [k, to] of Object.entries(keys)) {
      if (cmd.page[k] === undefined) continue;
      if (typeof cmd.page[k] !== 'number' || !Number.isFinite(cmd.page[k]) || cmd.page[k] < 0 || cmd.page[k] > 1000) throw preflight(`page.${k} must be 0..1000`);
      page[to] = Math.round(cmd.page[k] * MM);
    }
    if (typeof cmd.page.landscape === 'boolean') page.landscape = cmd.page.landscape;
  }
  return { section, from, count, paragraphs, page };
}
