// Reads a slide into the object model the renderer and the tools use: shapes with their frames
// (pixels), geometry, fills, lines, pictures, tables and text, with placeholder inheritance from
// the layout and master and colours resolved through the theme.
import { readChart } from './chart.js';
import { readConnections } from './connector.js';
import { NS, REL, kid, kids, parseXml, path } from './xml.js';
import { isIcon } from './icon-geometry.js';

const EMU = 9_525;
const px = (v) => (Number(v) || 0) / EMU;
const num = (v, d = 0) => (v === null || v === undefined || v === '' || !Number.isFinite(Number(v)) ? d : Number(v));

const SCHEME = ['dk1', 'lt1', 'dk2', 'lt2', 'accent1', 'accent2', 'accent3', 'accent4', 'accent5', 'accent6', 'hlink', 'folHlink'];
const DEFAULT_MAP = { bg1: 'lt1', tx1: 'dk1', bg2: 'lt2', tx2: 'dk2' };
const PRESET_COLOURS = { black: '000000', white: 'FFFFFF', red: 'FF0000', green: '008000', blue: '0000FF', yellow: 'FFFF00', gray: '808080', grey: '808080' };

// --- colours ---------------------------------------------------------------------------------

function hexToRgb(hex) {
  const n = parseInt(hex, 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}
const rgbToHex = (r, g, b) => [r, g, b].map((v) => Math.max(0, Math.min(255, Math.round(v))).toString(16).padStart(2, '0')).join('').toUpperCase();

function rgbToHsl([r, g, b]) {
  r /= 255; g /= 255; b /= 255;
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  if (max === min) return [0, 0, l];
  const d = max - min;
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  const h = max === r ? (g - b) / d + (g < b ? 6 : 0) : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
  return [h / 6, s, l];
}
function hslToRgb([h, s, l]) {
  if (s === 0) return [l * 255, l * 255, l * 255];
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const p = 2 * l - q;
  const f = (t) => {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1 / 6) return p + (q - p) * 6 * t;
    if (t < 1 / 2) return q;
    if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6;
    return p;
  };
  return [f(h + 1 / 3) * 255, f(h) * 255, f(h - 1 / 3) * 255];
}

/** {hex: "#rrggbb", alpha} of a colour element (srgbClr, schemeClr …), or null. */
export function colourOf(el, ctx, placeholderColour = null) {
  if (!el) return null;
  let hex = null;
  switch (el.localName) {
    case 'srgbClr':
      hex = el.getAttribute('val');
      break;
    case 'schemeClr': {
      let name = el.getAttribute('val');
      if (name === 'phClr') {
        if (!placeholderColour) return null;
        hex = placeholderColour.hex.slice(1);
        break;
      }
      name = ctx.clrMap[name] ?? DEFAULT_MAP[name] ?? name;
      hex = ctx.scheme[name] ?? null;
      break;
    }
    case 'sysClr':
      hex = el.getAttribute('lastClr') ?? (el.getAttribute('val') === 'window' ? 'FFFFFF' : '000000');
      break;
    case 'prstClr':
      hex = PRESET_COLOURS[el.getAttribute('val')] ?? '000000';
      break;
    case 'scrgbClr':
      hex = rgbToHex(...['r', 'g', 'b'].map((k) => (num(el.getAttribute(k)) / 100000) * 255));
      break;
    default:
      return null;
  }
  if (!hex || !/^[0-9A-Fa-f]{6}$/.test(hex)) return null;
  let rgb = hexToRgb(hex);
  let alpha = 1;
  for (const m of el.children) {
    const v = num(m.getAttribute('val')) / 100000;
    switch (m.localName) {
      case 'alpha':
        alpha = v;
        break;
      case 'lumMod': {
        const hsl = rgbToHsl(rgb);
        hsl[2] = Math.min(1, hsl[2] * v);
        rgb = hslToRgb(hsl);
        break;
      }
      case 'lumOff': {
        const hsl = rgbToHsl(rgb);
        hsl[2] = Math.min(1, Math.max(0, hsl[2] + v));
        rgb = hslToRgb(hsl);
        break;
      }
      case 'tint':
        rgb = rgb.map((c) => c + (255 - c) * (1 - v));
        break;
      case 'shade':
        rgb = rgb.map((c) => c * v);
        break;
      default:
    }
  }
  return { hex: `#${rgbToHex(...rgb).toLowerCase()}`, alpha };
}

const COLOUR_NAMES = new Set(['srgbClr', 'schemeClr', 'sysClr', 'prstClr', 'scrgbClr', 'hslClr']);
const colourChild = (el) => (el ? [...el.children].find((c) => COLOUR_NAMES.has(c.localName)) ?? null : null);

