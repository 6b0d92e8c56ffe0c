// Draws a slide as one SVG from the slide model: background, the master's and layout's
// decorations, then the slide's objects, each in its own group. Document text only ever goes in
// as textContent; links are kept only when they are http(s) or mailto.
import { OPEN_PRESETS, customPath, presetPath, presetPaths, presetTextRect } from './geometry.js';
import { imageMime } from '../package/media.js';

export { adjustHandles, adjustValue } from './geometry.js';

const SVG = 'http://www.w3.org/2000/svg';
const XHTML = 'http://www.w3.org/1999/xhtml';
const DASHES = {
  solid: null, dot: [1, 1], dash: [4, 3], lgDash: [8, 3], dashDot: [4, 3, 1, 3], lgDashDot: [8, 3, 1, 3], lgDashDotDot: [8, 3, 1, 3, 1, 3],
  sysDash: [3, 1], sysDot: [1, 1], sysDashDot: [3, 1, 1, 1], sysDashDotDot: [3, 1, 1, 1, 1, 1],
};

// Where a tile's alignment puts the tile in the box, as a share of the room left on each axis.
const TILE_X = { tl: 0, l: 0, bl: 0, t: 0.5, ctr: 0.5, b: 0.5, tr: 1, r: 1, br: 1 };
const TILE_Y = { tl: 0, t: 0, tr: 0, l: 0.5, ctr: 0.5, r: 0.5, bl: 1, b: 1, br: 1 };

let drawings = 0;

/** A path fill marked lighten or darken: the colour made lighter or darker. */
function shade(hex, mode) {
  const n = parseInt(hex.slice(1), 16);
  const k = { lighten: 0.4, lightenLess: 0.2, darken: -0.4, darkenLess: -0.2 }[mode] ?? 0;
  const ch = [(n >> 16) & 255, (n >> 8) & 255, n & 255].map((c) => Math.round(k > 0 ? c + (255 - c) * k : c * (1 + k)));
  return `#${ch.map((c) => c.toString(16).padStart(2, '0')).join('')}`;
}

function el(dom, name, attrs = {}) {
  const node = dom.createElementNS(SVG, name);
  for (const [k, v] of Object.entries(attrs)) if (v !== undefined && v !== null) node.setAttribute(k, String(v));
  return node;
}

const r2 = (v) => Math.round(v * 100) / 100;

class Drawing {
  constructor(dom, doc, serial = ++drawings, inline = false) {
    this.dom = dom;
    this.doc = doc;
    this.inline = inline;
    this.prefix = `view${serial}`;
    this.objects = 0;
  }

  id(kind) {
    return `${this.prefix}-object-${++this.objects}-${kind}`;
  }

  paint(defs, fill, box) {
    if (!fill || fill.type === 'none') return { paint: 'none' };
    if (fill.type === 'solid') return { paint: fill.hex, opacity: fill.alpha };
    if (fill.type === 'image') {
      const mime = imageMime(fill.part);
      const url = fill.part && mime ? (this.inline ? this.doc.mediaDataUrl?.(fill.part, mime) : this.doc.mediaUrl?.(fill.part, mime)) : null;
      if (!url) return { paint: 'none' };
      const id = this.id('picture');
      const extent = fill.tile ? this.doc.mediaExtent?.(fill.part) : null;
      if (extent) {
        defs.appendChild(this.tile(id, url, fill.tile, extent, box ?? { x: 0, y: 0, w: 0, h: 0 }));
        return { paint: `url(#${id})` };
      }
      // Otherwise the picture is stretched over the shape's box.
      const pat = el(this.dom, 'pattern', { id, patternContentUnits: 'objectBoundingBox', width: 1, height: 1 });
      pat.appendChild(el(this.dom, 'image', { width: 1, height: 1, preserveAspectRatio: 'none', href: url }));
      defs.appendChild(pat);
      return { paint: `url(#${id})` };
    }
    if (fill.type === 'pattern') {
      // A preset pattern as an 8-pixel tile of the foreground over the background: lines for the
      // line patterns, else dots as dense as the pattern's name says.
      const id = this.id('pattern');
      const pat = el(this.dom, 'pattern', { id, patternUnits: 'userSpaceOnUse', width: 8, height: 8 });
      pat.appendChild(el(this.dom, 'rect', { width: 8, height: 8, fill: fill.bg, 'fill-opacity': fill.bgAlpha }));
      const p = fill.preset;
      const lines = [];
      if (/horz|Horz|cross|Cross|plaid|shingle|brick|Grid|grid/.test(p)) lines.push('M0,4 H8');
      if (/vert|Vert|cross|Cross|plaid|Grid|grid/.test(p) && !/Diag/.test(p)) lines.push('M4,0 V8');
      if (/dnDiag|DnDiag|diagCross|DiagCross|weave|zigZag|diagBrick/.test(p)) lines.push('M0,0 L8,8');
      if (/upDiag|UpDiag|diagCross|DiagCross|weave|zigZag/.test(p)) lines.push('M0,8 L8,0');
      if (lines.length) pat.appendChild(el(this.dom, 'path', { d: lines.join(' '), stroke: fill.hex, 'stroke-opacity': fill.alpha, 'stroke-width': /dk|wd|Wd|Dk/.test(p) ? 2 : 1, fill: 'none' }));
      else {
        const pct = Number(/pct(\d+)/.exec(p)?.[1] ?? 50) / 100;
        const r = Math.max(0.5, Math.min(3.9, Math.sqrt((pct * 64) / (4 * Math.PI))));
        for (const [cx, cy] of [[2, 2], [6, 6], [6, 2], [2, 6]]) pat.appendChild(el(this.dom, 'circle', { cx, cy, r: r2(r), fill: fill.hex, 'fill-opacity': fill.alpha }));
      }
      defs.appendChild(pat);
      return { paint: `url(#${id})` };
    }
    if (fill.type === 'grad') {
      const id = this.id('grad');
      const grad = fill.path ? el(this.dom, 'radialGradient', { id }) : el(this.dom, 'linearGradient', { id });
      if (!fill.path) {
        const ang = ((fill.angle ?? 0) * Math.PI) / 180;
        const dx = Math.cos(ang) / 2;
        const dy = Math.sin(ang) / 2;
        for (const [k, v] of Object.entries({ x1: 0.5 - dx, y1: 0.5 - dy, x2: 0.5 + dx, y2: 0.5 + dy })) grad.setAttribute(k, r2(v));
      }
      if (box?.userSpace) {
        grad.setAttribute('gradientUnits', 'userSpaceOnUse');
        for (const [k, v] of Object.entries({ x1: box.x, y1: box.y + box.h / 2, x2: box.x + box.w, y2: box.y + box.h / 2 })) grad.setAttribute(k, r2(v));
      }
      for (const s of fill.stops) grad.appendChild(el(this.dom, 'stop', { offset: r2(s.pos), 'stop-color': s.hex, 'stop-opacity': s.alpha }));
      defs.appendChild(grad);
      return { paint: `url(#${id})` };
    }
    return { paint: 'none' };
  }

