// A deck written by LibreOffice (a box, an ellipse and a connector whose start LibreOffice attached to
// the box's right side), opened from the command line in the presentation editor: the connector's
// free end dragged with the pointer onto the ellipse's left site attaches there (the tooltip naming the
// site in the interface language); a 3-pixel nudge of
// the attached end keeps it attached; the ellipse dragged down and the box resized by its corner, the
// connector's ends follow them, each change one undo step. Ctrl+S saves in place and LibreOffice
// reads the connector joined to both shapes at their new places.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, waitFor, withProgram } from './lib/road.mjs';
import { officeFor, handle } from './lib/office-fixtures.mjs';
import { clickShown } from './lib/editors.mjs';
import { officeDeck, officeOdp, saveDeck } from './lib/slides.mjs';

const office = officeFor('present-connect');

const DECK = `<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" xmlns:xml="http://www.w3.org/XML/1998/namespace" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation>
  <draw:page draw:name="page1">
   <draw:custom-shape draw:name="상자" xml:id="box" draw:id="box" svg:x="3cm" svg:y="5cm" svg:width="5cm" svg:height="3cm"><draw:enhanced-geometry draw:type="rectangle" svg:viewBox="0 0 21600 21600" draw:enhanced-path="M 0 0 L 21600 0 21600 21600 0 21600 0 0 Z N"/></draw:custom-shape>
   <draw:custom-shape draw:name="원" xml:id="ball" draw:id="ball" svg:x="16cm" svg:y="9cm" svg:width="5cm" svg:height="3cm"><draw:enhanced-geometry draw:type="ellipse" svg:viewBox="0 0 21600 21600"/></draw:custom-shape>
   <draw:connector draw:name="연결" draw:type="line" draw:start-shape="box" draw:start-glue-point="1" svg:x1="8cm" svg:y1="6.5cm" svg:x2="12cm" svg:y2="14cm"/>
  </draw:page>
 </office:presentation></office:body>
</office:document>
`;

const EDITOR = `const root = document.querySelector('.editor-host:not([inert]) [data-product="slides"]') || document;`;
const shapes = async (road, win) => Object.fromEntries((await handle(road, win, 'return h.call("doc.read", { slideIndex: 0 })')).slide.shapes.map((s) => [s.name, s]));
const revision = async (road, win) => (await handle(road, win, 'return h.info()')).revision;
// The window point of a slide point, from the slide drawing's box and its view box.
const screen = async (road, win) => {
  const r = await road.until(win, 'the slide on screen', `${EDITOR}
    const svg = root.querySelector('#slide-svg');
    const b = svg && svg.getBoundingClientRect();
    return b && b.width > 0 ? { x: b.left, y: b.top, k: b.width / svg.viewBox.baseVal.width } : null`, 60000);
  return (x, y) => [Math.round(r.x + x * r.k), Math.round(r.y + y * r.k)];
};
// The window centre of an element of the editor.
const centreOf = (road, win, selector) => road.until(win, `${selector} on screen`, `${EDITOR}
  const el = root.querySelector(${JSON.stringify(selector)});
  const r = el && el.getBoundingClientRect();
  return r && r.width > 0 ? [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)] : null`, 60000);
const near = (p, q, d = 1) => Math.hypot(p.x - q[0], p.y - q[1]) <= d;
const leftSite = (s) => [s.x, s.y + s.h / 2];
const rightSite = (s) => [s.x + s.w, s.y + s.h / 2];

// The connector LibreOffice reads from the saved deck (converted to ODP): the shapes its ends are
// joined to, by name, and its end points in centimetres.
const ODP = `
import sys, zipfile, re, json
xml = zipfile.ZipFile(sys.argv[1]).read('content.xml').decode('utf-8')
ids = {}
for m in re.finditer(r'<draw:custom-shape\\b([^>]*)>', xml):
    a = dict(re.findall(r'([a-z:-]+)="([^"]*)"', m.group(1)))
    for k in ('draw:id', 'xml:id'):
        if k in a: ids[a[k]] = a.get('draw:name')
c = dict(re.findall(r'([a-z0-9:-]+)="([^"]*)"', re.search(r'<draw:connector\\b([^>]*)>', xml).group(1)))
print(json.dumps({'start': ids.get(c.get('draw:start-shape')), 'end': ids.get(c.get('draw:end-shape')),
  'points': [float(c[k].rstrip('cm')) for k in ('svg:x1', 'svg:y1', 'svg:x2', 'svg:y2')]}, ensure_ascii=False))
`;

