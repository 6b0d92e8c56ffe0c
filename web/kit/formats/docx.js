// A DOCX from converted paragraphs (and, for RTF with layout, structured blocks and page
// settings), with the source file kept inside the package.
import { preserveSource, zip } from './package.js';
import { escape, ext } from './text.js';

const MAX_PARAGRAPHS = 100_000;
const MAX_CHARS = 32 * 1024 * 1024;
const W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
const R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const REL = 'http://schemas.openxmlformats.org/package/2006/relationships';
const RT = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const CT = {
  main: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml',
  header: 'application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml',
  footer: 'application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml',
  footnotes: 'application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml',
  comments: 'application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml',
  settings: 'application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml',
};
const XML_HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
const A = 'http://schemas.openxmlformats.org/drawingml/2006/main';
const PIC = 'http://schemas.openxmlformats.org/drawingml/2006/picture';
const WP = 'http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing';

// Notes, comments and pictures met while the body is written (one conversion at a time: the
// writing is synchronous).
let extras = null;

const EMU_LIMIT = 20_000_000;

function noteXml(run) {
  const id = extras.notes.length + 1;
  extras.notes.push({ id, paragraphs: run.footnote });
  return `<w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:footnoteReference w:id="${id}"/></w:r>`;
}

function commentXml(run) {
  const id = extras.comments.length;
  extras.comments.push({ id, author: run.comment.author ?? '', date: run.comment.date ?? '', paragraphs: run.comment.paragraphs });
  return `<w:commentRangeStart w:id="${id}"/><w:commentRangeEnd w:id="${id}"/><w:r><w:commentReference w:id="${id}"/></w:r>`;
}

function imageXml(run) {
  const { bytes, type, width, height, name } = run.image;
  const n = extras.images.length + 1;
  const ext = type === 'image/png' ? 'png' : type === 'image/gif' ? 'gif' : 'jpeg';
  const rid = `rIdImg${n}`;
  extras.images.push({ rid, part: `media/image${n}.${ext}`, bytes, ext });
  const cx = Math.max(1, Math.min(EMU_LIMIT, Math.round(width)));
  const cy = Math.max(1, Math.min(EMU_LIMIT, Math.round(height)));
  return `<w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent cx="${cx}" cy="${cy}"/><wp:docPr id="${n}" name="${escape(name ?? `Picture ${n}`)}"/>` +
    `<a:graphic xmlns:a="${A}"><a:graphicData uri="${PIC}"><pic:pic xmlns:pic="${PIC}"><pic:nvPicPr><pic:cNvPr id="${n}" name="${escape(name ?? `Picture ${n}`)}"/><pic:cNvPicPr/></pic:nvPicPr>` +
    `<pic:blipFill><a:blip r:embed="${rid}"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="${cx}" cy="${cy}"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>`;
}

function runXml(run) {
  if (run.pageBreak) return '<w:r><w:br w:type="page"/></w:r>';
  if (run.footnote && extras) return noteXml(run);
  if (run.comment && extras) return commentXml(run);
  if (run.image && extras) return imageXml(run);
  const text = String(run.text ?? '');
  if (text === '') return '';
  const m = run.marks ?? {};
  let pr = '';
  if (m.font || m.fontEA) {
    const latin = m.font ? ` w:ascii="${escape(m.font)}" w:hAnsi="${escape(m.font)}"` : '';
    pr += `<w:rFonts${latin}${m.fontEA ? ` w:eastAsia="${escape(m.fontEA)}"` : ''}/>`;
  }
  if (m.bold) pr += '<w:b/>';
  if (m.italic) pr += '<w:i/>';
  if (m.strike) pr += '<w:strike/>';
  if (m.underline) pr += '<w:u w:val="single"/>';
  if (Number.isFinite(m.size) && m.size > 0) {
    const half = Math.max(2, Math.min(3276, Math.round(m.size * 2)));
    pr += `<w:sz w:val="${half}"/><w:szCs w:val="${half}"/>`;
  }
  let body = '';
  for (const piece of text.split(/(\n|\t)/)) {
    if (piece === '\n') body += '<w:br/>';
    else if (piece === '\t') body += '<w:tab/>';
    else if (piece !== '') body += `<w:t xml:space="preserve">${escape(piece)}</w:t>`;
  }
  return `<w:r>${pr ? `<w:rPr>${pr}</w:rPr>` : ''}${body}</w:r>`;
}

function paragraphPr(props) {
  if (!props) return '';
  let pr = '<w:snapToGrid w:val="0"/>';
  // RTF's default spacing is zero, Word's is not: write both sides always.
  let spacing = ` w:before="${props.before ?? 0}" w:after="${props.after ?? 0}"`;
  if (props.line) {
    const rule = props.lineMult === 1 ? 'auto' : props.line < 0 ? 'exact' : 'atLeast';
    spacing += ` w:line="${Math.abs(props.line)}" w:lineRule="${rule}"`;
  }
  pr += `<w:spacing${spacing}/>`;
  let ind = '';
  if (props.left) ind += ` w:left="${props.left}"`;
  if (props.right) ind += ` w:right="${props.right}"`;
  if (props.firstLine > 0) ind += ` w:firstLine="${props.firstLine}"`;
  else if (props.firstLine < 0) ind += ` w:hanging="${-props.firstLine}"`;
  if (ind) pr += `<w:ind${ind}/>`;
  if (props.align) pr += `<w:jc w:val="${props.align}"/>`;
  return `<w:pPr>${pr}</w:pPr>`;
}