  /**
   * A tiled picture fill: the picture at its own size times the tile's scale, one tile's corner placed
   * where the alignment puts it in `box` and moved by the offset; a flip mirrors every other tile.
   */
  tile(id, url, tile, extent, box) {
    const tw = Math.max(1, extent.width * tile.sx);
    const th = Math.max(1, extent.height * tile.sy);
    const fx = TILE_X[tile.align] ?? 0;
    const fy = TILE_Y[tile.align] ?? 0;
    const mirrorX = /x/.test(tile.flip);
    const mirrorY = /y/.test(tile.flip);
    const pat = el(this.dom, 'pattern', {
      id, patternUnits: 'userSpaceOnUse',
      x: r2(box.x + fx * (box.w - tw) + tile.x), y: r2(box.y + fy * (box.h - th) + tile.y),
      width: r2(mirrorX ? 2 * tw : tw), height: r2(mirrorY ? 2 * th : th),
    });
    for (const [mx, my] of [[false, false], [true, false], [false, true], [true, true]]) {
      if ((mx && !mirrorX) || (my && !mirrorY)) continue;
      const img = el(this.dom, 'image', { width: r2(tw), height: r2(th), preserveAspectRatio: 'none', href: url });
      if (mx || my) img.setAttribute('transform', `translate(${r2(mx ? 2 * tw : 0)} ${r2(my ? 2 * th : 0)}) scale(${mx ? -1 : 1} ${my ? -1 : 1})`);
      pat.appendChild(img);
    }
    return pat;
  }

  marker(defs, type, color, end) {
    const id = this.id(end ? 'tail' : 'head');
    const m = el(this.dom, 'marker', { id, viewBox: '0 0 10 10', refX: 5, refY: 5, markerWidth: 5, markerHeight: 5, orient: 'auto-start-reverse', markerUnits: 'strokeWidth' });
    const shape = type === 'oval' ? el(this.dom, 'circle', { cx: 5, cy: 5, r: 4 }) : type === 'diamond' ? el(this.dom, 'path', { d: 'M5,0 L10,5 L5,10 L0,5 Z' }) : el(this.dom, 'path', { d: 'M0,0 L10,5 L0,10 Z' });
    shape.setAttribute('fill', color);
    m.appendChild(shape);
    defs.appendChild(m);
    return `url(#${id})`;
  }

  shadow(defs, shadow) {
    const id = this.id('shadow');
    const f = el(this.dom, 'filter', { id, x: '-50%', y: '-50%', width: '200%', height: '200%' });
    const ang = (shadow.angle * Math.PI) / 180;
    f.appendChild(el(this.dom, 'feDropShadow', {
      dx: r2(shadow.distance * Math.cos(ang)), dy: r2(shadow.distance * Math.sin(ang)), stdDeviation: r2(shadow.blur / 2),
      'flood-color': shadow.color, 'flood-opacity': shadow.opacity,
    }));
    defs.appendChild(f);
    return `url(#${id})`;
  }

  /** The object's group: placed, rotated and flipped. */
  frame(model, x, y, w, h) {
    const g = el(this.dom, 'g');
    let t = `translate(${r2(x)} ${r2(y)})`;
    if (model.rotation) t += ` rotate(${r2(model.rotation)} ${r2(w / 2)} ${r2(h / 2)})`;
    if (model.flipH) t += ` translate(${r2(w)} 0) scale(-1 1)`;
    if (model.flipV) t += ` translate(0 ${r2(h)}) scale(1 -1)`;
    g.setAttribute('transform', t);
    return g;
  }

