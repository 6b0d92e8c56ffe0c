// How the suite looks on the desktop: the words on the editors' coloured title bars read well (a contrast
// of at least 4.5:1, from the colours the page computes), the new-tab menu's folder icon is the size of the
// product marks above it, and a new PDF made from that menu (real clicks) shows a blank page.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, withProgram } from './lib/road.mjs';
import { START_MS, STEP_MS, clickShown } from './lib/editors.mjs';
import { typeIntoColumnA } from './lib/office-fixtures.mjs';

const HOST = { name: 'host', code: "const host = document.querySelector('.editor-host:not([inert])');" };

// The contrast of each shown element that `selector` picks in the active editor's title bar (once one of
// them reads `shows`): its text colour over the backgrounds behind it, as the WCAG formula has it.
const contrasts = (selector, shows) => `${HOST.code}
  const parse = (s) => {
    let m = /^rgba?\\(([^)]*)\\)/.exec(s);
    if (m) {
      const p = m[1].split(/[\\s,/]+/).filter(Boolean).map(Number);
      return [p[0], p[1], p[2], p.length > 3 ? p[3] : 1];
    }
    m = /^color\\(srgb ([^)]*)\\)/.exec(s);
    if (m) {
      const p = m[1].split(/[\\s/]+/).filter(Boolean).map(Number);
      return [p[0] * 255, p[1] * 255, p[2] * 255, p.length > 3 ? p[3] : 1];
    }
    throw new Error('a colour this check cannot read: ' + s);
  };
  const over = (top, under) => [0, 1, 2].map((i) => top[i] * top[3] + under[i] * (1 - top[3])).concat(1);
  const behind = (el) => {
    const layers = [];
    for (let e = el; e; e = e.parentElement) {
      const c = parse(getComputedStyle(e).backgroundColor);
      if (c[3] > 0) layers.push(c);
      if (c[3] >= 1) break;
    }
    return layers.reverse().reduce((bg, c) => over(c, bg), [255, 255, 255, 1]);
  };
  const lum = (c) => {
    const [r, g, b] = c.slice(0, 3).map((v) => (v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const bar = host?.querySelector('header.titlebar, header.tv-titlebar');
  if (!bar) return null;
  const shown = [...bar.querySelectorAll(${JSON.stringify(selector)})].filter((el) => el.getClientRects().length && el.textContent.trim());
  if (!shown.some((el) => el.textContent.trim() === ${JSON.stringify(shows)})) return null;
  return shown.map((el) => {
    const bg = behind(el);
    const [a, b] = [lum(over(parse(getComputedStyle(el).color), bg)), lum(bg)].sort((x, y) => y - x);
    return { text: el.textContent.trim(), ratio: Math.round(((a + 0.05) / (b + 0.05)) * 100) / 100 };
  });`;

// A picture of the window for the record; a busy machine that cannot take one in time fails nothing.
const picture = (road, win, name) => road.shot(win, path.join(OUT, name)).catch(() => null);

function readable(list, what) {
  assert.ok(list, `nothing shown for ${what}`);
  for (const { text, ratio } of list) assert.ok(ratio >= 4.5, `${what} "${text}": contrast ${ratio}:1`);
}

test('coloured title bars read well, the new-tab menu has even icons, a new PDF shows a blank page', async (t) => {
  await withProgram(t, 'looks', [], async (road) => {
    const main = await road.window('main');
    await road.until(main, 'the suite shell', 'return !!window.KovaSuiteTabs');
    const fresh = async (id) => {
      const key = await road.eval(main, `return window.KovaSuiteTabs.newDocument(${JSON.stringify(id)})`);
      await road.until(main, `a new ${id} document`, `return window.KovaSuiteTabs.snapshot().tabs.some((x) => x.key === ${JSON.stringify(key)} && !x.loading)`, START_MS);
    };

    await fresh('slides');
    // The tabs (File and the others, the selected one too), the product, the name and its save state.
    const present = await road.until(main, "Present's title bar, translated", contrasts('.sro-tab, .sl-product, .sro-docname-base, .sro-docname-ext, .sro-docstate', 'View'), STEP_MS);
    assert.ok(present.some((x) => x.text === 'File'), JSON.stringify(present));
    readable(present, "Present's title bar");
    await picture(road, main, 'looks-present-title.png');

    await fresh('spread');
    const spread = await road.until(main, "Spread's title bar", contrasts('.tv-appmark, .tv-docname', 'KOVA Spread'), STEP_MS);
    readable(spread, "Spread's title bar");
    // A typed value marks the workbook unsaved: the mark reads on the bar too.
    await typeIntoColumnA(road, main, 1, '7');
    readable(await road.until(main, "Spread's unsaved mark", contrasts('.tv-dirty', '●'), STEP_MS), "Spread's unsaved mark");
    await picture(road, main, 'looks-spread-title.png');

    // The new-tab menu: every item's icon as wide as the first product mark, and no taller.
    await clickShown(road, main, 'the new-tab button', HOST, "() => document.getElementById('tab-add')");
    const icons = await road.until(main, 'the new-tab menu', `
      const menu = document.querySelector('#add-menu:not([hidden])');
      if (!menu) return null;
      const icons = [...menu.querySelectorAll('[role="menuitem"]')].map((item) => {
        const r = item.firstElementChild.getBoundingClientRect();
        return { item: item.textContent.trim(), w: Math.round(r.width), h: Math.round(r.height) };
      });
      return icons.every((i) => i.w > 0) ? icons : null;`, STEP_MS);
    await picture(road, main, 'looks-new-tab-menu.png');
    for (const { item, w, h } of icons) assert.ok(Math.abs(w - icons[0].w) <= 2 && h <= icons[0].h + 2, `${item}: ${w}×${h} beside ${icons[0].w}×${icons[0].h}`);

    await clickShown(road, main, "the menu's new PDF", HOST, `() => document.querySelector('#add-menu [data-add-new="pdf"]')`);
    const pdf = await road.until(main, 'the new PDF with its page', `${HOST.code}
      if (host?.getAttribute('data-editor') !== 'pdf') return null;
      const page = host.querySelector('.kpdf-page canvas');
      const total = host.querySelector('.kpdf-total')?.textContent ?? '';
      return page && page.getBoundingClientRect().width > 100 && total !== '/ 0' ? { total } : null;`, START_MS);
    assert.equal(pdf.total, '/ 1');
    await picture(road, main, 'looks-new-pdf.png');
  });
});
