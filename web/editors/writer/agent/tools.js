// The Writer's automation tools: read the document, change it with the exact current text as
// evidence, each change one undo step. Shared by the agent channel and the editor handle.
import * as ops from '../ops/index.js';
import { sha256Hex } from '../../../kit/runtime/sha256.js';
import { findParagraph, paragraphText, paragraphs, replaceAt, replaceParagraphText } from '../host/model.js';
import { validate } from './schema.js';

// i18n-skip-begin: tool errors are answers to automation, never shown
const TEXT_LIMIT = 4000;
const ID = { type: 'string', minLength: 1, maxLength: 100 };
const obj = (properties, required = []) => ({ type: 'object', properties, required, additionalProperties: false });
const COLOR = { type: 'string', pattern: '^(#[0-9A-Fa-f]{6})?$' };
const MM = (minimum, maximum) => ({ type: 'number', minimum, maximum });
const NARROW = new Set(['완료', '체크', '확인', '번호', '순번', 'no', 'no.', '✓', '□']);
const MEDIUM = new Set(['시간', '일자', '날짜', '순서', '수량', '금액', '비율']);

/** Grid widths (pt) of a new table: by given weights, or from the cells' lengths. */
export function columnWidths(cells, width, weights) {
  const columns = cells[0].length;
  const units = (t) => [...String(t)].reduce((n, ch) => n + (ch.charCodeAt(0) > 0x7f ? 1 : 0.55), 0);
  let out;
  if (weights) {
    const sum = weights.reduce((a, b) => a + b, 0);
    out = weights.map((w) => (width * w) / sum);
  } else {
    const ws = [];
    for (let c = 0; c < columns; c++) {
      const lengths = cells.map((r) => units(r[c])).sort((a, b) => a - b);
      const typical = lengths[Math.min(lengths.length - 1, Math.floor(0.75 * (lengths.length - 1) + 0.5))];
      const longest = lengths[lengths.length - 1];
      let w = Math.sqrt(Math.max(4, 0.65 * typical + 0.35 * longest));
      const head = String(cells[0][c]).trim().toLowerCase();
      if (NARROW.has(head)) w = Math.min(w, 2);
      else if (MEDIUM.has(head)) w = Math.min(w, 3.8);
      ws.push(w);
    }
    const base = Math.min(36, (width / columns) * 0.5);
    const rest = width - base * columns;
    const sum = ws.reduce((a, b) => a + b, 0);
    out = ws.map((w) => base + (rest * w) / sum);
  }
  const rounded = out.map((w) => Math.round(w * 20) / 20);
  rounded[columns - 1] = Math.round((width - rounded.slice(0, -1).reduce((a, b) => a + b, 0)) * 20) / 20;
  return rounded;
}

export function toolError(message, code, data) {
  const e = new Error(message);
  e.code = code;
  if (data !== undefined) e.data = data;
  return e;
}

/** A tool failure as the channel reports it. */
export function mapToolError(e) {
  if (Number.isInteger(e?.code) && e.code < 0) return e;
  const text = String(e?.message ?? e);
  if (text.includes('읽기 전용')) return toolError(text, -32040, e?.data);
  if (text.includes('바뀌었습니다') || /changed/i.test(text)) return toolError(text, -32030, e?.data);
  return toolError(text, -32001, e?.data);
}

const cut = (s, n = TEXT_LIMIT) => (s.length > n ? s.slice(0, n) : s);

// A picture's data URL (`m`: its type and base64) decoded and checked against the size it is to be
// shown at: a bounded pixel count and the same proportions.
async function checkPicture(m, width, height) {
  let bitmap;
  try {
    const bytes = Uint8Array.from(atob(m[2]), (c) => c.charCodeAt(0));
    bitmap = await createImageBitmap(new Blob([bytes], { type: `image/${m[1]}` }));
  } catch {
    throw toolError('그림을 읽지 못했습니다.', -32602);
  }
  const { width: w, height: h } = bitmap;
  bitmap.close?.();
  if (w * h > 50_000_000) throw toolError('그림의 화소 수가 50,000,000을 넘습니다.', -32602);
  if (Math.abs(w / h - width / height) / (w / h) > 0.025) throw toolError('그림의 가로세로 비율이 맞지 않습니다.', -32602);
}

function canonical(v) {
  if (Array.isArray(v)) return `[${v.map(canonical).join(',')}]`;
  if (v && typeof v === 'object') return `{${Object.keys(v).sort().map((k) => `${JSON.stringify(k)}:${canonical(v[k])}`).join(',')}}`;
  return JSON.stringify(v ?? null);
}