/** A fill from properties: {type: none|solid|grad|image|group}, or null when none is given. */
export function fillOf(props, ctx, ref = null) {
  if (!props) return null;
  for (const c of props.children) {
    switch (c.localName) {
      case 'noFill':
        return { type: 'none' };
      case 'solidFill': {
        const col = colourOf(colourChild(c), ctx, ref);
        return col ? { type: 'solid', ...col } : { type: 'none' };
      }
      case 'gradFill': {
        const stops = kids(kid(c, NS.a, 'gsLst'), NS.a, 'gs')
          .map((gs) => ({ pos: num(gs.getAttribute('pos')) / 100000, ...(colourOf(colourChild(gs), ctx, ref) ?? { hex: '#000000', alpha: 1 }) }))
          .sort((a, b) => a.pos - b.pos);
        const lin = kid(c, NS.a, 'lin');
        return stops.length ? { type: 'grad', stops, angle: num(lin?.getAttribute('ang')) / 60000, path: !!kid(c, NS.a, 'path') } : null;
      }
      case 'blipFill': {
        // Tiled: the picture at its own size times the scale, repeated from the aligned corner plus the offset.
        const tile = kid(c, NS.a, 'tile');
        return {
          type: 'image',
          part: blipPart(c, ctx),
          tile: tile ? {
            x: px(tile.getAttribute('tx')), y: px(tile.getAttribute('ty')),
            sx: num(tile.getAttribute('sx'), 100000) / 100000, sy: num(tile.getAttribute('sy'), 100000) / 100000,
            flip: tile.getAttribute('flip') ?? 'none', align: tile.getAttribute('algn') ?? 'tl',
          } : null,
        };
      }
      case 'grpFill':
        return { type: 'group' };
      case 'pattFill': {
        const col = colourOf(colourChild(kid(c, NS.a, 'fgClr')), ctx, ref);
        const bg = colourOf(colourChild(kid(c, NS.a, 'bgClr')), ctx, ref);
        return col ? { type: 'pattern', preset: c.getAttribute('prst') ?? 'pct50', hex: col.hex, alpha: col.alpha, bg: bg?.hex ?? '#ffffff', bgAlpha: bg?.alpha ?? 1 } : null;
      }
      default:
    }
  }
  return null;
}

function blipPart(blipFill, ctx) {
  const blip = kid(blipFill, NS.a, 'blip');
  const id = blip?.getAttributeNS(NS.r, 'embed');
  if (!id) return null;
  try {
    return ctx.doc.target(ctx.part, id);
  } catch {
    return null;
  }
}

function lineOf(props, ctx, styleRef) {
  const ln = props ? kid(props, NS.a, 'ln') : null;
  let line = null;
  if (styleRef && num(styleRef.getAttribute('idx')) > 0) {
    const col = colourOf(colourChild(styleRef), ctx);
    const themeLn = ctx.lineStyles[num(styleRef.getAttribute('idx')) - 1];
    if (col) line = { color: col.hex, alpha: col.alpha, width: themeLn ? px(themeLn.getAttribute('w') ?? 9525) : 1, dash: 'solid' };
  }
  if (!ln) return line;
  const fill = fillOf(ln, ctx, styleRef ? colourOf(colourChild(styleRef), ctx) : null);
  if (fill?.type === 'none') return null;
  line = { ...(line ?? { color: '#000000', alpha: 1, width: 0.75, dash: 'solid' }) };
  if (fill?.type === 'solid') Object.assign(line, { color: fill.hex, alpha: fill.alpha });
  if (fill?.type === 'grad') Object.assign(line, { color: fill.stops[0].hex, alpha: fill.stops[0].alpha, gradient: fill });
  if (ln.hasAttribute('w')) line.width = px(ln.getAttribute('w'));
  line.dash = kid(ln, NS.a, 'prstDash')?.getAttribute('val') ?? (kid(ln, NS.a, 'custDash') ? 'dash' : line.dash);
  line.cap = ln.getAttribute('cap') ?? 'flat';
  line.join = kid(ln, NS.a, 'round') ? 'round' : kid(ln, NS.a, 'bevel') ? 'bevel' : 'miter';
  const head = kid(ln, NS.a, 'headEnd')?.getAttribute('type');
  const tail = kid(ln, NS.a, 'tailEnd')?.getAttribute('type');
  if (head && head !== 'none') line.head = head;
  if (tail && tail !== 'none') line.tail = tail;
  return line;
}

function shadowOf(props, ctx) {
  const sh = path(props, [NS.a, 'effectLst'], [NS.a, 'outerShdw']);
  if (!sh) return null;
  // A colour without an alpha is opaque, as PowerPoint and LibreOffice draw it.
  const col = colourOf(colourChild(sh), ctx) ?? { hex: '#000000', alpha: 0.25 };
  return {
    color: col.hex,
    opacity: col.alpha,
    blur: px(sh.getAttribute('blurRad')),
    distance: px(sh.getAttribute('dist')),
    angle: num(sh.getAttribute('dir')) / 60000,
  };
}

// --- text ----------------------------------------------------------------------------------

function levelStyles(lst, level) {
  return lst ? kid(lst, NS.a, `lvl${level + 1}pPr`) : null;
}

/** The first defined value over a list of candidate elements. */
const firstOf = (els, fn) => {
  for (const el of els) {
    if (!el) continue;
    const v = fn(el);
    if (v !== null && v !== undefined) return v;
  }
  return null;
};

