// The Settings sheet on the app home: its appearance button switches the window between light and dark
// (pressed with real key events) and the page's colours follow.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { waitFor, withProgram } from './lib/road.mjs';

const OUT = process.env.KOVA_E2E_OUT || os.tmpdir();

const look = (road, win) =>
  road.eval(win, `
    const label = document.querySelector('#ah-settings .ah-theme-label');
    return {
      theme: document.documentElement.getAttribute('data-theme'),
      background: getComputedStyle(document.body).backgroundColor,
      label: label ? label.getAttribute('data-ah-t') : null,
    };`);

// Focuses the element and presses Enter on it as a keyboard user does.
async function press(road, win, selector) {
  assert.ok(await road.eval(win, `const el = document.querySelector(${JSON.stringify(selector)}); if (!el) return false; el.focus(); return document.activeElement === el;`), `no ${selector} to focus`);
  await road.keys(win, [{ key: 'Return' }]);
}

test('the Settings appearance button switches the window between light and dark', async (t) => {
  await withProgram(t, 'theme', [], async (road) => {
    const main = await road.window('main');
    await road.until(main, 'the app home', `return !!document.querySelector('#app-home [data-ah=settings]')`, 45000);
    const before = await look(road, main);
    assert.equal(before.theme, 'light');

    await press(road, main, '#app-home [data-ah=settings]');
    await road.until(main, 'the settings sheet', `return !!document.getElementById('ah-settings')?.open`);
    assert.equal((await look(road, main)).label, '밝게');

    await press(road, main, '#ah-settings [data-theme-toggle]');
    const dark = await waitFor('the dark theme', async () => {
      const now = await look(road, main);
      return now.theme === 'dark' ? now : null;
    });
    assert.equal(dark.label, '어둡게');
    assert.notEqual(dark.background, before.background, 'the page kept its light colours');
    fs.mkdirSync(OUT, { recursive: true });
    await road.shot(main, path.join(OUT, 'theme-dark.png'));

    // The next press goes on to the system's setting (light on this display), the one after back to light.
    await press(road, main, '#ah-settings [data-theme-toggle]');
    await road.until(main, 'the system setting', `return document.querySelector('#ah-settings .ah-theme-label')?.getAttribute('data-ah-t') === '시스템 설정'`);
    await press(road, main, '#ah-settings [data-theme-toggle]');
    await road.until(main, 'the light theme', `return document.documentElement.getAttribute('data-theme') === 'light'`);
    await press(road, main, '#ah-settings [data-theme-toggle]');
    await road.until(main, 'dark again', `return document.documentElement.getAttribute('data-theme') === 'dark'`);
  });
});
