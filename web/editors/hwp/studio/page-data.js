// Page data for the Markdown conversion, from the engine's own account of the page: body lines
// tied to their paragraphs (with the paragraph's style, so "제목 1" becomes a heading), tables
// with their cells, and pictures, in reading order.
const round1 = (v) => Math.round(v * 10) / 10;
const SHOWN_IMAGES = new Set(['image/png', 'image/jpeg', 'image/gif', 'image/bmp', 'image/webp']);

const marksOf = (fmt) => ({ bold: !!fmt.bold, italic: !!fmt.italic, underline: !!fmt.underline, strike: !!fmt.strike });

function imageNode(it) {
  const box = { x: round1(it.x), y: round1(it.y), width: round1(it.width), height: round1(it.height) };
  return SHOWN_IMAGES.has(it.mime) ? { type: 'Image', ...box } : { type: 'Placeholder', ...box };
}

export function pageData(doc, index) {
  const { width, height } = doc.pageSize(index);
  const content = doc.pageContent(index);
  const runs = [];
  const paragraphs = new Map();
  const children = [];
  const cellImages = new Map();
  for (const it of content) {
    if (it.kind === 'image' && it.cell) {
      const key = `${it.cell.section}:${it.cell.paragraph}:${it.cell.control}:${it.cell.cell}`;
      if (!cellImages.has(key)) cellImages.set(key, []);
      cellImages.get(key).push(imageNode(it));
    }
  }
  for (const it of content) {
    if (it.kind === 'line') {
      const key = `${it.section}:${it.paragraph}`;
      if (!paragraphs.has(key)) paragraphs.set(key, { section: it.section, paragraph: it.paragraph, styleName: it.style, numbering: null, level: 0 });
      const line = { type: 'TextLine', x: round1(it.x), y: round1(it.y), height: round1(it.height), children: [] };
      for (const s of it.spans) {
        if (!s.text) continue;
        const x = round1(s.x), y = round1(it.y);
        runs.push({ x, y, text: s.text, ...marksOf(s.fmt) });
        line.children.push({ type: 'TextRun', x, y, text: s.text, displayText: s.text, fontSize: s.fmt.sizePt, source: { section: it.section, paragraph: it.paragraph, start: s.start, cellPath: null } });
      }
      if (line.children.length) children.push(line);
    } else if (it.kind === 'table') {
      const y = round1(it.y);
      const table = { type: 'Table', x: round1(it.x), y, section: it.section, paragraph: it.paragraph, control: it.control, children: [] };
      for (const cell of it.cells) {
        const lines = [];
        for (const q of cell.paragraphs) {
          const line = { type: 'TextLine', x: table.x, y, children: [] };
          for (const s of q.spans) {
            if (!s.text) continue;
            // Keys of their own, so that the marks of one cell's text are not taken for another's.
            const rx = round1(it.x + cell.col + s.start / 1000), ry = round1(y + cell.row);
            runs.push({ x: rx, y: ry, text: s.text, ...marksOf(s.fmt) });
            line.children.push({ type: 'TextRun', x: rx, y: ry, text: s.text, displayText: s.text, fontSize: s.fmt.sizePt });
          }
          if (line.children.length) lines.push(line);
        }
        const key = `${it.section}:${it.paragraph}:${it.control}:${cell.index}`;
        table.children.push({ type: 'Cell', row: cell.row, col: cell.col, rowSpan: cell.rowSpan, colSpan: cell.colSpan, children: [...lines, ...(cellImages.get(key) ?? [])] });
      }
      children.push(table);
    } else if (it.kind === 'image' && !it.cell) {
      children.push(imageNode(it));
    }
  }
  const first = content.find((it) => it.kind === 'line');
  return {
    info: { width, height, sectionIndex: first ? first.section : 0 },
    tree: { type: 'Page', children: [{ type: 'Body', children: [{ type: 'Column', children }] }] },
    layout: { runs },
    tables: [],
    paragraphs: [...paragraphs.values()],
    equations: [],
    warnings: [],
  };
}
