// A deck written by LibreOffice (a box with a red-to-blue gradient from bottom to top, an orange box
// casting a black shadow down and to the right), opened from the command line in the presentation
// editor: in a picture of the window the gradient runs from red at the bottom through a blend to blue at
// the top, and the shadow shows as dark below and right of its box, where the slide is otherwise white.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, waitFor, withProgram } from './lib/road.mjs';
import { officeFor } from './lib/office-fixtures.mjs';
import { readPng } from './lib/png.mjs';
import { SLIDES, officeDeck, readSlide } from './lib/slides.mjs';

const office = officeFor('present-effects');

const DECK = `<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:styles>
  <draw:gradient draw:name="redblue" draw:style="linear" draw:start-color="#FF0000" draw:end-color="#0000FF" draw:start-intensity="100%" draw:end-intensity="100%" draw:angle="900" draw:border="0%"/>
 </office:styles>
 <office:automatic-styles>
  <style:style style:name="grad" style:family="graphic"><style:graphic-properties draw:stroke="none" draw:fill="gradient" draw:fill-gradient-name="redblue"/></style:style>
  <style:style style:name="shade" style:family="graphic"><style:graphic-properties draw:stroke="none" draw:fill="solid" draw:fill-color="#FFC000" draw:shadow="visible" draw:shadow-offset-x="0.5cm" draw:shadow-offset-y="0.5cm" draw:shadow-color="#000000" draw:shadow-opacity="100%"/></style:style>
 </office:automatic-styles>
 <office:body><office:presentation>
  <draw:page draw:name="page1">
   <draw:custom-shape draw:style-name="grad" svg:x="2cm" svg:y="2cm" svg:width="10cm" svg:height="5cm"><draw:enhanced-geometry draw:type="ooxml-rect"/></draw:custom-shape>
   <draw:custom-shape draw:style-name="shade" svg:x="15cm" svg:y="2cm" svg:width="8cm" svg:height="5cm"><draw:enhanced-geometry draw:type="ooxml-rect"/></draw:custom-shape>
  </draw:page>
 </office:presentation></office:body>
</office:document>
`;

test('deck.pptx (LibreOffice): a gradient fill and a shadow drawn in the program', async (t) => {
  await withProgram(t, 'present-effects', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 120000);
    await road.until(main, 'the slide drawn', `${SLIDES} return !root.matches?.('[data-kova-loading]') && root.querySelectorAll('#slide-svg g.slide-object').length === 2`, 180000);
    const shapes = (await readSlide(road, main, 0)).shapes.sort((a, b) => a.x - b.x);
    assert.equal(shapes.length, 2, JSON.stringify(shapes));
    // Each box's window rectangle, from the slide drawing's place and scale and the box's slide coordinates.
    const view = await road.until(main, 'the slide on screen', `${SLIDES}
      const svg = root.querySelector('#slide-svg');
      const b = svg && svg.getBoundingClientRect();
      return b && b.width > 0 ? { x: b.left, y: b.top, k: b.width / svg.viewBox.baseVal.width } : null`, 60000);
    const [grad, shade] = shapes.map((s) => ({
      x: Math.round(view.x + s.x * view.k), y: Math.round(view.y + s.y * view.k), x2: Math.round(view.x + (s.x + s.w) * view.k), y2: Math.round(view.y + (s.y + s.h) * view.k),
    }));
    const shot = path.join(OUT, 'present-effects', 'slide.png');
    fs.mkdirSync(path.dirname(shot), { recursive: true });
    // The mean colour of a band of the picture.
    const mean = (png, x, y, x2, y2) => {
      const sum = [0, 0, 0];
      for (let j = y; j < y2; j++) for (let i = x; i < x2; i++) png.at(i, j).slice(0, 3).forEach((v, k) => { sum[k] += v; });
      return sum.map((v) => v / ((x2 - x) * (y2 - y)));
    };
    let seen = null;
    await waitFor('the gradient and the shadow drawn', async () => {
      await road.shot(main, shot);
      const png = readPng(fs.readFileSync(shot));
      const band = Math.max(3, Math.round((grad.y2 - grad.y) / 10));
      const top = mean(png, grad.x + 4, grad.y + 2, grad.x2 - 4, grad.y + 2 + band);
      const middle = mean(png, grad.x + 4, Math.round((grad.y + grad.y2) / 2) - 1, grad.x2 - 4, Math.round((grad.y + grad.y2) / 2) + 1);
      const bottom = mean(png, grad.x + 4, grad.y2 - 2 - band, grad.x2 - 4, grad.y2 - 2);
      // Under the box and right of its left part, inside the shadow's offset.
      const under = mean(png, shade.x + 40, shade.y2 + 3, shade.x2, shade.y2 + 10);
      // Beside the box on its left, where no shadow falls.
      const left = mean(png, shade.x - 12, shade.y + 10, shade.x - 4, shade.y2 - 10);
      seen = { top, middle, bottom, under, left };
      return top[2] > 180 && top[0] < 80 && bottom[0] > 180 && bottom[2] < 80 && middle[0] > 60 && middle[2] > 60
        && under.every((v) => v < 90) && left.every((v) => v > 200);
    }, { timeout: 60000, every: 500 }).catch((e) => {
      throw new Error(`${e.message}: ${JSON.stringify(seen)}`);
    });
  }, {
    setup: (home) => ({ doc: officeDeck(office, home, DECK) }),
  });
});
