// The parts of a new presentation (16:9, one master, a title and a blank layout, one slide).
const P = 'http://schemas.openxmlformats.org/presentationml/2006/main';
const A = 'http://schemas.openxmlformats.org/drawingml/2006/main';
const R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const RELS = 'http://schemas.openxmlformats.org/package/2006/relationships';
const T = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/';
const CT = 'application/vnd.openxmlformats-officedocument.';
const DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n';

export const BLANK_SIZE = Object.freeze({ cx: 12_192_000, cy: 6_858_000 });

const esc = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

export function rels(list) {
  return `${DECL}<Relationships xmlns="${RELS}">${list
    .map(([id, type, target, external]) => `<Relationship Id="${id}" Type="${type.startsWith('http') ? type : T + type}" Target="${esc(target)}"${external ? ' TargetMode="External"' : ''}/>`)
    .join('')}</Relationships>`;
}

const tree = (shapes) =>
  `<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/><a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr>${shapes}</p:spTree></p:cSld>`;

const placeholder = (id, name, type, [x, y, cx, cy], text = null, extra = '') =>
  `<p:sp><p:nvSpPr><p:cNvPr id="${id}" name="${esc(name)}"/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr><p:nvPr><p:ph type="${type}"${extra}/></p:nvPr></p:nvSpPr>` +
  `<p:spPr>${x === null ? '' : `<a:xfrm><a:off x="${x}" y="${y}"/><a:ext cx="${cx}" cy="${cy}"/></a:xfrm>`}</p:spPr>` +
  `<p:txBody><a:bodyPr/><a:lstStyle/>${text === null ? '<a:p><a:endParaRPr lang="ko-KR"/></a:p>' : text.split('\n').map((t) => `<a:p><a:r><a:rPr lang="ko-KR"/><a:t>${esc(t)}</a:t></a:r></a:p>`).join('')}</p:txBody></p:sp>`;

const THEME = `${DECL}<a:theme xmlns:a="${A}" name="KOVA"><a:themeElements><a:clrScheme name="KOVA">` +
  '<a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1><a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1>' +
  '<a:dk2><a:srgbClr val="1F2A44"/></a:dk2><a:lt2><a:srgbClr val="E7E6E6"/></a:lt2><a:accent1><a:srgbClr val="2F6FD0"/></a:accent1>' +
  '<a:accent2><a:srgbClr val="ED7D31"/></a:accent2><a:accent3><a:srgbClr val="A5A5A5"/></a:accent3><a:accent4><a:srgbClr val="FFC000"/></a:accent4>' +
  '<a:accent5><a:srgbClr val="5B9BD5"/></a:accent5><a:accent6><a:srgbClr val="70AD47"/></a:accent6><a:hlink><a:srgbClr val="0563C1"/></a:hlink>' +
  '<a:folHlink><a:srgbClr val="954F72"/></a:folHlink></a:clrScheme><a:fontScheme name="KOVA"><a:majorFont><a:latin typeface="Malgun Gothic"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>' +
  '<a:minorFont><a:latin typeface="Malgun Gothic"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme><a:fmtScheme name="KOVA">' +
  '<a:fillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:fillStyleLst>' +
  '<a:lnStyleLst><a:ln w="6350"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln><a:ln w="12700"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln><a:ln w="19050"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln></a:lnStyleLst>' +
  '<a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst>' +
  '<a:bgFillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:bgFillStyleLst>' +
  '</a:fmtScheme></a:themeElements></a:theme>';

const level = (sz, extra = '') => `<a:lvl1pPr${extra}><a:defRPr sz="${sz}"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill><a:latin typeface="+mn-lt"/></a:defRPr></a:lvl1pPr>`;

/**
 * {part name: text} of a new presentation; `slides`: the slides' own shapes XML (a title slide
 * unless given); layout "title" or "blank" for the first slide; `theme`: the theme part's XML.
 */
