// Changing the text of a text body (a:txBody) in place. The old and the new text are compared and only
// the part that differs is rewritten: every run and paragraph outside it keeps its element, new text
// takes the look of the run it replaces or is typed next to, and a line feed starts a paragraph with
// the look of the one it splits. A change that would cut into a field, or remove an object that shows
// no text, is refused instead of guessed.
import { NS, kid, kids } from './xml.js';

/** An edit that cannot be made without losing what the text body holds. */
export class UnsafeTextEdit extends Error {
  constructor(reason) {
    super(`text cannot be replaced safely in one edit (${reason})`);
    this.reason = reason;
  }
}

const isA = (el, local) => el.namespaceURI === NS.a && el.localName === local;

/**
 * The text body as paragraphs of items, with the text the model shows for each item: runs their
 * text, line breaks a line feed, fields their text (a slide number field the slide's number), and
 * anything else nothing.
 */
function paragraphsOf(body, slideNumber) {
  let at = 0;
  return kids(body, NS.a, 'p').map((p, index) => {
    if (index > 0) at += 1; // the line feed between paragraphs
    const start = at;
    const items = [];
    for (const el of p.children) {
      if (isA(el, 'pPr') || isA(el, 'endParaRPr')) continue;
      let kind = 'other';
      let text = '';
      if (isA(el, 'r')) {
        kind = 'run';
        text = kid(el, NS.a, 't')?.textContent ?? '';
      } else if (isA(el, 'br')) {
        kind = 'br';
        text = '\n';
      } else if (isA(el, 'fld')) {
        kind = 'fld';
        text = el.getAttribute('type') === 'slidenum' && slideNumber ? String(slideNumber) : kid(el, NS.a, 't')?.textContent ?? '';
      }
      items.push({ el, kind, text, start: at, end: at + text.length });
      at += text.length;
    }
    return { p, items, start, end: at };
  });
}

const isHigh = (c) => c >= 0xd800 && c <= 0xdbff;

/** Common prefix and suffix lengths of two texts, never splitting a surrogate pair. */
function commonEnds(a, b) {
  let head = 0;
  const limit = Math.min(a.length, b.length);
  while (head < limit && a.charCodeAt(head) === b.charCodeAt(head)) head++;
  if (head > 0 && isHigh(a.charCodeAt(head - 1))) head--;
  let tail = 0;
  while (tail < limit - head && a.charCodeAt(a.length - 1 - tail) === b.charCodeAt(b.length - 1 - tail)) tail++;
  if (tail > 0 && a.length - tail > 0 && isHigh(a.charCodeAt(a.length - tail - 1))) tail--;
  return [head, tail];
}

/** A run element that carries `props` (a:rPr or a:endParaRPr) as its run properties. */
function runWith(doc, props) {
  const r = doc.createElementNS(NS.a, 'a:r');
  if (props) {
    const rPr = doc.createElementNS(NS.a, 'a:rPr');
    for (const at of props.attributes) rPr.setAttributeNS(at.namespaceURI, at.name, at.value);
    for (const c of props.children) rPr.appendChild(c.cloneNode(true));
    r.appendChild(rPr);
  }
  return r;
}

/**
 * Puts `text` into the text body `body` (an element of `doc`). Throws UnsafeTextEdit before touching
 * anything when the change cannot be made safely; otherwise the body is changed in place.
 */