/** The label of the n-th item of an automatic numbering scheme (arabic, letters or roman, with its punctuation). */
export function numberLabel(n, type) {
  const roman = (v) => {
    let out = '';
    for (const [k, r] of [[1000, 'm'], [900, 'cm'], [500, 'd'], [400, 'cd'], [100, 'c'], [90, 'xc'], [50, 'l'], [40, 'xl'], [10, 'x'], [9, 'ix'], [5, 'v'], [4, 'iv'], [1, 'i']]) {
      while (v >= k) {
        out += r;
        v -= k;
      }
    }
    return out;
  };
  const alpha = (v) => {
    let out = '';
    for (let k = v; k > 0; k = Math.floor((k - 1) / 26)) out = String.fromCharCode(97 + ((k - 1) % 26)) + out;
    return out;
  };
  const m = /^(arabic|alphaLc|alphaUc|romanLc|romanUc)(Period|ParenR|ParenBoth|Plain)$/.exec(type) ?? [null, 'arabic', 'Period'];
  const body = { arabic: String(n), alphaLc: alpha(n), alphaUc: alpha(n).toUpperCase(), romanLc: roman(n), romanUc: roman(n).toUpperCase() }[m[1]];
  return { Period: `${body}.`, ParenR: `${body})`, ParenBoth: `(${body})`, Plain: body }[m[2]];
}

function readText(txBody, ctx, inherit) {
  if (!txBody) return null;
  const bodyPr = kid(txBody, NS.a, 'bodyPr');
  const bodies = [bodyPr, ...inherit.bodies];
  const attr = (name) => firstOf(bodies, (b) => (b.hasAttribute(name) ? b.getAttribute(name) : null));
  const lst = kid(txBody, NS.a, 'lstStyle');
  const paragraphs = kids(txBody, NS.a, 'p').map((p) => {
    const pPr = kid(p, NS.a, 'pPr');
    const level = num(pPr?.getAttribute('lvl'));
    const levels = [pPr, levelStyles(lst, level), ...inherit.lists.map((l) => levelStyles(l, level))];
    const defs = levels.map((l) => (l ? kid(l, NS.a, 'defRPr') : null));
    const align = firstOf(levels, (l) => l.getAttribute('algn')) ?? 'l';
    const bulletEl = firstOf(levels, (l) => kid(l, NS.a, 'buNone') ?? kid(l, NS.a, 'buChar') ?? kid(l, NS.a, 'buAutoNum'));
    const bullet = bulletEl?.localName === 'buChar' ? bulletEl.getAttribute('char') : null;
    // Numbered paragraphs get their numbers below, once all paragraphs are known.
    const numbering = bulletEl?.localName === 'buAutoNum' ? { type: bulletEl.getAttribute('type') ?? 'arabicPeriod', start: num(bulletEl.getAttribute('startAt'), 1) } : null;
    const spacing = firstOf(levels, (l) => kid(kid(l, NS.a, 'lnSpc'), NS.a, 'spcPct')?.getAttribute('val'));
    const tx1 = ctx.scheme[ctx.clrMap.tx1 ?? 'dk1'];
    const defaultColour = inherit.color ?? (tx1 ? `#${tx1.toLowerCase()}` : '#000000');
    const runOf = (r, text) => {
      const rPr = kid(r, NS.a, 'rPr');
      const all = [rPr, ...defs];
      const fill = firstOf(all, (e) => fillOf(e, ctx));
      const latin = firstOf(all, (e) => kid(e, NS.a, 'latin')?.getAttribute('typeface') ?? kid(e, NS.a, 'ea')?.getAttribute('typeface'));
      const clickId = kid(rPr, NS.a, 'hlinkClick')?.getAttributeNS(NS.r, 'id');
      return {
        text,
        size: (num(firstOf(all, (e) => e.getAttribute('sz')), 1800) / 100) * (96 / 72),
        bold: firstOf(all, (e) => e.getAttribute('b')) === '1',
        italic: firstOf(all, (e) => e.getAttribute('i')) === '1',
        underline: (firstOf(all, (e) => e.getAttribute('u')) ?? 'none') !== 'none',
        strike: (firstOf(all, (e) => e.getAttribute('strike')) ?? 'noStrike') !== 'noStrike',
        color: fill?.type === 'solid' ? fill.hex : fill?.type === 'grad' ? fill.stops[0].hex : defaultColour,
        gradient: fill?.type === 'grad' && !fill.path ? { stops: fill.stops.map((g) => ({ offset: g.pos, color: g.hex })), angle: fill.angle } : null,
        font: latin === '+mj-lt' || latin === '+mj-ea' ? ctx.fonts.major : latin === '+mn-lt' || latin === '+mn-ea' ? ctx.fonts.minor : latin ?? ctx.fonts.minor,
        link: clickId ? ctx.doc.link(ctx.part, clickId) : null,
      };
    };
    const runs = [];
    for (const c of p.children) {
      if (c.localName === 'r') runs.push(runOf(c, kid(c, NS.a, 't')?.textContent ?? ''));
      else if (c.localName === 'br') runs.push({ ...runOf(c, '\n'), text: '\n' });
      else if (c.localName === 'fld') {
        // Slide numbers follow the slide's place now, not the text cached when it was saved.
        const number = c.getAttribute('type') === 'slidenum' && ctx.slideNumber ? String(ctx.slideNumber) : null;
        runs.push(runOf(c, number ?? kid(c, NS.a, 't')?.textContent ?? ''));
      }
    }
    const end = kid(p, NS.a, 'endParaRPr');
    const size = (num(firstOf([end, ...defs], (e) => e.getAttribute('sz')), 1800) / 100) * (96 / 72);
    return { align, level, bullet: runs.length ? bullet : null, numbering: runs.length ? numbering : null, runs, size, spacing: spacing === null ? 1 : num(spacing, 100000) / 100000 };
  });
  // A numbered list counts on over its paragraphs of the same level; anything else ends it.
  let counter = null;
  for (const para of paragraphs) {
    if (!para.numbering) {
      if (para.runs.length) counter = null;
      continue;
    }
    counter = counter && counter.level === para.level && counter.type === para.numbering.type ? { ...counter, n: counter.n + 1 } : { level: para.level, type: para.numbering.type, n: para.numbering.start };
    para.bullet = numberLabel(counter.n, counter.type);
  }
  const ins = (name, d) => px(attr(name) ?? d);
  return {
    paragraphs,
    text: paragraphs.map((p) => p.runs.map((r) => r.text).join('')).join('\n'),
    anchor: attr('anchor') ?? 't',
    insets: { l: ins('lIns', 91440), t: ins('tIns', 45720), r: ins('rIns', 91440), b: ins('bIns', 45720) },
    wrap: attr('wrap') !== 'none',
    vertical: attr('vert') ?? 'horz',
    warp: kid(bodyPr, NS.a, 'prstTxWarp')?.getAttribute('prst') ?? null,
    // How the frame meets its text: shrink the text, grow the shape, or neither.
    autofit: firstOf(bodies, (b) => (kid(b, NS.a, 'normAutofit') ? 'shrink' : kid(b, NS.a, 'spAutoFit') ? 'resize' : kid(b, NS.a, 'noAutofit') ? 'none' : null)) ?? 'none',
  };
}