const paragraphXml = (runs, props) => `<w:p>${paragraphPr(props)}${runs.map(runXml).join('')}</w:p>`;

function borderXml(side, b) {
  const color = b.color ? b.color : 'auto';
  return `<w:${side} w:val="${b.style}" w:sz="${b.size ?? 4}" w:space="0" w:color="${color}"/>`;
}

function tableXml(table) {
  const edges = [...new Set(table.rows.flatMap((r) => [r.left, ...r.cells.map((c) => c.right)]))].sort((a, b) => a - b);
  const first = table.rows[0];
  const gap = first.gap ?? 0;
  let x = `<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/><w:tblInd w:w="${first.left + gap}" w:type="dxa"/><w:tblLayout w:type="fixed"/>`;
  x += `<w:tblCellMar><w:left w:w="${gap}" w:type="dxa"/><w:right w:w="${gap}" w:type="dxa"/></w:tblCellMar></w:tblPr><w:tblGrid>`;
  for (let i = 1; i < edges.length; i++) x += `<w:gridCol w:w="${edges[i] - edges[i - 1]}"/>`;
  x += '</w:tblGrid>';
  for (const row of table.rows) {
    x += '<w:tr>';
    if (row.height) x += `<w:trPr><w:trHeight w:val="${Math.abs(row.height)}" w:hRule="${row.height < 0 ? 'exact' : 'atLeast'}"/></w:trPr>`;
    let left = row.left;
    for (const cell of row.cells) {
      const span = edges.indexOf(cell.right) - edges.indexOf(left);
      let pr = `<w:tcW w:w="${cell.right - left}" w:type="dxa"/>`;
      if (span > 1) pr += `<w:gridSpan w:val="${span}"/>`;
      if (cell.vmerge === 'restart') pr += '<w:vMerge w:val="restart"/>';
      else if (cell.vmerge === 'continue') pr += '<w:vMerge/>';
      const sides = ['top', 'left', 'bottom', 'right'].filter((s) => cell.borders?.[s]);
      if (sides.length > 0) pr += `<w:tcBorders>${sides.map((s) => borderXml(s, cell.borders[s])).join('')}</w:tcBorders>`;
      const paragraphs = cell.paragraphs.length > 0 ? cell.paragraphs : [{ runs: [], props: {} }];
      x += `<w:tc><w:tcPr>${pr}</w:tcPr>${paragraphs.map((p) => paragraphXml(p.runs, p.props)).join('')}</w:tc>`;
      left = cell.right;
    }
    x += '</w:tr>';
  }
  return `${x}</w:tbl>`;
}

function pageSetup(page = {}) {
  const width = page.width > 0 ? page.width : 11_906;
  const height = page.height > 0 ? page.height : 16_838;
  const m = { top: 1440, bottom: 1440, left: 1440, right: 1440, ...(page.margins ?? {}) };
  if (m.left + m.right >= width) m.left = m.right = Math.min(1440, Math.floor(width / 4));
  if (m.top + m.bottom >= height) m.top = m.bottom = Math.min(1440, Math.floor(height / 4));
  const grid = page.grid && page.grid.linePitch >= 1 && page.grid.linePitch <= 31_680 ? page.grid : null;
  return { width, height, m, grid, header: page.header ?? null, footer: page.footer ?? null, hd: page.headerDistance ?? 720, fd: page.footerDistance ?? 720 };
}

function countText(paragraphs) {
  let chars = 0;
  for (const p of paragraphs) for (const r of p) chars += r.text?.length ?? 0;
  return chars;
}

/**
 * The DOCX bytes for `paragraphs` (lists of runs). `structured` (blocks from the RTF reader)
 * replaces the paragraphs in the body when given; `page` sets size, margins, grid, header and footer.
 */