export function replaceBodyText(doc, body, text, { slideNumber = null } = {}) {
  if (!kid(body, NS.a, 'p')) body.appendChild(doc.createElementNS(NS.a, 'a:p'));
  const paras = paragraphsOf(body, slideNumber);
  const old = paras.map((p) => p.items.map((i) => i.text).join('')).join('\n');
  const next = String(text).replace(/\r\n?/g, '\n');
  if (old === next) return;
  const [head, tail] = commonEnds(old, next);
  let from = head;
  let to = old.length - tail;
  let inserted = next.slice(head, next.length - tail);
  // A line added or removed at a line's start is taken as added or removed at the end of the line
  // before, as a person types it: Enter at the end of a line, then the new text.
  while (from > 0 && old[from - 1] === '\n' && (from === to) !== (inserted === '')) {
    if (from === to) {
      if (!inserted.endsWith('\n')) break;
      inserted = `\n${inserted.slice(0, -1)}`;
    } else if (old[to - 1] !== '\n') break;
    from--;
    to--;
  }
  const where = (pos) => paras.findIndex((p) => p.start <= pos && pos <= p.end);
  const i = where(from);
  const j = where(to);

  // What stays before and after the change, and the first run the change takes text from in each
  // paragraph it touches.
  const before = [];
  const after = [];
  const firstCut = new Map();
  for (let m = i; m <= j; m++) {
    for (const item of paras[m].items) {
      const { start, end, kind } = item;
      if (start === end) {
        // An empty run inside the change just goes; an object that shows no text is not dropped.
        if (start <= from && m === i) before.push({ item });
        else if (start >= to && m === j) after.push({ item });
        else if (kind !== 'run') throw new UnsafeTextEdit('it would remove an object that shows no text');
        continue;
      }
      if (end <= from) {
        before.push({ item });
        continue;
      }
      if (start >= to) {
        after.push({ item });
        continue;
      }
      const inside = start >= from && end <= to;
      if (kind === 'fld' && !inside) throw new UnsafeTextEdit('it would change part of a field');
      if (kind === 'run') {
        if (!firstCut.has(m)) firstCut.set(m, item.el);
        if (start < from) before.push({ item, text: item.text.slice(0, from - start) });
        if (end > to) after.push({ item, text: item.text.slice(to - start) });
      }
    }
  }

  const lines = inserted.split('\n');
  const k = lines.length - 1;
  const shows = (list) => list.some(({ item, text: t }) => (t ?? item.text).length > 0);
  const lastRun = (list) => [...list].reverse().find(({ item }) => item.kind === 'run')?.item.el ?? null;
  const firstRun = (list) => list.find(({ item }) => item.kind === 'run')?.item.el ?? null;
  const owner = (n) => paras[Math.min(i + n, j)];
  const propsOf = (n) => {
    if (k === 0) return shows(before) || !shows(after) ? paras[i] : paras[j];
    if (n === k && shows(after)) return paras[j];
    return owner(n);
  };
  const fallback = new Map();
  const templateFor = (n) => {
    const o = owner(n);
    const cut = firstCut.get(Math.min(i + n, j));
    if (cut) return cut;
    // Else the run before the caret, as typing goes on, or the one after it when nothing is before.
    const near = n === 0 ? lastRun(before) ?? (k === 0 ? firstRun(after) : null)
      : (n === k ? firstRun(after) : null) ?? (o === paras[i] ? lastRun(before) : null);
    if (near) return near;
    // No run to follow: the paragraph's end properties, the look typing there would take.
    if (!fallback.has(o)) {
      const props = kid(o.p, NS.a, 'endParaRPr') ?? o.items.map((x) => kid(x.el, NS.a, 'rPr')).find(Boolean) ?? null;
      fallback.set(o, runWith(doc, props));
    }
    return fallback.get(o);
  };

  // The new paragraphs: pieces of [template run, text] and kept elements, same runs joined again.
  const built = lines.map((line, n) => {
    const pieces = [];
    const add = (src, t) => {
      const last = pieces[pieces.length - 1];
      if (last && last.src === src && last.text !== undefined) last.text += t;
      else pieces.push({ src, text: t });
    };
    const keep = (list) => {
      for (const { item, text: t } of list) {
        if (item.kind === 'run') add(item.el, t ?? item.text);
        else pieces.push({ src: item.el });
      }
    };
    if (n === 0) keep(before);
    if (line) add(templateFor(n), line);
    if (n === k) keep(after);
    const source = propsOf(n).p;
    const p = doc.createElementNS(NS.a, 'a:p');
    for (const at of source.attributes) p.setAttributeNS(at.namespaceURI, at.name, at.value);
    const pPr = kid(source, NS.a, 'pPr');
    if (pPr) p.appendChild(pPr.cloneNode(true));
    for (const piece of pieces) {
      if (piece.text === undefined) {
        p.appendChild(piece.src.cloneNode(true));
        continue;
      }
      if (!piece.text) continue;
      const r = piece.src.cloneNode(true);
      let t = kid(r, NS.a, 't');
      if (!t) t = r.appendChild(doc.createElementNS(NS.a, 'a:t'));
      t.textContent = piece.text;
      p.appendChild(r);
    }
    const end = kid(source, NS.a, 'endParaRPr');
    if (end) p.appendChild(end.cloneNode(true));
    return p;
  });
  const first = paras[i].p;
  for (const p of built) body.insertBefore(p, first);
  for (let m = i; m <= j; m++) paras[m].p.remove();
}

