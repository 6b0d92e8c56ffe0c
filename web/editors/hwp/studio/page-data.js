// Page data for the Markdown conversion: the page's text pieces, read from its SVG and tied back to
// their paragraphs through the engine's hit test, grouped into lines of the page tree.
const round1 = (v) => Math.round(v * 10) / 10;

function num(el, name, fallback = 0) {
  const v = Number.parseFloat(el.getAttribute(name) ?? '');
  return Number.isFinite(v) ? v : fallback;
}

function styleOf(el, prop) {
  for (let n = el; n && n.nodeType === 1; n = n.parentNode) {
    const attr = n.getAttribute(prop);
    if (attr) return attr;
    const m = new RegExp(`(?:^|;)\\s*${prop}\\s*:\\s*([^;]+)`).exec(n.getAttribute('style') ?? '');
    if (m) return m[1].trim();
  }
  return '';
}

export function pageData(doc, index) {
  const text = doc.pageSvg(index);
  const svg = new DOMParser().parseFromString(text, 'image/svg+xml').documentElement;
  let width = num(svg, 'width');
  let height = num(svg, 'height');
  if (!(width > 0 && height > 0)) {
    const vb = (svg.getAttribute('viewBox') ?? '').split(/[\s,]+/).map(Number);
    width = vb[2] > 0 ? vb[2] : 794;
    height = vb[3] > 0 ? vb[3] : 1123;
  }
  const pieces = [];
  for (const el of svg.querySelectorAll('text')) {
    const content = el.textContent ?? '';
    if (!content.trim()) continue;
    const x = num(el, 'x');
    const y = num(el, 'y');
    const size = Number.parseFloat(styleOf(el, 'font-size')) || 13;
    const weight = styleOf(el, 'font-weight');
    const deco = styleOf(el, 'text-decoration');
    let pos = null;
    try {
      pos = doc.hitTest(index, x + 0.5, y - size * 0.35);
    } catch {
      pos = null;
    }
    pieces.push({
      x: round1(x),
      y: round1(y),
      size,
      text: content,
      bold: weight === 'bold' || Number(weight) >= 600,
      italic: styleOf(el, 'font-style') === 'italic',
      underline: /underline/.test(deco),
      strike: /line-through/.test(deco),
      source: pos ? { section: pos.section, paragraph: pos.paragraph, start: pos.offset, cellPath: null } : null,
    });
  }
  pieces.sort((a, b) => a.y - b.y || a.x - b.x);
  const lines = [];
  for (const p of pieces) {
    const last = lines[lines.length - 1];
    if (last && Math.abs(last.y - p.y) < p.size * 0.5) last.runs.push(p);
    else lines.push({ y: p.y, runs: [p] });
  }
  const paragraphs = new Map();
  for (const p of pieces) {
    if (!p.source) continue;
    const key = `${p.source.section}:${p.source.paragraph}`;
    if (!paragraphs.has(key)) paragraphs.set(key, { section: p.source.section, paragraph: p.source.paragraph, styleName: '', numbering: null, level: 0 });
  }
  const tree = {
    type: 'Page',
    children: [
      {
        type: 'Body',
        children: [
          {
            type: 'Column',
            children: lines.map((line) => ({
              type: 'TextLine',
              x: line.runs[0].x,
              y: line.y,
              children: line.runs
                .sort((a, b) => a.x - b.x)
                .map((r) => ({ type: 'TextRun', x: r.x, y: r.y, text: r.text, displayText: r.text, fontSize: r.size, source: r.source })),
            })),
          },
        ],
      },
    ],
  };
  const first = pieces.find((p) => p.source)?.source;
  return {
    info: { width, height, sectionIndex: first ? first.section : 0 },
    tree,
    layout: { runs: pieces.map((p) => ({ x: p.x, y: p.y, text: p.text, bold: p.bold, italic: p.italic, underline: p.underline, strike: p.strike })) },
    tables: [],
    paragraphs: [...paragraphs.values()],
    equations: [],
    warnings: [],
  };
}
