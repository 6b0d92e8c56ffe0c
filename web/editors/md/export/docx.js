// Markdown → DOCX: an A4 Word document with real heading, list, quote, code and table styles,
// Office Math formulas, hyperlinks, bookmarks for anchors and a table of contents field.
import { diagramSvg } from '../studio/diagrams.js';
import { loadPicture, svgPicture } from './images.js';
import { texToOmml } from './omml.js';
import { documentBlocks, plain } from './parse.js';
import { writeZip } from './zip.js';

const esc = (s) => String(s).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
const NS =
  'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' +
  'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" ' +
  'xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math" ' +
  'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" ' +
  'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" ' +
  'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"';
const XML = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
export const ACCENTS = { note: '2F5FC4', tip: '1D7A4E', important: '7B45C4', warning: '945A00', caution: 'B3372F', info: '2F5FC4', danger: 'B3372F' };
const EMU_PER_PX = 9525;
const MAX_EMU = 5_486_400;
const SAFE_LINK = /^(https?:|mailto:|tel:)/i;

function bookmarkName(id) {
  const name = String(id).replace(/[^\p{L}\p{N}_]/gu, '_').slice(0, 40);
  return /^\p{L}/u.test(name) ? name : `_${name}`.slice(0, 40);
}

function makeWriter(opts) {
  const rels = []; // [id, type, target, external]
  const media = []; // [name, bytes]
  const nums = []; // per list: { ordered, start }
  let bookmark = 0;
  let drawing = 0;
  const rel = (type, target, external = false) => {
    const id = `rId${rels.length + 10}`;
    rels.push([id, type, target, external]);
    return id;
  };

  function runProps(r, extra = '') {
    let p = extra;
    if (r.bold) p += '<w:b/>';
    if (r.italic) p += '<w:i/>';
    if (r.strike) p += '<w:strike/>';
    if (r.code) p += '<w:rFonts w:ascii="Consolas" w:hAnsi="Consolas" w:eastAsia="D2Coding" w:cs="Consolas"/><w:shd w:val="clear" w:color="auto" w:fill="F1F2F4"/>';
    return p ? `<w:rPr>${p}</w:rPr>` : '';
  }
  const textRun = (text, props = '') => {
    const parts = String(text).split('\t');
    return `<w:r>${props}${parts.map((p, i) => `${i ? '<w:tab/>' : ''}<w:t xml:space="preserve">${esc(p)}</w:t>`).join('')}</w:r>`;
  };

  async function picture(pic, alt) {
    const name = `image${media.length + 1}.${pic.ext}`;
    media.push([`word/media/${name}`, pic.bytes]);
    const id = rel('http://schemas.openxmlformats.org/officeDocument/2006/relationships/image', `media/${name}`);
    let cx = pic.width * EMU_PER_PX;
    let cy = pic.height * EMU_PER_PX;
    if (cx > MAX_EMU) {
      cy = Math.round((cy * MAX_EMU) / cx);
      cx = MAX_EMU;
    }
    const n = ++drawing;
    return (
      `<w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent cx="${cx}" cy="${cy}"/>` +
      `<wp:docPr id="${n}" name="Picture ${n}" descr="${esc(alt ?? '')}"/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture">` +
      `<pic:pic><pic:nvPicPr><pic:cNvPr id="${n}" name="${name}"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed="${id}"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>` +
      `<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="${cx}" cy="${cy}"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>` +
      '</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>'
    );
  }

  async function runs(list, base = '') {
    let out = '';
    for (const r of list) {
      if (r.type === 'text') {
        const run = textRun(r.text, runProps(r, base + (r.link ? '<w:rStyle w:val="Hyperlink"/>' : '')));
        if (r.link && SAFE_LINK.test(r.link)) out += `<w:hyperlink r:id="${rel('http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink', r.link, true)}">${run}</w:hyperlink>`;
        else if (r.link?.startsWith('#')) out += `<w:hyperlink w:anchor="${esc(bookmarkName(decodeURIComponent(r.link.slice(1))))}">${run}</w:hyperlink>`;
        else out += run;
      } else if (r.type === 'break') out += '<w:r><w:br/></w:r>';
      else if (r.type === 'math') out += texToOmml(r.tex, false);
      else if (r.type === 'task') out += textRun(r.checked ? '☒ ' : '☐ ', base ? `<w:rPr>${base}</w:rPr>` : '');
      else if (r.type === 'image') {
        const pic = await loadPicture(r.src, opts.resolveRelative);
        if (pic) out += await picture(pic, r.alt);
      }
    }
    return out;
  }

  const para = (props, content) => `<w:p>${props ? `<w:pPr>${props}</w:pPr>` : ''}${content}</w:p>`;

  async function block(b, ctx) {
    const extra = ctx.pPr ?? '';
    switch (b.type) {
      case 'heading': {
        const n = ++bookmark;
        return para(`<w:pStyle w:val="Heading${b.level}"/>${extra}`, `<w:bookmarkStart w:id="${n}" w:name="${esc(bookmarkName(b.id))}"/>${await runs(b.inlines)}<w:bookmarkEnd w:id="${n}"/>`);
      }
      case 'paragraph':
        return para(ctx.style ? `<w:pStyle w:val="${ctx.style}"/>${extra}` : extra, await runs(b.inlines, ctx.rPr ?? ''));
      case 'list': {
        nums.push({ ordered: b.ordered, start: b.start });
        const numId = nums.length;
        const level = ctx.level ?? 0;
        let out = '';
        for (const item of b.items) {
          let first = true;
          for (const inner of item.blocks) {
            if (inner.type === 'list') {
              out += await block(inner, { ...ctx, level: level + 1 });
              continue;
            }
            const numPr = first ? `<w:numPr><w:ilvl w:val="${level}"/><w:numId w:val="${numId}"/></w:numPr>` : `<w:ind w:left="${720 * (level + 1)}"/>`;
            out += await block(inner, { ...ctx, style: 'ListParagraph', pPr: numPr + extra });
            first = false;
          }
        }
        return out;
      }
      case 'quote':
        return (await Promise.all(b.blocks.map((x) => block(x, { ...ctx, style: 'Quote' })))).join('');
      case 'admonition': {
        const color = ACCENTS[b.kind] ?? ACCENTS.note;
        const box = `<w:pBdr><w:left w:val="single" w:sz="24" w:space="8" w:color="${color}"/></w:pBdr><w:shd w:val="clear" w:color="auto" w:fill="F6F7F9"/><w:ind w:left="240"/>`;
        const title = b.title || b.kind.toUpperCase();
        let out = para(box, textRun(title, `<w:rPr><w:b/><w:color w:val="${color}"/></w:rPr>`));
        for (const x of b.blocks) out += await block(x, { ...ctx, pPr: box });
        return out;
      }
      case 'code':
        return b.text
          .split('\n')
          .map((line) => para('<w:pStyle w:val="Code"/>', line ? textRun(line) : ''))
          .join('');
      case 'math':
        return para('<w:jc w:val="center"/>', texToOmml(b.tex, true));
      case 'diagram': {
        try {
          const pic = await svgPicture(await diagramSvg(b.kind, b.source, 1400), 1400);
          pic.width = Math.round(pic.width / 2);
          pic.height = Math.round(pic.height / 2);
          return para('<w:jc w:val="center"/>', await picture(pic, b.kind));
        } catch {
          return block({ type: 'code', text: b.source.replace(/\n$/, '') }, ctx);
        }
      }
      case 'table': {
        const cols = Math.max(b.head.length, ...b.rows.map((r) => r.length), 1);
        const width = Math.floor(9298 / cols);
        const cell = async (c, head) =>
          `<w:tc><w:tcPr><w:tcW w:w="${width}" w:type="dxa"/>${head ? '<w:shd w:val="clear" w:color="auto" w:fill="F1F2F4"/>' : ''}</w:tcPr>${para('<w:spacing w:after="0"/>', await runs(c ?? [], head ? '<w:b/>' : ''))}</w:tc>`;
        const row = async (r, head) => {
          let cells = '';
          for (let i = 0; i < cols; i++) cells += await cell(r[i], head);
          return `<w:tr>${head ? '<w:trPr><w:tblHeader/></w:trPr>' : ''}${cells}</w:tr>`;
        };
        let rows = b.head.length ? await row(b.head, true) : '';
        for (const r of b.rows) rows += await row(r, false);
        return `<w:tbl><w:tblPr><w:tblStyle w:val="TableGrid"/><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid>${`<w:gridCol w:w="${width}"/>`.repeat(cols)}</w:tblGrid>${rows}</w:tbl>${para('', '')}`;
      }
      case 'hr':
        return para('<w:pBdr><w:bottom w:val="single" w:sz="6" w:space="1" w:color="C4C7CD"/></w:pBdr>', '');
      case 'toc':
        // i18n-skip-begin: the table of contents is document content
        return (
          para('<w:pStyle w:val="TOCHeading"/>', textRun('목차')) +
          para(
            '',
            '<w:r><w:fldChar w:fldCharType="begin" w:dirty="true"/></w:r><w:r><w:instrText xml:space="preserve"> TOC \\o "1-3" \\h \\z \\u </w:instrText></w:r>' +
              '<w:r><w:fldChar w:fldCharType="separate"/></w:r>' +
              textRun('목차를 채우려면 필드를 업데이트하세요.') +
              '<w:r><w:fldChar w:fldCharType="end"/></w:r>',
          )
        );
      // i18n-skip-end
      default:
        return '';
    }
  }

  return { block, rels, media, nums };
}