// Run properties (a:rPr) keep their schema order: outline, fill, effects, highlight, underline
// styles, then the fonts and what follows them.
const FILL_NAMES = new Set(['noFill', 'solidFill', 'gradFill', 'blipFill', 'pattFill', 'grpFill']);
const AFTER_FILL = ['effectLst', 'effectDag', 'highlight', 'uLnTx', 'uLn', 'uFillTx', 'uFill', 'latin', 'ea', 'cs', 'sym', 'hlinkClick', 'hlinkMouseOver', 'rtl', 'extLst'];
const AFTER_LATIN = ['ea', 'cs', 'sym', 'hlinkClick', 'hlinkMouseOver', 'rtl', 'extLst'];
const AFTER_EA = ['cs', 'sym', 'hlinkClick', 'hlinkMouseOver', 'rtl', 'extLst'];
// Paragraph properties (a:pPr): spacing, bullet colour, size and font, the bullet, then the rest.
const BULLETS = new Set(['buNone', 'buAutoNum', 'buChar', 'buBlip']);
const AFTER_BULLET = ['tabLst', 'defRPr', 'extLst'];

/** Inserts `node` into `parent` before its first child named in `later` (at the end when none). */
function placeBefore(parent, node, later) {
  const next = [...parent.children].find((c) => c.namespaceURI === NS.a && later.includes(c.localName));
  parent.insertBefore(node, next ?? null);
  return node;
}

function setTypeface(doc, props, local, family, later) {
  let el = kid(props, NS.a, local);
  if (!el) el = placeBefore(props, doc.createElementNS(NS.a, `a:${local}`), later);
  // Panose, pitch and charset described the old face.
  for (const a of ['panose', 'pitchFamily', 'charset']) el.removeAttribute(a);
  el.setAttribute('typeface', family);
}

/** Applies the character look of `style` to a run's properties element (a:rPr or a:endParaRPr). */
function styleProps(doc, props, style) {
  if (style.bold !== undefined) props.setAttribute('b', style.bold ? '1' : '0');
  if (style.italic !== undefined) props.setAttribute('i', style.italic ? '1' : '0');
  if (style.underline !== undefined) props.setAttribute('u', style.underline ? 'sng' : 'none');
  if (style.size !== undefined) props.setAttribute('sz', String(Math.round(style.size * 100)));
  if (style.color !== undefined) {
    for (const c of kids(props, NS.a)) if (FILL_NAMES.has(c.localName)) c.remove();
    const fill = doc.createElementNS(NS.a, 'a:solidFill');
    const clr = doc.createElementNS(NS.a, 'a:srgbClr');
    clr.setAttribute('val', style.color.slice(1).toUpperCase());
    fill.appendChild(clr);
    placeBefore(props, fill, AFTER_FILL);
  }
  if (style.font !== undefined) {
    setTypeface(doc, props, 'latin', style.font, AFTER_LATIN);
    setTypeface(doc, props, 'ea', style.font, AFTER_EA);
  }
}

function runProps(doc, run) {
  let props = kid(run, NS.a, 'rPr');
  if (!props) {
    props = doc.createElementNS(NS.a, 'a:rPr');
    run.insertBefore(props, run.firstChild);
  }
  return props;
}

function styleParagraph(doc, p, style) {
  let pPr = kid(p, NS.a, 'pPr');
  if (!pPr) {
    pPr = doc.createElementNS(NS.a, 'a:pPr');
    p.insertBefore(pPr, p.firstChild);
  }
  if (style.align !== undefined) pPr.setAttribute('algn', style.align);
  if (style.lineSpacing !== undefined) {
    for (const c of kids(pPr, NS.a, 'lnSpc')) c.remove();
    const ln = doc.createElementNS(NS.a, 'a:lnSpc');
    const pct = doc.createElementNS(NS.a, 'a:spcPct');
    pct.setAttribute('val', String(Math.round(style.lineSpacing * 1000)));
    ln.appendChild(pct);
    pPr.insertBefore(ln, pPr.firstChild);
  }
  if (style.bullet !== undefined) {
    for (const c of kids(pPr, NS.a)) if (BULLETS.has(c.localName)) c.remove();
    let mark;
    if (style.bullet === 'none') mark = doc.createElementNS(NS.a, 'a:buNone');
    else if (style.bullet === 'number') {
      mark = doc.createElementNS(NS.a, 'a:buAutoNum');
      mark.setAttribute('type', 'arabicPeriod');
    } else {
      mark = doc.createElementNS(NS.a, 'a:buChar');
      mark.setAttribute('char', '•');
    }
    placeBefore(pPr, mark, AFTER_BULLET);
    // A new list hangs its marker in the margin, as office programs lay it out.
    if (style.bullet !== 'none' && !pPr.hasAttribute('marL')) {
      pPr.setAttribute('marL', '342900');
      pPr.setAttribute('indent', '-342900');
    } else if (style.bullet === 'none' && pPr.getAttribute('marL') === '342900' && pPr.getAttribute('indent') === '-342900') {
      pPr.removeAttribute('marL');
      pPr.removeAttribute('indent');
    }
  }
}

