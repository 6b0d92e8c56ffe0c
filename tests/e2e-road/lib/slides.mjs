// The presentation editor as the flows see it: the slide drawn, a title edited as a person edits it, and
// the words LibreOffice reads from a saved deck.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { waitFor } from './road.mjs';
import { marks, nextMark, windowTitle } from './md.mjs';
import { handle, python } from './office-fixtures.mjs';
import { clickShown } from './editors.mjs';

export const SLIDES = `const root = document.querySelector('.editor-host:not([inert]) [data-product="slides"]') || document;`;

// The editor is drawn before it is revealed (it stays transparent until its document is ready): a
// person sees and works on it only after that.
const SHOWN = `${SLIDES} const shown = !root.matches?.('[data-kova-loading]');`;

/** Waits until a drawn object of the slide in view, on the revealed editor, holds `text`. */
export const slideShows = (road, win, text, timeout = 180000) =>
  road.until(win, `the slide showing ${JSON.stringify(text)}`, `${SHOWN}
    return shown && [...root.querySelectorAll('#slide-svg g.slide-object')].some((g) => {
      const box = g.getBoundingClientRect();
      return g.textContent.includes(${JSON.stringify(text)}) && box.width > 0 && box.height > 0;
    })`, timeout);

/**
 * A real click on the slide's object `id` at a point where it shows (another object may cover part of
 * it), the point steady over two frames; Shift held with `shift` (a second pick of a selection).
 */
export async function clickObject(road, win, id, { shift = false, timeout = 60000 } = {}) {
  const at = await road.until(win, `object ${id} showing on the slide`, `${SHOWN}
    if (!shown) return null;
    const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const where = () => {
      const g = root.querySelector('#slide-svg g.slide-object[data-id="${id}"]');
      const r = g && g.getBoundingClientRect();
      if (!r || !(r.width > 0 && r.height > 0)) return null;
      // Points over its box, the middle first, then outwards.
      const points = [];
      for (let i = 1; i < 10; i++) for (let j = 1; j < 10; j++) points.push([Math.round(r.left + (r.width * i) / 10), Math.round(r.top + (r.height * j) / 10)]);
      const mid = [r.left + r.width / 2, r.top + r.height / 2];
      points.sort((a, b) => Math.hypot(a[0] - mid[0], a[1] - mid[1]) - Math.hypot(b[0] - mid[0], b[1] - mid[1]));
      const p = points.find(([x, y]) => g.contains(document.elementFromPoint(x, y)));
      return p ? { x: p[0], y: p[1] } : null;
    };
    const a = where();
    await frame();
    const b = where();
    return a && b && a.x === b.x && a.y === b.y ? b : null;`, timeout);
  await road.click(win, at.x, at.y, 1, { shift });
}

// The first element of the editor matching `selector` that is laid out (a folded ribbon keeps hidden copies).
const shownIn = (selector) => `(root) => [...root.querySelectorAll(${JSON.stringify(selector)})].find((b) => b.getClientRects().length && b.offsetParent)`;
/** A real click on the middle of the editor's first shown `selector`, once it stands still there. */
export const clickIn = (road, win, what, selector) => clickShown(road, win, what, { code: SLIDES, name: 'root' }, shownIn(selector), 60000);
/** The ribbon as a person uses it: a tab, a command's button, a choice in the menu a button opened. */
export const tab = (road, win, id) => clickIn(road, win, `the ${id} tab`, `[data-tab="${id}"]`);
export const button = (road, win, action) => clickIn(road, win, `the ${action} button`, `.sl-ribbon button[data-action="${action}"]`);
export const pick = (road, win, value) => clickIn(road, win, `${value} in the menu`, `.sl-menu button[data-value="${value}"]`);

/** The window point at the middle of the editor's element `selector`, once it is laid out. */
export const centreOf = (road, win, selector) => road.until(win, `${selector} on screen`, `${SLIDES}
  const r = root.querySelector(${JSON.stringify(selector)})?.getBoundingClientRect();
  return r && r.width > 0 ? [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)] : null`, 60000);

/** The editor's undo depth, and one slide as the editor reads it. */
export const revision = async (road, win) => (await handle(road, win, 'return h.info()')).revision;
export const readSlide = async (road, win, index = 0) => (await handle(road, win, `return h.call("doc.read", { slideIndex: ${index} })`)).slide;
/** Waits until exactly `ids` are selected. */
export const selected = (road, win, ids) => waitFor(`${ids.join(', ')} selected`, async () =>
  (await handle(road, win, 'return h.getSelection()'))?.shapeIds?.slice().sort().join() === [...ids].sort().join(), { timeout: 60000 });

// The window point of a table cell's middle, from the drawn table's box and the read column widths and row heights.
export async function cellPoint(road, win, table, row, column) {
  const box = await road.until(win, 'the table on screen', `${SLIDES}
    const r = root.querySelector('#slide-svg g.slide-object[data-id="${table.id}"]')?.getBoundingClientRect();
    return r && r.width > 0 ? { x: r.left, y: r.top, w: r.width, h: r.height } : null`, 60000);
  const at = (sizes, i) => sizes.slice(0, i).reduce((a, b) => a + b, 0) + sizes[i] / 2;
  const sum = (sizes) => sizes.reduce((a, b) => a + b, 0);
  return [Math.round(box.x + (at(table.columns, column) / sum(table.columns)) * box.w), Math.round(box.y + (at(table.rowHeights, row) / sum(table.rowHeights)) * box.h)];
}

