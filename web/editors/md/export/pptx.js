// Markdown → PPTX: 16:9 slides cut at separator lines (slide mode) or at level-1 and level-2
// headings, each with its title, text items, first table, first diagram or picture, and notes.
import { diagramSvg } from '../studio/diagrams.js';
import { effectiveFlags, frontMatter } from '../studio/markdown.js';
import { loadPicture, svgPicture } from './images.js';
import { documentBlocks, plain } from './parse.js';
import { writeZip } from './zip.js';

const esc = (s) => String(s).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
const XML = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
const NS = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"';
const R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const W = 12_192_000;
const H = 6_858_000;
const MAX_CODE_LINES = 14;
const DIAGRAM_PX = 1400;
const NO_TITLE = '제목'; // i18n-skip: document content

/** The Markdown body split at separator lines outside code fences, or null when it has none. */
export function splitSlides(body) {
  const parts = [[]];
  let fence = null;
  let found = false;
  for (const line of body.split('\n')) {
    const f = /^\s{0,3}(`{3,}|~{3,})/.exec(line);
    if (f) fence = fence ? (f[1][0] === fence ? null : fence) : f[1][0];
    if (!fence && /^---[ ]*$/.test(line)) {
      parts.push([]);
      found = true;
      continue;
    }
    parts.at(-1).push(line);
  }
  return found ? parts.map((p) => p.join('\n')).filter((p) => p.trim() !== '') : null;
}

function emptySlide() {
  return { title: null, items: [], table: null, visual: null, notes: [] };
}

function collect(slide, blocks, level = 0, quote = false) {
  for (const b of blocks) {
    const has = slide.title !== null || slide.items.length > 0 || slide.table || slide.visual;
    switch (b.type) {
      case 'heading':
        if (slide.title === null) slide.title = plain(b.inlines);
        else slide.items.push({ runs: b.inlines.map((r) => ({ ...r, bold: true })), level, bullet: false });
        break;
      case 'paragraph': {
        const pic = b.inlines.find((r) => r.type === 'image');
        if (pic && !slide.visual) slide.visual = { image: pic };
        const runs = b.inlines.filter((r) => r.type !== 'image').map((r) => (quote ? { ...r, italic: true } : r));
        if (plain(runs).trim()) slide.items.push({ runs, level, bullet: level > 0 });
        break;
      }
      case 'list':
        for (const item of b.items) {
          const [first, ...rest] = item.blocks;
          if (first?.type === 'paragraph') {
            const task = item.task === null ? [] : [{ type: 'text', text: item.task ? '☑ ' : '☐ ' }];
            slide.items.push({ runs: [...task, ...first.inlines.filter((r) => r.type !== 'task')], level, bullet: true, ordered: b.ordered });
            collect(slide, rest, level + 1, quote);
          } else collect(slide, item.blocks, level + 1, quote);
        }
        break;
      case 'quote':
      case 'admonition':
        collect(slide, b.blocks, level, true);
        break;
      case 'code':
        for (const line of b.text.split('\n').slice(0, MAX_CODE_LINES)) slide.items.push({ runs: [{ type: 'text', text: line || ' ', code: true }], level, bullet: false });
        break;
      case 'math':
        slide.items.push({ runs: [{ type: 'text', text: b.tex, code: true }], level, bullet: false });
        break;
      case 'table':
        if (!slide.table) slide.table = b;
        break;
      case 'diagram':
        if (!slide.visual || slide.visual.image) slide.visual = { diagram: b };
        break;
      case 'html': {
        const comments = [...b.text.matchAll(/<!--([\s\S]*?)-->/g)].map((m) => m[1].trim()).filter(Boolean);
        slide.notes.push(...comments);
        break;
      }
      default:
        break;
    }
    void has;
  }
}

/** The slides of a text: [{ title, items, table, visual, notes }]. */
export function slidesOf(text, baseFlags, fallbackTitle) {
  const { flags } = effectiveFlags(text, baseFlags);
  const fm = flags.frontMatter ? frontMatter(text) : null;
  const body = fm ? fm.body : text;
  const parts = flags.slides ? splitSlides(body) : null;
  const slides = [];
  if (parts) {
    for (const part of parts) {
      const slide = emptySlide();
      collect(slide, documentBlocks(part, { ...flags, frontMatter: false }).blocks);
      slides.push(slide);
    }
  } else {
    let slide = emptySlide();
    for (const b of documentBlocks(body, { ...flags, frontMatter: false }).blocks) {
      const content = slide.title !== null || slide.items.length > 0 || slide.table || slide.visual;
      if (b.type === 'heading' && b.level <= 2 && content) {
        slides.push(slide);
        slide = emptySlide();
      }
      collect(slide, [b]);
    }
    if (slide.title !== null || slide.items.length || slide.table || slide.visual || slide.notes.length) slides.push(slide);
  }
  if (slides.length === 0) slides.push({ ...emptySlide(), title: fallbackTitle || NO_TITLE });
  return slides;
}

function runXml(r) {
  if (r.type === 'break') return '<a:br><a:rPr lang="ko-KR"/></a:br>';
  const text = r.type === 'math' ? r.tex : r.type === 'text' ? r.text : '';
  if (!text) return '';
  let attrs = ' lang="ko-KR" dirty="0"';
  if (r.bold) attrs += ' b="1"';
  if (r.italic) attrs += ' i="1"';
  if (r.strike) attrs += ' strike="sngStrike"';
  const font = r.code || r.type === 'math' ? '<a:latin typeface="Consolas"/><a:ea typeface="D2Coding"/>' : '';
  return `<a:r><a:rPr${attrs}>${font}</a:rPr><a:t>${esc(text)}</a:t></a:r>`;
}

function itemXml(item) {
  const indent = 342900 * (item.level + (item.bullet ? 1 : 0));
  const bullet = item.bullet ? (item.ordered ? '<a:buFont typeface="+mj-lt"/><a:buAutoNum type="arabicPeriod"/>' : '<a:buFont typeface="Arial"/><a:buChar char="•"/>') : '<a:buNone/>';
  const runs = item.runs.map(runXml).join('') || '<a:endParaRPr lang="ko-KR"/>';
  return `<a:p><a:pPr marL="${indent}" indent="${item.bullet ? -285750 : 0}" lvl="${Math.min(item.level, 8)}">${bullet}</a:pPr>${runs}</a:p>`;
}

const xfrm = (x, y, cx, cy) => `<a:xfrm><a:off x="${x}" y="${y}"/><a:ext cx="${cx}" cy="${cy}"/></a:xfrm>`;

function tableXml(table, id, x, y, cx) {
  const cols = Math.max(table.head.length, ...table.rows.map((r) => r.length), 1);
  const colW = Math.floor(cx / cols);
  const rows = [...(table.head.length ? [table.head] : []), ...table.rows].slice(0, 12);
  const rowH = 370840;
  const cell = (c, head) =>
    `<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p>${(c ?? []).map((r) => runXml({ ...r, bold: r.bold || head })).join('') || '<a:endParaRPr lang="ko-KR"/>'}</a:p></a:txBody><a:tcPr/></a:tc>`;
  return (
    `<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="${id}" name="Table ${id}"/><p:cNvGraphicFramePr><a:graphicFrameLocks noGrp="1"/></p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr>` +
    `<p:xfrm><a:off x="${x}" y="${y}"/><a:ext cx="${colW * cols}" cy="${rowH * rows.length}"/></p:xfrm>` +
    `<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl><a:tblPr firstRow="${table.head.length ? 1 : 0}" bandRow="1"><a:tableStyleId>{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}</a:tableStyleId></a:tblPr>` +
    `<a:tblGrid>${`<a:gridCol w="${colW}"/>`.repeat(cols)}</a:tblGrid>` +
    rows.map((r, i) => `<a:tr h="${rowH}">${Array.from({ length: cols }, (_, k) => cell(r[k], i === 0 && table.head.length > 0)).join('')}</a:tr>`).join('') +
    '</a:tbl></a:graphicData></a:graphic></p:graphicFrame>'
  );
}

function slideXml(slide, picture) {
  const margin = 609_600;
  const top = 1_600_200;
  const bodyH = H - top - 457_200;
  const hasSide = slide.table || picture;
  const textW = hasSide && slide.items.length ? Math.floor((W - margin * 2) / 2) - 152_400 : W - margin * 2;
  const sideX = slide.items.length ? margin + textW + 304_800 : margin;
  const sideW = W - margin - sideX;
  let shapes =
    `<p:sp><p:nvSpPr><p:cNvPr id="2" name="Title 1"/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr><p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr>` +
    `<p:spPr>${xfrm(margin, 365_125, W - margin * 2, 1_100_000)}</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/><a:p>${
      slide.title ? `<a:r><a:rPr lang="ko-KR" dirty="0"/><a:t>${esc(slide.title)}</a:t></a:r>` : '<a:endParaRPr lang="ko-KR"/>'
    }</a:p></p:txBody></p:sp>`;
  if (slide.items.length) {
    shapes +=
      `<p:sp><p:nvSpPr><p:cNvPr id="3" name="Content 2"/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr><p:nvPr><p:ph idx="1"/></p:nvPr></p:nvSpPr>` +
      `<p:spPr>${xfrm(margin, top, textW, bodyH)}</p:spPr><p:txBody><a:bodyPr><a:normAutofit/></a:bodyPr><a:lstStyle/>${slide.items.map(itemXml).join('')}</p:txBody></p:sp>`;
  }
  if (slide.table) shapes += tableXml(slide.table, 4, sideX, top, sideW);
  else if (picture) {
    let cx = sideW;
    let cy = Math.round((picture.height / picture.width) * cx);
    if (cy > bodyH) {
      cx = Math.round((cx * bodyH) / cy);
      cy = bodyH;
    }
    shapes +=
      `<p:pic><p:nvPicPr><p:cNvPr id="5" name="Picture 4"/><p:cNvPicPr><a:picLocks noChangeAspect="1"/></p:cNvPicPr><p:nvPr/></p:nvPicPr>` +
      `<p:blipFill><a:blip r:embed="rIdPic"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>${xfrm(sideX + Math.round((sideW - cx) / 2), top, cx, cy)}<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>`;
  }
  return `${XML}<p:sld ${NS}><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>${shapes}</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>`;
}

function notesXml(n, notes) {
  return (
    `${XML}<p:notes ${NS}><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>` +
    `<p:sp><p:nvSpPr><p:cNvPr id="2" name="Slide Image ${n}"/><p:cNvSpPr><a:spLocks noGrp="1" noRot="1" noChangeAspect="1"/></p:cNvSpPr><p:nvPr><p:ph type="sldImg"/></p:nvPr></p:nvSpPr><p:spPr/></p:sp>` +
    `<p:sp><p:nvSpPr><p:cNvPr id="3" name="Notes ${n}"/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr><p:nvPr><p:ph type="body" idx="1"/></p:nvPr></p:nvSpPr><p:spPr/>` +
    `<p:txBody><a:bodyPr/><a:lstStyle/>${notes.map((t) => `<a:p><a:r><a:rPr lang="ko-KR"/><a:t>${esc(t)}</a:t></a:r></a:p>`).join('')}</p:txBody></p:sp>` +
    '</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:notes>'
  );
}

function themeXml(name) {
  const scheme = [
    ['dk1', '<a:sysClr val="windowText" lastClr="000000"/>'], ['lt1', '<a:sysClr val="window" lastClr="FFFFFF"/>'],
    ['dk2', '<a:srgbClr val="1A1C1F"/>'], ['lt2', '<a:srgbClr val="F1F2F4"/>'], ['accent1', '<a:srgbClr val="4E57D9"/>'],
    ['accent2', '<a:srgbClr val="1D7A4E"/>'], ['accent3', '<a:srgbClr val="945A00"/>'], ['accent4', '<a:srgbClr val="7B45C4"/>'],
    ['accent5', '<a:srgbClr val="2F5FC4"/>'], ['accent6', '<a:srgbClr val="B3372F"/>'], ['hlink', '<a:srgbClr val="2F5FC4"/>'], ['folHlink', '<a:srgbClr val="7B45C4"/>'],
  ].map(([k, v]) => `<a:${k}>${v}</a:${k}>`).join('');
  // i18n-skip-begin: a font name
  const font = (latin) => `<a:latin typeface="${latin}"/><a:ea typeface=""/><a:cs typeface=""/><a:font script="Hang" typeface="맑은 고딕"/>`;
  // i18n-skip-end
  const fill = '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>';
  const line = '<a:ln w="9525"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>';
  return (
    `${XML}<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="${name}"><a:themeElements><a:clrScheme name="KOVA">${scheme}</a:clrScheme>` +
    `<a:fontScheme name="KOVA"><a:majorFont>${font('Calibri')}</a:majorFont><a:minorFont>${font('Calibri')}</a:minorFont></a:fontScheme>` +
    `<a:fmtScheme name="KOVA"><a:fillStyleLst>${fill.repeat(3)}</a:fillStyleLst><a:lnStyleLst>${line.repeat(3)}</a:lnStyleLst>` +
    '<a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst>' +
    `<a:bgFillStyleLst>${fill.repeat(3)}</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>`
  );
}

const SP_TREE_START = '<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>';
const placeholder = (id, name, type, idx, x, y, cx, cy) =>
  `<p:sp><p:nvSpPr><p:cNvPr id="${id}" name="${name}"/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr><p:nvPr><p:ph${type ? ` type="${type}"` : ''}${idx ? ` idx="${idx}"` : ''}/></p:nvPr></p:nvSpPr><p:spPr>${xfrm(x, y, cx, cy)}</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:endParaRPr lang="ko-KR"/></a:p></p:txBody></p:sp>`;
const CLR_MAP = '<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>';

function masterXml() {
  const lvl = (n, size) => `<a:lvl${n}pPr marL="${342900 * (n - 1)}"><a:defRPr sz="${size}"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill><a:latin typeface="+mn-lt"/><a:ea typeface="+mn-ea"/></a:defRPr></a:lvl${n}pPr>`;
  return (
    `${XML}<p:sldMaster ${NS}>${SP_TREE_START}` +
    placeholder(2, 'Title Placeholder 1', 'title', null, 609600, 365125, 10972800, 1100000) +
    placeholder(3, 'Text Placeholder 2', 'body', '1', 609600, 1600200, 10972800, 4800600) +
    `</p:spTree></p:cSld>${CLR_MAP}<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst>` +
    '<p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz="3600" b="1"><a:solidFill><a:schemeClr val="accent1"/></a:solidFill><a:latin typeface="+mj-lt"/><a:ea typeface="+mj-ea"/></a:defRPr></a:lvl1pPr></p:titleStyle>' +
    `<p:bodyStyle>${[2400, 2000, 1800, 1600, 1600, 1600, 1600, 1600, 1600].map((s, i) => lvl(i + 1, s)).join('')}</p:bodyStyle><p:otherStyle/></p:txStyles></p:sldMaster>`
  );
}

function layoutXml() {
  return (
    `${XML}<p:sldLayout ${NS} type="obj" preserve="1"><p:cSld name="Title and Content">${SP_TREE_START.slice('<p:cSld>'.length)}` +
    placeholder(2, 'Title 1', 'title', null, 609600, 365125, 10972800, 1100000) +
    placeholder(3, 'Content Placeholder 2', null, '1', 609600, 1600200, 10972800, 4800600) +
    '</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>'
  );
}

function notesMasterXml() {
  return (
    `${XML}<p:notesMaster ${NS}>${SP_TREE_START}` +
    placeholder(2, 'Slide Image Placeholder 1', 'sldImg', null, 381000, 685800, 6096000, 3429000) +
    placeholder(3, 'Notes Placeholder 2', 'body', '1', 685800, 4343400, 5486400, 4114800) +
    `</p:spTree></p:cSld>${CLR_MAP}</p:notesMaster>`
  );
}

const rels = (list) =>
  `${XML}<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${list
    .map(([id, type, target]) => `<Relationship Id="${id}" Type="${type.startsWith('http') ? type : `${R}/${type}`}" Target="${esc(target)}"/>`)
    .join('')}</Relationships>`;

async function pictureFor(slide) {
  try {
    if (slide.visual?.diagram) return await svgPicture(await diagramSvg(slide.visual.diagram.kind, slide.visual.diagram.source, DIAGRAM_PX), DIAGRAM_PX);
    if (slide.visual?.image) return await loadPicture(slide.visual.image.src, null);
  } catch {
    return null;
  }
  return null;
}

/** PPTX bytes of a Markdown text. opts: { flags, title }. */
export async function exportPptx(text, { flags, title } = {}) {
  const slides = slidesOf(text, flags, title);
  const files = [];
  const types = [];
  const pres = [];
  const presRels = [['rId1', 'slideMaster', 'slideMasters/slideMaster1.xml'], ['rId2', 'theme', 'theme/theme1.xml'], ['rId3', 'notesMaster', 'notesMasters/notesMaster1.xml']];
  for (let i = 0; i < slides.length; i++) {
    const n = i + 1;
    const slide = slides[i];
    const picture = slide.table ? null : await pictureFor(slide);
    const slideRels = [['rId1', 'slideLayout', '../slideLayouts/slideLayout1.xml']];
    if (picture) {
      const name = `image${n}.${picture.ext}`;
      files.push([`ppt/media/${name}`, picture.bytes]);
      slideRels.push(['rIdPic', 'image', `../media/${name}`]);
    }
    slideRels.push(['rIdNotes', 'notesSlide', `../notesSlides/notesSlide${n}.xml`]);
    files.push([`ppt/slides/slide${n}.xml`, slideXml(slide, picture)]);
    files.push([`ppt/slides/_rels/slide${n}.xml.rels`, rels(slideRels)]);
    files.push([`ppt/notesSlides/notesSlide${n}.xml`, notesXml(n, slide.notes)]);
    files.push([`ppt/notesSlides/_rels/notesSlide${n}.xml.rels`, rels([['rId1', 'notesMaster', '../notesMasters/notesMaster1.xml'], ['rId2', 'slide', `../slides/slide${n}.xml`]])]);
    types.push(`<Override PartName="/ppt/slides/slide${n}.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slide+xml"/>`);
    types.push(`<Override PartName="/ppt/notesSlides/notesSlide${n}.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml"/>`);
    presRels.push([`rId${10 + i}`, 'slide', `slides/slide${n}.xml`]);
    pres.push(`<p:sldId id="${256 + i}" r:id="rId${10 + i}"/>`);
  }
  const presentation =
    `${XML}<p:presentation ${NS} saveSubsetFonts="1"><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>` +
    `<p:notesMasterIdLst><p:notesMasterId r:id="rId3"/></p:notesMasterIdLst><p:sldIdLst>${pres.join('')}</p:sldIdLst>` +
    `<p:sldSz cx="${W}" cy="${H}"/><p:notesSz cx="6858000" cy="9144000"/>` +
    '<p:defaultTextStyle><a:defPPr><a:defRPr lang="ko-KR"/></a:defPPr></p:defaultTextStyle></p:presentation>';
  const now = new Date().toISOString().replace(/\.\d+Z$/, 'Z');
  const core =
    `${XML}<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">` +
    `<dc:title>${esc(title ?? '')}</dc:title><dcterms:created xsi:type="dcterms:W3CDTF">${now}</dcterms:created><dcterms:modified xsi:type="dcterms:W3CDTF">${now}</dcterms:modified></cp:coreProperties>`;
  const app = `${XML}<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Application>KOVA Writer · Markdown</Application><Slides>${slides.length}</Slides></Properties>`;
  const contentTypes =
    `${XML}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">` +
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>' +
    '<Default Extension="png" ContentType="image/png"/><Default Extension="jpeg" ContentType="image/jpeg"/><Default Extension="gif" ContentType="image/gif"/>' +
    '<Override PartName="/ppt/presentation.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"/>' +
    '<Override PartName="/ppt/slideMasters/slideMaster1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml"/>' +
    '<Override PartName="/ppt/slideLayouts/slideLayout1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"/>' +
    '<Override PartName="/ppt/notesMasters/notesMaster1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.notesMaster+xml"/>' +
    '<Override PartName="/ppt/theme/theme1.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/>' +
    '<Override PartName="/ppt/theme/theme2.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/>' +
    `${types.join('')}<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>` +
    '<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/></Types>';
  return writeZip([
    ['[Content_Types].xml', contentTypes],
    ['_rels/.rels', rels([['rId1', 'officeDocument', 'ppt/presentation.xml'], ['rId2', 'http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties', 'docProps/core.xml'], ['rId3', 'extended-properties', 'docProps/app.xml']])],
    ['docProps/core.xml', core],
    ['docProps/app.xml', app],
    ['ppt/presentation.xml', presentation],
    ['ppt/_rels/presentation.xml.rels', rels(presRels)],
    ['ppt/slideMasters/slideMaster1.xml', masterXml()],
    ['ppt/slideMasters/_rels/slideMaster1.xml.rels', rels([['rId1', 'slideLayout', '../slideLayouts/slideLayout1.xml'], ['rId2', 'theme', '../theme/theme1.xml']])],
    ['ppt/slideLayouts/slideLayout1.xml', layoutXml()],
    ['ppt/slideLayouts/_rels/slideLayout1.xml.rels', rels([['rId1', 'slideMaster', '../slideMasters/slideMaster1.xml']])],
    ['ppt/notesMasters/notesMaster1.xml', notesMasterXml()],
    ['ppt/notesMasters/_rels/notesMaster1.xml.rels', rels([['rId1', 'theme', '../theme/theme2.xml']])],
    ['ppt/theme/theme1.xml', themeXml('KOVA')],
    ['ppt/theme/theme2.xml', themeXml('KOVA Notes')],
    ...files,
  ]);
}