function stylesXml() {
  const heading = (n, size) =>
    `<w:style w:type="paragraph" w:styleId="Heading${n}"><w:name w:val="heading ${n}"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:uiPriority w:val="9"/><w:qFormat/>` +
    `<w:pPr><w:keepNext/><w:spacing w:before="${n <= 2 ? 360 : 240}" w:after="120"/><w:outlineLvl w:val="${n - 1}"/></w:pPr><w:rPr><w:b/><w:color w:val="1A1C1F"/><w:sz w:val="${size}"/><w:szCs w:val="${size}"/></w:rPr></w:style>`;
  return (
    `${XML}<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">` +
    // i18n-skip-begin: font names and document content
    '<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:eastAsia="맑은 고딕" w:cs="Calibri"/><w:sz w:val="21"/><w:szCs w:val="21"/><w:lang w:val="ko-KR" w:eastAsia="ko-KR" w:bidi="ar-SA"/></w:rPr></w:rPrDefault>' +
    '<w:pPrDefault><w:pPr><w:spacing w:after="120" w:line="300" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>' +
    // i18n-skip-end
    '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>' +
    [32, 28, 24, 22, 21, 21].map((s, i) => heading(i + 1, s)).join('') +
    '<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/><w:qFormat/><w:rPr><w:b/><w:sz w:val="40"/></w:rPr></w:style>' +
    '<w:style w:type="paragraph" w:styleId="Quote"><w:name w:val="Quote"/><w:basedOn w:val="Normal"/><w:qFormat/><w:pPr><w:pBdr><w:left w:val="single" w:sz="18" w:space="8" w:color="C4C7CD"/></w:pBdr><w:ind w:left="360"/></w:pPr><w:rPr><w:i/><w:color w:val="50545B"/></w:rPr></w:style>' +
    '<w:style w:type="paragraph" w:styleId="Code"><w:name w:val="Code"/><w:basedOn w:val="Normal"/><w:qFormat/><w:pPr><w:shd w:val="clear" w:color="auto" w:fill="F1F2F4"/><w:spacing w:after="0" w:line="240" w:lineRule="auto"/><w:ind w:left="120" w:right="120"/></w:pPr><w:rPr><w:rFonts w:ascii="Consolas" w:hAnsi="Consolas" w:eastAsia="D2Coding" w:cs="Consolas"/><w:sz w:val="19"/></w:rPr></w:style>' +
    '<w:style w:type="paragraph" w:styleId="ListParagraph"><w:name w:val="List Paragraph"/><w:basedOn w:val="Normal"/><w:qFormat/><w:pPr><w:spacing w:after="60"/><w:contextualSpacing/></w:pPr></w:style>' +
    '<w:style w:type="paragraph" w:styleId="TOCHeading"><w:name w:val="TOC Heading"/><w:basedOn w:val="Heading1"/><w:next w:val="Normal"/><w:qFormat/><w:pPr><w:outlineLvl w:val="9"/></w:pPr></w:style>' +
    '<w:style w:type="paragraph" w:styleId="FootnoteText"><w:name w:val="footnote text"/><w:basedOn w:val="Normal"/><w:pPr><w:spacing w:after="0"/></w:pPr><w:rPr><w:sz w:val="18"/></w:rPr></w:style>' +
    '<w:style w:type="character" w:styleId="FootnoteReference"><w:name w:val="footnote reference"/><w:rPr><w:vertAlign w:val="superscript"/></w:rPr></w:style>' +
    '<w:style w:type="character" w:styleId="Hyperlink"><w:name w:val="Hyperlink"/><w:rPr><w:color w:val="2F5FC4"/><w:u w:val="single"/></w:rPr></w:style>' +
    '<w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/><w:tblPr><w:tblBorders>' +
    ['top', 'left', 'bottom', 'right', 'insideH', 'insideV'].map((s) => `<w:${s} w:val="single" w:sz="4" w:space="0" w:color="C4C7CD"/>`).join('') +
    '</w:tblBorders><w:tblCellMar><w:left w:w="108" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>' +
    '</w:styles>'
  );
}