  object(defs, model, box = model, parentFill = null) {
    const { x, y, w, h } = box;
    const g = this.frame(model, x, y, w, h);
    if (model.hidden) return g;
    switch (model.kind) {
      case 'group':
        this.group(defs, g, model, w, h);
        break;
      case 'picture':
        this.picture(defs, g, model, w, h);
        break;
      case 'table':
        this.table(defs, g, model, w, h);
        break;
      case 'chart':
        if (model.chart?.type && model.chart.series.length) this.chart(g, model.chart, w, h);
        else this.placeholderBox(g, w, h, '#F1F5FA', '#849BB9', '차트 미리보기');
        break;
      case 'diagram':
        // The cached drawing is in the frame's own coordinates: a group whose child extent is the frame.
        if (model.children?.length) this.group(defs, g, { ...model, child: { x: 0, y: 0, w: model.w, h: model.h }, fill: null }, w, h);
        else this.placeholderBox(g, w, h, '#F1F5FA', '#849BB9', 'SmartArt · 캐시 미리보기 없음');
        break;
      case 'shape':
      case 'connector':
        this.shape(defs, g, model, w, h, parentFill);
        break;
      default:
        this.placeholderBox(g, w, h, '#F1F5FA', '#849BB9', '고급 개체 · 원본 보존');
    }
    return g;
  }

  placeholderBox(g, w, h, fill, stroke, label) {
    g.appendChild(el(this.dom, 'rect', { width: r2(w), height: r2(h), fill, stroke, 'stroke-dasharray': '6 4' }));
    const t = el(this.dom, 'text', { x: r2(w / 2), y: r2(h / 2), 'text-anchor': 'middle', 'dominant-baseline': 'middle', 'font-size': Math.max(8, Math.min(16, h / 4)), fill: '#4A5F7A' });
    t.textContent = label;
    g.appendChild(t);
  }

  shape(defs, g, model, w, h, parentFill) {
    // Custom geometry draws each of its paths with that path's own fill and stroke rules.
    const paths = model.geometry === 'custom'
      ? (model.paths ?? []).map((p) => ({ d: customPath([p], w, h), fill: p.fill, stroke: p.stroke }))
      : (presetPaths(model.geometry, w, h, model.adjustments) ?? presetPaths('rect', w, h));
    for (const part of paths) this.outline(defs, g, model, part, parentFill, w, h);
    if (model.text && model.text.paragraphs.some((para) => para.runs.length)) {
      // The insets count from the preset's own text box (an ellipse's text sits inside its curve).
      const box = model.geometry === 'custom' ? { x: 0, y: 0, w, h } : presetTextRect(model.geometry, w, h, model.adjustments);
      const inset = model.text.insets;
      const grown = inset ? { l: inset.l + box.x, t: inset.t + box.y, r: inset.r + (w - box.x - box.w), b: inset.b + (h - box.y - box.h) } : inset;
      this.text(g, grown === inset ? model : { ...model, text: { ...model.text, insets: grown } }, w, h);
    }
  }

  outline(defs, g, model, part, parentFill, w, h) {
    const { d } = part;
    const open = model.kind === 'connector' || OPEN_PRESETS.has(model.geometry) || part.fill === 'none';
    let fill = model.fill?.type === 'group' ? parentFill : model.fill;
    if (fill?.type === 'solid' && /^(lighten|darken)/.test(part.fill)) fill = { ...fill, hex: shade(fill.hex, part.fill) };
    const paint = open ? { paint: 'none' } : this.paint(defs, fill, fill === parentFill && parentFill ? { ...parentFill.box, userSpace: true } : { x: 0, y: 0, w, h });
    const p = el(this.dom, 'path', { d, fill: paint.paint });
    if (paint.opacity !== undefined && paint.opacity < 1) p.setAttribute('fill-opacity', r2(paint.opacity));
    const line = part.stroke ? model.line : null;
    if (line) {
      const stroke = line.gradient ? this.paint(defs, line.gradient).paint : line.color;
      p.setAttribute('stroke', stroke);
      // A width of 0 is the thinnest line the device draws, as office programs show it.
      p.setAttribute('stroke-width', r2(line.width > 0 ? line.width : 0.75));
      if (line.alpha < 1) p.setAttribute('stroke-opacity', r2(line.alpha));
      const dash = DASHES[line.dash] === undefined ? [7 / Math.max(line.width, 0.1), 4 / Math.max(line.width, 0.1)] : DASHES[line.dash];
      if (dash) p.setAttribute('stroke-dasharray', dash.map((v) => r2(v * Math.max(line.width, 1))).join(' '));
      p.setAttribute('stroke-linecap', line.cap === 'rnd' ? 'round' : line.cap === 'sq' ? 'square' : 'butt');
      p.setAttribute('stroke-linejoin', line.join ?? 'miter');
      if (line.head) p.setAttribute('marker-start', this.marker(defs, line.head, line.color, false));
      if (line.tail) p.setAttribute('marker-end', this.marker(defs, line.tail, line.color, true));
    } else p.setAttribute('stroke', 'none');
    if (model.shadow) p.setAttribute('filter', this.shadow(defs, model.shadow));
    g.appendChild(p);
  }

