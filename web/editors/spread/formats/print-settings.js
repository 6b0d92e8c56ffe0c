// A sheet's print page in the file: pageSetup, pageMargins, printOptions, the fit-to-page flag of
// sheetPr, and the print area and print titles, which are names of the workbook local to the sheet.
// The model's print page is {range, titleRows, paper, orientation, marginsMm, fitToWidth,
// fitToHeight, horizontalCentered, header, footer}.
import { attr, escapeXml, kid, textOf } from './xml.js';

// Paper names by the file's paper codes, with their sizes in millimetres (portrait).
export const PAPERS = {
  Letter: { code: 1, mm: [215.9, 279.4] },
  Legal: { code: 5, mm: [215.9, 355.6] },
  A3: { code: 8, mm: [297, 420] },
  A4: { code: 9, mm: [210, 297] },
  A5: { code: 11, mm: [148, 210] },
  B4: { code: 12, mm: [257, 364] },
  B5: { code: 13, mm: [182, 257] },
};
const BY_CODE = new Map(Object.entries(PAPERS).map(([name, p]) => [p.code, name]));
const MARGINS = ['left', 'right', 'top', 'bottom', 'header', 'footer'];
const mmOf = (inches) => Math.round(Number(inches) * 25.4 * 100) / 100;
const inchesOf = (mm) => String(Math.round((mm / 25.4) * 1e6) / 1e6);

/** The print-area and print-titles names as {range, titleRows, titleCols} (no sheet name, no $). */
export function printNames(definedNames, index) {
  const out = {};
  for (const d of definedNames ?? []) {
    if (d.localSheet !== index || typeof d.ref !== 'string') continue;
    const areas = d.ref.split(',').map((x) => x.slice(x.lastIndexOf('!') + 1).replace(/\$/g, ''));
    if (d.name === '_xlnm.Print_Area' && /^[A-Z]+\d+(:[A-Z]+\d+)?$/i.test(areas[0])) out.range = areas[0].toUpperCase();
    if (d.name === '_xlnm.Print_Titles') {
      for (const a of areas) {
        if (/^\d+:\d+$/.test(a)) out.titleRows = a;
        else if (/^[A-Z]+:[A-Z]+$/i.test(a)) out.titleCols = a.toUpperCase();
      }
    }
  }
  return out;
}

/** The print page a worksheet element and its names describe, or undefined when it sets nothing. */
export function readPrintLayout(ws, names) {
  const setup = kid(ws, 'pageSetup');
  const margins = kid(ws, 'pageMargins');
  const options = kid(ws, 'printOptions');
  const fit = attr(kid(kid(ws, 'sheetPr'), 'pageSetUpPr'), 'fitToPage');
  const hf = kid(ws, 'headerFooter');
  const header = textOf(kid(hf, 'oddHeader'));
  const footer = textOf(kid(hf, 'oddFooter'));
  if (!setup && !names.range && !names.titleRows && !names.titleCols && !header && !footer) return undefined;
  const out = { ...names };
  // The page header and footer with their codes, as drawn on printed pages; the file keeps its element.
  if (header) out.header = header;
  if (footer) out.footer = footer;
  out.paper = BY_CODE.get(Number(attr(setup, 'paperSize') ?? 9)) ?? 'A4';
  out.orientation = attr(setup, 'orientation') === 'landscape' ? 'landscape' : 'portrait';
  if (margins) {
    out.marginsMm = {};
    for (const k of MARGINS) if (attr(margins, k) !== undefined) out.marginsMm[k] = mmOf(attr(margins, k));
  }
  if (fit === '1' || fit === 'true') {
    out.fitToWidth = Number(attr(setup, 'fitToWidth') ?? 1);
    out.fitToHeight = Number(attr(setup, 'fitToHeight') ?? 1);
  }
  const centred = attr(options, 'horizontalCentered');
  if (centred === '1' || centred === 'true') out.horizontalCentered = true;
  return out;
}

/** pageSetup markup for a print page, keeping attributes of the source's element it does not set. */
export function pageSetupXml(layout, old = null) {
  const own = new Set(['paperSize', 'orientation', 'fitToWidth', 'fitToHeight']);
  const kept = old ? Object.entries(old.attrs).filter(([k]) => !own.has(k)).map(([k, v]) => ` ${k}="${escapeXml(v)}"`).join('') : '';
  const fit = layout.fitToWidth !== undefined || layout.fitToHeight !== undefined;
  const paper = PAPERS[layout.paper]?.code ?? 9;
  return `<pageSetup paperSize="${paper}" orientation="${layout.orientation === 'landscape' ? 'landscape' : 'portrait'}"${fit ? ` fitToWidth="${layout.fitToWidth ?? 1}" fitToHeight="${layout.fitToHeight ?? 1}"` : ''}${kept}/>`;
}

/** pageMargins markup: the layout's margins over the file's (or the usual defaults). */
export function pageMarginsXml(layout, old = null) {
  const base = { left: 0.7, right: 0.7, top: 0.75, bottom: 0.75, header: 0.3, footer: 0.3 };
  const attrs = MARGINS.map((k) => {
    const mm = layout.marginsMm?.[k];
    const v = mm !== undefined ? inchesOf(mm) : attr(old, k) ?? String(base[k]);
    return ` ${k}="${v}"`;
  });
  return `<pageMargins${attrs.join('')}/>`;
}

export const printOptionsXml = (layout, old = null) => {
  const kept = old ? Object.entries(old.attrs).filter(([k]) => k !== 'horizontalCentered').map(([k, v]) => ` ${k}="${escapeXml(v)}"`).join('') : '';
  return layout.horizontalCentered || kept ? `<printOptions${layout.horizontalCentered ? ' horizontalCentered="1"' : ''}${kept}/>` : '';
};

/** headerFooter markup for a sheet written anew: the print page's header and footer codes. */
export const headerFooterXml = (layout) => {
  const part = (tag, text) => (text ? `<${tag}>${escapeXml(text)}</${tag}>` : '');
  return layout?.header || layout?.footer ? `<headerFooter>${part('oddHeader', layout.header)}${part('oddFooter', layout.footer)}</headerFooter>` : '';
};

export const fitsToPage = (layout) => !!layout && (layout.fitToWidth !== undefined || layout.fitToHeight !== undefined);

/** The defined names a print page needs, as [name, formula] for the sheet called `sheetName`. */
export function printNameRefs(layout, sheetName) {
  const q = `'${String(sheetName).replace(/'/g, "''")}'!`;
  const abs = (range) => range.split(':').map((r) => r.replace(/^([A-Z]+)(\d+)$/, '$$$1$$$2')).join(':');
  const out = [];
  if (layout?.range) out.push(['_xlnm.Print_Area', q + abs(layout.range)]);
  const titles = [];
  if (layout?.titleRows) titles.push(q + layout.titleRows.split(':').map((r) => `$${r}`).join(':'));
  if (layout?.titleCols) titles.push(q + layout.titleCols.split(':').map((c) => `$${c}`).join(':'));
  if (titles.length) out.push(['_xlnm.Print_Titles', titles.join(',')]);
  return out;
}