// --- placeholders --------------------------------------------------------------------------

function nvOf(el) {
  const nv = kids(el).find((c) => c.localName.startsWith('nv'));
  return kid(nv, NS.p, 'cNvPr');
}

function phOf(el) {
  const nv = kids(el).find((c) => c.localName.startsWith('nv'));
  const ph = path(nv, [NS.p, 'nvPr'], [NS.p, 'ph']);
  return ph ? { type: ph.getAttribute('type') ?? 'body', idx: ph.getAttribute('idx') } : null;
}

const family = (t) => (t === 'ctrTitle' || t === 'title' ? 'title' : t === 'subTitle' || t === 'obj' || t === 'body' ? 'body' : t);

function findPlaceholder(tree, ph) {
  if (!tree) return null;
  const all = kids(tree).filter((el) => phOf(el));
  return (
    (ph.idx !== null && all.find((el) => phOf(el).idx === ph.idx)) ||
    all.find((el) => phOf(el).type === ph.type) ||
    all.find((el) => family(phOf(el).type) === family(ph.type)) ||
    null
  );
}

// --- shapes ----------------------------------------------------------------------------------

function frameOf(xfrm) {
  if (!xfrm) return null;
  const off = kid(xfrm, NS.a, 'off');
  const ext = kid(xfrm, NS.a, 'ext');
  return {
    x: px(off?.getAttribute('x')),
    y: px(off?.getAttribute('y')),
    w: px(ext?.getAttribute('cx')),
    h: px(ext?.getAttribute('cy')),
    rot: num(xfrm.getAttribute('rot')) / 60000,
    flipH: xfrm.getAttribute('flipH') === '1',
    flipV: xfrm.getAttribute('flipV') === '1',
    chOff: kid(xfrm, NS.a, 'chOff'),
    chExt: kid(xfrm, NS.a, 'chExt'),
  };
}

