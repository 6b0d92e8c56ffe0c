// Paragraph blocks from positioned text runs (for products that know only where text is drawn).
import { rect, union } from './geometry.js';

const RTL_LETTER = /[\u0590-\u05ff\u0600-\u06ff\u0750-\u077f\ufb1d-\ufdff\ufe70-\ufeff]/;

export function textLines(runs) {
  const items = [];
  (runs ?? []).forEach((run, i) => {
    const box = rect(run?.bbox);
    if (!box || typeof run.text !== 'string' || run.text === '') return;
    const baseline = Number.isFinite(run.baseline) ? run.baseline : box.y + box.h;
    const size = Number.isFinite(run.fontSize) && run.fontSize > 0 ? run.fontSize : box.h;
    items.push({ run, box, baseline, size, source: Number.isFinite(run.sourceIndex) ? run.sourceIndex : i });
  });
  items.sort((a, b) => a.baseline - b.baseline || a.source - b.source);

  const bands = [];
  for (const it of items) {
    const band = bands.at(-1);
    if (band && Math.abs(it.baseline - band.baseline) <= Math.max(2, 0.35 * Math.min(band.height, it.size))) {
      band.items.push(it);
      band.height = Math.max(band.height, it.box.h);
    } else bands.push({ baseline: it.baseline, height: it.box.h, items: [it] });
  }

  const blocks = [];
  for (const band of bands) {
    const rtl = band.items.filter((i) => RTL_LETTER.test(i.run.text)).length > 0.4 * band.items.length;
    let segments;
    if (rtl) {
      // Right-to-left text is already in reading order in the source.
      segments = [[...band.items].sort((a, b) => a.source - b.source)];
    } else {
      const sorted = [...band.items].sort((a, b) => a.box.x - b.box.x || a.source - b.source);
      segments = [];
      let reach = -Infinity;
      for (const it of sorted) {
        if (segments.length === 0 || it.box.x - reach > Math.max(24, 2.5 * band.height)) segments.push([]);
        segments.at(-1).push(it);
        reach = Math.max(reach, it.box.x + it.box.w);
      }
    }
    for (const seg of segments) {
      const inlines = [];
      seg.forEach((it, k) => {
        const prev = seg[k - 1];
        if (prev && !rtl) {
          const gap = it.box.x - (prev.box.x + prev.box.w);
          const joinSpace = /\s$/.test(prev.run.text) || /^\s/.test(it.run.text);
          if (it.source !== prev.source + 1 && gap > Math.max(1.5, 0.2 * band.height) && !joinSpace) inlines.push({ text: ' ' });
        }
        const { bbox, baseline, fontSize, sourceIndex, ...rest } = it.run;
        inlines.push(rest);
      });
      if (inlines.every((r) => !/\S/.test(r.text ?? ''))) continue;
      blocks.push({ type: 'paragraph', inlines, bbox: union(seg.map((i) => i.box)) });
    }
  }
  return blocks;
}