function numberingXml(nums) {
  const lvls = (ordered) =>
    Array.from({ length: 9 }, (_, i) => {
      const fmt = ordered ? ['decimal', 'lowerLetter', 'lowerRoman'][i % 3] : 'bullet';
      const text = ordered ? `%${i + 1}.` : ['•', '◦', '▪'][i % 3];
      return `<w:lvl w:ilvl="${i}"><w:start w:val="1"/><w:numFmt w:val="${fmt}"/><w:lvlText w:val="${text}"/><w:lvlJc w:val="left"/><w:pPr><w:ind w:left="${720 * (i + 1)}" w:hanging="360"/></w:pPr></w:lvl>`;
    }).join('');
  const abstract = nums.map((n, i) => `<w:abstractNum w:abstractNumId="${i}"><w:multiLevelType w:val="hybridMultilevel"/>${lvls(n.ordered)}</w:abstractNum>`).join('');
  const concrete = nums
    .map((n, i) => `<w:num w:numId="${i + 1}"><w:abstractNumId w:val="${i}"/>${n.ordered && n.start !== 1 ? `<w:lvlOverride w:ilvl="0"><w:startOverride w:val="${n.start}"/></w:lvlOverride>` : ''}</w:num>`)
    .join('');
  return `${XML}<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">${abstract}${concrete}</w:numbering>`;
}