export function makeWriterTools({ api, internal, view }) {
  const st = internal.st;

  function need() {
    if (!st.model) throw toolError('no document', -32000);
    return st.model;
  }
  function paragraphOf(id) {
    const found = findParagraph(need(), id);
    if (!found) throw toolError(`문단이 없습니다: ${id}`, -32602);
    return found;
  }
  function expect(found, expected) {
    const text = paragraphText(found.block);
    if (expected !== text) {
      throw toolError('문단 내용이 바뀌었습니다. 다시 읽고 편집해 주세요.', -32030, { paragraphId: found.block.id, currentText: cut(text) });
    }
    return text;
  }
  function apply(model, selection = st.selection) {
    if (internal.readOnly()) throw toolError('읽기 전용 문서입니다.', -32040);
    internal.st.history.breakGroup();
    const changed = internal.commit(model, selection, { source: 'agent' });
    internal.st.history.breakGroup();
    if (changed) view.render(st.model, { selection });
    return changed;
  }
  const targetOf = (id, kind = 'paragraph', extra = {}) => ({ kind, id, ...extra });

  function describeParagraph(p) {
    const b = p.block;
    const text = paragraphText(b);
    const runs = b.runs ?? [];
    const firstText = runs.find((r) => r.type === 'text');
    return {
      id: b.id,
      inTable: !!p.inTable,
      bodyPath: p.inTable
        ? { bodyIndex: p.bodyIndex, rowIndex: p.rowIndex, cellIndex: p.cellIndex, cellParagraphIndex: p.cellParagraphIndex }
        : { bodyIndex: p.bodyIndex },
      text: cut(text),
      textEditable: runs.every((r) => r.type === 'text'),
      textLength: text.length,
      textTruncated: text.length > TEXT_LIMIT,
      style: b.para?.style ?? null,
      para: b.para ?? {},
      pageBreakBefore: !!b.para?.pageBreakBefore,
      marks: firstText?.marks ?? {},
      objects: runs.filter((r) => r.type !== 'text' && r.type !== 'tab' && r.type !== 'break').map((r) => ({
        type: r.type, alt: r.alt ?? '', width: r.width ?? null, height: r.height ?? null, chart: r.chart ?? null,
      })),
      runs: runs.length,
    };
  }

  function tablesOf(model) {
    const out = [];
    const walk = (blocks, depth, bodyIndex) => {
      blocks.forEach((b, i) => {
        if (b?.type !== 'table') return;
        const rows = b.rows ?? [];
        out.push({
          id: b.id,
          depth,
          bodyPath: { bodyIndex: depth === 0 ? i : bodyIndex },
          rows: rows.length,
          columns: Math.max(0, ...rows.map((r) => (r.cells ?? []).length)),
          design: { columnWidthsPt: b.table?.grid ?? [], margins: b.table?.margins ?? null, borders: b.table?.borders ?? null, headerFill: null },
          cells: rows.map((r) => (r.cells ?? []).map((c) => {
            const para = (c.blocks ?? []).find((x) => x.type === 'paragraph');
            return { id: para?.id ?? null, text: cut((c.blocks ?? []).filter((x) => x.type === 'paragraph').map((x) => paragraphText(x)).join('\n')) };
          })),
        });
        for (const r of rows) for (const c of r.cells ?? []) walk(c.blocks ?? [], depth + 1, depth === 0 ? i : bodyIndex);
      });
    };
    walk(model.blocks ?? [], 0, 0);
    return out;
  }

  function selectionInfo() {
    const sel = st.selection;
    if (!sel || (sel.start.id === sel.end.id && sel.start.offset === sel.end.offset)) return null;
    const list = [...paragraphs(st.model)];
    let i = list.findIndex((p) => p.block.id === sel.start.id);
    let j = list.findIndex((p) => p.block.id === sel.end.id);
    if (i < 0 || j < 0) return null;
    let [a, b] = [sel.start, sel.end];
    if (i > j || (i === j && a.offset > b.offset)) {
      [i, j] = [j, i];
      [a, b] = [b, a];
    }
    const out = [];
    let all = '';
    for (let k = i; k <= j; k++) {
      const t = paragraphText(list[k].block);
      const from = k === i ? a.offset : 0;
      const to = k === j ? b.offset : t.length;
      out.push({ id: list[k].block.id, text: cut(t.slice(from, to)), from, to });
      all += (k > i ? '\n' : '') + t.slice(from, to);
    }
    return { paragraphs: out, text: cut(all, 20000) };
  }

  // Text boxes anchored in paragraphs, addressed as writer.replaceTextBoxText takes them.
  const BOX_TYPES = new Set(['shape', 'textBox', 'textbox']);
  function textBoxesOf(model) {
    const out = [];
    for (const { block } of paragraphs(model)) {
      (block.runs ?? []).forEach((run, runIndex) => {
        if (out.length >= 200 || !BOX_TYPES.has(run?.type) || !Array.isArray(run.blocks)) return;
        const paras = run.blocks.filter((b) => b?.type === 'paragraph');
        if (!paras.length) return;
        out.push({ paragraphId: block.id, runIndex, text: cut(paras.map(paragraphText).join('\n')), editable: run.locked !== true });
      });
    }
    return out;
  }

  const tools = {
    'doc.info': {
      description: 'Document name, saved state, read-only state, revision, pages, paragraphs.',
      params: obj({}),
      mutating: false,
      run: () => ({
        product: 'writer', name: st.name, saved: !st.dirty, readOnly: internal.readOnly(), revision: internal.token(),
        pages: view.pageCount(), paragraphs: internal.countParagraphs(), trackChanges: !!st.model?.trackChanges,
      }),
    },
    'doc.read': {
      description: 'Read paragraphs (with ids and exact text), tables and styles.',
      params: obj({ limit: { type: 'integer', minimum: 1, maximum: 500 }, fromParagraphId: ID }),
      mutating: false,
      run(args) {
        const model = need();
        const limit = args.limit ?? 100;
        const list = [...paragraphs(model)];
        let start = 0;
        if (args.fromParagraphId !== undefined) {
          start = list.findIndex((p) => p.block.id === args.fromParagraphId);
          if (start < 0) throw toolError('fromParagraphId 문단이 없습니다.', -32602);
        }
        const slice = list.slice(start, start + limit);
        const truncated = start + limit < list.length;
        return {
          product: 'writer',
          filename: st.name,
          readOnly: internal.readOnly(),
          page: model.page ?? null,
          pageEditable: model.pageEditable !== false,
          layoutPages: view.pageCount(),
          revision: internal.token(),
          count: list.length,
          tables: tablesOf(model),
          textBoxes: textBoxesOf(model),
          styles: (model.styles ?? []).slice(0, 100).map((s) => ({ id: s.id, name: s.name ?? s.id })),
          paragraphs: slice.map(describeParagraph),
          from: slice[0]?.block.id ?? null,
          truncated,
          nextFromParagraphId: truncated ? list[start + limit].block.id : null,
          selection: selectionInfo(),
        };
      },
    },
    'doc.selection': {
      description: 'The selected text by paragraph, or null.',
      params: obj({}),
      mutating: false,
      run: () => (st.model ? selectionInfo() : null),
    },
    'doc.capture': {
      description: 'The laid-out page as a PNG (base64), at most 2048 px wide and high.',
      params: obj({ page: { type: 'integer', minimum: 0, maximum: 9999 }, scale: { type: 'number', minimum: 0.1, maximum: 2 } }),
      mutating: false,
      async run(args) {
        need();
        const page = args.page ?? 0;
        const last = view.pageCount() - 1;
        if (page > last) throw toolError(`쪽 번호는 0–${last} 입니다.`, -32602);
        const shot = await view.capture(page, args.scale ?? 1);
        if (!shot) throw toolError(`쪽 번호는 0–${last} 입니다.`, -32602);
        return { page, width: shot.width, height: shot.height, mimeType: 'image/png', base64: shot.base64 };
      },
    },
    'doc.reveal': {
      description: 'Scroll to and select a paragraph, table or page.',
      params: obj({ target: obj({ kind: { type: 'string', enum: ['paragraph', 'table', 'page'] }, id: { type: ['string', 'integer'] } }, ['kind', 'id']) }, ['target']),
      mutating: false,
      run({ target }) {
        need();
        if (target.kind === 'page') {
          const sheet = view.sheets()[Number(target.id)];
          if (!sheet) throw toolError('쪽이 없습니다.', -32602);
          sheet.scrollIntoView?.({ block: 'start' });
          return { revealed: true };
        }
        let id = String(target.id);
        if (target.kind === 'table') {
          const table = tablesOf(st.model).find((t) => t.id === id);
          if (!table) throw toolError('표가 없습니다.', -32602);
          id = table.cells[0]?.[0]?.id ?? id;
        }
        paragraphOf(id);
        api.select(id, 0, 0);
        const el = view.blockEl(id);
        el?.classList.add('kw-flash');
        setTimeout(() => el?.classList.remove('kw-flash'), 1300);
        return { revealed: true };
      },
    },
    'view.search': {
      description: 'Find text as the navigation pane does and highlight it; an empty query clears.',
      params: obj({ query: { type: 'string', maxLength: 500 } }, ['query']),
      mutating: false,
      run: ({ query }) => api.search(query),
    },
    'writer.replaceText': {
      description: 'Replace a range of one paragraph (the whole paragraph without from/to). Line feeds start new paragraphs.',
      params: obj({
        paragraphId: ID,
        expectedText: { type: 'string', maxLength: 20000 },
        replacement: { type: 'string', maxLength: 20000 },
        from: { type: 'integer', minimum: 0 },
        to: { type: 'integer', minimum: 0 },
      }, ['paragraphId', 'expectedText', 'replacement']),
      mutating: true,
      run(args) {
        const found = paragraphOf(args.paragraphId);
        const text = expect(found, args.expectedText);
        if (args.replacement.includes('\u0000')) throw toolError('replacement 에 NUL 문자를 넣을 수 없습니다.', -32602);
        const from = args.from ?? 0;
        const to = args.to ?? text.length;
        if (from > to || to > text.length) throw toolError('from/to 범위가 문단 밖입니다.', -32602);
        const sel = { start: { id: found.block.id, offset: from }, end: { id: found.block.id, offset: to } };
        let model;
        let selection;
        if (typeof ops.insertMultiline === 'function' && args.replacement.includes('\n')) {
          // Refuses a range holding anything but text before any change.
          replaceParagraphText(found.block, from, to, '');
          const out = ops.insertMultiline(st.model, sel, args.replacement);
          model = out.model;
          selection = out.selection;
        } else {
          const lines = args.replacement.split(/\r?\n/);
          const block = replaceParagraphText(found.block, from, to, lines[0]);
          model = replaceAt(st.model, found.path, block);
          selection = { start: { id: found.block.id, offset: from }, end: { id: found.block.id, offset: from + lines[0].length } };
          if (lines.length > 1) throw toolError('줄 바꿈을 넣을 수 없습니다.', -32602);
        }
        const changed = apply(model, selection);
        return { changed, selection, targets: [targetOf(found.block.id, 'paragraph', { before: cut(text, 2000), after: cut(paragraphText(findParagraph(st.model, found.block.id)?.block ?? found.block), 2000) })] };
      },
    },
    'writer.setParagraphStyle': {
      description: 'Apply one of the document styles to a paragraph.',
      params: obj({ paragraphId: ID, expectedText: { type: 'string' }, styleId: { type: 'string', minLength: 1, maxLength: 200 }, pageBreakBefore: { type: 'boolean' } }, ['paragraphId', 'expectedText', 'styleId']),
      mutating: true,
      run(args) {
        const found = paragraphOf(args.paragraphId);
        expect(found, args.expectedText);
        if (!(st.model.styles ?? []).some((s) => s.id === args.styleId)) throw toolError('이 문서에 없는 스타일입니다.', -32602);
        const para = { ...(found.block.para ?? {}), style: args.styleId };
        if (args.pageBreakBefore !== undefined) {
          if (args.pageBreakBefore) para.pageBreakBefore = true;
          else delete para.pageBreakBefore;
        }
        const same = JSON.stringify(para) === JSON.stringify(found.block.para ?? {});
        const changed = same ? false : apply(replaceAt(st.model, found.path, { ...found.block, para }));
        return { paragraphId: found.block.id, styleId: args.styleId, pageBreakBefore: !!para.pageBreakBefore, changed, targets: [targetOf(found.block.id)] };
      },
    },
    'writer.formatParagraph': {
      description: 'Alignment, line spacing, space before/after and keep options of a paragraph.',
      params: obj({
        paragraphId: ID,
        expectedText: { type: 'string' },
        format: obj({
          align: { type: 'string', enum: ['left', 'center', 'right', 'justify'] },
          line: { type: 'number', minimum: 1, maximum: 3 },
          before: { type: 'number', minimum: 0, maximum: 200 },
          after: { type: 'number', minimum: 0, maximum: 200 },
          keepNext: { type: 'boolean' },
          keepLines: { type: 'boolean' },
        }),
      }, ['paragraphId', 'expectedText', 'format']),
      mutating: true,
      run(args) {
        const found = paragraphOf(args.paragraphId);
        expect(found, args.expectedText);
        const f = args.format;
        const para = { ...(found.block.para ?? {}) };
        if (f.align) para.align = f.align === 'justify' ? 'both' : f.align;
        if (f.line !== undefined || f.before !== undefined || f.after !== undefined) {
          const spacing = { ...(para.spacing ?? {}) };
          if (f.line !== undefined) Object.assign(spacing, { line: f.line, lineRule: 'auto' });
          if (f.before !== undefined) spacing.before = f.before;
          if (f.after !== undefined) spacing.after = f.after;
          para.spacing = spacing;
        }
        if (f.keepNext !== undefined) para.keepNext = f.keepNext;
        if (f.keepLines !== undefined) para.keepLines = f.keepLines;
        apply(replaceAt(st.model, found.path, { ...found.block, para }));
        return { paragraphId: found.block.id, para, targets: [targetOf(found.block.id)] };
      },
    },
    'writer.formatText': {
      description: 'Character format of a range of one paragraph.',
      params: obj({
        paragraphId: ID,
        expectedText: { type: 'string' },
        from: { type: 'integer', minimum: 0 },
        to: { type: 'integer', minimum: 0 },
        marks: obj({
          font: { type: 'string', minLength: 1, maxLength: 80 }, size: { type: 'number', minimum: 6, maximum: 72 }, color: COLOR,
          highlight: { type: 'string', maxLength: 20 }, bold: { type: 'boolean' }, italic: { type: 'boolean' }, underline: { type: 'boolean' },
          strike: { type: 'boolean' }, sup: { type: 'boolean' }, sub: { type: 'boolean' },
        }),
      }, ['paragraphId', 'expectedText', 'marks']),
      mutating: true,
      run(args) {
        if (typeof ops.formatTextExact !== 'function') throw toolError('글자 서식 도구를 쓸 수 없습니다.', -32001);
        const found = paragraphOf(args.paragraphId);
        const out = ops.formatTextExact(st.model, args.paragraphId, args.expectedText, args.marks, args.from, args.to);
        const changed = out.changed === false ? false : apply(out.model);
        return { paragraphId: found.block.id, from: out.from, to: out.to, changed, marks: args.marks, targets: [targetOf(found.block.id)] };
      },
    },
    'writer.insertParagraphs': {
      description: 'Insert new body paragraphs after a body paragraph.',
      params: obj({
        afterParagraphId: ID,
        expectedText: { type: 'string' },
        paragraphs: { type: 'array', minItems: 1, maxItems: 50, items: obj({ text: { type: 'string', maxLength: 20000 }, styleId: { type: 'string', maxLength: 200 } }, ['text']) },
      }, ['afterParagraphId', 'expectedText', 'paragraphs']),
      mutating: true,
      run(args) {
        const found = paragraphOf(args.afterParagraphId);
        if (found.inTable) throw toolError('표 안의 문단 뒤에는 넣을 수 없습니다.', -32602);
        expect(found, args.expectedText);
        const styles = new Set((st.model.styles ?? []).map((s) => s.id));
        const ids = [];
        let n = st.revision * 1000 + Date.now() % 1000;
        const used = new Set([...paragraphs(st.model)].map((p) => p.block.id));
        const made = args.paragraphs.map((p) => {
          if (/[\n\r\u0000]/.test(p.text)) throw toolError('문단 text 에 줄 바꿈이나 NUL 을 넣을 수 없습니다.', -32602);
          if (p.styleId && !styles.has(p.styleId)) throw toolError('이 문서에 없는 스타일입니다.', -32602);
          let id;
          do id = `a${(n++).toString(36)}`;
          while (used.has(id));
          used.add(id);
          ids.push(id);
          const style = p.styleId ?? (styles.has('Normal') ? 'Normal' : undefined);
          return { id, type: 'paragraph', para: style ? { style } : {}, runs: p.text ? [{ type: 'text', text: p.text, marks: {} }] : [] };
        });
        const model = replaceAt(st.model, found.path, [found.block, ...made]);
        apply(model);
        return { paragraphIds: ids, targets: ids.map((id) => targetOf(id, 'paragraph', { isNew: true })) };
      },
    },
    'writer.setPageLayout': {
      description: 'Page margins and size in millimetres; expectedPage is the page exactly as read.',
      params: obj({
        expectedPage: { type: 'object' },
        marginsMm: obj({ top: MM(0, 150), bottom: MM(0, 150), left: MM(0, 150), right: MM(0, 150) }),
        sizeMm: obj({ width: MM(50, 600), height: MM(50, 600) }),
      }, ['expectedPage']),
      mutating: true,
      run(args) {
        const model = need();
        if (model.pageEditable === false) throw toolError('이 문서의 쪽 여백은 바꿀 수 없습니다.', -32040);
        if (canonical(args.expectedPage) !== canonical(model.page ?? null)) throw toolError('쪽 설정이 바뀌었습니다. 다시 읽고 편집해 주세요.', -32030, { currentPage: model.page ?? null });
        const pt = (mm) => Math.round((mm * 72) / 25.4 * 20) / 20;
        const page = { ...(model.page ?? {}), margins: { ...(model.page?.margins ?? {}) } };
        if (args.sizeMm) {
          if (args.sizeMm.width !== undefined) page.width = pt(args.sizeMm.width);
          if (args.sizeMm.height !== undefined) page.height = pt(args.sizeMm.height);
        }
        for (const side of ['top', 'bottom', 'left', 'right']) if (args.marginsMm?.[side] !== undefined) page.margins[side] = pt(args.marginsMm[side]);
        // Keep a usable body: at least 72 pt across and down.
        if (page.width - (page.margins.left ?? 0) - (page.margins.right ?? 0) < 72 || page.height - (page.margins.top ?? 0) - (page.margins.bottom ?? 0) < 72) {
          throw toolError('본문 영역이 너무 좁아집니다.', -32602);
        }
        const sections = Array.isArray(model.sections) && model.sections.length === 1 ? [{ ...model.sections[0], page }] : model.sections;
        apply({ ...model, page, sections });
        return { page, targets: [{ kind: 'page', id: '0' }] };
      },
    },
    'writer.insertTable': {
      description: 'Insert a filled table after a body paragraph; the first row is the header.',
      params: obj({
        afterParagraphId: ID,
        expectedText: { type: 'string' },
        cells: { type: 'array', minItems: 1, maxItems: 50, items: { type: 'array', minItems: 1, maxItems: 20, items: { type: 'string', maxLength: 4000 } } },
        design: { type: 'object' },
      }, ['afterParagraphId', 'expectedText', 'cells']),
      mutating: true,
      run(args) {
        const found = paragraphOf(args.afterParagraphId);
        if (found.inTable) throw toolError('표 안의 문단 뒤에는 넣을 수 없습니다.', -32602);
        expect(found, args.expectedText);
        const columns = args.cells[0].length;
        if (!args.cells.every((r) => r.length === columns)) throw toolError('모든 행의 칸 수가 같아야 합니다.', -32602);
        const design = args.design ?? {};
        if (design.columnWidths !== undefined && (!Array.isArray(design.columnWidths) || design.columnWidths.length !== columns || !design.columnWidths.every((w) => typeof w === 'number' && w > 0 && w <= 1000))) {
          throw toolError('columnWidths 는 칸마다 0보다 크고 1000 이하인 값이어야 합니다.', -32602);
        }
        const model = st.model;
        const page = model.page ?? { width: 612, margins: { left: 72, right: 72 } };
        const body = (page.width ?? 612) - (page.margins?.left ?? 72) - (page.margins?.right ?? 72);
        const pct = typeof design.widthPct === 'number' ? Math.min(100, Math.max(5, design.widthPct)) : 100;
        const grid = columnWidths(args.cells, body * (pct / 100), design.columnWidths);
        const used = new Set([...paragraphs(model)].map((p) => p.block.id).concat((model.blocks ?? []).map((b) => b.id)));
        let n = 1;
        const fresh = (prefix) => {
          let id;
          do id = `${prefix}${(Date.now() % 100000).toString(36)}${n++}`;
          while (used.has(id));
          used.add(id);
          return id;
        };
        // The model keeps a fill as `shading`, six hex digits.
        const shading = (/^#[0-9a-f]{6}$/i.test(design.headerFill ?? '') ? design.headerFill : '#DAE9E3').slice(1).toUpperCase();
        const rows = args.cells.map((row, r) => ({
          row: r === 0 ? { header: true } : {},
          cells: row.map((text, c) => ({
            cell: { width: { type: 'dxa', value: grid[c] }, ...(r === 0 ? { shading } : {}) },
            blocks: [{ id: fresh('t'), type: 'paragraph', para: {}, runs: text ? [{ type: 'text', text, marks: r === 0 ? { bold: true } : {} }] : [] }],
          })),
        }));
        const table = { id: fresh('tb'), type: 'table', table: { grid, layout: 'fixed', width: { type: 'pct', value: 100 } }, rows };
        apply(replaceAt(model, found.path, [found.block, table]));
        return { tableId: table.id, rows: rows.length, columns, targets: [{ kind: 'table', id: table.id, isNew: true }] };
      },
    },
    'writer.insertObject': {
      description: 'Insert a picture (PNG, JPEG or GIF data URL) as a new centred paragraph after a body paragraph.',
      params: obj({
        afterParagraphId: ID,
        expectedText: { type: 'string' },
        type: { type: 'string', enum: ['image', 'chart'] },
        alt: { type: 'string', minLength: 1, maxLength: 500 },
        width: { type: 'number', minimum: 16, maximum: 1200 },
        height: { type: 'number', minimum: 16, maximum: 1200 },
        src: { type: 'string', maxLength: 8_000_000 },
        chart: { type: 'object' },
      }, ['afterParagraphId', 'expectedText', 'type', 'alt', 'width', 'height']),
      mutating: true,
      async run(args) {
        if (args.type !== 'image') throw toolError('차트 삽입은 이 편집기에서 지원하지 않습니다.', -32602);
        const found = paragraphOf(args.afterParagraphId);
        if (found.inTable) throw toolError('표 안의 문단 뒤에는 넣을 수 없습니다.', -32602);
        expect(found, args.expectedText);
        const m = /^data:image\/(png|jpeg|gif);base64,([A-Za-z0-9+/=]+)$/.exec(args.src ?? '');
        if (!m) throw toolError('src 는 PNG·JPEG·GIF data URL 이어야 합니다.', -32602);
        if (m[2].length * 0.75 > 10 * 1024 * 1024) throw toolError('그림은 10 MiB 이하여야 합니다.', -32602);
        const page = st.model.page ?? {};
        const bodyPx = ((page.width ?? 612) - (page.margins?.left ?? 72) - (page.margins?.right ?? 72)) / 0.75;
        if (args.width > bodyPx + 0.5) throw toolError('그림 너비가 본문 너비를 넘습니다.', -32602);
        await checkPicture(m, args.width, args.height);
        const before = internal.token();
        const used = new Set([...paragraphs(st.model)].map((p) => p.block.id));
        let id;
        let n = 1;
        do id = `img${(Date.now() % 100000).toString(36)}${n++}`;
        while (used.has(id));
        const run = { type: 'image', src: args.src, alt: args.alt, descr: args.alt, width: args.width * 0.75, height: args.height * 0.75, marks: {} };
        const block = { id, type: 'paragraph', para: { align: 'center' }, runs: [run] };
        if (internal.token() !== before) throw toolError('그림을 읽는 동안 문서가 바뀌었습니다.', -32030);
        const again = paragraphOf(args.afterParagraphId);
        apply(replaceAt(st.model, again.path, [again.block, block]));
        return { paragraphId: id, type: 'image', width: args.width, height: args.height, targets: [{ kind: 'paragraph', id, isNew: true }] };
      },
    },
    'writer.replaceTextBoxText': {
      description: 'Replace text inside one text box paragraph (offsets into the box text, its paragraphs joined by line feeds); shape and position are kept.',
      params: obj({
        paragraphId: ID,
        runIndex: { type: 'integer', minimum: 0, maximum: 100000 },
        expectedText: { type: 'string', maxLength: 20000 },
        replacement: { type: 'string', maxLength: 20000 },
        from: { type: 'integer', minimum: 0 },
        to: { type: 'integer', minimum: 0 },
      }, ['paragraphId', 'runIndex', 'expectedText', 'replacement']),
      mutating: true,
      run(args) {
        const found = paragraphOf(args.paragraphId);
        let out;
        try {
          out = ops.replaceTextBoxText(st.model, found.block.id, args.runIndex, args.expectedText, args.replacement, args.from, args.to);
        } catch (e) {
          if (e?.code === 'TEXT_CHANGED') {
            const box = found.block.runs?.[args.runIndex];
            const text = Array.isArray(box?.blocks) ? box.blocks.filter((b) => b?.type === 'paragraph').map(paragraphText).join('\n') : '';
            throw toolError(e.message, -32030, { paragraphId: found.block.id, runIndex: args.runIndex, currentText: cut(text) });
          }
          throw toolError(e.message, -32602);
        }
        const changed = out.changed ? apply(out.model) : false;
        return { changed, paragraphId: found.block.id, runIndex: args.runIndex, text: cut(out.text), targets: [targetOf(found.block.id)] };
      },
    },
    'writer.composeBody': {
      description: 'Insert new body blocks (paragraphs, tables, pictures) after one body block, or replace a contiguous range of at most 64 body blocks, as one undo step. expectedBlocks carries writer.readBody evidence of the anchor block or of exactly the replaced range.',
      params: obj({
        target: obj({ afterBlockId: ID, fromBlockId: ID, toBlockId: ID }),
        expectedBlocks: { type: 'array', minItems: 1, maxItems: 64, items: obj({ id: ID, blockSha256: { type: 'string', pattern: '^[0-9a-f]{64}$' } }, ['id', 'blockSha256']) },
        blocks: { type: 'array', minItems: 1, maxItems: 64, items: { type: 'object', maxProperties: 20 } },
        pageLayout: obj({
          marginsMm: obj({ top: MM(0, 150), bottom: MM(0, 150), left: MM(0, 150), right: MM(0, 150) }),
          sizeMm: obj({ width: MM(50, 600), height: MM(50, 600) }),
        }),
      }, ['target', 'expectedBlocks', 'blocks']),
      mutating: true,
      async run(args) {
        const prepared = await preflight(() => prepareCompose(args));
        // Nothing may have changed the body while pictures were read.
        if (st.model?.blocks !== prepared.blocks) throw toolError('본문 상태가 바뀌었습니다. 다시 읽고 편집해 주세요.', -32030);
        apply(prepared.model);
        return {
          createdBlocks: prepared.created,
          separatorIds: prepared.created.filter((b) => b.separator).map((b) => b.id),
          removedIds: prepared.removedIds,
          page: prepared.model.page ?? null,
          changed: true,
          targets: prepared.created.map((b) => targetOf(b.id, b.kind === 'table' ? 'table' : 'paragraph', { isNew: true })),
        };
      },
    },
    'writer.readBody': {
      description: 'Top-level blocks with their evidence hashes.',
      params: obj({ fromBlockId: ID, limit: { type: 'integer', minimum: 1, maximum: 64 } }),
      mutating: false,
      async run(args) {
        const model = need();
        const rev = internal.token();
        const blocks = model.blocks ?? [];
        let start = 0;
        if (args.fromBlockId !== undefined) {
          start = blocks.findIndex((b) => b.id === args.fromBlockId);
          if (start < 0) throw toolError('fromBlockId 블록이 없습니다.', -32602);
        }
        const limit = args.limit ?? 64;
        const slice = blocks.slice(start, start + limit);
        const out = [];
        for (let i = 0; i < slice.length; i++) {
          const b = slice[i];
          const item = { id: b.id, bodyIndex: start + i, kind: b.type, blockSha256: await sha256Hex(canonical(b)) };
          if (b.type === 'paragraph') {
            const t = paragraphText(b);
            item.text = cut(t);
            item.textTruncated = t.length > TEXT_LIMIT;
          } else if (b.type === 'table') {
            item.rows = (b.rows ?? []).length;
            item.columns = Math.max(0, ...(b.rows ?? []).map((r) => (r.cells ?? []).length));
          }
          out.push(item);
        }
        if (internal.token() !== rev) throw toolError('본문을 읽는 동안 문서가 바뀌었습니다.', -32030);
        const truncated = start + limit < blocks.length;
        return { revision: rev, count: blocks.length, from: slice[0]?.id ?? null, blocks: out, truncated, nextBlockId: truncated ? blocks[start + limit].id : null, page: model.page ?? null };
      },
    },
  };


  // ---- body composition ----------------------------------------------------------------------
  const PROOF = Object.freeze({ version: 1, phase: 'preflight', nativeTool: 'writer.composeBody', nativeExecutionStarted: false, sideEffects: false });
  const COMPOSE_CELLS = 1000;
  const COMPOSE_CHARS = 120000;
  const LOCKED_RANGE = '이 범위에는 보존해야 하는 필드·잠긴 개체·중첩 구조가 있습니다. 지원하는 본문 범위를 선택하세요.';
  const PLAIN_RUNS = new Set(['text', 'tab', 'break']);

  /** Runs the preparation; its errors say that nothing was changed. */
  async function preflight(fn) {
    try {
      return await fn();
    } catch (e) {
      const mapped = mapToolError(e);
      mapped.data = { ...(mapped.data && typeof mapped.data === 'object' ? mapped.data : {}), nativeMutationProof: { ...PROOF } };
      throw mapped;
    }
  }

  // A paragraph that a replaced range may hold: text, tabs, line breaks and zero-length markers only.
  const plainParagraph = (b) => b?.type === 'paragraph' && (b.section === undefined || b.section === null)
    && (b.runs ?? []).every((r) => PLAIN_RUNS.has(r?.type) || ops.runLength(r) === 0);
  const plainTable = (t) => t?.type === 'table' && (t.rows ?? []).every((r) => (r.cells ?? []).every((c) => (c.blocks ?? []).every(plainParagraph)));

  function composeParagraph(spec, styles, where) {
    const text = typeof spec.text === 'string' ? spec.text : '';
    if (/\u0000/.test(text)) throw toolError(`${where}.text: NUL 문자를 넣을 수 없습니다.`, -32602);
    if (spec.styleId !== undefined && !styles.has(spec.styleId)) throw toolError('이 문서에 없는 스타일입니다.', -32602);
    const para = {};
    const style = spec.styleId ?? (styles.has('Normal') ? 'Normal' : undefined);
    if (style) para.style = style;
    const f = spec.format ?? {};
    if (f.align !== undefined) {
      if (!['left', 'center', 'right', 'justify'].includes(f.align)) throw toolError(`${where}.format.align: left, center, right, justify 중 하나여야 합니다.`, -32602);
      para.align = f.align === 'justify' ? 'both' : f.align;
    }
    const spacing = {};
    if (f.line !== undefined) {
      if (!(typeof f.line === 'number' && f.line >= 1 && f.line <= 3)) throw toolError(`${where}.format.line: 1–3 이어야 합니다.`, -32602);
      Object.assign(spacing, { line: f.line, lineRule: 'auto' });
    }
    for (const k of ['before', 'after']) {
      if (f[k] === undefined) continue;
      if (!(typeof f[k] === 'number' && f[k] >= 0 && f[k] <= 200)) throw toolError(`${where}.format.${k}: 0–200 이어야 합니다.`, -32602);
      spacing[k] = f[k];
      spacing[`${k}Auto`] = false;
    }
    if (Object.keys(spacing).length) para.spacing = spacing;
    for (const k of ['keepNext', 'keepLines']) if (typeof f[k] === 'boolean') para[k] = f[k];
    let marks = {};
    if (spec.marks !== undefined) {
      // The same checks as the character-format tool: a one-character probe paragraph takes them.
      const probe = { blocks: [{ id: 'probe', type: 'paragraph', para: {}, runs: [{ type: 'text', text: 'x', marks: {} }] }] };
      try {
        marks = ops.formatTextExact(probe, 'probe', 'x', spec.marks, 0, 1).model.blocks[0].runs[0].marks ?? {};
      } catch (e) {
        throw toolError(`${where}.marks: ${e.message}`, -32602);
      }
    }
    const runs = [];
    text.split(/\r?\n/).forEach((line, i) => {
      if (i) runs.push({ type: 'break', kind: 'line', marks: { ...marks } });
      line.split('\t').forEach((piece, j) => {
        if (j) runs.push({ type: 'tab', marks: { ...marks } });
        if (piece) runs.push({ type: 'text', text: piece, marks: { ...marks } });
      });
    });
    return { id: ops.newId('p'), type: 'paragraph', para, runs };
  }

  function composeTable(spec, bodyWidth, where) {
    const cells = spec.cells;
    if (!Array.isArray(cells) || !cells.length || cells.length > 100 || !cells.every((r) => Array.isArray(r) && r.length && r.length <= 40 && r.every((c) => typeof c === 'string' && c.length <= 4000))) {
      throw toolError(`${where}.cells: 1–100행 × 1–40열의 문자열이어야 합니다.`, -32602);
    }
    const columns = cells[0].length;
    if (!cells.every((r) => r.length === columns)) throw toolError(`${where}.cells: 모든 행의 칸 수가 같아야 합니다.`, -32602);
    const design = spec.design ?? {};
    if (design.columnWidths !== undefined && (!Array.isArray(design.columnWidths) || design.columnWidths.length !== columns || !design.columnWidths.every((w) => typeof w === 'number' && w > 0 && w <= 1000))) {
      throw toolError(`${where}.design.columnWidths: 칸마다 0보다 크고 1000 이하인 값이어야 합니다.`, -32602);
    }
    const pct = typeof design.widthPct === 'number' ? Math.min(100, Math.max(5, design.widthPct)) : 100;
    const grid = columnWidths(cells, bodyWidth * (pct / 100), design.columnWidths);
    const color = (v, d) => (/^#[0-9a-f]{6}$/i.test(v ?? '') ? v.slice(1).toUpperCase() : d);
    const headerFill = color(design.headerFill, 'DAE9E3');
    const border = { style: 'single', size: 0.5, color: color(design.borderColor, 'D3DDDA') };
    const fontSize = typeof design.fontSize === 'number' && design.fontSize >= 6 && design.fontSize <= 24 ? design.fontSize : 9.5;
    const font = typeof design.fontFamily === 'string' && design.fontFamily.length >= 1 && design.fontFamily.length <= 80 ? design.fontFamily : 'Arial';
    const texts = cells.map((r) => r.map((c) => [c]));
    for (const cp of Array.isArray(spec.cellParagraphs) ? spec.cellParagraphs : []) {
      if (!Number.isInteger(cp?.row) || !Number.isInteger(cp?.column) || !texts[cp.row]?.[cp.column] || !Array.isArray(cp.paragraphs) || !cp.paragraphs.length || !cp.paragraphs.every((t) => typeof t === 'string' && !/[\n\u0000]/.test(t))) {
        throw toolError(`${where}.cellParagraphs: {row, column, paragraphs} 가 표 안의 칸과 한 줄짜리 문단이어야 합니다.`, -32602);
      }
      texts[cp.row][cp.column] = cp.paragraphs;
    }
    const rows = cells.map((row, r) => ({
      id: ops.newId('row'),
      row: r === 0 ? { header: true } : {},
      cells: row.map((_, c) => ({
        id: ops.newId('cell'),
        cell: {
          width: { type: 'dxa', value: grid[c] },
          ...(r === 0 ? { shading: headerFill } : {}),
          borders: { top: { ...border }, bottom: { ...border }, left: { ...border }, right: { ...border } },
        },
        blocks: texts[r][c].map((t) => ({
          id: ops.newId('p'),
          type: 'paragraph',
          para: {},
          runs: t ? [{ type: 'text', text: t, marks: { font, size: fontSize, color: color(r === 0 ? design.headerTextColor : design.bodyTextColor, '172D33'), ...(r === 0 ? { bold: true } : {}) } }] : [],
        })),
      })),
    }));
    // Merges: the left cell takes the spans and widths of the cells it swallows, and their text.
    const merges = Array.isArray(spec.merges) ? spec.merges : [];
    if (merges.length > 100) throw toolError(`${where}.merges: 100개 이하여야 합니다.`, -32602);
    const mergesByRow = merges.slice().sort((a, b) => (b?.column ?? 0) - (a?.column ?? 0));
    for (const m of mergesByRow) {
      const row = rows[m?.row];
      if (!row || !Number.isInteger(m.column) || !Number.isInteger(m.colSpan) || m.colSpan < 2 || m.colSpan > 40 || m.column + m.colSpan > row.cells.length) {
        throw toolError(`${where}.merges: {row, column, colSpan 2–40} 가 표 안이어야 합니다.`, -32602);
      }
      const [left, ...rest] = row.cells.slice(m.column, m.column + m.colSpan);
      if (rest.some((c) => c.cell.gridSpan)) throw toolError(`${where}.merges: 병합이 겹칩니다.`, -32602);
      left.cell.gridSpan = m.colSpan;
      left.cell.width = { type: 'dxa', value: Math.round([left, ...rest].reduce((n, c) => n + c.cell.width.value, 0) * 20) / 20 };
      left.blocks = [...left.blocks, ...rest.flatMap((c) => c.blocks.filter((b) => b.runs.length))];
      row.cells.splice(m.column + 1, m.colSpan - 1);
    }
    const rowFormats = Array.isArray(spec.rowFormats) ? spec.rowFormats : [];
    rowFormats.forEach((f, r) => {
      if (!rows[r] || !f || typeof f !== 'object') return;
      if (typeof f.header === 'boolean') {
        if (f.header) rows[r].row.header = true;
        else delete rows[r].row.header;
      }
      if (typeof f.cantSplit === 'boolean') rows[r].row.cantSplit = f.cantSplit;
      if (typeof f.heightPt === 'number' && f.heightPt > 0 && f.heightPt <= 1000) {
        rows[r].row.height = f.heightPt;
        rows[r].row.heightRule = f.heightRule === 'exact' ? 'exact' : 'atLeast';
      }
    });
    const headers = rows.map((r) => r.row.header === true);
    if (headers.some((h, i) => h && i > 0 && !headers[i - 1])) throw toolError('머리글 행은 첫 행부터 연속되어야 합니다.', -32602);
    return { id: ops.newId('table'), type: 'table', table: { grid, layout: 'fixed', width: { type: 'pct', value: 100 } }, rows };
  }

  async function composeImage(spec, bodyPx, where) {
    const m = /^data:image\/(png|jpeg);base64,([A-Za-z0-9+/=]+)$/.exec(typeof spec.src === 'string' && spec.src.length <= 3_000_000 ? spec.src : '');
    if (!m) throw toolError(`${where}.src: 3,000,000자 이하의 PNG·JPEG data URL 이어야 합니다.`, -32602);
    const width = Number(spec.width);
    const height = Number(spec.height);
    if (!(width >= 16 && width <= 1200 && height >= 16 && height <= 1200)) throw toolError(`${where}: width·height 는 16–1200 이어야 합니다.`, -32602);
    if (width > bodyPx + 0.5) throw toolError('그림 너비가 본문 너비를 넘습니다.', -32602);
    const alt = typeof spec.alt === 'string' ? spec.alt.slice(0, 500) : '';
    await checkPicture(m, width, height);
    const run = { type: 'image', src: spec.src, alt, descr: alt, width: width * 0.75, height: height * 0.75, marks: {} };
    return { id: ops.newId('p'), type: 'paragraph', para: { align: 'center' }, runs: [run] };
  }

  /** The candidate model of a composeBody call, made before anything changes. */
  async function prepareCompose(args) {
    const model = need();
    const blocks = model.blocks ?? [];
    const indexOf = (id) => {
      const i = blocks.findIndex((b) => b?.id === id);
      if (i < 0) throw toolError(`본문 블록이 없습니다: ${id}`, -32602);
      return i;
    };
    const t = args.target;
    const after = t.afterBlockId !== undefined;
    if (after === (t.fromBlockId !== undefined || t.toBlockId !== undefined) || (!after && (t.fromBlockId === undefined || t.toBlockId === undefined))) {
      throw toolError('target 은 {afterBlockId} 또는 {fromBlockId, toBlockId} 여야 합니다.', -32602);
    }
    const from = after ? indexOf(t.afterBlockId) : indexOf(t.fromBlockId);
    const to = after ? from : indexOf(t.toBlockId);
    if (to < from) throw toolError('toBlockId 가 fromBlockId 앞에 있습니다.', -32602);
    if (to - from + 1 > 64) throw toolError('한 번에 바꿀 수 있는 본문 블록은 64개까지입니다.', -32602);
    const range = blocks.slice(from, to + 1);
    // The evidence: exactly the anchor block, or exactly the blocks of the range, as last read.
    const stale = () => toolError('본문 블록 상태가 바뀌었습니다. writer.readBody로 다시 읽으세요.', -32030);
    if (args.expectedBlocks.length !== range.length) throw stale();
    for (let i = 0; i < range.length; i++) {
      const want = args.expectedBlocks[i];
      if (want.id !== range[i].id || want.blockSha256 !== (await sha256Hex(canonical(range[i])))) throw stale();
    }
    if (!after && !range.every((b) => plainParagraph(b) || plainTable(b))) throw toolError(LOCKED_RANGE, -32602);
    // Limits over everything given.
    let cellCount = 0;
    let chars = 0;
    for (const b of args.blocks) {
      if (typeof b.text === 'string') chars += b.text.length;
      if (Array.isArray(b.cells)) for (const r of b.cells) if (Array.isArray(r)) for (const c of r) {
        cellCount++;
        if (typeof c === 'string') chars += c.length;
      }
    }
    if (cellCount > COMPOSE_CELLS || chars > COMPOSE_CHARS) throw toolError('본문 합성이 1000개 셀 또는 120000자 제한을 초과합니다.', -32602);
    // The page first: new tables and pictures fit the body of the page they land on.
    let page = model.page ?? null;
    if (args.pageLayout) {
      if (model.pageEditable === false) throw toolError('이 문서의 쪽 여백은 바꿀 수 없습니다.', -32040);
      const pt = (mm) => Math.round(((mm * 72) / 25.4) * 20) / 20;
      page = { ...(page ?? {}), margins: { ...(page?.margins ?? {}) } };
      if (args.pageLayout.sizeMm?.width !== undefined) page.width = pt(args.pageLayout.sizeMm.width);
      if (args.pageLayout.sizeMm?.height !== undefined) page.height = pt(args.pageLayout.sizeMm.height);
      for (const side of ['top', 'bottom', 'left', 'right']) if (args.pageLayout.marginsMm?.[side] !== undefined) page.margins[side] = pt(args.pageLayout.marginsMm[side]);
      if ((page.width ?? 612) - (page.margins.left ?? 72) - (page.margins.right ?? 72) < 72 || (page.height ?? 792) - (page.margins.top ?? 72) - (page.margins.bottom ?? 72) < 72) {
        throw toolError('본문 영역이 너무 좁아집니다.', -32602);
      }
    }
    const bodyWidth = (page?.width ?? 612) - (page?.margins?.left ?? 72) - (page?.margins?.right ?? 72);
    const styles = new Set((model.styles ?? []).map((s) => s.id));
    const made = [];
    for (let i = 0; i < args.blocks.length; i++) {
      const spec = args.blocks[i];
      const where = `params.blocks[${i}]`;
      if (spec.kind === 'paragraph') made.push(composeParagraph(spec, styles, where));
      else if (spec.kind === 'table') made.push(composeTable(spec, bodyWidth, where));
      else if (spec.kind === 'image') made.push(await composeImage(spec, bodyWidth / 0.75, where));
      else throw toolError(`${where}.kind: paragraph, table, image 중 하나여야 합니다.`, -32602);
    }
    // A table is never followed straight by another table, nor left without a paragraph after it.
    const created = [];
    const out = [];
    const next = blocks[to + 1];
    made.forEach((b, i) => {
      out.push(b);
      created.push({ id: b.id, kind: b.type === 'table' ? 'table' : b.runs?.[0]?.type === 'image' ? 'image' : 'paragraph', separator: false });
      const following = i + 1 < made.length ? made[i + 1] : next;
      if (b.type === 'table' && (!following || following.type === 'table')) {
        const sep = { id: ops.newId('p'), type: 'paragraph', para: styles.has('Normal') ? { style: 'Normal' } : {}, runs: [] };
        out.push(sep);
        created.push({ id: sep.id, kind: 'paragraph', separator: true });
      }
    });
    const body = after ? [...blocks.slice(0, to + 1), ...out, ...blocks.slice(to + 1)] : [...blocks.slice(0, from), ...out, ...blocks.slice(to + 1)];
    let candidate = { ...model, blocks: body };
    if (args.pageLayout) {
      candidate.page = page;
      if (Array.isArray(model.sections) && model.sections.length === 1) candidate.sections = [{ ...model.sections[0], page }];
    }
    // Comments anchored in removed paragraphs go with them.
    const removed = after ? [] : range;
    if (removed.length && typeof ops.syncComments === 'function') candidate = ops.syncComments(candidate);
    return { model: candidate, blocks, created, removedIds: removed.map((b) => b.id) };
  }

  if (typeof ops.tableRowSnapshot === 'function') {
    const tableOf = (id) => {
      const t = (function find(blocks) {
        for (const b of blocks) {
          if (b?.type !== 'table') continue;
          if (b.id === id) return b;
          for (const r of b.rows ?? []) for (const c of r.cells ?? []) {
            const hit = find(c.blocks ?? []);
            if (hit) return hit;
          }
        }
        return null;
      })(need().blocks ?? []);
      if (!t) throw toolError('표가 없습니다.', -32602);
      return t;
    };
    const tableTool = (name, description, props, required, call) => {
      tools[name] = {
        description,
        params: obj({ tableId: ID, rowIndex: { type: 'integer', minimum: 0, maximum: 10000 }, ...props }, ['tableId', 'rowIndex', ...required]),
        mutating: true,
        run(args) {
          tableOf(args.tableId);
          const out = call(args);
          apply(out.model);
          return { ...(out.result ?? {}), targets: [targetOf(args.tableId, 'table')] };
        },
      };
    };
    tools['writer.readTable'] = {
      description: 'Exact current row and cell states that the table tools take back.',
      params: obj({
        tableId: ID,
        rowIndex: { type: 'integer', minimum: 0, maximum: 10000 },
        cellIndex: { type: 'integer', minimum: 0, maximum: 10000 },
        fromRow: { type: 'integer', minimum: 0, maximum: 10000 },
        limit: { type: 'integer', minimum: 1, maximum: 20 },
      }, ['tableId']),
      mutating: false,
      run(args) {
        if (args.cellIndex !== undefined && args.rowIndex === undefined) throw toolError('cellIndex 는 rowIndex 와 함께 주세요.', -32602);
        const t = tableOf(args.tableId);
        const rows = t.rows ?? [];
        const from = args.rowIndex ?? args.fromRow ?? 0;
        const limit = args.rowIndex !== undefined ? 1 : args.limit ?? 5;
        const picked = rows.slice(from, from + limit);
        return {
          tableId: t.id,
          geometry: { grid: t.table?.grid ?? [] },
          rowCount: rows.length,
          fromRow: from,
          truncated: from + limit < rows.length,
          rows: picked.map((r, k) => ({
            rowIndex: from + k,
            preimage: ops.tableRowSnapshot(r),
            cells: (r.cells ?? []).map((c, ci) => ({ cellIndex: ci, preimage: ops.tableCellSnapshot(c) })).filter((c) => args.cellIndex === undefined || c.cellIndex === args.cellIndex),
          })),
        };
      },
    };
    const CELL = { cellIndex: { type: 'integer', minimum: 0, maximum: 10000 } };
    tableTool('writer.formatTableCell', 'One cell’s fill, alignment, wrapping, margins and borders.', { ...CELL, expectedCell: { type: 'string' }, format: { type: 'object' } }, ['cellIndex', 'expectedCell', 'format'],
      (a) => ops.formatTableCell(st.model, a.tableId, a.rowIndex, a.cellIndex, a.expectedCell, a.format));
    tableTool('writer.formatTableRow', 'Row height, repeated header and no split.', { expectedRow: { type: 'string' }, format: { type: 'object' } }, ['expectedRow', 'format'],
      (a) => ops.formatTableRow(st.model, a.tableId, a.rowIndex, a.expectedRow, a.format));
    tableTool('writer.mergeTableCellsRight', 'Merge a cell with its right neighbour.', { ...CELL, expectedLeft: { type: 'string' }, expectedRight: { type: 'string' } }, ['cellIndex', 'expectedLeft', 'expectedRight'],
      (a) => ops.mergeTableCellsRight(st.model, a.tableId, a.rowIndex, a.cellIndex, { left: a.expectedLeft, right: a.expectedRight }));
    tableTool('writer.splitTableCell', 'Split a horizontally merged cell.', { ...CELL, expectedCell: { type: 'string' } }, ['cellIndex', 'expectedCell'],
      (a) => ops.splitTableCell(st.model, a.tableId, a.rowIndex, a.cellIndex, a.expectedCell));
  }

  /** Runs a tool by name without the channel's checks (the adapter's read/selection). */
  async function run(name, args) {
    const tool = tools[name];
    if (!tool) throw toolError(`없는 도구입니다: ${name}`, -32601);
    try {
      return await tool.run(args ?? {});
    } catch (e) {
      throw mapToolError(e);
    }
  }

  /** The tool as the editor handle lists it: parameter checks, requestId dropped, read-only refused. */
  function wrap(name) {
    const tool = tools[name];
    return {
      description: tool.description,
      params: tool.params,
      mutating: tool.mutating,
      async run(args) {
        if (!args || typeof args !== 'object' || Array.isArray(args)) throw toolError('params 는 객체여야 합니다.', -32602);
        const { requestId, ...rest } = args;
        const problem = validate(tool.params, rest);
        if (problem) throw toolError(problem, -32602);
        if (tool.mutating && internal.readOnly()) throw toolError('읽기 전용 문서입니다.', -32040);
        return run(name, rest);
      },
    };
  }

  Object.defineProperty(tools, 'run', { value: run, enumerable: false });
  Object.defineProperty(tools, 'wrap', { value: wrap, enumerable: false });
  return tools;
}
// i18n-skip-end
