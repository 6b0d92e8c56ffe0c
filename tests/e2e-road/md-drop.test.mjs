// Markdown files dropped on a window from a file manager: the suite window opens each in a new tab; a
// document window keeps to its one document and gives the dropped file a window of its own.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { showsText } from './lib/md.mjs';

const setup = (home) => {
  const files = {};
  for (const name of ['first', 'second']) {
    files[name] = path.join(home.docs, `${name}.md`);
    fs.writeFileSync(files[name], `# ${name}\n\n${name} body.\n`);
  }
  return files;
};
const tabNames = (road, win, count) => road.until(win, `${count} tabs`, `
  const tabs = window.KovaSuiteTabs?.snapshot()?.tabs ?? [];
  return tabs.length >= ${count} ? tabs.map((tab) => tab.name) : null;`);

test('the suite window opens each dropped .md file in a new tab', async (t) => {
  await withProgram(t, 'md-drop-suite', [], async (road, home, p) => {
    const main = await road.window('main');
    await road.until(main, 'the suite shell', 'return !!window.KovaSuiteTabs');
    assert.equal(await road.drop(main, [p.first]), true, 'the host did not take the drop');
    await showsText(road, main, 'first body.');
    assert.equal(await road.drop(main, [p.second]), true);
    assert.deepEqual((await tabNames(road, main, 2)).sort(), ['first.md', 'second.md']);
    await showsText(road, main, 'second body.');
    assert.deepEqual((await road.windows()).map((w) => w.label), ['main'], 'a drop opened another window');
  }, { setup });
});

test('a document window gives a dropped .md file a window of its own', async (t) => {
  await withProgram(t, 'md-drop-doc', (home, p) => [p.first], async (road, home, p) => {
    const main = await road.window('main');
    await showsText(road, main, 'first body.');
    assert.equal(await road.drop(main, [p.second]), true);
    const other = await road.window('doc-1');
    await showsText(road, other, 'second body.');
    assert.deepEqual(await tabNames(road, main, 1), ['first.md']);
  }, { setup });
});