function readShape(el, ctx, level) {
  const cnv = nvOf(el);
  const base = {
    id: cnv?.getAttribute('id') ?? '',
    name: cnv?.getAttribute('name') ?? '',
    hidden: cnv?.getAttribute('hidden') === '1' || cnv?.getAttribute('hidden') === 'true',
    part: ctx.part,
  };
  const ph = phOf(el);
  const layoutPh = ph && ctx.inheritTrees ? ctx.inheritTrees.map((t) => findPlaceholder(t, ph)) : [];
  const props = kids(el).find((c) => c.localName === 'spPr' || c.localName === 'grpSpPr') ?? null;
  let frame = frameOf(props ? kid(props, NS.a, 'xfrm') : kid(el, NS.p, 'xfrm'));
  if (!frame || (!frame.w && !frame.h && !frame.x && !frame.y && ph)) {
    for (const inh of layoutPh) {
      const f = inh && frameOf(kid(kids(inh).find((c) => c.localName === 'spPr') ?? null, NS.a, 'xfrm'));
      if (f) {
        frame = f;
        break;
      }
    }
  }
  frame ??= { x: 0, y: 0, w: 0, h: 0, rot: 0, flipH: false, flipV: false };
  const shape = { ...base, x: frame.x, y: frame.y, w: frame.w, h: frame.h, rotation: frame.rot, flipH: frame.flipH, flipV: frame.flipV, placeholder: ph };
  const style = kid(el, NS.p, 'style');
  const fillRef = style && kid(style, NS.a, 'fillRef');
  const refColour = fillRef ? colourOf(colourChild(fillRef), ctx) : null;
  const inheritProps = layoutPh.map((inh) => inh && kids(inh).find((c) => c.localName === 'spPr'));
  const geometryOf = (p) => {
    const prst = p && kid(p, NS.a, 'prstGeom');
    if (prst) {
      const adj = {};
      for (const gd of kids(kid(prst, NS.a, 'avLst'), NS.a, 'gd')) {
        const m = /^val\s+(-?\d+)/.exec(gd.getAttribute('fmla') ?? '');
        if (m) adj[gd.getAttribute('name')] = Number(m[1]);
      }
      return { geometry: prst.getAttribute('prst'), adjustments: adj };
    }
    const cust = p && kid(p, NS.a, 'custGeom');
    if (cust) return { geometry: 'custom', paths: readPaths(cust) };
    return null;
  };
  switch (el.localName) {
    case 'sp':
    case 'cxnSp': {
      const geo = geometryOf(props) ?? firstOf(inheritProps, geometryOf) ?? { geometry: 'rect', adjustments: {} };
      let fill = fillOf(props, ctx, refColour) ?? firstOf(inheritProps, (p) => fillOf(p, ctx));
      if (!fill && fillRef && num(fillRef.getAttribute('idx')) > 0 && refColour) fill = { type: 'solid', ...refColour };
      const line = lineOf(props, ctx, style && kid(style, NS.a, 'lnRef')) ?? firstOf(inheritProps, (p) => lineOf(p, ctx, null));
      const fontRef = style && kid(style, NS.a, 'fontRef');
      const inheritLists = [
        ...layoutPh.map((inh) => inh && path(inh, [NS.p, 'txBody'], [NS.a, 'lstStyle'])),
        ph ? ctx.masterStyles[family(ph.type) === 'title' ? 'title' : family(ph.type) === 'body' ? 'body' : 'other'] : ctx.masterStyles.other,
      ].filter(Boolean);
      const inheritBodies = layoutPh.map((inh) => inh && path(inh, [NS.p, 'txBody'], [NS.a, 'bodyPr'])).filter(Boolean);
      const fontColour = fontRef ? colourOf(colourChild(fontRef), ctx) : null;
      const text = readText(kid(el, NS.p, 'txBody'), ctx, { lists: inheritLists, bodies: inheritBodies, color: fontColour?.hex ?? null });
      return {
        ...shape,
        kind: el.localName === 'cxnSp' ? 'connector' : 'shape',
        ...geo,
        fill,
        line,
        shadow: shadowOf(props, ctx),
        effects: !!(props && (kid(props, NS.a, 'scene3d') || kid(props, NS.a, 'sp3d'))),
        text,
        textBox: path(el, [NS.p, 'nvSpPr'], [NS.p, 'cNvSpPr'])?.getAttribute('txBox') === '1',
        connections: el.localName === 'cxnSp' ? readConnections(el) : null,
        icon: geo.geometry === 'custom' ? iconOf(base.name) : null,
      };
    }
    case 'pic': {
      const blipFill = kid(el, NS.p, 'blipFill');
      const src = blipFill && kid(blipFill, NS.a, 'srcRect');
      const blip = blipFill && kid(blipFill, NS.a, 'blip');
      const crop = src ? { l: num(src.getAttribute('l')) / 100000, t: num(src.getAttribute('t')) / 100000, r: num(src.getAttribute('r')) / 100000, b: num(src.getAttribute('b')) / 100000 } : { l: 0, t: 0, r: 0, b: 0 };
      const alpha = blip && kid(blip, NS.a, 'alphaModFix');
      const nvPr = path(el, [NS.p, 'nvPicPr'], [NS.p, 'nvPr']);
      const isVideo = !!(nvPr && kid(nvPr, NS.a, 'videoFile'));
      const isAudio = !!(nvPr && kid(nvPr, NS.a, 'audioFile'));
      return {
        ...shape,
        kind: 'picture',
        image: blipFill ? blipPart(blipFill, ctx) : null,
        crop,
        opacity: alpha ? num(alpha.getAttribute('amt'), 100000) / 100000 : 1,
        grayscale: !!(blip && kid(blip, NS.a, 'grayscl')),
        media: isVideo ? 'video' : isAudio ? 'audio' : null,
        line: lineOf(props, ctx, null),
        shadow: shadowOf(props, ctx),
        geometry: geometryOf(props)?.geometry ?? 'rect',
        adjustments: geometryOf(props)?.adjustments ?? {},
      };
    }
    case 'grpSp': {
      const children = kids(el)
        .filter((c) => ['sp', 'pic', 'grpSp', 'cxnSp', 'graphicFrame'].includes(c.localName))
        .map((c) => readShape(c, { ...ctx, inheritTrees: null }, level + 1));
      const ch = frame.chOff
        ? { x: px(frame.chOff.getAttribute('x')), y: px(frame.chOff.getAttribute('y')), w: px(frame.chExt?.getAttribute('cx')), h: px(frame.chExt?.getAttribute('cy')) }
        : { x: frame.x, y: frame.y, w: frame.w, h: frame.h };
      return { ...shape, kind: 'group', child: ch, children, fill: fillOf(props, ctx) };
    }
    case 'graphicFrame': {
      const data = path(el, [NS.a, 'graphic'], [NS.a, 'graphicData']);
      const uri = data?.getAttribute('uri') ?? '';
      if (uri.endsWith('/table')) return { ...shape, kind: 'table', table: readTable(kid(data, NS.a, 'tbl'), ctx) };
      if (uri.endsWith('/chart')) return { ...shape, kind: 'chart', chart: chartOf(data, ctx) };
      if (uri.endsWith('/diagram')) return { ...shape, kind: 'diagram', children: diagramOf(data, ctx, level) };
      return { ...shape, kind: 'object' };
    }
    default:
      return { ...shape, kind: 'object' };
  }
}