test('deck.pptx (LibreOffice): a connector end dragged onto a shape attaches, stays through a small nudge, follows its shapes when they move or grow; LibreOffice reads it joined', async (t) => {
  await withProgram(t, 'present-connect', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 120000);
    await road.until(main, 'the connector on the slide', `${EDITOR}
      return [...root.querySelectorAll('#slide-svg g.slide-object')].some((g) => g.getAttribute('aria-label') === '연결' && g.getBoundingClientRect().width > 0)`, 180000);
    const first = await shapes(road, main);
    const [box, ball, line] = ['상자', '원', '연결'].map((n) => first[n]);
    assert.ok(box && ball && line, JSON.stringify(Object.keys(first)));
    assert.deepEqual(line.connector.connections, { start: { shapeId: box.id, site: 3 }, end: null }, 'LibreOffice attached the start to the box');
    const at = await screen(road, main);
    const connector = async () => (await shapes(road, main))['연결'].connector;

    // The connector picked by its middle, then its free end dropped a few pixels off the ellipse's left site.
    const [lx, ly] = line.connector.points.map((q) => [q.x, q.y]).reduce((a, b) => [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2]);
    await road.click(main, ...at(lx, ly));
    const knob = await centreOf(road, main, '#selection-layer [data-end="end"]');
    const [sx, sy] = leftSite(ball);
    // Every text the drag's tooltip shows, as the page hears it.
    await road.eval(main, `window.__tipsHeard = [];
      new MutationObserver(() => document.querySelectorAll('.kova-drag-tip').forEach((tip) => window.__tipsHeard.push(tip.textContent)))
        .observe(document.documentElement, { childList: true, characterData: true, subtree: true });
      return true`);
    let before = await revision(road, main);
    await road.drag(main, ...knob, ...at(sx - 5, sy + 4), 12);
    await waitFor('the end attached', async () => (await connector()).connections.end !== null, { timeout: 60000 });
    // Near the site the tooltip names the shape (its own name, kept) and the side, in the interface language.
    const tips = (await road.eval(main, 'return window.__tipsHeard')).filter((text) => text.startsWith('원 · '));
    assert.ok(tips.length > 0, 'the tooltip named the site');
    assert.deepEqual(tips.filter((text) => /[\uAC00-\uD7A3]/.test(text.slice(4))), [], JSON.stringify(tips));
    const joined = await connector();
    assert.deepEqual(joined.connections, { start: { shapeId: box.id, site: 3 }, end: { shapeId: ball.id, site: 1 } });
    assert.ok(near(joined.points.at(-1), [sx, sy]), `the end on the site: ${JSON.stringify(joined.points)}`);
    assert.equal(await revision(road, main), before + 1, 'one undo step');

    // A nudge of the attached end by a few pixels (past the drag threshold): it snaps back onto the
    // same site, which is no change and no undo step.
    const attachedKnob = await centreOf(road, main, '#selection-layer [data-end="end"]');
    await road.drag(main, ...attachedKnob, attachedKnob[0] + 4, attachedKnob[1] - 2, 4);
    await road.until(main, 'the drag over', `${EDITOR} return !document.documentElement.classList.contains('kova-dragging') && !!root.querySelector('#selection-layer [data-end="end"]')`, 30000);
    assert.deepEqual((await connector()).connections, joined.connections, 'still attached after a small nudge');
    assert.ok(near((await connector()).points.at(-1), [sx, sy]));
    assert.equal(await revision(road, main), before + 1);

    // The ellipse dragged down by its middle: the connector's end goes with it.
    const ballAt = await centreOf(road, main, `#slide-svg g.slide-object[data-id="${ball.id}"]`);
    before = await revision(road, main);
    await road.drag(main, ...ballAt, ballAt[0], ballAt[1] + 60, 12);
    await waitFor('the ellipse moved', async () => (await shapes(road, main))['원'].y > ball.y + 20, { timeout: 60000 });
    const moved = await shapes(road, main);
    assert.equal(await revision(road, main), before + 1, 'the shape and its connector in one step');
    assert.ok(near(moved['연결'].connector.points.at(-1), leftSite(moved['원'])), `the end follows the ellipse: ${JSON.stringify(moved['연결'].connector.points)} ${JSON.stringify(moved['원'])}`);
    assert.ok(near(moved['연결'].connector.points[0], rightSite(box)), 'the start stays on the box');

    // The box made wider by its bottom-right handle: the start follows its right side.
    await road.click(main, ...(await centreOf(road, main, `#slide-svg g.slide-object[data-id="${box.id}"]`)));
    // The handles are the box's once its frame is drawn (until then they may still be the ellipse's).
    await road.until(main, 'the box selected', `${EDITOR} return !!root.querySelector('#selection-layer [data-frame="${box.id}"]')`, 60000);
    const corner = await centreOf(road, main, '#selection-layer [data-handle="11"]');
    const beforeGrow = await revision(road, main);
    await road.drag(main, ...corner, corner[0] + 70, corner[1] + 30, 12);
    // Undo only once the drag has ended: the edit is made, and the width holds over two reads (a
    // pointer move still on its way on a loaded machine would make an edit after the undo).
    let last = null;
    await waitFor('the box wider, the drag ended', async () => {
      const now = { w: (await shapes(road, main))['상자'].w, rev: await revision(road, main) };
      const done = now.rev > beforeGrow && now.w > box.w + 20 && last && last.w === now.w && last.rev === now.rev;
      last = now;
      return done;
    }, { timeout: 60000 });
    const grown = await shapes(road, main);
    assert.ok(near(grown['연결'].connector.points[0], rightSite(grown['상자'])), `the start follows the box: ${JSON.stringify(grown['연결'].connector.points)} ${JSON.stringify(grown['상자'])}`);
    assert.deepEqual(grown['연결'].connector.connections, joined.connections);

    // One Ctrl+Z takes back the box and its connector's start together; Ctrl+Y brings them again.
    const focusAt = () => road.eval(main, `const a = document.activeElement; const f = (n) => n ? n.tagName + (n.id ? '#' + n.id : '') + (n.className && typeof n.className === 'string' ? '.' + n.className.split(' ').join('.') : '') : null;
      return { active: f(a), parent: f(a?.parentElement), hasFocus: document.hasFocus() }`);
    const focusBefore = await focusAt();
    await road.keys(main, [{ key: 'z', ctrl: true }]);
    await waitFor('the box back', async () => (await shapes(road, main))['상자'].w === box.w, { timeout: 60000 }).catch(async (e) => {
      throw new Error(`${e.message}; the focus at the key ${JSON.stringify(focusBefore)}, now ${JSON.stringify(await focusAt())}; revision ${await revision(road, main)} (grown at ${last.rev})`);
    });
    assert.ok(near((await shapes(road, main))['연결'].connector.points[0], rightSite(box)));
    await road.keys(main, [{ key: 'y', ctrl: true }]);
    await waitFor('the box wider again', async () => (await shapes(road, main))['상자'].w === grown['상자'].w, { timeout: 60000 });

    fs.mkdirSync(path.join(OUT, 'present-connect'), { recursive: true });
    await road.shot(main, path.join(OUT, 'present-connect', 'joined.png'));
    await saveDeck(road, main);

    // LibreOffice: the connector joined to both shapes, its ends on their new places (pixels to cm).
    const odp = officeOdp(office, home, ODP, p.doc);
    assert.deepEqual([odp.start, odp.end], ['상자', '원'], JSON.stringify(odp));
    const cm = (v) => (v * 2.54) / 96;
    const end = [...rightSite(grown['상자']), ...leftSite(grown['원'])].map(cm);
    odp.points.forEach((v, i) => assert.ok(Math.abs(v - end[i]) < 0.1, `LibreOffice's connector ${JSON.stringify(odp.points)} against ${JSON.stringify(end)}`));
  }, {
    setup: (home) => {
      const doc = officeDeck(office, home, DECK);
      return { doc };
    },
  });
});
