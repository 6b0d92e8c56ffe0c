// Opening a document and typing into it, as the save, close and recovery flows all do: wait until the
// editor shows the document's text, put the caret where a person would click, type with real key
// events, and wait until the editor shows the new text and the window's title marks it unsaved.
import { waitFor } from './road.mjs';
import { windowTitle } from './md.mjs';

// An editor's first start (its engine compiled, the document read and drawn) on a machine busy with
// other work; later steps (a keystroke drawn, a save written) are quicker.
export const START_MS = 180000;
export const STEP_MS = 90000;

// Per editor: page code binding the editor's root, its visible text, and where the caret goes before
// typing (`at`: the text of the paragraph whose end takes the caret; none: the last paragraph with text).
const EDITORS = {
  writer: {
    scope: "const w = document.querySelector('.editor-host:not([inert]) [data-kova-writer]') || document.querySelector('[data-kova-writer]');",
    text: "return w?.querySelector('.kw-canvas')?.textContent ?? null",
    caret: (at) => `
      const paras = [...w.querySelectorAll('.kova-para')];
      const para = ${at === undefined ? 'paras.filter((x) => x.textContent.length).pop()' : `paras.find((x) => x.textContent === ${JSON.stringify(at)})`};
      if (!para) throw new Error('no paragraph to type into');
      w.querySelector('.kw-canvas').focus();
      const range = document.createRange();
      range.selectNodeContents([...para.querySelectorAll('.kova-run')].pop());
      range.collapse(false);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      return true`,
  },
  // The studio puts the caret at the start of the document; keys go to its input.
  hwp: {
    scope: "const f = document.querySelector('.editor-host:not([inert]) iframe[data-kova-hwp-studio]') || document.querySelector('iframe[data-kova-hwp-studio]'); const d = f && f.contentDocument;",
    text: "return d?.querySelector('#scroll-content')?.textContent ?? null",
    caret: () => "d.querySelector('textarea').focus(); return true",
  },
};

const editor = (kind) => {
  const e = EDITORS[kind];
  if (!e) throw new Error(`no editor ${kind}`);
  return e;
};

// The editor's visible text matching `want` (a string it contains, or a RegExp).
export function shows(road, win, kind, want, timeout = START_MS) {
  const e = editor(kind);
  const test = want instanceof RegExp ? `${want}.test(text)` : `text.includes(${JSON.stringify(want)})`;
  return road.until(win, `the ${kind} editor showing ${want}`, `${e.scope} const text = (() => { ${e.text} })(); return text !== null && ${test}`, timeout);
}

// Whether the editor shows `want` now.
export function showsNow(road, win, kind, want) {
  const e = editor(kind);
  return road.eval(win, `${e.scope} const text = (() => { ${e.text} })(); return text !== null && text.includes(${JSON.stringify(want)})`);
}

export const dirtyTitle = (road, win, timeout = STEP_MS) =>
  waitFor('the title marking unsaved changes', async () => (await windowTitle(road, win))?.includes('●'), { timeout });
export const cleanTitle = (road, win, timeout = STEP_MS) =>
  waitFor('the title without the unsaved mark', async () => (await windowTitle(road, win)) !== null && !(await windowTitle(road, win)).includes('●'), { timeout });

// Waits for the document showing `opened`, types `text` (after `keys`) where the editor's caret goes,
// and waits for `typed` shown and the title marked unsaved.
export async function typeInto(road, win, kind, { opened, at, keys = [], text, typed }) {
  const e = editor(kind);
  await shows(road, win, kind, opened);
  await road.eval(win, `${e.scope} ${e.caret(at)}`);
  await road.keys(win, keys, text);
  await shows(road, win, kind, typed, STEP_MS);
  await dirtyTitle(road, win);
}

// A real click (GDK pointer events) at the middle of the element that `find` (page code, given the
// variable `scope.name` that `scope.code` sets) returns, once the page says the point is on that
// element and has stayed there over two frames (a ribbon lays itself out again after a change of tab).
export async function clickShown(road, win, what, scope, find, timeout = STEP_MS) {
  const at = await road.until(win, what, `${scope.code}
    const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const where = () => {
      const el = (${find})(${scope.name});
      if (!el) return null;
      const r = el.getBoundingClientRect();
      if (!(r.width > 0 && r.height > 0)) return null;
      const x = Math.round(r.left + r.width / 2);
      const y = Math.round(r.top + r.height / 2);
      const hit = document.elementFromPoint(x, y);
      return hit && (hit === el || el.contains(hit)) ? { x, y } : null;
    };
    const a = where();
    await frame();
    const b = where();
    return a && b && a.x === b.x && a.y === b.y ? b : null;`, timeout);
  await road.request({ op: 'click', id: win.id, x: at.x, y: at.y });
}

// A real click at the middle of the HWP studio's element `selector`, once the point is on it both in
// the studio and in the window (the suite shows the studio's frame only when it is ready: text drawn in
// the frame before that cannot be clicked) and has stayed there over two frames. With `text`, the first
// such element holding exactly that text.
export async function clickInStudio(road, win, what, selector, timeout = STEP_MS, { text = null } = {}) {
  const at = await road.until(win, what, `${EDITORS.hwp.scope}
    if (!d) return null;
    const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const where = () => {
      const el = [...d.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.getBoundingClientRect().width > 0 && (${JSON.stringify(text)} === null || e.textContent === ${JSON.stringify(text)}));
      if (!el) return null;
      const r = el.getBoundingClientRect(), fr = f.getBoundingClientRect();
      const x = r.left + r.width / 2, y = r.top + r.height / 2;
      const hit = d.elementFromPoint(x, y);
      const X = Math.round(fr.left + x), Y = Math.round(fr.top + y);
      return hit && (hit === el || el.contains(hit)) && document.elementFromPoint(X, Y) === f ? { x: X, y: Y } : null;
    };
    const a = where();
    await frame();
    const b = where();
    return a && b && a.x === b.x && a.y === b.y ? b : null;`, timeout);
  await road.click(win, at.x, at.y);
}