export function paragraphsToDocx(paragraphs, source, name, page, structured) {
  if (paragraphs.length > MAX_PARAGRAPHS) throw new Error('Paragraph limit exceeded');
  if (countText(paragraphs) > MAX_CHARS) throw new Error('Converted document text exceeds 32 MiB');
  const p = pageSetup(page);
  const found = { notes: [], comments: [], images: [] };
  extras = found;
  let body;
  let headerXml = null;
  let footerXml = null;
  try {
    body = structured
      ? structured.map((b) => (b.type === 'table' ? tableXml(b) : paragraphXml(b.runs, b.props))).join('')
      : paragraphs.map((runs) => paragraphXml(runs)).join('');
    if (p.header) headerXml = p.header.map((runs) => paragraphXml(runs)).join('');
    if (p.footer) footerXml = p.footer.map((runs) => paragraphXml(runs)).join('');
    found.noteXml = found.notes.map((n) => `<w:footnote w:id="${n.id}">${n.paragraphs.map((runs) => paragraphXml(runs)).join('') || '<w:p/>'}</w:footnote>`).join('');
    found.commentXml = found.comments.map((c) => `<w:comment w:id="${c.id}" w:author="${escape(c.author)}"${c.date ? ` w:date="${escape(c.date)}"` : ''}>${c.paragraphs.map((runs) => paragraphXml(runs)).join('') || '<w:p/>'}</w:comment>`).join('');
  } finally {
    extras = null;
  }

  const rels = [];
  const overrides = [['/word/document.xml', CT.main]];
  let refs = '';
  const parts = new Map();
  const hf = (kind, tag, xmlText) => {
    const id = `rId${kind === 'header' ? 1 : 2}`;
    parts.set(`word/${kind}1.xml`, `${XML_HEAD}<w:${tag} xmlns:w="${W}" xmlns:r="${R}">${xmlText || '<w:p/>'}</w:${tag}>`);
    rels.push(`<Relationship Id="${id}" Type="${RT}/${kind}" Target="${kind}1.xml"/>`);
    overrides.push([`/word/${kind}1.xml`, CT[kind]]);
    refs += `<w:${kind}Reference w:type="default" r:id="${id}"/>`;
  };
  if (p.header) hf('header', 'hdr', headerXml);
  if (p.footer) hf('footer', 'ftr', footerXml);
  if (found.notes.length > 0) {
    const sep = '<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote><w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>';
    parts.set('word/footnotes.xml', `${XML_HEAD}<w:footnotes xmlns:w="${W}" xmlns:r="${R}">${sep}${found.noteXml}</w:footnotes>`);
    rels.push(`<Relationship Id="rIdNotes" Type="${RT}/footnotes" Target="footnotes.xml"/>`);
    overrides.push(['/word/footnotes.xml', CT.footnotes]);
  }
  if (found.comments.length > 0) {
    parts.set('word/comments.xml', `${XML_HEAD}<w:comments xmlns:w="${W}" xmlns:r="${R}">${found.commentXml}</w:comments>`);
    rels.push(`<Relationship Id="rIdComments" Type="${RT}/comments" Target="comments.xml"/>`);
    overrides.push(['/word/comments.xml', CT.comments]);
  }
  for (const img of found.images) {
    parts.set(`word/${img.part}`, img.bytes);
    rels.push(`<Relationship Id="${img.rid}" Type="${RT}/image" Target="${img.part}"/>`);
  }
  if (p.grid) {
    parts.set('word/settings.xml', `${XML_HEAD}<w:settings xmlns:w="${W}"><w:compat><w:adjustLineHeightInTable/></w:compat></w:settings>`);
    rels.push(`<Relationship Id="rId3" Type="${RT}/settings" Target="settings.xml"/>`);
    overrides.push(['/word/settings.xml', CT.settings]);
  }
  const orient = p.width > p.height ? ' w:orient="landscape"' : '';
  let sect = `<w:sectPr>${refs}<w:pgSz w:w="${p.width}" w:h="${p.height}"${orient}/>`;
  sect += `<w:pgMar w:top="${p.m.top}" w:right="${p.m.right}" w:bottom="${p.m.bottom}" w:left="${p.m.left}" w:header="${p.hd}" w:footer="${p.fd}" w:gutter="0"/>`;
  if (p.grid) sect += `<w:docGrid w:type="${p.grid.type}" w:linePitch="${p.grid.linePitch}"${Number.isFinite(p.grid.charSpace) ? ` w:charSpace="${p.grid.charSpace}"` : ''}/>`;
  sect += '</w:sectPr>';

  const out = new Map();
  let types = `${XML_HEAD}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">`;
  types += '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>';
  types += '<Default Extension="xml" ContentType="application/xml"/>';
  types += '<Default Extension="bin" ContentType="application/octet-stream"/>';
  types += '<Default Extension="json" ContentType="application/json"/>';
  for (const e of new Set(found.images.map((i) => i.ext))) types += `<Default Extension="${e}" ContentType="image/${e}"/>`;
  for (const [part, type] of overrides) types += `<Override PartName="${part}" ContentType="${type}"/>`;
  out.set('[Content_Types].xml', `${types}</Types>`);
  out.set('_rels/.rels', `${XML_HEAD}<Relationships xmlns="${REL}"><Relationship Id="rId1" Type="${RT}/officeDocument" Target="word/document.xml"/></Relationships>`);
  out.set('word/document.xml', `${XML_HEAD}<w:document xmlns:w="${W}" xmlns:r="${R}" xmlns:wp="${WP}"><w:body>${body}${sect}</w:body></w:document>`);
  for (const [k, v] of parts) out.set(k, v);
  out.set('word/_rels/document.xml.rels', `${XML_HEAD}<Relationships xmlns="${REL}">${rels.join('')}</Relationships>`);
  preserveSource(out, source, name, ext(name) === 'rtf' ? 1 : 0);
  return zip(out);
}