export function blankParts({ layout = 'title', slides = null, size = BLANK_SIZE, theme = THEME } = {}) {
  const { cx, cy } = size;
  const ns = `xmlns:a="${A}" xmlns:r="${R}" xmlns:p="${P}"`;
  const titleBox = [Math.round(cx * 0.08), Math.round(cy * 0.3), Math.round(cx * 0.84), Math.round(cy * 0.2)];
  const subBox = [Math.round(cx * 0.08), Math.round(cy * 0.52), Math.round(cx * 0.84), Math.round(cy * 0.14)];
  const own = slides ?? [layout === 'blank' ? '' : placeholder(2, '제목 1', 'ctrTitle', [null]) + placeholder(3, '부제목 2', 'subTitle', [null], null, ' idx="1"')];
  const parts = {};
  const slideNames = own.map((_, i) => `ppt/slides/slide${i + 1}.xml`);
  parts['[Content_Types].xml'] =
    `${DECL}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/><Default Extension="jpeg" ContentType="image/jpeg"/>` +
    `<Override PartName="/ppt/presentation.xml" ContentType="${CT}presentationml.presentation.main+xml"/>` +
    `<Override PartName="/ppt/slideMasters/slideMaster1.xml" ContentType="${CT}presentationml.slideMaster+xml"/>` +
    `<Override PartName="/ppt/slideLayouts/slideLayout1.xml" ContentType="${CT}presentationml.slideLayout+xml"/>` +
    `<Override PartName="/ppt/slideLayouts/slideLayout2.xml" ContentType="${CT}presentationml.slideLayout+xml"/>` +
    `<Override PartName="/ppt/theme/theme1.xml" ContentType="${CT}theme+xml"/>` +
    slideNames.map((n) => `<Override PartName="/${n}" ContentType="${CT}presentationml.slide+xml"/>`).join('') +
    '</Types>';
  parts['_rels/.rels'] = rels([['rId1', 'officeDocument', 'ppt/presentation.xml']]);
  parts['ppt/presentation.xml'] =
    `${DECL}<p:presentation ${ns} saveSubsetFonts="1"><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>` +
    `<p:sldIdLst>${slideNames.map((_, i) => `<p:sldId id="${256 + i}" r:id="rId${i + 3}"/>`).join('')}</p:sldIdLst>` +
    `<p:sldSz cx="${cx}" cy="${cy}"/><p:notesSz cx="6858000" cy="9144000"/></p:presentation>`;
  parts['ppt/_rels/presentation.xml.rels'] = rels([
    ['rId1', 'slideMaster', 'slideMasters/slideMaster1.xml'],
    ['rId2', 'theme', 'theme/theme1.xml'],
    ...slideNames.map((n, i) => [`rId${i + 3}`, 'slide', n.replace('ppt/', '')]),
  ]);
  parts['ppt/theme/theme1.xml'] = theme;
  parts['ppt/slideMasters/slideMaster1.xml'] =
    `${DECL}<p:sldMaster ${ns}><p:cSld><p:bg><p:bgRef idx="1001"><a:schemeClr val="bg1"/></p:bgRef></p:bg>${tree(
      // The master's title sits over its text, as slides of other layouts show them.
      placeholder(2, 'Title Placeholder 1', 'title', [titleBox[0], Math.round(cy * 0.05), titleBox[2], Math.round(cy * 0.16)]) + placeholder(3, 'Text Placeholder 2', 'body', [titleBox[0], Math.round(cy * 0.25), titleBox[2], Math.round(cy * 0.6)], null, ' idx="1"'),
    ).replace('<p:cSld>', '')}` +
    '<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>' +
    '<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/><p:sldLayoutId id="2147483650" r:id="rId2"/></p:sldLayoutIdLst>' +
    `<p:txStyles><p:titleStyle>${level(4400, ' algn="ctr"')}</p:titleStyle><p:bodyStyle>${level(2800)}</p:bodyStyle><p:otherStyle>${level(1800)}</p:otherStyle></p:txStyles></p:sldMaster>`;
  parts['ppt/slideMasters/_rels/slideMaster1.xml.rels'] = rels([
    ['rId1', 'slideLayout', '../slideLayouts/slideLayout1.xml'],
    ['rId2', 'slideLayout', '../slideLayouts/slideLayout2.xml'],
    ['rId3', 'theme', '../theme/theme1.xml'],
  ]);
  parts['ppt/slideLayouts/slideLayout1.xml'] =
    `${DECL}<p:sldLayout ${ns} type="title" preserve="1">${tree(placeholder(2, 'Title 1', 'ctrTitle', titleBox) + placeholder(3, 'Subtitle 2', 'subTitle', subBox, null, ' idx="1"'))}<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>`;
  parts['ppt/slideLayouts/slideLayout2.xml'] =
    `${DECL}<p:sldLayout ${ns} type="blank" preserve="1">${tree('')}<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>`;
  for (const n of ['1', '2']) parts[`ppt/slideLayouts/_rels/slideLayout${n}.xml.rels`] = rels([['rId1', 'slideMaster', '../slideMasters/slideMaster1.xml']]);
  own.forEach((shapes, i) => {
    parts[slideNames[i]] = `${DECL}<p:sld ${ns}>${tree(shapes)}<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>`;
    parts[`ppt/slides/_rels/slide${i + 1}.xml.rels`] = rels([['rId1', 'slideLayout', layout === 'blank' || slides ? '../slideLayouts/slideLayout2.xml' : '../slideLayouts/slideLayout1.xml']]);
  });
  return parts;
}
