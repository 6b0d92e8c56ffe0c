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
