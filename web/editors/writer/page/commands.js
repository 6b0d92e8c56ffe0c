// The ribbon's editing commands: each reads the caret or selection, asks for values where it needs
// them, and commits one editing operation on the model (so that undo takes it back in one step).
import * as ops from '../ops/index.js';
import { findParagraph } from '../host/model.js';

const HEADING = /^(heading|제목)\s*(\d)$/i;
// Highlight colours as the file format names them.
const HIGHLIGHTS = [['', '없음'], ['yellow', '노랑'], ['green', '초록'], ['cyan', '하늘색'], ['magenta', '분홍'], ['red', '빨강'], ['lightGray', '회색']];
// The colours the ribbon's one-click buttons apply.
const TEXT_COLOR = '#FF0000';
const MARKER = 'yellow';
// Cell fills offered by the cell dialog, as the file stores them.
const CELL_FILLS = [['', '없음'], ['D9D9D9', '회색'], ['DEEAF6', '하늘색'], ['E2EFD9', '연두색'], ['FFF2CC', '노랑'], ['FBE4D5', '살구색']];
// Paper sizes in points, portrait.
const PAPER = { a4: [595.3, 841.9], letter: [612, 792], legal: [612, 1008], a3: [841.9, 1190.55], b5: [515.9, 728.5] };

/** The heading level (1-9) of a paragraph, or 0. */
export function headingLevel(block, model) {
  const level = block?.para?.outlineLevel;
  if (typeof level === 'number' && level >= 0 && level < 9) return level + 1;
  const id = String(block?.para?.style ?? '');
  const style = (model?.styles ?? []).find((s) => s?.id === id);
  const m = HEADING.exec(id) ?? HEADING.exec(String(style?.name ?? ''));
  if (m) return Number(m[2]);
  return /^title$/i.test(id) ? 1 : 0;
}

/**
 * ctx: {doc, st, internal, structural(fn), commitModel(model, selection), selection(), formDialog,
 * dialog, toast, pane, el, showFind, applySelection}.
 */
