// The presentation as Markdown (md) or per-slide JSON with Markdown (json-md), through the shared
// converter: one page per slide, its objects as blocks in reading order (titles as headings, bullet
// paragraphs as list items, tables, charts as tables of their values, pictures) and its notes.
import { KovaMarkdown } from '../../../kit/markdown/index.js';

const BULLETS = new Set(['•', '●', '◦', '▪', '-', '–', '■', '□', '➢', '✓']);

function runsOf(para) {
  return para.runs.filter((r) => r.text).map((r) => ({
    text: r.text,
    marks: { bold: !!r.bold, italic: !!r.italic, underline: !!r.underline, strike: !!r.strike },
    ...(r.link ? { link: r.link } : {}),
  }));
}

function textBlocks(shape, bbox, heading) {
  const blocks = [];
  for (const para of shape.text?.paragraphs ?? []) {
    const inlines = runsOf(para);
    if (!inlines.length) continue;
    if (heading) blocks.push({ type: 'heading', level: heading, inlines, bbox, sourceId: shape.id });
    else if (para.bullet) {
      const marker = String(para.bullet);
      blocks.push({ type: 'list', level: para.level ?? 0, ordered: /^\d/.test(marker), marker: BULLETS.has(marker) ? '-' : marker, inlines, bbox, sourceId: shape.id });
    } else blocks.push({ type: 'paragraph', inlines, bbox, sourceId: shape.id });
  }
  return blocks;
}

function shapeBlocks(shape, deck, frame = shape) {
  const bbox = { x: frame.x, y: frame.y, w: frame.w, h: frame.h };
  if (shape.hidden) return [];
  switch (shape.kind) {
    case 'group':
      return shape.children.flatMap((c) => shapeBlocks(c, deck, bbox));
    case 'table': {
      const rows = shape.table.rows.map((r) => r.cells.map((c) => ({
        text: c.text?.text ?? '', colSpan: c.span || 1, rowSpan: Math.max(1, c.rowSpan ?? 1), covered: !!c.merged,
      })));
      return rows.length ? [{ type: 'table', header: true, rows, bbox, sourceId: shape.id }] : [];
    }
    case 'chart': {
      const c = shape.chart;
      if (!c?.series?.length) return [];
      const out = c.title ? [{ type: 'paragraph', inlines: [{ text: c.title, marks: { bold: true } }], bbox, sourceId: shape.id }] : [];
      const count = Math.max(c.categories.length, ...c.series.map((s) => s.values.length));
      const rows = [[{ text: '' }, ...c.series.map((s) => ({ text: s.name }))]];
      for (let i = 0; i < count; i++) rows.push([{ text: String(c.categories[i] ?? i + 1) }, ...c.series.map((s) => ({ text: s.values[i] === null || s.values[i] === undefined ? '' : String(s.values[i]) }))]);
      out.push({ type: 'table', header: true, rows, bbox, sourceId: shape.id });
      return out;
    }
    case 'picture': {
      const ext = String(shape.image ?? '').split('.').pop().toLowerCase();
      const mime = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', webp: 'image/webp' }[ext];
      const src = mime ? deck.mediaDataUrl?.(shape.image, mime) : null;
      return [{ type: 'paragraph', inlines: [{ type: 'image', src: src ?? '', alt: shape.name || '그림' }], bbox, sourceId: shape.id }];
    }
    default: {
      const type = shape.placeholder?.type;
      const heading = type === 'title' || type === 'ctrTitle' ? 2 : type === 'subTitle' ? 3 : 0;
      return textBlocks(shape, bbox, heading);
    }
  }
}

/** The converter over an open deck. */
export function slidesMarkdown(deck) {
  return KovaMarkdown.create(
    async () => ({
      product: 'slides',
      name: deck.name,
      pageUnit: 'slide',
      count: deck.slideCount,
      verify() {
        if (!deck.pkg) throw new Error('열린 프레젠테이션이 없습니다.');
      },
      page(i) {
        const slide = deck.slide(i);
        const blocks = slide.shapes.flatMap((s) => shapeBlocks(s, deck));
        const ordered = KovaMarkdown.readingOrder(blocks);
        // The speaker notes close the slide as a quotation.
        if (slide.notes) ordered.push({ type: 'quote', inlines: [{ text: slide.notes, marks: {} }], sourceId: `notes-${i}` });
        return { blocks: ordered, width: deck.width, height: deck.height, hidden: slide.hidden, notes: slide.notes };
      },
    }),
    { product: 'slides' },
  );
}