const DIAGRAM_DRAWING = 'http://schemas.microsoft.com/office/2007/relationships/diagramDrawing';
const DSP = 'http://schemas.microsoft.com/office/drawing/2008/diagram';

/**
 * The shapes of a diagram's cached drawing (what the program that wrote it last drew), in the frame's
 * own coordinates, or null when there is none. The drawing part is named by the data part's
 * extension (relId, a relationship of the slide), else by the slide's only drawing relationship.
 */
function diagramOf(data, ctx, level) {
  try {
    const ids = [...data.children].find((c) => c.localName === 'relIds');
    const dm = ids?.getAttributeNS(NS.r, 'dm');
    let drawingId = null;
    if (dm) {
      const dataPart = ctx.doc.target(ctx.part, dm);
      if (dataPart && ctx.doc.pkg.has(dataPart)) drawingId = /\brelId="([^"]+)"/.exec(ctx.doc.pkg.text(dataPart))?.[1] ?? null;
    }
    const rels = ctx.doc.rels(ctx.part).filter((r) => r.type === DIAGRAM_DRAWING && !r.external);
    const rel = (drawingId && rels.find((r) => r.id === drawingId)) ?? (rels.length === 1 ? rels[0] : null);
    const part = rel ? ctx.doc.target(ctx.part, rel.id) : null;
    if (!part || !ctx.doc.pkg.has(part)) return null;
    // The drawing's shapes are PresentationML shapes in another namespace: read them as such.
    const text = ctx.doc.pkg.text(part).split(DSP).join(NS.p);
    const root = parseXml(text, ctx.doc.win);
    const tree = [...root.documentElement.children].find((c) => c.localName === 'spTree');
    if (!tree) return null;
    const kidsCtx = { ...ctx, part, inheritTrees: null };
    return kids(tree).filter((e) => ['sp', 'grpSp', 'pic', 'cxnSp'].includes(e.localName)).map((e) => readShape(e, kidsCtx, level + 1));
  } catch {
    return null;
  }
}

const ACCENTS = ['accent1', 'accent2', 'accent3', 'accent4', 'accent5', 'accent6'];

/** The cached data of the chart a graphic frame shows, or null when its part cannot be read. */
function chartOf(data, ctx) {
  const ref = [...data.children].find((c) => c.localName === 'chart');
  const id = ref?.getAttributeNS(NS.r, 'id');
  if (!id) return null;
  try {
    const part = ctx.doc.target(ctx.part, id);
    if (!part || !ctx.doc.pkg.has(part)) return null;
    const colour = (props, which) => {
      const src = which === 'ln' ? (props ? kid(props, NS.a, 'ln') : null) : props;
      const fill = src ? fillOf(src, ctx) : null;
      if (fill?.type === 'none') return 'none';
      if (fill?.type === 'solid') return fill.hex;
      if (fill?.type === 'grad') return fill.stops[0].hex;
      return null;
    };
    const chart = readChart(ctx.doc.dom(part).documentElement, colour);
    chart.palette = ACCENTS.map((k) => `#${ctx.scheme[k] ?? '4472C4'}`);
    return chart;
  } catch {
    return null;
  }
}

function readPaths(cust) {
  return kids(kid(cust, NS.a, 'pathLst'), NS.a, 'path').map((p) => {
    const cmds = [];
    // Points given by guide formulas, and steps this reader does not know, are not drawn as written.
    let unread = 0;
    for (const c of p.children) {
      const pts = kids(c, NS.a, 'pt').map((pt) => {
        if (![pt.getAttribute('x'), pt.getAttribute('y')].every((v) => /^-?\d+$/.test(v ?? ''))) unread++;
        return [num(pt.getAttribute('x')), num(pt.getAttribute('y'))];
      });
      if (!['moveTo', 'lnTo', 'cubicBezTo', 'quadBezTo', 'close', 'arcTo'].includes(c.localName)) unread++;
      if (c.localName === 'arcTo' && !['wR', 'hR', 'stAng', 'swAng'].every((k) => /^-?\d+$/.test(c.getAttribute(k) ?? ''))) unread++;
      switch (c.localName) {
        case 'moveTo':
          cmds.push(['M', ...pts]);
          break;
        case 'lnTo':
          cmds.push(['L', ...pts]);
          break;
        case 'cubicBezTo':
          cmds.push(['C', ...pts]);
          break;
        case 'quadBezTo':
          cmds.push(['Q', ...pts]);
          break;
        case 'close':
          cmds.push(['Z']);
          break;
        case 'arcTo':
          cmds.push(['A', num(c.getAttribute('wR')), num(c.getAttribute('hR')), num(c.getAttribute('stAng')) / 60000, num(c.getAttribute('swAng')) / 60000]);
          break;
        default:
      }
    }
    return { w: num(p.getAttribute('w')), h: num(p.getAttribute('h')), fill: p.getAttribute('fill') ?? 'norm', stroke: p.getAttribute('stroke') !== '0', cmds, unread };
  });
}

