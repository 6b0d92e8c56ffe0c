// Small PDFs written by hand for the PDF editor's tests, and the engine loaded under node.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const WEB = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const PDFIUM_WASM = path.join(WEB, 'node_modules/@embedpdf/pdfium/dist/pdfium.wasm');
/** The editor's font files, as the build serves them. */
export const loadFont = async (file) => new Uint8Array(readFileSync(path.join(WEB, 'node_modules/@embedpdf/fonts-kr/fonts', file)));

/**
 * A PDF with one 300 × 200 pt page per text (Helvetica, ASCII only). form: a text field "name"
 * on the first page; signed: a signature field with a value (a signed document to readers);
 * rotate: the pages' /Rotate; vertical: the text runs up the page instead of across it.
 */
export function tinyPdf(texts = ['Hello world'], { width = 300, height = 200, form = false, signed = false, info = false, rotate = 0, vertical = false } = {}) {
  const n = texts.length;
  const font = 3 + n * 2;
  const field = font + 1;
  const sig = font + 2;
  const fields = [form && `${field} 0 R`, signed && `${sig} 0 R`].filter(Boolean);
  const acro = fields.length ? ` /AcroForm << /Fields [${fields.join(' ')}] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv ${font} 0 R >> >>${signed ? ' /SigFlags 3' : ''} >>` : '';
  const objs = [`<< /Type /Catalog /Pages 2 0 R${acro} >>`];
  objs.push(`<< /Type /Pages /Kids [${texts.map((_, i) => `${3 + i * 2} 0 R`).join(' ')}] /Count ${n} >>`);
  texts.forEach((t, i) => {
    const annots = i === 0 && fields.length ? ` /Annots [${fields.join(' ')}]` : '';
    const turn = rotate ? ` /Rotate ${rotate}` : '';
    objs.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${width} ${height}]${turn} /Resources << /Font << /F1 ${font} 0 R >> >> /Contents ${4 + i * 2} 0 R${annots} >>`);
    const at = vertical ? `0 1 -1 0 50 20 Tm` : `20 ${height - 50} Td`;
    const s = `BT /F1 18 Tf ${at} (${t.replace(/[()\\]/g, '\\$&')}) Tj ET`;
    objs.push(`<< /Length ${s.length} >>\nstream\n${s}\nendstream`);
  });
  objs.push('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>');
  objs.push('<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [20 20 200 50] /P 3 0 R /F 4 /DA (/Helv 12 Tf 0 g) >>');
  objs.push(
    '<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /Rect [0 0 0 0] /P 3 0 R /F 4 ' +
      '/V << /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 0 0 0] /Contents <00> >> >>',
  );
  if (info) objs.push('<< /Producer (hand) >>');
  let out = '%PDF-1.4\n';
  const offsets = [];
  objs.forEach((o, n) => {
    offsets.push(out.length);
    out += `${n + 1} 0 obj\n${o}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objs.length + 1}\n0000000000 65535 f \n`;
  for (const o of offsets) out += `${String(o).padStart(10, '0')} 00000 n \n`;
  out += `trailer\n<< /Size ${objs.length + 1} /Root 1 0 R${info ? ` /Info ${objs.length} 0 R` : ''} >>\nstartxref\n${xref}\n%%EOF\n`;
  return new Uint8Array(Buffer.from(out, 'latin1'));
}

/** The PDFium engine of @embedpdf under node, with the editor's document service over it. */
export async function loadCore(options = {}) {
  const { init } = await import('@embedpdf/pdfium');
  const { PdfiumNative } = await import('@embedpdf/engines/pdfium');
  const { createCore } = await import('../../editors/pdf/worker/core.js');
  const module = await init({ wasmBinary: readFileSync(PDFIUM_WASM) });
  module.PDFiumExt_Init();
  const engine = new PdfiumNative(module, { fontFallback: null });
  return { core: createCore({ engine, loadFont, ...options }), engine, module };
}

/** The bytes of `pdf` encrypted with a user and owner password that grant only `flags`. */
export function encrypted(module, pdf, { user = 'u', owner = 'o', flags }) {
  const p = module.pdfium.wasmExports.malloc(pdf.length);
  module.pdfium.HEAPU8.set(pdf, p);
  const doc = module.FPDF_LoadMemDocument(p, pdf.length, '');
  try {
    if (!module.EPDF_SetEncryption(doc, user, owner, flags)) throw new Error('encryption refused');
    const w = module.PDFiumExt_OpenFileWriter();
    module.PDFiumExt_SaveAsCopy(doc, w);
    const size = module.PDFiumExt_GetFileWriterSize(w);
    const out = module.pdfium.wasmExports.malloc(size);
    module.PDFiumExt_GetFileWriterData(w, out, size);
    const bytes = module.pdfium.HEAPU8.slice(out, out + size);
    module.pdfium.wasmExports.free(out);
    module.PDFiumExt_CloseFileWriter(w);
    return bytes;
  } finally {
    module.FPDF_CloseDocument(doc);
    module.pdfium.wasmExports.free(p);
  }
}

const pdfString = (s) => `(${String(s).replace(/[()\\]/g, '\\$&')})`;

/**
 * A one-page form (400 × 300 pt) with text fields [{name, value?, calculate?, format?}] one under
 * another, and a checkbox "agree"; `order` names the calculation order (/CO).
 */
export function formPdf(fields, { order = [] } = {}) {
  const objs = ['', '<< /Type /Pages /Kids [3 0 R] /Count 1 >>', '', '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'];
  const refs = [];
  fields.forEach((f, i) => {
    const n = objs.length + 1;
    const aa = [
      f.calculate && `/C << /S /JavaScript /JS ${pdfString(f.calculate)} >>`,
      f.format && `/F << /S /JavaScript /JS ${pdfString(f.format)} >>`,
    ].filter(Boolean);
    const y = 260 - i * 30;
    objs.push(
      `<< /Type /Annot /Subtype /Widget /FT /Tx /T ${pdfString(f.name)} /Rect [20 ${y} 220 ${y + 22}] /P 3 0 R /F 4 /DA (/Helv 12 Tf 0 g)` +
        `${f.value !== undefined ? ` /V ${pdfString(f.value)}` : ''}${aa.length ? ` /AA << ${aa.join(' ')} >>` : ''} >>`,
    );
    refs.push({ name: f.name, ref: `${n} 0 R` });
  });
  const box = objs.length + 1;
  objs.push('<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /Rect [300 260 316 276] /P 3 0 R /F 4 /V /Off /AS /Off /MK << /CA (4) >> /DA (/ZaDb 0 Tf 0 g) >>');
  const all = [...refs.map((r) => r.ref), `${box} 0 R`].join(' ');
  const co = order.length ? ` /CO [${order.map((name) => refs.find((r) => r.name === name).ref).join(' ')}]` : '';
  objs[0] = `<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [${all}] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 4 0 R >> >>${co} >> >>`;
  objs[2] = `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources << /Font << /F1 4 0 R >> >> /Annots [${all}] >>`;
  let out = '%PDF-1.4\n';
  const offsets = [];
  objs.forEach((o, n) => {
    offsets.push(out.length);
    out += `${n + 1} 0 obj\n${o}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objs.length + 1}\n0000000000 65535 f \n`;
  for (const o of offsets) out += `${String(o).padStart(10, '0')} 00000 n \n`;
  out += `trailer\n<< /Size ${objs.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return new Uint8Array(Buffer.from(out, 'latin1'));
}