  text(g, model, w, h) {
    const t = model.text;
    const fo = el(this.dom, 'foreignObject', { x: 0, y: 0, width: r2(Math.max(w, 1)), height: r2(Math.max(h, 1)), 'pointer-events': 'none', overflow: 'visible' });
    fo.setAttribute('class', 'slide-text');
    const host = fo;
    if (model.flipH || model.flipV) {
      const back = el(this.dom, 'g', { transform: `${model.flipH ? `translate(${r2(w)} 0) scale(-1 1)` : ''} ${model.flipV ? `translate(0 ${r2(h)}) scale(1 -1)` : ''}`.trim() });
      back.appendChild(fo);
      g.appendChild(back);
    } else g.appendChild(host);
    const box = this.dom.createElementNS(XHTML, 'div');
    const justify = t.anchor === 'ctr' ? 'center' : t.anchor === 'b' ? 'flex-end' : 'flex-start';
    Object.assign(box.style, {
      boxSizing: 'border-box', width: '100%', height: '100%', display: 'flex', flexDirection: 'column', justifyContent: justify,
      padding: `${r2(t.insets.t)}px ${r2(t.insets.r)}px ${r2(t.insets.b)}px ${r2(t.insets.l)}px`,
      overflow: 'visible', whiteSpace: t.wrap ? 'pre-wrap' : 'pre', overflowWrap: 'break-word', lineHeight: '1.2',
    });
    if (t.vertical === 'vert' || t.vertical === 'eaVert') box.style.writingMode = 'vertical-rl';
    for (const para of t.paragraphs) {
      const p = this.dom.createElementNS(XHTML, 'div');
      p.setAttribute('class', 'slide-paragraph');
      p.style.textAlign = { ctr: 'center', r: 'right', just: 'justify', dist: 'justify' }[para.align] ?? 'left';
      p.style.margin = '0';
      if (para.level) p.style.paddingLeft = `${para.level * 24}px`;
      p.style.minHeight = `${r2(para.size * 1.2)}px`;
      p.style.fontSize = `${r2(para.size)}px`;
      if (para.spacing && para.spacing !== 1) p.style.lineHeight = String(r2(1.2 * para.spacing));
      if (para.bullet) {
        const b = this.dom.createElementNS(XHTML, 'span');
        b.setAttribute('class', 'bullet');
        b.textContent = `${para.bullet} `;
        p.appendChild(b);
      }
      for (const run of para.runs) {
        const s = this.dom.createElementNS(XHTML, run.link ? 'a' : 'span');
        if (run.link) {
          s.setAttribute('href', run.link);
          s.setAttribute('target', '_blank');
          s.setAttribute('rel', 'noopener noreferrer');
        }
        s.textContent = run.text;
        Object.assign(s.style, {
          fontSize: `${r2(run.size)}px`, fontWeight: run.bold ? '700' : '400', fontStyle: run.italic ? 'italic' : 'normal', color: run.color,
          fontFamily: `"${String(run.font).replace(/["\\]/g, '')}", "Malgun Gothic", "Noto Sans KR", sans-serif`,
          textDecoration: [run.underline && 'underline', run.strike && 'line-through'].filter(Boolean).join(' ') || 'none',
        });
        if (run.gradient) {
          // The gradient shows through the letters; DrawingML's 0° runs left to right, CSS's 90°.
          const stops = run.gradient.stops.map((g) => `${g.color} ${r2(g.offset * 100)}%`).join(', ');
          s.style.backgroundImage = `linear-gradient(${r2(run.gradient.angle + 90)}deg, ${stops})`;
          s.style.setProperty('-webkit-background-clip', 'text');
          s.style.setProperty('background-clip', 'text');
          s.style.color = 'transparent';
        }
        p.appendChild(s);
      }
      box.appendChild(p);
    }
    fo.appendChild(box);
  }

  picture(defs, g, model, w, h) {
    const clip = this.id('clip');
    const cp = el(this.dom, 'clipPath', { id: clip });
    cp.appendChild(el(this.dom, 'path', { d: presetPath(model.geometry ?? 'rect', w, h, model.adjustments) }));
    defs.appendChild(cp);
    const mime = imageMime(model.image);
    const url = model.image && mime ? (this.inline ? this.doc.mediaDataUrl?.(model.image, mime) : this.doc.mediaUrl?.(model.image, mime)) : null;
    if (!url) {
      g.appendChild(el(this.dom, 'rect', { width: r2(w), height: r2(h), fill: '#EDF3FA', stroke: '#93AAC7', 'stroke-dasharray': '6 4' }));
      const t = el(this.dom, 'text', { x: r2(w / 2), y: r2(h / 2), 'text-anchor': 'middle', 'dominant-baseline': 'middle', 'font-size': Math.max(8, Math.min(16, h / 5)), fill: '#4A5F7A' });
      t.textContent = '이미지 형식 미리보기 미지원';
      g.appendChild(t);
      return;
    }
    const { l, t, r, b } = model.crop;
    const fw = w / Math.max(0.02, 1 - l - r);
    const fh = h / Math.max(0.02, 1 - t - b);
    const inner = el(this.dom, 'g', { 'clip-path': `url(#${clip})` });
    const img = el(this.dom, 'image', { x: r2(-l * fw), y: r2(-t * fh), width: r2(fw), height: r2(fh), preserveAspectRatio: 'none', href: url });
    if (model.opacity < 1) img.setAttribute('opacity', r2(model.opacity));
    if (model.grayscale) {
      const id = this.id('grey');
      const f = el(this.dom, 'filter', { id });
      f.appendChild(el(this.dom, 'feColorMatrix', { type: 'saturate', values: 0 }));
      defs.appendChild(f);
      img.setAttribute('filter', `url(#${id})`);
    }
    inner.appendChild(img);
    g.appendChild(inner);
    if (model.line) g.appendChild(el(this.dom, 'rect', { width: r2(w), height: r2(h), fill: 'none', stroke: model.line.color, 'stroke-width': r2(model.line.width) }));
    if (model.media) {
      const badge = el(this.dom, 'g', { class: 'media-badge' });
      badge.appendChild(el(this.dom, 'rect', { x: 6, y: 6, width: 74, height: 22, rx: 6, fill: '#183656', opacity: 0.9 }));
      const label = el(this.dom, 'text', { x: 43, y: 21, 'text-anchor': 'middle', 'font-size': 12, fill: '#FFFFFF' });
      label.textContent = model.media === 'video' ? '▶ 비디오' : '♫ 오디오';
      badge.appendChild(label);
      g.appendChild(badge);
    }
  }

