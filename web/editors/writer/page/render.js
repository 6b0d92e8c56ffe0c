// Block rendering for the editing canvas. Document text is only ever set with textContent;
// pictures only from data:image URLs; links only http(s), mailto and tel.

export const PT = 96 / 72;
const ALIGN = { left: 'left', start: 'left', center: 'center', right: 'right', end: 'right', both: 'justify', justify: 'justify', distribute: 'justify' };

export function safeHref(href) {
  const h = String(href ?? '').trim();
  return /^(https?:|mailto:|tel:)/i.test(h) ? h : null;
}

function styleOf(model, id) {
  return (model?.styles ?? []).find((s) => s.id === id) ?? null;
}

function applyMarks(el, marks = {}, base = {}) {
  const m = { ...base, ...marks };
  if (m.bold) el.style.fontWeight = '700';
  if (m.italic) el.style.fontStyle = 'italic';
  const deco = [];
  if (m.underline && m.underline !== 'none') deco.push('underline');
  if (m.strike || m.dstrike) deco.push('line-through');
  if (deco.length) el.style.textDecoration = deco.join(' ');
  if (typeof m.size === 'number' && m.size > 0 && m.size < 400) el.style.fontSize = `${m.size * PT}px`;
  if (typeof m.color === 'string' && /^#?[0-9a-f]{6}$/i.test(m.color)) el.style.color = m.color.startsWith('#') ? m.color : `#${m.color}`;
  if (typeof m.highlight === 'string' && /^[a-z]+$/i.test(m.highlight) && m.highlight !== 'none') el.style.backgroundColor = m.highlight;
  const fonts = [m.font, m.fontEA].filter((f) => typeof f === 'string' && f && f.length < 80).map((f) => `"${f.replace(/["\\]/g, '')}"`);
  if (fonts.length) el.style.fontFamily = `${fonts.join(', ')}, sans-serif`;
  if (m.sup || m.vertAlign === 'superscript') el.style.verticalAlign = 'super';
  if (m.sub || m.vertAlign === 'subscript') el.style.verticalAlign = 'sub';
}

export function renderParagraph(doc, block, model) {
  const p = doc.createElement('p');
  p.className = 'kova-para';
  p.setAttribute('data-block-id', String(block.id));
  const para = block.para ?? {};
  const style = styleOf(model, para.style);
  const resolved = style?.resolved ?? {};
  const rp = { ...(resolved.para ?? {}), ...para };
  const baseMarks = resolved.marks ?? styleOf(model, 'Normal')?.resolved?.marks ?? {};
  if (ALIGN[rp.align ?? rp.alignment]) p.style.textAlign = ALIGN[rp.align ?? rp.alignment];
  const sp = rp.spacing ?? {};
  if (typeof sp.before === 'number') p.style.marginTop = `${Math.min(sp.before, 200) * PT}px`;
  if (typeof sp.after === 'number') p.style.marginBottom = `${Math.min(sp.after, 200) * PT}px`;
  if (typeof sp.line === 'number' && sp.lineRule !== 'exact' && sp.lineRule !== 'atLeast') p.style.lineHeight = String(Math.min(Math.max(sp.line, 0.8), 3) * 1.15);
  const ind = rp.indent ?? {};
  if (typeof ind.left === 'number') p.style.marginLeft = `${ind.left * PT}px`;
  if (typeof ind.firstLine === 'number') p.style.textIndent = `${ind.firstLine * PT}px`;
  if (para.style) p.setAttribute('data-style', String(para.style));
  applyMarks(p, {}, baseMarks);
  let offset = 0;
  (block.runs ?? []).forEach((run, i) => {
    let el;
    if (run.type === 'text') {
      el = doc.createElement('span');
      el.className = 'kova-run';
      el.textContent = String(run.text ?? '');
      applyMarks(el, run.marks);
      const href = run.marks?.link ? safeHref(run.marks.link.href ?? run.marks.link) : null;
      if (href) el.setAttribute('data-href', href);
      if (run.change?.kind === 'del') el.classList.add('kova-del');
      if (run.change?.kind === 'ins') el.classList.add('kova-ins');
    } else {
      el = doc.createElement('span');
      el.className = 'kova-obj';
      el.contentEditable = 'false';
      el.setAttribute('data-type', String(run.type ?? 'object'));
      if (run.type === 'tab') {
        el.textContent = '\u2003';
        el.classList.add('kova-tab');
      } else if (run.type === 'break') {
        el.appendChild(doc.createElement('br'));
      } else if ((run.type === 'image' || run.src || run.preview) && /^data:image\/(png|jpeg|gif|webp|bmp);/i.test(String(run.src ?? run.preview ?? ''))) {
        const img = doc.createElement('img');
        img.src = String(run.src ?? run.preview);
        img.alt = String(run.alt ?? '');
        if (typeof run.width === 'number') img.style.width = `${Math.min(run.width, 2000)}px`;
        if (typeof run.height === 'number') img.style.height = `${Math.min(run.height, 3000)}px`;
        el.appendChild(img);
      } else if (run.type === 'field' && typeof run.result === 'string') {
        el.textContent = run.result;
      } else if (typeof run.text === 'string' && run.text) {
        el.textContent = run.text;
      }
    }
    const len = run.type === 'text' ? String(run.text ?? '').length : 1;
    el.setAttribute('data-run', String(i));
    el.setAttribute('data-offset', String(offset));
    el.setAttribute('data-length', String(len));
    offset += len;
    p.appendChild(el);
  });
  if (!p.textContent && !p.querySelector('img,br')) {
    const filler = doc.createElement('br');
    filler.setAttribute('data-filler', '');
    p.appendChild(filler);
  }
  return p;
}

export function renderTable(doc, block, model) {
  const table = doc.createElement('table');
  table.className = 'kova-table';
  table.setAttribute('data-block-id', String(block.id));
  const grid = Array.isArray(block.table?.grid) ? block.table.grid : [];
  if (grid.length) {
    const cols = doc.createElement('colgroup');
    for (const w of grid) {
      const col = doc.createElement('col');
      if (typeof w === 'number' && w > 0) col.style.width = `${w * PT}px`;
      cols.appendChild(col);
    }
    table.appendChild(cols);
  }
  const body = doc.createElement('tbody');
  (block.rows ?? []).forEach((row, r) => {
    const tr = doc.createElement('tr');
    tr.setAttribute('data-row', String(r));
    (row.cells ?? []).forEach((cell, c) => {
      const td = doc.createElement('td');
      td.setAttribute('data-row', String(r));
      td.setAttribute('data-cell', String(c));
      const span = cell.cell?.gridSpan ?? cell.cell?.span;
      if (typeof span === 'number' && span > 1) td.colSpan = span;
      const fill = cell.cell?.fill ?? cell.cell?.shading;
      if (typeof fill === 'string' && /^#?[0-9a-f]{6}$/i.test(fill)) td.style.backgroundColor = fill.startsWith('#') ? fill : `#${fill}`;
      for (const b of cell.blocks ?? []) {
        const el = renderBlock(doc, b, model);
        if (el) td.appendChild(el);
      }
      tr.appendChild(td);
    });
    body.appendChild(tr);
  });
  table.appendChild(body);
  return table;
}

export function renderBlock(doc, block, model) {
  if (block?.type === 'paragraph') return renderParagraph(doc, block, model);
  if (block?.type === 'table') return renderTable(doc, block, model);
  const div = doc.createElement('div');
  div.className = 'kova-block';
  div.contentEditable = 'false';
  div.setAttribute('data-block-id', String(block?.id ?? ''));
  div.setAttribute('data-block-type', String(block?.type ?? ''));
  if (typeof block?.text === 'string' && block.text) div.textContent = block.text;
  else div.hidden = true;
  return div;
}