/**
 * The first slide's shape whose text is `title` (the empty title of a new deck when '') selected as a
 * click selects it, F2 to edit it, End and `words` typed, Ctrl+Enter; waits for the longer title drawn.
 */
export async function appendToTitle(road, win, title, words) {
  if (title) await slideShows(road, win, title);
  else await road.until(win, 'the slide drawn', `${SHOWN} return shown && !!root.querySelector('#slide-svg g.slide-object')`, 180000);
  const read = await handle(road, win, 'return h.call("doc.read", { all: true })');
  const shape = read.slides[0].shapes.find((s) => (s.text ?? '') === title);
  assert.ok(shape, JSON.stringify(read.slides[0].shapes));
  await handle(road, win, `return h.call("slides.select", { slideIndex: 0, shapeIds: [${JSON.stringify(shape.id)}] })`);
  await road.eval(win, `${SLIDES} root.querySelector('.sl-app').focus(); return true`);
  await road.keys(win, [{ key: 'F2' }]);
  await road.until(win, 'the text editor', `${SLIDES} return !!root.querySelector('textarea.sl-text-editor')`, 120000);
  await road.keys(win, [{ key: 'End' }], words);
  await road.keys(win, [{ key: 'Return', ctrl: true }]);
  await slideShows(road, win, title + words, 120000);
}

/** Ctrl+S on the deck: written in place (no question asked), the title then shows no unsaved changes. */
export async function saveDeck(road, win) {
  const since = (await marks(road, win)).length;
  await road.keys(win, [{ key: 's', ctrl: true }]);
  const saved = await nextMark(road, win, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], 120000);
  assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
  await waitFor('the clean title', async () => !(await windowTitle(road, win))?.includes('●'), { timeout: 60000 });
}

/**
 * `source` (a flat ODP) written by LibreOffice into the documents folder as `name` (its extension the
 * kind); the made file is kept between runs for the same source.
 */
export function officeDeck(office, home, source, name = 'deck.pptx') {
  const doc = path.join(home.docs, name);
  fs.copyFileSync(office.made(home, source, () => {
    const file = path.join(home.root, 'deck.fodp');
    fs.writeFileSync(file, source);
    return file;
  }, path.extname(name).slice(1)), doc);
  return doc;
}

/** What `script` (Python, the file's path its argument) prints as JSON from LibreOffice's ODP of `file`. */
export const officeOdp = (office, home, script, file) => JSON.parse(python(script, [office.convert(home, file, 'odp')]));

// Every paragraph's text of a presentation LibreOffice wrote as ODP.
const ODP_TEXT = `
import sys, zipfile, re
xml = zipfile.ZipFile(sys.argv[1]).read('content.xml').decode('utf-8')
print('\\n'.join(re.sub(r'<[^>]+>', '', p) for p in re.findall(r'<text:p[^>]*>.*?</text:p>', xml)))
`;
// LibreOffice knows a deck by its extension: a Hanshow deck is read under its PPTX name.
const READ_AS = { show: 'pptx' };

/** The text LibreOffice reads from each deck of `files`, in one LibreOffice start (`office`: officeFor's converter). */
export function officeReadsAll(office, home, files) {
  const copies = files.map((file, i) => {
    const ext = path.extname(file).slice(1);
    const copy = path.join(home.root, `read-${i}-${path.basename(file, path.extname(file))}-${ext}.${READ_AS[ext] ?? ext}`);
    fs.copyFileSync(file, copy);
    return copy;
  });
  return office.convertAll(home, copies, 'odp').map((odp) => python(ODP_TEXT, [odp]));
}
export const officeReads = (office, home, file) => officeReadsAll(office, home, [file])[0];

const NS = 'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" ' +
  'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" ' +
  'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"';
// A one-slide deck for LibreOffice to write in each kind: a title and a frame of two points.
export const DECK_TITLE = '발표 개요';
export const DECK_WORDS = [DECK_TITLE, '첫째 요점', '둘째 요점'];
export const DECK = { flat: 'fodp', source: `<?xml version="1.0" encoding="UTF-8"?>
<office:document ${NS} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation>
  <draw:page draw:name="page1"><draw:frame presentation:class="title" svg:x="2cm" svg:y="1.5cm" svg:width="24cm" svg:height="3cm"><draw:text-box><text:p>${DECK_TITLE}</text:p></draw:text-box></draw:frame>
   <draw:frame svg:x="2cm" svg:y="6cm" svg:width="24cm" svg:height="6cm"><draw:text-box><text:p>첫째 요점</text:p><text:p>둘째 요점</text:p></draw:text-box></draw:frame></draw:page>
 </office:presentation></office:body>
</office:document>
` };