  label(g, x, y, text, size, anchor = 'middle', fill = '#404040') {
    const t = el(this.dom, 'text', { x: r2(x), y: r2(y), 'text-anchor': anchor, 'dominant-baseline': 'middle', 'font-size': r2(size), fill, 'font-family': 'Malgun Gothic, Noto Sans KR, sans-serif' });
    t.textContent = text;
    g.appendChild(t);
  }

  /** A chart drawn from its cached values on its own background, its words in its own text colour. */
  chart(g, c, w, h) {
    if (c.background && c.background !== 'none') g.appendChild(el(this.dom, 'rect', { width: r2(w), height: r2(h), fill: c.background }));
    this.chartBody(g, c, w, h);
    if (c.textColor) for (const t of g.querySelectorAll('text')) t.setAttribute('fill', c.textColor);
  }

  /** Title, legend, axes with gridlines, then the data (and its values when the chart labels them). */
  chartBody(g, c, w, h) {
    const size = Math.max(7, Math.min(14, Math.min(w, h) / 22));
    const colourOf = (i) => c.palette[i % c.palette.length];
    const series = c.series.map((s, i) => ({ ...s, paint: s.color && s.color !== 'none' ? s.color : colourOf(i) }));
    let top = 6;
    if (c.title) {
      this.label(g, w / 2, top + size, c.title, size * 1.3, 'middle', '#262626');
      top += size * 2.6;
    }
    const round = c.type === 'pie' || c.type === 'doughnut';
    const entries = round ? c.categories.map((cat, i) => ({ name: cat ?? String(i + 1), paint: series[0].pointColors[i] ?? colourOf(i) })) : series.map((s) => ({ name: s.name, paint: s.paint }));
    let right = w - 6;
    if (c.legend && entries.length) {
      const lw = Math.min(w * 0.3, 12 + size * 0.62 * Math.max(...entries.map((e) => String(e.name).length)) + size);
      right = w - lw - 6;
      const y0 = Math.max(top, h / 2 - (entries.length * size * 1.5) / 2);
      entries.forEach((e, i) => {
        const y = y0 + i * size * 1.5;
        g.appendChild(el(this.dom, 'rect', { x: r2(right + 8), y: r2(y), width: r2(size * 0.8), height: r2(size * 0.8), fill: e.paint }));
        this.label(g, right + 12 + size, y + size * 0.4, String(e.name), size, 'start');
      });
    }
    const box = { x: 6, y: top, w: Math.max(10, right - 6), h: Math.max(10, h - top - 6) };
    if (round) {
      const values = series[0].values.map((v) => Math.max(0, v ?? 0));
      const total = values.reduce((a, b) => a + b, 0) || 1;
      const r = Math.min(box.w, box.h) / 2 - 2;
      const cx = box.x + box.w / 2;
      const cy = box.y + box.h / 2;
      const hole = c.type === 'doughnut' ? (r * c.holeSize) / 100 : 0;
      let a = ((c.firstSliceAngle - 90) * Math.PI) / 180;
      values.forEach((v, i) => {
        const sweep = (v / total) * 2 * Math.PI;
        const pt = (rad, ang) => `${r2(cx + rad * Math.cos(ang))},${r2(cy + rad * Math.sin(ang))}`;
        const large = sweep > Math.PI ? 1 : 0;
        const b = a + Math.min(sweep, 2 * Math.PI - 1e-4);
        const d = hole
          ? `M${pt(r, a)} A${r2(r)},${r2(r)} 0 ${large} 1 ${pt(r, b)} L${pt(hole, b)} A${r2(hole)},${r2(hole)} 0 ${large} 0 ${pt(hole, a)} Z`
          : `M${r2(cx)},${r2(cy)} L${pt(r, a)} A${r2(r)},${r2(r)} 0 ${large} 1 ${pt(r, b)} Z`;
        if (v > 0) g.appendChild(el(this.dom, 'path', { d, fill: entries[i]?.paint ?? colourOf(i), stroke: '#FFFFFF', 'stroke-width': 1 }));
        if (v > 0 && c.labels) {
          const mid = a + sweep / 2;
          const at = hole ? (r + hole) / 2 : r * 0.65;
          this.label(g, cx + at * Math.cos(mid), cy + at * Math.sin(mid), String(v), size, 'middle', '#FFFFFF');
        }
        a += sweep;
      });
      return;
    }
    const stacked = /stacked/i.test(c.grouping) && c.type !== 'scatter' && c.type !== 'line';
    const percent = c.grouping === 'percentStacked';
    const count = Math.max(...series.map((s) => s.values.length), c.categories.length, 1);
    let lo = 0;
    let hi = 0;
    for (let i = 0; i < count; i++) {
      let pos = 0;
      let neg = 0;
      for (const s of series) {
        const v = s.values[i] ?? 0;
        if (stacked) (v >= 0 ? (pos += v) : (neg += v));
        else [lo, hi] = [Math.min(lo, v), Math.max(hi, v)];
      }
      if (stacked) [lo, hi] = percent ? [neg < 0 ? -100 : 0, 100] : [Math.min(lo, neg), Math.max(hi, pos)];
    }
    if (hi === lo) hi = lo + 1;
    // A round step (1, 2 or 5 × a power of ten) giving four to eight gridlines.
    const raw = (hi - lo) / 5;
    const mag = 10 ** Math.floor(Math.log10(raw));
    const step = [1, 2, 5, 10].map((k) => k * mag).find((k) => raw <= k);
    const vmin = Math.floor(lo / step) * step;
    const vmax = Math.ceil(hi / step) * step;
    const horizontal = c.type === 'bar';
    const labelW = size * 0.6 * Math.max(String(vmax).length, String(vmin).length) + 4;
    const plot = horizontal
      ? { x: box.x + size * 4, y: box.y, w: box.w - size * 4, h: box.h - size * 1.6 }
      : { x: box.x + labelW, y: box.y, w: box.w - labelW, h: box.h - size * 1.6 };
    const along = (v) => (horizontal ? plot.x + ((v - vmin) / (vmax - vmin)) * plot.w : plot.y + plot.h - ((v - vmin) / (vmax - vmin)) * plot.h);
    if (c.plotFill && c.plotFill !== 'none') g.appendChild(el(this.dom, 'rect', { x: r2(plot.x), y: r2(plot.y), width: r2(plot.w), height: r2(plot.h), fill: c.plotFill }));
    for (let v = vmin; v <= vmax + step / 2; v += step) {
      const p = along(v);
      const text = String(Math.round(v * 1e6) / 1e6);
      if (horizontal) {
        g.appendChild(el(this.dom, 'line', { x1: r2(p), y1: r2(plot.y), x2: r2(p), y2: r2(plot.y + plot.h), stroke: '#D9D9D9', 'stroke-width': 0.75 }));
        this.label(g, p, plot.y + plot.h + size * 0.8, text, size);
      } else {
        g.appendChild(el(this.dom, 'line', { x1: r2(plot.x), y1: r2(p), x2: r2(plot.x + plot.w), y2: r2(p), stroke: '#D9D9D9', 'stroke-width': 0.75 }));
        this.label(g, plot.x - 4, p, text, size, 'end');
      }
    }
    if (c.type === 'scatter') {
      const xs = series.flatMap((s) => s.xValues ?? []).filter(Number.isFinite);
      const xmin = Math.min(0, ...xs);
      const xmax = Math.max(xmin + 1, ...xs);
      const X = (v) => plot.x + ((v - xmin) / (xmax - xmin)) * plot.w;
      this.label(g, plot.x, plot.y + plot.h + size * 0.8, String(xmin), size);
      this.label(g, plot.x + plot.w, plot.y + plot.h + size * 0.8, String(xmax), size);
      for (const s of series) {
        const pts = s.values.map((v, i) => [X(s.xValues?.[i] ?? i + 1), v]).filter(([x, v]) => Number.isFinite(x) && v !== null).map(([x, v]) => [x, along(v)]);
        if (s.line !== 'none' && pts.length > 1) g.appendChild(el(this.dom, 'polyline', { points: pts.map(([x, y]) => `${r2(x)},${r2(y)}`).join(' '), fill: 'none', stroke: s.line ?? s.paint, 'stroke-width': 2 }));
        for (const [x, y] of pts) g.appendChild(el(this.dom, 'circle', { cx: r2(x), cy: r2(y), r: 3, fill: s.paint }));
      }
      return;
    }
    const band = (horizontal ? plot.h : plot.w) / count;
    for (let i = 0; i < count; i++) {
      const cat = c.categories[i] ?? String(i + 1);
      if (horizontal) this.label(g, plot.x - 4, plot.y + plot.h - band * (i + 0.5), cat, size, 'end');
      else this.label(g, plot.x + band * (i + 0.5), plot.y + plot.h + size * 0.8, cat, size);
    }
    const zero = along(Math.max(vmin, Math.min(vmax, 0)));
    if (c.type === 'column' || c.type === 'bar') {
      const gap = band * 0.2;
      const width = stacked ? band - 2 * gap : (band - 2 * gap) / series.length;
      const sums = new Array(count).fill(0).map(() => ({ pos: 0, neg: 0 }));
      const totals = new Array(count).fill(0).map((_, i) => series.reduce((a, s) => a + Math.abs(s.values[i] ?? 0), 0) || 1);
      series.forEach((s, si) => {
        for (let i = 0; i < count; i++) {
          let v = s.values[i];
          if (v === null || v === undefined) continue;
          if (percent) v = (v / totals[i]) * 100;
          let from = 0;
          if (stacked) {
            const acc = sums[i];
            from = v >= 0 ? acc.pos : acc.neg;
            if (v >= 0) acc.pos += v;
            else acc.neg += v;
          }
          const a = stacked ? along(from) : zero;
          const b = along(from + v);
          const off = gap + (stacked ? 0 : si * width);
          const rect = horizontal
            ? { x: Math.min(a, b), y: plot.y + plot.h - band * (i + 1) + off, width: Math.abs(b - a), height: width }
            : { x: plot.x + band * i + off, y: Math.min(a, b), width, height: Math.abs(b - a) };
          const outline = s.line && s.line !== 'none' ? { stroke: s.line, 'stroke-width': 0.75 } : {};
          g.appendChild(el(this.dom, 'rect', { ...Object.fromEntries(Object.entries(rect).map(([k, n]) => [k, r2(n)])), fill: s.pointColors[i] ?? s.paint, ...outline }));
          if (c.labels) {
            const end = along(from + v);
            if (horizontal) this.label(g, end + (v >= 0 ? 4 : -4), rect.y + rect.height / 2, String(s.values[i]), size, v >= 0 ? 'start' : 'end');
            else this.label(g, rect.x + rect.width / 2, end + (v >= 0 ? -size * 0.7 : size * 0.7), String(s.values[i]), size);
          }
        }
      });
    } else {
      const base = new Array(count).fill(0);
      series.forEach((s) => {
        const pts = [];
        for (let i = 0; i < count; i++) {
          const v = s.values[i];
          if (v === null || v === undefined) continue;
          const top = stacked ? base[i] + v : v;
          pts.push([plot.x + band * (i + 0.5), along(top), along(stacked ? base[i] : 0)]);
          if (c.labels) this.label(g, plot.x + band * (i + 0.5), along(top) - size * 0.8, String(v), size);
          if (stacked) base[i] = top;
        }
        if (!pts.length) return;
        const line = pts.map(([x, y]) => `${r2(x)},${r2(y)}`).join(' ');
        if (c.type === 'area') {
          const back = pts.map(([x, , y0]) => `${r2(x)},${r2(y0)}`).reverse().join(' ');
          g.appendChild(el(this.dom, 'polygon', { points: `${line} ${back}`, fill: s.paint, 'fill-opacity': 0.85 }));
        } else {
          g.appendChild(el(this.dom, 'polyline', { points: line, fill: 'none', stroke: s.line && s.line !== 'none' ? s.line : s.paint, 'stroke-width': 2.25, 'stroke-linejoin': 'round' }));
        }
      });
    }
    const axis = horizontal ? { x1: zero, y1: plot.y, x2: zero, y2: plot.y + plot.h } : { x1: plot.x, y1: zero, x2: plot.x + plot.w, y2: zero };
    g.appendChild(el(this.dom, 'line', { ...Object.fromEntries(Object.entries(axis).map(([k, n]) => [k, r2(n)])), stroke: '#A6A6A6', 'stroke-width': 1 }));
  }

