// HWP pages as Markdown blocks: the studio's page tree walked into paragraphs, headings, lists,
// tables and pictures, with the marks of the laid-out runs and the source of every piece.

// i18n-skip-begin: markers and notes written into the exported document
const W_EQUATION = '일부 수식의 원문 스크립트를 읽지 못했습니다.';
const W_INLINE_IMAGE = '인라인 그림의 원본 데이터를 읽지 못했습니다.';
const W_FORM = '양식 개체는 정적 그림으로 변환했습니다.';
const W_NOTE = '한글 각주·미주 표지는 일반 텍스트로 변환했습니다.';
const W_IMAGE = '그림의 원본 데이터를 찾지 못했습니다.';
const T_EQUATION = '[수식]';
const T_FORM = '[양식 개체]';
const T_NOTE = '[주석]';
const T_IMAGE = '[그림: 원본 참조 확인 필요]';
const ALT_IMAGE = '그림';
const ALT_FORM = '양식 개체';
const staticNote = (type) => `${type}: 텍스트 구조가 없는 내용은 정적 그림으로 저장했습니다.`;
// i18n-skip-end

const SKIP = new Set(['PageBg', 'Line', 'Rect', 'Border', 'Fill']);
const ROLES = { Header: 'header', Footer: 'footer', Footnote: 'note', Endnote: 'note' };
const STATIC_BLOCKS = new Set(['Form', 'Placeholder', 'RawSvg', 'Equation']);
const HEADING = /(?:heading|제목|개요)\s*([1-6])?/i;
const round1 = (v) => Math.round(Number(v) * 10) / 10;

function boxOf(node) {
  const x = Number(node?.x);
  const y = Number(node?.y);
  const w = Number(node?.width ?? node?.w ?? 0);
  const h = Number(node?.height ?? node?.h ?? 0);
  return Number.isFinite(x) && Number.isFinite(y) ? { x, y, w: Number.isFinite(w) && w >= 0 ? w : 0, h: Number.isFinite(h) && h >= 0 ? h : 0 } : undefined;
}

/**
 * data: the studio's page data {info, tree, layout, tables, paragraphs, equations, warnings};
 * images: the page's picture sources in order (portable URLs); crop(box) → image URL or null.
 */