function readTable(tbl, ctx) {
  if (!tbl) return { columns: [], rows: [] };
  const columns = kids(kid(tbl, NS.a, 'tblGrid'), NS.a, 'gridCol').map((c) => px(c.getAttribute('w')));
  const rows = kids(tbl, NS.a, 'tr').map((tr) => ({
    h: px(tr.getAttribute('h')),
    cells: kids(tr, NS.a, 'tc').map((tc) => {
      const tcPr = kid(tc, NS.a, 'tcPr');
      return {
        text: readText(kid(tc, NS.a, 'txBody'), ctx, { lists: [ctx.masterStyles.other].filter(Boolean), bodies: [], color: null }),
        fill: fillOf(tcPr, ctx),
        span: num(tc.getAttribute('gridSpan'), 1),
        rowSpan: num(tc.getAttribute('rowSpan'), 1),
        merged: tc.getAttribute('hMerge') === '1' || tc.getAttribute('vMerge') === '1',
        margins: { l: px(tcPr?.getAttribute('marL') ?? 91440), r: px(tcPr?.getAttribute('marR') ?? 91440), t: px(tcPr?.getAttribute('marT') ?? 45720), b: px(tcPr?.getAttribute('marB') ?? 45720) },
      };
    }),
  }));
  return { columns, rows };
}

// --- slide -------------------------------------------------------------------------------------

function backgroundOf(root, ctx) {
  const bg = path(root, [NS.p, 'cSld'], [NS.p, 'bg']);
  if (!bg) return null;
  const bgPr = kid(bg, NS.p, 'bgPr');
  if (bgPr) return fillOf(bgPr, ctx);
  const ref = kid(bg, NS.p, 'bgRef');
  if (ref) {
    const col = colourOf(colourChild(ref), ctx);
    return col ? { type: 'solid', ...col } : null;
  }
  return null;
}

// An icon shape is custom geometry named "icon:<name>" after one of the editor's line icons.
function iconOf(name) {
  const m = /^icon:(.+)$/.exec(name ?? '');
  return m && isIcon(m[1]) ? m[1] : null;
}

const TOP = ['sp', 'pic', 'grpSp', 'cxnSp', 'graphicFrame'];
const treeOf = (root) => path(root, [NS.p, 'cSld'], [NS.p, 'spTree']);

function themeContext(doc, master) {
  const themePart = master ? doc.relOfType(master, REL.theme) : null;
  const scheme = {};
  let fonts = { major: 'Malgun Gothic', minor: 'Malgun Gothic' };
  let lineStyles = [];
  if (themePart && doc.pkg.has(themePart)) {
    const theme = doc.dom(themePart).documentElement;
    const elements = kid(theme, NS.a, 'themeElements');
    const clr = kid(elements, NS.a, 'clrScheme');
    for (const name of SCHEME) {
      const c = colourOf(colourChild(kid(clr, NS.a, name)), { clrMap: {}, scheme: {} });
      if (c) scheme[name] = c.hex.slice(1);
    }
    const fontScheme = kid(elements, NS.a, 'fontScheme');
    const face = (k) => path(fontScheme, [NS.a, k], [NS.a, 'latin'])?.getAttribute('typeface') || path(fontScheme, [NS.a, k], [NS.a, 'ea'])?.getAttribute('typeface') || 'Malgun Gothic';
    fonts = { major: face('majorFont'), minor: face('minorFont') };
    lineStyles = kids(path(elements, [NS.a, 'fmtScheme'], [NS.a, 'lnStyleLst']), NS.a, 'ln');
  }
  return { scheme, fonts, lineStyles };
}

/**
 * The shape that holds a notes page's text: its body placeholder, else (a page written without
 * one, as by LibreOffice from a deck without masters) its first text shape that is no placeholder.
 */
export function notesBody(tree) {
  const shapes = kids(tree, NS.p, 'sp');
  return shapes.find((e) => phOf(e)?.type === 'body') ?? shapes.find((e) => !phOf(e) && kid(e, NS.p, 'txBody')) ?? null;
}

/** The colour map and text styles of a master, with its theme, as every page under it reads them. */
function masterContext(doc, master, pageRoot) {
  const theme = themeContext(doc, master);
  const masterRoot = master && doc.pkg.has(master) ? doc.dom(master).documentElement : null;
  const clrMap = {};
  const mapEl = masterRoot && kid(masterRoot, NS.p, 'clrMap');
  if (mapEl) for (const at of mapEl.attributes) clrMap[at.name] = at.value;
  const over = pageRoot && path(pageRoot, [NS.p, 'clrMapOvr'], [NS.a, 'overrideClrMapping']);
  if (over) for (const at of over.attributes) clrMap[at.name] = at.value;
  const txStyles = masterRoot && kid(masterRoot, NS.p, 'txStyles');
  const masterStyles = { title: kid(txStyles, NS.p, 'titleStyle'), body: kid(txStyles, NS.p, 'bodyStyle'), other: kid(txStyles, NS.p, 'otherStyle') };
  return { masterRoot, base: { doc, clrMap, ...theme, masterStyles, slideNumber: 1 } };
}

/** The masters and layouts a slide hangs from: [{part, kind "master" or "layout", name}], its master first. */
export function masterPages(doc, index) {
  const layout = doc.relOfType(doc.slides[index].part, REL.slideLayout);
  const master = layout ? doc.relOfType(layout, REL.slideMaster) : null;
  if (!master || !doc.pkg.has(master)) return [];
  const nameOf = (part) => path(doc.dom(part).documentElement, [NS.p, 'cSld'])?.getAttribute('name') ?? '';
  const layouts = doc.rels(master).filter((r) => r.type === REL.slideLayout && !r.external).map((r) => doc.target(master, r.id)).filter((p) => p && doc.pkg.has(p));
  return [{ part: master, kind: 'master', name: nameOf(master) }, ...layouts.map((part) => ({ part, kind: 'layout', name: nameOf(part) }))];
}