  group(defs, g, model, w, h) {
    const inner = el(this.dom, 'g', { class: 'slide-group' });
    const ch = model.child;
    const sx = ch.w > 0 ? w / ch.w : 1;
    const sy = ch.h > 0 ? h / ch.h : 1;
    const groupFill = model.fill ? { ...model.fill, box: { x: 0, y: 0, w, h } } : null;
    for (const c of model.children) {
      const rot = ((c.rotation % 360) + 360) % 360;
      const cross = (rot >= 45 && rot < 135) || (rot >= 225 && rot < 315);
      const [kx, ky] = cross ? [sy, sx] : [sx, sy];
      const cw = c.w * kx;
      const chh = c.h * ky;
      const cx = (c.x + c.w / 2 - ch.x) * sx;
      const cy = (c.y + c.h / 2 - ch.y) * sy;
      const node = this.object(defs, c, { x: cx - cw / 2, y: cy - chh / 2, w: cw, h: chh }, groupFill);
      node.setAttribute('data-child-id', c.id);
      inner.appendChild(node);
    }
    g.appendChild(inner);
  }

  table(defs, g, model, w, h) {
    const { columns, rows } = tableLayout(model.table, w, h);
    let y = 0;
    rows.forEach((row, ri) => {
      let x = 0;
      row.cells.forEach((cell, ci) => {
        const cw = columns.slice(ci, ci + (cell.span || 1)).reduce((a, b) => a + b, 0);
        if (!cell.merged) {
          const ch = rows.slice(ri, ri + Math.max(1, cell.rowSpan ?? 1)).reduce((a, r) => a + r.h, 0);
          const cg = el(this.dom, 'g', { transform: `translate(${r2(x)} ${r2(y)})`, 'data-cell': `${ri},${ci}` });
          const paint = this.paint(defs, cell.fill);
          cg.appendChild(el(this.dom, 'rect', { width: r2(cw), height: r2(ch), fill: paint.paint === 'none' ? 'transparent' : paint.paint, stroke: '#9AA9BD', 'stroke-width': 0.75 }));
          if (cell.text) this.text(cg, { text: { ...cell.text, insets: cell.margins } }, cw, ch);
          g.appendChild(cg);
        }
        x += columns[ci] ?? 0;
      });
      y += row.h;
    });
  }
}

