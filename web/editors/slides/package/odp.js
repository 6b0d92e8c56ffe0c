// A PPTX from a converted OpenDocument presentation (the format adapters' slide description): one
// slide per page with its text frames (titles as title placeholders), pictures and tables, on the
// new-presentation master, with the source file kept inside the package.
import { blankParts, rels } from './blank.js';
import { preserveSource, zip } from '../../../kit/formats/package.js';

const esc = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;')
  .replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f]/g, '');
const xfrm = (s, tag = 'a:xfrm') => `<${tag}><a:off x="${s.x}" y="${s.y}"/><a:ext cx="${s.w}" cy="${s.h}"/></${tag}>`;
const para = (text) => (text === '' ? '<a:p><a:endParaRPr lang="ko-KR"/></a:p>' : `<a:p>${text.split('\n').map((t, i) => `${i ? '<a:br><a:rPr lang="ko-KR"/></a:br>' : ''}<a:r><a:rPr lang="ko-KR"/><a:t>${esc(t)}</a:t></a:r>`).join('')}</a:p>`);

function textShape(s, id) {
  const nv = s.title
    ? `<p:nvSpPr><p:cNvPr id="${id}" name="Title ${id}"/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr><p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr>`
    : `<p:nvSpPr><p:cNvPr id="${id}" name="TextBox ${id}"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>`;
  const size = s.footer ? '<a:lstStyle><a:lvl1pPr algn="ctr"><a:defRPr sz="1200"/></a:lvl1pPr></a:lstStyle>' : '<a:lstStyle/>';
  return `<p:sp>${nv}<p:spPr>${xfrm(s)}<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>` +
    `<p:txBody><a:bodyPr wrap="square" rtlCol="0"/>${size}${s.paragraphs.map(para).join('')}</p:txBody></p:sp>`;
}

function pictureShape(s, id, rid) {
  return `<p:pic><p:nvPicPr><p:cNvPr id="${id}" name="Picture ${id}"/><p:cNvPicPr><a:picLocks noChangeAspect="1"/></p:cNvPicPr><p:nvPr/></p:nvPicPr>` +
    `<p:blipFill><a:blip r:embed="${rid}"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>${xfrm(s)}<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>`;
}

const LINE = '<a:solidFill><a:srgbClr val="000000"/></a:solidFill>';
const border = (tag) => `<a:${tag} w="12700" cap="flat" cmpd="sng" algn="ctr">${LINE}<a:prstDash val="solid"/></a:${tag}>`;

function tableShape(s, id) {
  const cols = s.rows[0].length;
  const colW = Math.max(1, Math.floor(s.w / cols));
  const rowH = Math.max(1, Math.floor(s.h / s.rows.length));
  const grid = Array.from({ length: cols }, () => `<a:gridCol w="${colW}"/>`).join('');
  const rows = s.rows
    .map((r) => `<a:tr h="${rowH}">${r.map((text) => `<a:tc><a:txBody><a:bodyPr/><a:lstStyle/>${text.split('\n').map((t) => para(t)).join('')}</a:txBody>` +
      `<a:tcPr>${border('lnL')}${border('lnR')}${border('lnT')}${border('lnB')}</a:tcPr></a:tc>`).join('')}</a:tr>`)
    .join('');
  return `<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="${id}" name="Table ${id}"/><p:cNvGraphicFramePr><a:graphicFrameLocks noGrp="1"/></p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr>` +
    `${xfrm({ ...s, w: colW * cols, h: rowH * s.rows.length }, 'p:xfrm')}<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl><a:tblPr firstRow="1" bandRow="1"/><a:tblGrid>${grid}</a:tblGrid>${rows}</a:tbl></a:graphicData></a:graphic></p:graphicFrame>`;
}

/** PPTX bytes of a converted presentation (`presentationImport`'s result); `source` the file's bytes. */
export function odpToPptx(converted, source, sourceName) {
  const pictures = [];
  const own = converted.slides.map((slide, i) => {
    let id = 2;
    return slide.shapes
      .map((s) => {
        if (s.kind === 'text') return textShape(s, id++);
        if (s.kind === 'table') return tableShape(s, id++);
        const n = pictures.length + 1;
        const ext = s.image.type === 'image/png' ? 'png' : 'jpeg';
        pictures.push({ slide: i, rid: `rIdPic${n}`, part: `ppt/media/odp${n}.${ext}`, bytes: s.image.bytes });
        return pictureShape(s, id++, `rIdPic${n}`);
      })
      .join('');
  });
  const parts = blankParts({ slides: own, size: { cx: converted.width, cy: converted.height } });
  for (const pic of pictures) parts[pic.part] = pic.bytes;
  converted.slides.forEach((_, i) => {
    const mine = pictures.filter((p) => p.slide === i);
    parts[`ppt/slides/_rels/slide${i + 1}.xml.rels`] = rels([
      ['rId1', 'slideLayout', '../slideLayouts/slideLayout2.xml'],
      ...mine.map((p) => [p.rid, 'image', `../media/${p.part.split('/').pop()}`]),
    ]);
  });
  parts['[Content_Types].xml'] = parts['[Content_Types].xml'].replace('</Types>', '<Default Extension="bin" ContentType="application/octet-stream"/><Default Extension="json" ContentType="application/json"/></Types>');
  const map = new Map(Object.entries(parts));
  preserveSource(map, source, sourceName);
  return zip(map);
}