export function createCommands(ctx) {
  const { st, structural, formDialog, toast } = ctx;

  // The table cell that holds the caret: {table, tableId, row, cell}, or null.
  function caretCell(model, sel) {
    const found = sel && findParagraph(model, sel.start.id);
    if (!found || found.path.length < 4) return null;
    const p = found.path;
    let blocks = model.blocks;
    let table = null;
    for (let i = 0; i + 3 < p.length; i += 4) {
      table = blocks?.[p[i]];
      blocks = table?.rows?.[p[i + 1]]?.cells?.[p[i + 2]]?.blocks;
    }
    const n = p.length;
    if (!table || table.type !== 'table') return null;
    return { table, tableId: table.id, row: p[n - 3], cell: p[n - 2] };
  }

  const withCell = (fn) => structural((m, s) => {
    const at = caretCell(m, s);
    if (!at) throw new Error('표 안에 커서를 두고 실행해 주세요.');
    const out = fn(m, at);
    return out?.model ? { model: out.model, at: s.start, keep: s } : null;
  });

  const format = (patch) => structural((m, s) => {
    const out = ops.formatSelection(m, s, patch);
    return out?.model && out.model !== m ? { model: out.model, at: s.end, keep: s } : null;
  });

  const paragraphs = (patch) => structural((m, s) => {
    const out = ops.setParagraphs(m, s, patch);
    return out?.model && out.model !== m ? { model: out.model, at: s.end, keep: s } : null;
  });

  // Marks at the caret (the run in front of it), for the dialogs' starting values.
  function marksAt(sel) {
    const found = sel && findParagraph(st.model, sel.start.id);
    if (!found) return {};
    let off = 0;
    let marks = {};
    for (const r of found.block.runs ?? []) {
      const len = ops.runLength(r);
      if (r?.type === 'text' && off <= sel.start.offset) marks = r.marks ?? {};
      off += len;
      if (off >= sel.start.offset && r?.type === 'text' && len) break;
    }
    return marks;
  }

  const caret = () => ctx.selection() ?? st.selection;
  const num = (v) => (v === '' || v === null || v === undefined ? undefined : Number(v));

  async function fontDialog() {
    const sel = caret();
    if (!sel) return;
    const m = marksAt(sel);
    const values = await formDialog('글꼴', [
      // i18n-skip: font family names
      { name: 'font', label: '글꼴', type: 'text', value: m.font ?? '', list: ['맑은 고딕', '바탕', '돋움', '굴림', 'Arial', 'Times New Roman', 'Calibri', 'Cambria'] },
      { name: 'size', label: '크기(pt)', type: 'number', value: m.size ?? 11, min: 1, max: 1638, step: 0.5 },
      { name: 'color', label: '글자 색', type: 'color', value: /^[0-9a-f]{6}$/i.test(m.color ?? '') ? `#${m.color}` : '#000000' },
      { name: 'highlight', label: '형광펜', type: 'select', value: m.highlight ?? '', options: HIGHLIGHTS },
    ]);
    if (!values) return;
    const patch = {};
    if (values.font.trim() && values.font.trim() !== (m.font ?? '')) patch.font = values.font.trim();
    const size = num(values.size);
    if (size && size !== m.size) {
      if (!(size >= 1 && size <= 1638)) return toast('글자 크기는 1–1638pt로 입력해 주세요.', { error: true });
      patch.size = size;
    }
    if (values.color.toLowerCase() !== (m.color ? `#${m.color}`.toLowerCase() : '#000000')) patch.color = values.color;
    if (values.highlight !== (m.highlight ?? '')) patch.highlight = values.highlight || null;
    if (Object.keys(patch).length) { ctx.applySelection(sel); format(patch); }
  }

  function stepSize(delta) {
    const sel = caret();
    const size = Number(marksAt(sel).size) || 11;
    format({ size: Math.max(1, Math.min(1638, size + delta)) });
  }

  async function paragraphDialog() {
    const sel = caret();
    const found = sel && findParagraph(st.model, sel.start.id);
    if (!found) return;
    const p = found.block.para ?? {};
    const sp = p.spacing ?? {};
    const ind = p.indent ?? {};
    const values = await formDialog('단락', [
      { name: 'before', label: '단락 앞(pt)', type: 'number', value: sp.before ?? 0, min: 0, max: 1584 },
      { name: 'after', label: '단락 뒤(pt)', type: 'number', value: sp.after ?? 0, min: 0, max: 1584 },
      { name: 'line', label: '줄 간격(배)', type: 'number', value: sp.lineRule && sp.lineRule !== 'auto' ? 1 : (sp.line ?? 1), min: 0.5, max: 10, step: 0.05 },
      { name: 'left', label: '왼쪽 들여쓰기(pt)', type: 'number', value: ind.left ?? 0, min: -1584, max: 1584 },
      { name: 'right', label: '오른쪽 들여쓰기(pt)', type: 'number', value: ind.right ?? 0, min: -1584, max: 1584 },
      { name: 'firstLine', label: '첫 줄 들여쓰기(pt)', type: 'number', value: ind.hanging ? -ind.hanging : (ind.firstLine ?? 0), min: -1584, max: 1584 },
    ]);
    if (!values) return;
    const vals = Object.fromEntries(Object.entries(values).map(([k, v]) => [k, num(v)]));
    if (Object.values(vals).some((v) => v !== undefined && !Number.isFinite(v))) return toast('숫자로 입력해 주세요.', { error: true });
    const first = vals.firstLine ?? 0;
    ctx.applySelection(sel);
    paragraphs({
      spacing: { before: vals.before ?? 0, after: vals.after ?? 0, line: vals.line ?? 1, lineRule: 'auto' },
      indent: { left: vals.left ?? 0, right: vals.right ?? 0, firstLine: first > 0 ? first : null, hanging: first < 0 ? -first : null },
    });
  }

  function stepIndent(delta) {
    const sel = caret();
    const found = sel && findParagraph(st.model, sel.start.id);
    if (!found) return;
    const left = Math.max(0, (Number(found.block.para?.indent?.left) || 0) + delta);
    paragraphs({ indent: { left } });
  }

  async function styleDialog() {
    const sel = caret();
    if (!sel) return;
    const styles = (st.model.styles ?? []).filter((s) => s?.type === 'paragraph' && !s.hidden && s.id);
    if (!styles.length) return toast('이 문서에는 단락 스타일이 없습니다.');
    const found = findParagraph(st.model, sel.start.id);
    const values = await formDialog('스타일', [
      { name: 'style', label: '단락 스타일', type: 'select', value: found?.block.para?.style ?? 'Normal', options: styles.map((s) => [s.id, s.name || s.id]) },
    ]);
    if (!values) return;
    ctx.applySelection(sel);
    structural((m, s) => {
      const out = ops.applyStyle(m, s, values.style);
      return out?.model ? { model: out.model, at: s.end, keep: s } : null;
    });
  }

  // A new empty paragraph after the caret's paragraph, with its paragraph format; the caret moves there.
  function insertParagraph() {
    structural((m, s) => {
      const found = findParagraph(m, s.end.id);
      if (!found) return null;
      const end = { id: s.end.id, offset: ops.paragraphText(found.block).length };
      const out = ops.splitParagraph(m, { start: end, end: { ...end } });
      return out?.model ? { model: out.model, at: out.selection?.start ?? end } : null;
    });
  }

  async function tableDialog() {
    const sel = caret();
    if (!sel) return;
    const values = await formDialog('표 삽입', [
      { name: 'rows', label: '행 수', type: 'number', value: 3, min: 1, max: 50 },
      { name: 'columns', label: '열 수', type: 'number', value: 3, min: 1, max: 20 },
    ]);
    if (!values) return;
    ctx.applySelection(sel);
    structural((m, s) => {
      const out = ops.insertTableAtCaret(m, s, num(values.rows), num(values.columns));
      return out?.model ? { model: out.model, at: out.selection?.start ?? s.start } : null;
    });
  }

  // Fill, vertical alignment and the header-row flag of the caret's cell and row, through the checked
  // forms the automation uses (given the state the dialog was opened on).
  async function cellDialog() {
    const sel = caret();
    const at = sel && caretCell(st.model, sel);
    if (!at) return toast('표 안에 커서를 두고 실행해 주세요.', { error: true });
    const row = at.table.rows[at.row];
    const cell = row.cells[at.cell];
    const fill = /^[0-9a-f]{6}$/i.test(cell.cell?.shading ?? '') ? cell.cell.shading.toUpperCase() : '';
    const fills = CELL_FILLS.some(([v]) => v === fill) ? CELL_FILLS : [[fill, `#${fill}`], ...CELL_FILLS];
    const valign = cell.cell?.vAlign ?? 'top';
    const values = await formDialog('셀 서식', [
      { name: 'fill', label: '채우기 색', type: 'select', value: fill, options: fills },
      { name: 'valign', label: '세로 맞춤', type: 'select', value: valign, options: [['top', '위'], ['center', '가운데'], ['bottom', '아래']] },
      { name: 'header', label: '제목 행 반복', type: 'select', value: row.row?.header ? 'yes' : 'no', options: [['no', '아니요'], ['yes', '예']] },
    ]);
    if (!values) return;
    const format = {};
    if (values.fill !== fill) format.fill = values.fill ? `#${values.fill}` : null;
    if (values.valign !== valign) format.valign = values.valign;
    const header = values.header === 'yes';
    const headerChanged = header !== !!row.row?.header;
    if (!Object.keys(format).length && !headerChanged) return;
    ctx.applySelection(sel);
    // The row first: its snapshot holds the cell, which the row's format leaves as it was.
    withCell((m, c) => {
      let out = { model: m };
      if (headerChanged) out = ops.formatTableRow(out.model, c.tableId, c.row, ops.tableRowSnapshot(row), { header });
      if (Object.keys(format).length) out = ops.formatTableCell(out.model, c.tableId, c.row, c.cell, ops.tableCellSnapshot(cell), format);
      return out;
    });
  }

  async function linkDialog() {
    const sel = caret();
    if (!sel) return;
    if (sel.start.id === sel.end.id && sel.start.offset === sel.end.offset) return toast('링크를 걸 글자를 먼저 선택해 주세요.');
    const values = await formDialog('링크', [{ name: 'href', label: '주소', type: 'url', value: 'https://' }]);
    if (!values) return;
    const href = values.href.trim();
    ctx.applySelection(sel);
    structural((m, s) => {
      const out = ops.setLink(m, s, href && href !== 'https://' ? href : null);
      return out?.model ? { model: out.model, at: s.end, keep: s } : null;
    });
  }

  function revisions(action) {
    if (!st.model) return;
    const out = ops.resolveRevisions(st.model, action);
    if (!out?.count) return toast('적용할 변경 내용이 없습니다.');
    ctx.commitModel(out.model, st.selection);
    toast(action === 'accept' ? `변경 내용 ${out.count}건을 적용했습니다.` : `변경 내용 ${out.count}건을 거부했습니다.`);
  }

  // The change at the caret (or those the selection touches) accepted or rejected alone: a run of
  // typing is one change, so one press takes all of it.
  function revisionHere(action) {
    const sel = caret();
    if (!sel || !st.model) return;
    const ids = new Set();
    const order = ops.paragraphsInOrder(st.model).map((e) => e.block.id);
    const [a, b] = order.indexOf(sel.start.id) <= order.indexOf(sel.end.id) ? [sel.start, sel.end] : [sel.end, sel.start];
    const from = order.indexOf(a.id);
    const to = order.indexOf(b.id);
    for (const g of ops.revisionGroups(st.model)) {
      const i = order.indexOf(g.paragraphId);
      if (i < from || i > to) continue;
      const lo = i === from ? a.offset : 0;
      const hi = i === to ? b.offset : Infinity;
      if (g.from <= hi && g.to >= lo) g.ids.forEach((id) => ids.add(id));
    }
    if (!ids.size) return toast('커서 위치에 변경 내용이 없습니다.');
    const out = ops.resolveRevisions(st.model, action, [...ids]);
    if (!out?.count) return toast('커서 위치에 변경 내용이 없습니다.');
    ctx.commitModel(out.model, st.selection);
    toast(action === 'accept' ? `변경 내용 ${out.count}건을 적용했습니다.` : `변경 내용 ${out.count}건을 거부했습니다.`);
  }

  // ---- side panes ----
  let paneKind = null;
  function showPane(kind) {
    const pane = ctx.pane;
    if (paneKind === kind && !pane.hidden) {
      pane.hidden = true;
      paneKind = null;
      return;
    }
    paneKind = kind;
    pane.hidden = false;
    refreshPane();
  }

  function refreshPane() {
    const pane = ctx.pane;
    if (pane.hidden || !paneKind || !st.model) return;
    const { el, doc } = ctx;
    pane.textContent = '';
    pane.setAttribute('data-pane', paneKind);
    if (paneKind === 'nav') {
      pane.appendChild(el(doc, 'h2', 'kw-pane-title', '탐색'));
      const list = el(doc, 'ol', 'kw-nav');
      for (const { block } of ops.paragraphsInOrder(st.model)) {
        const level = headingLevel(block, st.model);
        const text = ops.paragraphText(block).trim();
        if (!level || !text) continue;
        const item = el(doc, 'li', 'kw-nav-item');
        const b = el(doc, 'button', 'kw-nav-link', text.slice(0, 80));
        b.type = 'button';
        b.style.paddingLeft = `${(level - 1) * 12 + 6}px`;
        b.setAttribute('data-target', block.id);
        b.addEventListener('click', () => {
          const at = { id: block.id, offset: 0 };
          ctx.internal.setSelection({ start: at, end: { ...at } });
          ctx.applySelection({ start: at, end: { ...at } }, { scroll: true });
          ctx.focus();
        });
        item.appendChild(b);
        list.appendChild(item);
      }
      if (!list.children.length) pane.appendChild(el(doc, 'p', 'kw-pane-empty', '제목 스타일의 단락이 없습니다.'));
      pane.appendChild(list);
      return;
    }
    if (paneKind === 'changes') {
      changesPane(pane);
      return;
    }
    pane.appendChild(el(doc, 'h2', 'kw-pane-title', '메모'));
    const threads = ops.commentThreads(st.model);
    if (!threads.length) pane.appendChild(el(doc, 'p', 'kw-pane-empty', '메모가 없습니다.'));
    for (const { root, replies } of threads) {
      const box = el(doc, 'section', 'kw-thread');
      box.setAttribute('data-comment', String(root.id));
      if (root.done) box.classList.add('is-resolved');
      for (const c of [root, ...replies]) {
        const item = el(doc, 'div', 'kw-comment');
        // The state apart from the name, so that it reads in the interface's language.
        const who = el(doc, 'div', 'kw-comment-author', c.author ?? '');
        if (c.done) who.append(' · ', el(doc, 'span', 'kw-comment-state', '해결됨'));
        item.appendChild(who);
        item.appendChild(el(doc, 'div', 'kw-comment-text', ops.commentText(c)));
        box.appendChild(item);
      }
      const row = el(doc, 'div', 'kw-thread-actions');
      const reply = el(doc, 'button', 'kw-btn', '답글');
      reply.type = 'button';
      reply.setAttribute('data-comment-action', 'reply');
      reply.addEventListener('click', async () => {
        const v = await formDialog('답글', [{ name: 'text', label: '내용', type: 'textarea', value: '' }]);
        if (v) commitOp(() => ops.replyComment(st.model, String(root.id), v.text, author()));
      });
      const resolve = el(doc, 'button', 'kw-btn', root.done ? '다시 열기' : '해결');
      resolve.type = 'button';
      resolve.setAttribute('data-comment-action', 'resolve');
      resolve.addEventListener('click', () => commitOp(() => ops.resolveComment(st.model, String(root.id), !root.done)));
      const remove = el(doc, 'button', 'kw-btn', '삭제');
      remove.type = 'button';
      remove.setAttribute('data-comment-action', 'delete');
      remove.addEventListener('click', () => commitOp(() => ops.removeComments(st.model, [String(root.id)])));
      row.append(reply, resolve, remove);
      box.appendChild(row);
      pane.appendChild(box);
    }
  }

  // Each change (a run of typing is one) with its kind, author and text, accepted or rejected alone.
  function changesPane(pane) {
    const { el, doc } = ctx;
    pane.appendChild(el(doc, 'h2', 'kw-pane-title', '변경 내용'));
    const groups = ops.revisionGroups(st.model);
    if (!groups.length) pane.appendChild(el(doc, 'p', 'kw-pane-empty', '변경 내용이 없습니다.'));
    const paragraphs = new Map(ops.paragraphsInOrder(st.model).map((e) => [e.block.id, e.block]));
    for (const g of groups) {
      const box = el(doc, 'section', 'kw-change');
      box.setAttribute('data-kind', g.kind);
      const head = el(doc, 'div', 'kw-comment-author', { ins: '삽입', del: '삭제', format: '서식' }[g.kind] ?? '');
      const who = el(doc, 'span', '', g.author ? ` · ${g.author}` : '');
      who.setAttribute('data-i18n-ignore', '');
      head.append(who);
      // Document text is shown as it is, never translated; a format change shows the text it formats.
      const shown = g.text || ops.paragraphText(paragraphs.get(g.paragraphId) ?? {}).slice(g.from, g.to);
      const text = el(doc, 'div', 'kw-change-text', shown.length > 120 ? `${shown.slice(0, 120)}…` : shown);
      text.setAttribute('data-i18n-ignore', '');
      const row = el(doc, 'div', 'kw-thread-actions');
      for (const [action, label] of [['accept', '적용'], ['reject', '거부']]) {
        const b = el(doc, 'button', 'kw-btn', label);
        b.type = 'button';
        b.setAttribute('data-change-action', action);
        b.addEventListener('click', () => {
          const out = ops.resolveRevisions(st.model, action, g.ids);
          if (out?.count) ctx.commitModel(out.model, st.selection);
        });
        row.append(b);
      }
      box.append(head, text, row);
      pane.appendChild(box);
    }
  }

  const author = () => ctx.author?.() || '사용자';

  function commitOp(fn) {
    try {
      const out = fn();
      if (out?.model) ctx.commitModel(out.model, st.selection);
    } catch (e) {
      toast(e.message, { error: true });
    }
  }

  async function commentDialog() {
    const sel = caret();
    if (!sel) return;
    const v = await formDialog('새 메모', [{ name: 'text', label: '내용', type: 'textarea', value: '' }]);
    if (!v) return;
    commitOp(() => ops.addComment(st.model, sel.start.id, v.text, author(), sel));
    if (paneKind !== 'comments' || ctx.pane.hidden) showPane('comments');
  }

  async function pageSetup() {
    if (!st.model) return;
    const page = st.model.page ?? {};
    const mg = page.margins ?? {};
    const landscape = (page.width ?? 595) > (page.height ?? 842);
    const mm = (v, d) => Math.round(((typeof v === 'number' ? v : d) / 72) * 25.4 * 10) / 10;
    const values = await formDialog('쪽 설정', [
      { name: 'size', label: '용지 크기', type: 'select', value: 'keep', options: [['keep', '현재 크기'], ['a4', 'A4'], ['letter', 'Letter'], ['legal', 'Legal'], ['a3', 'A3'], ['b5', 'B5 (JIS)']] },
      { name: 'orientation', label: '용지 방향', type: 'select', value: landscape ? 'landscape' : 'portrait', options: [['portrait', '세로'], ['landscape', '가로']] },
      { name: 'top', label: '위 여백(mm)', type: 'number', value: mm(mg.top, 72), min: 0, max: 500 },
      { name: 'bottom', label: '아래 여백(mm)', type: 'number', value: mm(mg.bottom, 72), min: 0, max: 500 },
      { name: 'left', label: '왼쪽 여백(mm)', type: 'number', value: mm(mg.left, 72), min: 0, max: 500 },
      { name: 'right', label: '오른쪽 여백(mm)', type: 'number', value: mm(mg.right, 72), min: 0, max: 500 },
    ]);
    if (!values) return;
    const pt = (v) => Math.round((Number(v) / 25.4) * 72 * 20) / 20;
    const margins = {};
    const shownMm = { top: mm(mg.top, 72), bottom: mm(mg.bottom, 72), left: mm(mg.left, 72), right: mm(mg.right, 72) };
    for (const k of ['top', 'bottom', 'left', 'right']) {
      const v = Number(values[k]);
      if (!Number.isFinite(v) || v < 0 || v > 500) return toast('여백은 0–500mm로 입력해 주세요.', { error: true });
      // A margin left as shown keeps its exact value; the millimetres shown are rounded.
      if (v !== shownMm[k]) margins[k] = pt(v);
    }
    const apply = (p) => {
      const paper = PAPER[values.size];
      const w = paper ? paper[0] : p?.width ?? 595.3;
      const h = paper ? paper[1] : p?.height ?? 841.9;
      const wide = values.orientation === 'landscape';
      const [width, height] = wide === w > h ? [w, h] : [h, w];
      const out = { ...(p ?? {}), width, height, margins: { ...(p?.margins ?? {}), ...margins } };
      if (out.orientation !== undefined || wide) out.orientation = wide ? 'landscape' : 'portrait';
      return out;
    };
    const next = { ...st.model, page: apply(st.model.page) };
    if (Array.isArray(st.model.sections)) next.sections = st.model.sections.map((s) => (s ? { ...s, page: apply(s.page ?? st.model.page) } : s));
    ctx.commitModel(next, st.selection);
  }

  function list(kind) {
    structural((m, s) => {
      const out = ops.toggleList(m, s, kind);
      return out?.model && out.model !== m ? { model: out.model, at: s.end, keep: s } : null;
    });
  }

  // A paragraph style by its id, else by its name ("heading 1"), as documents from other programs name them.
  function namedStyle(id, name) {
    const styles = st.model?.styles ?? [];
    const style = styles.find((x) => x?.id === id) ?? styles.find((x) => String(x?.name ?? '').toLowerCase() === name);
    if (!style) return toast('이 문서에 없는 스타일입니다.', { error: true });
    structural((m, s) => {
      const out = ops.applyStyle(m, s, style.id);
      return out?.model ? { model: out.model, at: s.end, keep: s } : null;
    });
  }

  function lineSpacing(line) {
    paragraphs({ spacing: { line, lineRule: 'auto' } });
  }

  function cellOp(fn) {
    return () => withCell(fn);
  }

  const commands = {
    strike: () => ctx.toggleMark('strike'),
    'font-dialog': fontDialog,
    'font-grow': () => stepSize(1),
    'font-shrink': () => stepSize(-1),
    'paragraph-dialog': paragraphDialog,
    'indent-more': () => stepIndent(18),
    'indent-less': () => stepIndent(-18),
    'style-dialog': styleDialog,
    'insert-paragraph': insertParagraph,
    'list-bullet': () => list('bullet'),
    'list-number': () => list('number'),
    'font-color': () => format({ color: TEXT_COLOR }),
    highlight: () => {
      const sel = caret();
      if (sel) format({ highlight: ops.markIsActive(st.model, sel, 'highlight') ? null : MARKER });
    },
    'heading-1': () => namedStyle('Heading1', 'heading 1'),
    'heading-2': () => namedStyle('Heading2', 'heading 2'),
    'heading-3': () => namedStyle('Heading3', 'heading 3'),
    'style-normal': () => namedStyle('Normal', 'normal'),
    'line-1': () => lineSpacing(1),
    'line-15': () => lineSpacing(1.5),
    'line-2': () => lineSpacing(2),
    'page-break': () => structural((m, s) => {
      const out = ops.insertPageBreak(m, s);
      return out?.model ? { model: out.model, at: out.selection.start } : null;
    }),
    'insert-table': tableDialog,
    'insert-link': linkDialog,
    'row-above': cellOp((m, c) => ops.addRow(m, c.tableId, c.row, 'before')),
    'row-below': cellOp((m, c) => ops.addRow(m, c.tableId, c.row, 'after')),
    'row-delete': cellOp((m, c) => ops.deleteRow(m, c.tableId, c.row)),
    'column-left': cellOp((m, c) => ops.addColumn(m, c.tableId, c.cell, 'before')),
    'column-right': cellOp((m, c) => ops.addColumn(m, c.tableId, c.cell, 'after')),
    'column-delete': cellOp((m, c) => ops.deleteColumn(m, c.tableId, c.cell)),
    'cell-merge': cellOp((m, c) => ops.mergeRight(m, c.tableId, c.row, c.cell)),
    'cell-split': cellOp((m, c) => ops.splitCell(m, c.tableId, c.row, c.cell)),
    'cell-format': cellDialog,
    'table-delete': () => structural((m, s) => {
      const c = caretCell(m, s);
      if (!c) throw new Error('표 안에 커서를 두고 실행해 주세요.');
      const out = ops.deleteTable(m, c.tableId);
      const first = ops.paragraphsInOrder(out.model)[0]?.block.id;
      return out?.model && first ? { model: out.model, at: { id: first, offset: 0 } } : null;
    }),
    replace: () => ctx.showFind({ replace: true }),
    'accept-change': () => revisionHere('accept'),
    'reject-change': () => revisionHere('reject'),
    'accept-all': () => revisions('accept'),
    'reject-all': () => revisions('reject'),
    'comment-add': commentDialog,
    'comments-pane': () => showPane('comments'),
    'nav-pane': () => showPane('nav'),
    'changes-pane': () => showPane('changes'),
    'page-setup': pageSetup,
  };

  return {
    has: (id) => Object.hasOwn(commands, id),
    run: (id) => commands[id](),
    refreshPane,
  };
}