export function pageBlocks(data, { images = [], crop = () => null } = {}) {
  const warnings = [...(data?.warnings ?? []).filter((w) => typeof w === 'string')];
  const warn = (w) => warnings.push(w);
  const nextImage = (() => {
    let i = 0;
    return () => (i < images.length ? images[i++] : null);
  })();
  const marksAt = new Map();
  for (const r of data?.layout?.runs ?? []) {
    marksAt.set(`${round1(r.x)}:${round1(r.y)}:${r.text}`, { bold: !!r.bold, italic: !!r.italic, underline: !!r.underline, strike: !!r.strike });
  }
  const paragraphInfo = new Map();
  for (const p of data?.paragraphs ?? []) paragraphInfo.set(`${p.section}:${p.paragraph}`, p);
  const equationAt = (node) =>
    (data?.equations ?? []).find((e) => Math.abs(Number(e.x) - Number(node.x)) <= 2 && Math.abs(Number(e.y) - Number(node.y)) <= 2) ?? null;

  const roles = { header: [], body: [], footer: [], note: [] };

  function lineBlock(node, role) {
    const inlines = [];
    let source = null;
    for (const child of node.children ?? []) {
      if (child?.type === 'TextRun') {
        const text = String(child.displayText ?? child.text ?? '');
        const marks = marksAt.get(`${round1(child.x)}:${round1(child.y)}:${child.text ?? text}`);
        inlines.push({ text, ...(marks ? { marks } : {}) });
        if (!source && child.source) source = child.source;
      } else if (child?.type === 'Equation') {
        const eq = equationAt(child);
        if (eq?.script) inlines.push({ type: 'code', text: String(eq.script), notation: 'hwp-equation' });
        else {
          inlines.push({ text: T_EQUATION });
          warn(W_EQUATION);
        }
      } else if (child?.type === 'Image' || child?.type === 'Picture') {
        const src = nextImage();
        if (src) inlines.push({ type: 'image', src, alt: ALT_IMAGE });
        else warn(W_INLINE_IMAGE);
      } else if (child?.type === 'Form') {
        const src = crop(boxOf(child));
        inlines.push(src ? { type: 'image', src, alt: ALT_FORM } : { text: T_FORM });
        warn(W_FORM);
      } else if (child?.type === 'FnMarker') {
        inlines.push({ text: T_NOTE });
        warn(W_NOTE);
      }
    }
    if (!inlines.some((r) => r.type === 'image' || (r.text ?? '').trim() !== '')) return null;
    const info = source ? paragraphInfo.get(`${source.section}:${source.paragraph}`) : null;
    const block = { type: 'paragraph', inlines, bbox: boxOf(node) };
    const heading = info?.styleName ? HEADING.exec(String(info.styleName)) : null;
    if (heading) Object.assign(block, { type: 'heading', level: heading[1] ? Number(heading[1]) : 1 });
    else if (info?.numbering === 'Number' || info?.numbering === 'Bullet') {
      Object.assign(block, { type: 'list', ordered: info.numbering === 'Number', level: Number(info.level) || 0 });
    }
    if (source) {
      block.source = { section: source.section, paragraph: source.paragraph, start: source.start ?? 0, cellPath: source.cellPath ?? null };
      block.id = `${role}:${source.section}:${source.paragraph}`;
    }
    return block;
  }

  function tableBlock(node, role) {
    const cells = (node.children ?? []).filter((c) => c && (c.type === 'Cell' || c.type === 'TableCell'));
    const ordered = [...cells].sort((a, b) => (a.row ?? 0) - (b.row ?? 0) || (a.col ?? a.column ?? 0) - (b.col ?? b.column ?? 0));
    const rows = [];
    for (const cell of ordered) {
      const r = Number(cell.row ?? 0);
      while (rows.length <= r) rows.push([]);
      rows[r].push({
        rowSpan: Number(cell.rowSpan ?? 1) || 1,
        colSpan: Number(cell.colSpan ?? 1) || 1,
        blocks: walkAll(cell.children ?? [], role),
      });
    }
    // A Markdown table needs a head row: the first row stands for it, as in most documents.
  const kept = rows.filter((r) => r.length > 0);
  const block = { type: 'table', rows: kept, header: kept.length > 0, bbox: boxOf(node) };
    if (node.section !== undefined) block.id = `table:${node.section}:${node.paragraph}:${node.control}`;
    return block;
  }

  function walkAll(nodes, role) {
    const out = [];
    for (const n of nodes) walk(n, role, out);
    return merge(out);
  }

  const add = (out, role, block) => out.push(Object.assign(block, { role }));

  function walk(node, role, out) {
    if (!node || typeof node !== 'object' || SKIP.has(node.type)) return;
    if (ROLES[node.type]) {
      for (const c of node.children ?? []) walk(c, ROLES[node.type], out);
      return;
    }
    if (node.type === 'TextLine') {
      const b = lineBlock(node, role);
      if (b) add(out, role, b);
      return;
    }
    if (node.type === 'Table') {
      add(out, role, tableBlock(node, role));
      return;
    }
    if (node.type === 'Image' || node.type === 'Picture') {
      const src = nextImage();
      if (src) add(out, role, { type: 'image', inlines: [{ type: 'image', src, alt: ALT_IMAGE }], bbox: boxOf(node) });
      else {
        add(out, role, { type: 'paragraph', text: T_IMAGE, bbox: boxOf(node) });
        warn(W_IMAGE);
      }
      return;
    }
    if (STATIC_BLOCKS.has(node.type)) {
      const src = crop(boxOf(node));
      add(out, role, src ? { type: 'paragraph', inlines: [{ type: 'image', src, alt: node.type }], bbox: boxOf(node) } : { type: 'paragraph', text: `[${node.type}]`, bbox: boxOf(node) });
      warn(staticNote(node.type));
      return;
    }
    for (const c of node.children ?? []) walk(c, role, out);
  }

  // Pieces of one paragraph laid out on several lines join again when their offsets meet.
  function merge(blocks) {
    const out = [];
    for (const b of blocks) {
      const prev = out[out.length - 1];
      const prevLen = (prev?.inlines ?? []).reduce((n, r) => n + (r.text?.length ?? 0), 0);
      if (prev && b.type === prev.type && b.id && b.id === prev.id && b.source && prev.source && b.source.start === prev.source.start + prevLen) {
        prev.inlines = [...prev.inlines, ...b.inlines];
        if (prev.bbox && b.bbox) {
          const x = Math.min(prev.bbox.x, b.bbox.x);
          const y = Math.min(prev.bbox.y, b.bbox.y);
          prev.bbox = { x, y, w: Math.max(prev.bbox.x + prev.bbox.w, b.bbox.x + b.bbox.w) - x, h: Math.max(prev.bbox.y + prev.bbox.h, b.bbox.y + b.bbox.h) - y };
        }
        continue;
      }
      out.push(b);
    }
    return out;
  }

  const tree = data?.tree;
  const top = [];
  walk(tree, 'body', top);
  for (const b of merge(top)) {
    (roles[b.role] ?? roles.body).push(b);
  }
  const blocks = [...roles.header, ...roles.body, ...roles.note, ...roles.footer].map((b) => {
    if (!b.bbox) delete b.bbox;
    return b;
  });
  return {
    width: data?.info?.width,
    height: data?.info?.height,
    unit: 'css-px',
    blocks,
    warnings: [...new Set(warnings)],
  };
}