/**
 * The model of a master or layout page as the master view shows it: its own shapes (placeholders
 * included) and, for a layout, the master's decorations under them.
 */
export function readPage(doc, part) {
  const root = doc.dom(part).documentElement;
  const isMaster = root.localName === 'sldMaster';
  const master = isMaster ? part : doc.relOfType(part, REL.slideMaster);
  const { masterRoot, base } = masterContext(doc, master, isMaster ? null : root);
  const ctxFor = (p, inheritTrees) => ({ ...base, part: p, inheritTrees });
  const decorations = [];
  if (!isMaster && masterRoot && root.getAttribute('showMasterSp') !== '0') {
    for (const el of kids(treeOf(masterRoot)).filter((e) => TOP.includes(e.localName) && !phOf(e))) decorations.push(readShape(el, ctxFor(master, null), 0));
  }
  const shapes = kids(treeOf(root)).filter((e) => TOP.includes(e.localName)).map((el) => readShape(el, ctxFor(part, isMaster || !masterRoot ? null : [treeOf(masterRoot)]), 0));
  const bgCtx = ctxFor(part, null);
  const background = backgroundOf(root, bgCtx) ?? (!isMaster && masterRoot && backgroundOf(masterRoot, bgCtx)) ?? { type: 'solid', hex: '#ffffff', alpha: 1 };
  const name = path(root, [NS.p, 'cSld'])?.getAttribute('name') ?? '';
  return {
    index: part, part, page: isMaster ? 'master' : 'layout', name,
    width: doc.width, height: doc.height, hidden: false, background, decorations, shapes, notes: '',
  };
}

/** The model of slide `index`: {index, part, shapes, decorations, background, hidden, notes, width, height}. */
export function readSlide(doc, index) {
  const s = doc.slides[index];
  const layout = doc.relOfType(s.part, REL.slideLayout);
  const master = layout ? doc.relOfType(layout, REL.slideMaster) : null;
  const theme = themeContext(doc, master);
  const masterRoot = master && doc.pkg.has(master) ? doc.dom(master).documentElement : null;
  const layoutRoot = layout && doc.pkg.has(layout) ? doc.dom(layout).documentElement : null;
  const slideRoot = doc.dom(s.part).documentElement;
  const clrMap = {};
  const mapEl = masterRoot && kid(masterRoot, NS.p, 'clrMap');
  if (mapEl) for (const at of mapEl.attributes) clrMap[at.name] = at.value;
  const over = path(slideRoot, [NS.p, 'clrMapOvr'], [NS.a, 'overrideClrMapping']);
  if (over) for (const at of over.attributes) clrMap[at.name] = at.value;
  const txStyles = masterRoot && kid(masterRoot, NS.p, 'txStyles');
  const masterStyles = {
    title: kid(txStyles, NS.p, 'titleStyle'),
    body: kid(txStyles, NS.p, 'bodyStyle'),
    other: kid(txStyles, NS.p, 'otherStyle'),
  };
  const base = { doc, clrMap, ...theme, masterStyles, slideNumber: index + 1 };
  const ctxFor = (part, inheritTrees) => ({ ...base, part, inheritTrees });
  const decorations = [];
  const showMaster = (root) => root?.getAttribute('showMasterSp') !== '0';
  if (masterRoot && showMaster(layoutRoot) && showMaster(slideRoot)) {
    for (const el of kids(treeOf(masterRoot)).filter((e) => TOP.includes(e.localName) && !phOf(e))) decorations.push(readShape(el, ctxFor(master, null), 0));
  }
  if (layoutRoot && showMaster(slideRoot)) {
    for (const el of kids(treeOf(layoutRoot)).filter((e) => TOP.includes(e.localName) && !phOf(e))) {
      decorations.push(readShape(el, ctxFor(layout, [treeOf(masterRoot)]), 0));
    }
  }
  const inherit = [layoutRoot && treeOf(layoutRoot), masterRoot && treeOf(masterRoot)].filter(Boolean);
  const shapes = kids(treeOf(slideRoot))
    .filter((e) => TOP.includes(e.localName))
    .map((el) => readShape(el, ctxFor(s.part, inherit), 0));
  const bgCtx = ctxFor(s.part, null);
  const background =
    backgroundOf(slideRoot, bgCtx) ?? (layoutRoot && backgroundOf(layoutRoot, bgCtx)) ?? (masterRoot && backgroundOf(masterRoot, bgCtx)) ?? { type: 'solid', hex: '#ffffff', alpha: 1 };
  let notes = '';
  const notesPart = doc.relOfType(s.part, REL.notesSlide);
  if (notesPart && doc.pkg.has(notesPart)) {
    const nroot = doc.dom(notesPart).documentElement;
    const body = notesBody(treeOf(nroot));
    if (body) notes = kids(kid(body, NS.p, 'txBody'), NS.a, 'p').map((p) => [...p.getElementsByTagNameNS(NS.a, 't')].map((t) => t.textContent).join('')).join('\n');
  }
  return {
    index,
    part: s.part,
    width: doc.width,
    height: doc.height,
    hidden: slideRoot.getAttribute('show') === '0',
    background,
    decorations,
    shapes,
    notes,
  };
}