const FOOTNOTES =
  `${XML}<w:footnotes xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">` +
  '<w:footnote w:type="separator" w:id="-1"><w:p><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr><w:r><w:separator/></w:r></w:p></w:footnote>' +
  '<w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>' +
  '</w:footnotes>';

/** DOCX bytes of a Markdown text. opts: { flags, title, resolveRelative }. */
export async function exportDocx(text, { flags, title, resolveRelative } = {}) {
  const { blocks, meta } = documentBlocks(text, flags);
  const w = makeWriter({ resolveRelative });
  let body = '';
  for (const b of blocks) body += await w.block(b, {});
  const docTitle = meta.title ? String(meta.title) : title ?? '';
  const sect =
    '<w:sectPr><w:footnotePr><w:numFmt w:val="decimal"/></w:footnotePr><w:pgSz w:w="11906" w:h="16838"/>' +
    '<w:pgMar w:top="1440" w:right="1304" w:bottom="1440" w:left="1304" w:header="851" w:footer="992" w:gutter="0"/></w:sectPr>';
  const document = `${XML}<w:document ${NS}><w:body>${body}${sect}</w:body></w:document>`;
  const now = new Date().toISOString().replace(/\.\d+Z$/, 'Z');
  const core =
    `${XML}<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">` +
    `<dc:title>${esc(docTitle)}</dc:title><dc:creator>${esc(meta.author ?? '')}</dc:creator>` +
    `<dcterms:created xsi:type="dcterms:W3CDTF">${now}</dcterms:created><dcterms:modified xsi:type="dcterms:W3CDTF">${now}</dcterms:modified></cp:coreProperties>`;
  const app = `${XML}<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Application>KOVA Writer · Markdown</Application></Properties>`;
  const settings =
    `${XML}<w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math">` +
    '<w:defaultTabStop w:val="800"/><m:mathPr><m:mathFont m:val="Cambria Math"/></m:mathPr>' +
    '<w:compat><w:compatSetting w:name="compatibilityMode" w:uri="http://schemas.microsoft.com/office/word" w:val="15"/></w:compat></w:settings>';
  const R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
  const docRels =
    `${XML}<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">` +
    `<Relationship Id="rId1" Type="${R}/styles" Target="styles.xml"/><Relationship Id="rId2" Type="${R}/settings" Target="settings.xml"/>` +
    `<Relationship Id="rId3" Type="${R}/numbering" Target="numbering.xml"/><Relationship Id="rId4" Type="${R}/footnotes" Target="footnotes.xml"/>` +
    w.rels.map(([id, type, target, ext]) => `<Relationship Id="${id}" Type="${type}" Target="${esc(target)}"${ext ? ' TargetMode="External"' : ''}/>`).join('') +
    '</Relationships>';
  const types =
    `${XML}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">` +
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>' +
    '<Default Extension="png" ContentType="image/png"/><Default Extension="jpeg" ContentType="image/jpeg"/><Default Extension="gif" ContentType="image/gif"/>' +
    '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>' +
    '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>' +
    '<Override PartName="/word/settings.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/>' +
    '<Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>' +
    '<Override PartName="/word/footnotes.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml"/>' +
    '<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>' +
    '<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/></Types>';
  const rootRels =
    `${XML}<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">` +
    `<Relationship Id="rId1" Type="${R}/officeDocument" Target="word/document.xml"/>` +
    '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>' +
    `<Relationship Id="rId3" Type="${R}/extended-properties" Target="docProps/app.xml"/></Relationships>`;
  return writeZip([
    ['[Content_Types].xml', types],
    ['_rels/.rels', rootRels],
    ['docProps/core.xml', core],
    ['docProps/app.xml', app],
    ['word/document.xml', document],
    ['word/styles.xml', stylesXml()],
    ['word/settings.xml', settings],
    ['word/numbering.xml', numberingXml(w.nums)],
    ['word/footnotes.xml', FOOTNOTES],
    ['word/_rels/document.xml.rels', docRels],
    ...w.media,
  ]);
}

export { plain };