const WIDE = /[\u1100-\u11ff\u2e80-\ua4cf\uac00-\ud7af\uf900-\ufaff\uff00-\uffef]/;

/** Estimated height of text laid out at width (lines of 1.2 × font size). */
export function textHeight(text, width) {
  if (!text) return 0;
  const wrapScale = Number(globalThis.KOVA_TABLE_WRAP);
  const scale = wrapScale >= 0.5 && wrapScale <= 1.5 ? wrapScale : 1;
  const avail = Math.max(1, (width - text.insets.l - text.insets.r) * scale);
  let total = 0;
  for (const p of text.paragraphs) {
    const size = p.runs[0]?.size ?? p.size;
    const chars = p.runs.reduce((n, r) => n + [...r.text].reduce((m, ch) => m + (WIDE.test(ch) ? 1 : 0.55), 0) * (r.size / size), 0);
    const lines = Math.max(1, Math.ceil((chars * size) / avail));
    total += lines * size * 1.2;
  }
  return total + text.insets.t + text.insets.b;
}

/** The table as drawn: declared heights as minimums, rows grown by their text. */
export function tableLayout(table, w, h) {
  const columns = table.columns;
  const declared = table.rows.map((r) => r.h);
  const sum = declared.reduce((a, b) => a + b, 0);
  let heights = declared;
  if (sum > 0 && Math.abs(sum - h) > 0.5 && Math.abs(sum - h) <= 0.25 * h) heights = declared.map((v) => (v * h) / sum);
  const rows = table.rows.map((row, ri) => {
    let need = heights[ri];
    let ci = 0;
    for (const cell of row.cells) {
      const cw = columns.slice(ci, ci + (cell.span || 1)).reduce((a, b) => a + b, 0);
      if (!cell.merged && (cell.rowSpan ?? 1) === 1 && cell.text) need = Math.max(need, textHeight({ ...cell.text, insets: cell.margins }, cw));
      ci++;
    }
    return { ...row, h: need };
  });
  return { columns, rows, height: rows.reduce((a, r) => a + r.h, 0), width: w };
}