/**
 * Applies `style` to one level of a list style (a:lvl1pPr … or a master's title and body levels):
 * alignment on the level, the character look on its default run properties.
 */
export function styleListLevel(doc, level, style) {
  if (style.align !== undefined) level.setAttribute('algn', style.align);
  const chars = Object.fromEntries(Object.entries(style).filter(([k]) => RUN_STYLE_KEYS.includes(k)));
  if (!Object.keys(chars).length) return;
  let props = kid(level, NS.a, 'defRPr');
  if (!props) props = placeBefore(level, doc.createElementNS(NS.a, 'a:defRPr'), ['extLst']);
  styleProps(doc, props, chars);
}

export const RUN_STYLE_KEYS = ['bold', 'italic', 'underline', 'size', 'color', 'font'];
export const PARAGRAPH_STYLE_KEYS = ['align', 'lineSpacing', 'bullet'];

/**
 * Gives the text from `from` to `to` (offsets in the text as the model shows it, paragraphs joined by
 * line feeds; null for all of it) the look of `style`. Runs that straddle an end are split, so the text
 * outside the range keeps its own properties; paragraph properties go to every paragraph the range
 * touches. The text itself does not change.
 */
export function styleBodyRange(doc, body, from, to, style, { slideNumber = null } = {}) {
  if (!kid(body, NS.a, 'p')) body.appendChild(doc.createElementNS(NS.a, 'a:p'));
  const paras = paragraphsOf(body, slideNumber);
  const total = paras[paras.length - 1].end;
  if (from === null || from === undefined || to === null || to === undefined) [from, to] = [0, total];
  from = Math.max(0, Math.min(from, total));
  to = Math.max(from, Math.min(to, total));
  const runStyle = Object.fromEntries(RUN_STYLE_KEYS.filter((k) => style[k] !== undefined).map((k) => [k, style[k]]));
  const paraStyle = Object.fromEntries(PARAGRAPH_STYLE_KEYS.filter((k) => style[k] !== undefined).map((k) => [k, style[k]]));
  const hasRun = Object.keys(runStyle).length > 0;
  const hasPara = Object.keys(paraStyle).length > 0;
  for (const para of paras) {
    const touched = from === to
      ? para.start <= from && from <= para.end
      : Math.max(para.start, from) < Math.min(para.end, to) || (para.start === para.end && from <= para.start && para.start < to);
    if (!touched) continue;
    if (hasPara) styleParagraph(doc, para.p, paraStyle);
    if (!hasRun) continue;
    for (const item of para.items) {
      if (item.start >= to || item.end <= from || item.start === item.end) continue;
      if (item.kind === 'run') {
        const t = kid(item.el, NS.a, 't');
        if (item.start < from) {
          const head = item.el.cloneNode(true);
          kid(head, NS.a, 't').textContent = item.text.slice(0, from - item.start);
          item.el.parentNode.insertBefore(head, item.el);
        }
        if (item.end > to) {
          const tail = item.el.cloneNode(true);
          kid(tail, NS.a, 't').textContent = item.text.slice(to - item.start);
          item.el.parentNode.insertBefore(tail, item.el.nextSibling);
        }
        t.textContent = item.text.slice(Math.max(0, from - item.start), Math.min(item.text.length, to - item.start));
      }
      if (item.kind !== 'other') styleProps(doc, runProps(doc, item.el), runStyle);
    }
    // A paragraph wholly inside keeps the look for text typed at its end.
    if (para.start >= from && para.end <= to) {
      let end = kid(para.p, NS.a, 'endParaRPr');
      if (!end && !para.items.some((i) => i.kind === 'run')) end = para.p.appendChild(doc.createElementNS(NS.a, 'a:endParaRPr'));
      if (end) styleProps(doc, end, runStyle);
    }
  }
}