function hitRect(drawing, model) {
  return el(drawing.dom, 'rect', {
    class: 'hit', x: r2(Math.min(0, (model.w - Math.max(8, model.w)) / 2)), y: r2(Math.min(0, (model.h - Math.max(8, model.h)) / 2)),
    width: r2(Math.max(8, model.w)), height: r2(Math.max(8, model.h)), fill: 'transparent', 'pointer-events': 'all',
  });
}

function topObject(drawing, defs, model, interactive, hints) {
  let g;
  try {
    g = drawing.object(defs, model);
  } catch {
    // One object the drawing cannot make must not cost the whole slide.
    g = drawing.frame(model, model.x, model.y, model.w, model.h);
    drawing.placeholderBox(g, model.w, model.h, '#F1F5FA', '#849BB9', '고급 개체 · 원본 보존');
  }
  g.setAttribute('data-id', model.id);
  g.setAttribute('class', 'slide-object');
  g.setAttribute('aria-label', model.name);
  if (!model.hidden) {
    if (model.kind === 'group') g.insertBefore(hitRect(drawing, model), g.firstChild);
    else g.appendChild(hitRect(drawing, model));
  }
  if (interactive) {
    g.style.cursor = 'move';
    // An empty placeholder shows where it is while editing (never in shows or thumbnails).
    if (model.placeholder && model.text && !model.text.text && !model.hidden) {
      const hint = el(drawing.dom, 'g', { class: 'placeholder-hint', 'pointer-events': 'none' });
      hint.appendChild(el(drawing.dom, 'rect', { width: r2(model.w), height: r2(model.h), fill: 'none', stroke: '#9AA9BD', 'stroke-dasharray': '6 4' }));
      const title = ['title', 'ctrTitle'].includes(model.placeholder.type);
      const t = el(drawing.dom, 'text', { x: r2(model.w / 2), y: r2(model.h / 2), 'text-anchor': 'middle', 'dominant-baseline': 'middle', 'font-size': title ? 32 : 20, fill: '#8A99AD' });
      t.textContent = (title ? hints?.title : hints?.text) ?? (title ? '제목을 입력하려면 두 번 클릭하세요' : '텍스트를 입력하려면 두 번 클릭하세요');
      hint.appendChild(t);
      g.insertBefore(hint, g.firstChild);
    }
  }
  return g;
}

/** The slide as a generator drawing one top-level object per step; returns the SVG. */
export function* renderSlideSteps(doc, index, options = {}) {
  const dom = options.document ?? globalThis.document;
  const model = doc.slide(index);
  const drawing = new Drawing(dom, doc, options.serial, !!options.inlineImages);
  const svg = el(dom, 'svg', { viewBox: `0 0 ${r2(doc.width)} ${r2(doc.height)}`, width: '100%', height: '100%', 'aria-label': model.page ? model.name || model.part : `슬라이드 ${index + 1}` });
  svg.setAttribute('xmlns', SVG);
  if (options.interactive) svg.setAttribute('id', 'slide-svg');
  svg.setAttribute('class', 'slide-svg');
  const defs = el(dom, 'defs');
  svg.appendChild(defs);
  const bg = drawing.paint(defs, model.background, { x: 0, y: 0, w: doc.width, h: doc.height });
  svg.appendChild(el(dom, 'rect', { class: 'slide-bg', width: r2(doc.width), height: r2(doc.height), fill: bg.paint === 'none' ? '#ffffff' : bg.paint }));
  for (const d of model.decorations) {
    try {
      svg.appendChild(drawing.object(defs, d));
    } catch {
      // a decoration that cannot be drawn is left out
    }
  }
  for (const shape of model.shapes) {
    svg.appendChild(topObject(drawing, defs, shape, options.interactive, options.hints));
    yield svg;
  }
  if (options.grid) {
    const id = `${drawing.prefix}-grid`;
    const pat = el(dom, 'pattern', { id, width: 16, height: 16, patternUnits: 'userSpaceOnUse' });
    pat.appendChild(el(dom, 'circle', { cx: 0.7, cy: 0.7, r: 0.7, fill: '#7F9AB9' }));
    defs.appendChild(pat);
    svg.appendChild(el(dom, 'rect', { class: 'slide-grid', width: r2(doc.width), height: r2(doc.height), fill: `url(#${id})`, opacity: 0.65, 'pointer-events': 'none' }));
  }
  return svg;
}

export function renderSlide(doc, index, options = {}) {
  const steps = renderSlideSteps(doc, index, options);
  for (;;) {
    const { value, done } = steps.next();
    if (done) return value;
  }
}

/** The empty selection layer laid over the slide. */
export function selectionLayer(doc, dom = globalThis.document) {
  const svg = el(dom, 'svg', { viewBox: `0 0 ${r2(doc.width)} ${r2(doc.height)}`, width: '100%', height: '100%', class: 'selection-layer', id: 'selection-layer' });
  svg.setAttribute('pointer-events', 'none');
  return svg;
}

/** Redraws one object of a drawn slide in place (while it is dragged). */
export function replaceObject(svg, model, doc, dom = globalThis.document, hints = null) {
  const old = svg.querySelector(`g.slide-object[data-id="${CSS.escape(model.id)}"]`);
  if (!old) return null;
  const drawing = new Drawing(dom, doc);
  const fresh = topObject(drawing, svg.querySelector('defs'), model, true, hints);
  old.replaceWith(fresh);
  return fresh;
}
