// An update offered by the loopback update server (throw-away CA and signing key): the banner appears,
// "다시 시작" is refused with "dirty" while the open document has typed, unsaved changes, and once it is
// saved the restart starts the signed test installer and the program ends.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { test } from 'node:test';

import { waitFor, withProgram } from './lib/road.mjs';
import { marks, nextMark, showsText, typeAtEnd, windowTitle } from './lib/md.mjs';

async function startRig(folder, marker) {
  const child = spawn(process.env.KOVA_E2E_UPDATE_RIG, [folder, marker], { stdio: ['pipe', 'pipe', 'inherit'] });
  const first = await new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).once('line', resolve);
    child.once('exit', (code) => reject(new Error(`the update rig ended (${code})`)));
  });
  return { ...JSON.parse(first), stop: () => child.stdin.end() };
}

// "다시 시작": the banner's primary button (its label follows the page's language).
const clickRestart = `
  const box = document.getElementById('kova-app-update');
  const button = box && box.querySelector('button.ah-primary');
  if (!button) return false;
  button.click();
  return true;`;

test('an offered update waits for unsaved work, then installs and the program ends', async (t) => {
  let rig;
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kova-road-rig-'));
  const marker = path.join(folder, 'installer-ran');
  try {
    rig = await startRig(folder, marker);
    const env = { KOVA_UPDATE_BASE_RUNTIME: rig.base, KOVA_E2E_UPDATE_CA: rig.ca, KOVA_E2E_UPDATE_PUBKEY: rig.pubkey, KOVA_UPDATE_FIRST_SECS: '0' };
    await withProgram(t, 'update', (home, p) => [p.doc], async (road) => {
      const main = await road.window('main');
      const status = await road.until(main, 'the update downloaded', `
        const s = await window.__kovaHost.invoke('update_status');
        return s.phase === 'ready' || s.phase === 'error' ? s : null;`, 60000);
      assert.equal(status.phase, 'ready', `update status: ${JSON.stringify(status)}`);
      assert.equal(status.version, '9.9.9');
      await road.until(main, 'the update banner', `return !!document.getElementById('kova-app-update')`);

      // Unsaved changes typed into the document (real key events): the page's own window-state report
      // marks the window dirty, the host refuses the restart with "dirty" and the program stays.
      await showsText(road, main, 'Notes');
      await typeAtEnd(road, main, 'more');
      // A busy machine can take well over the default half minute to mark the title (the whole check once did).
      await waitFor('the dirty title', async () => (await windowTitle(road, main))?.includes('●'), { timeout: 120000 });
      assert.ok(await road.eval(main, clickRestart), 'no "다시 시작" button on the banner');
      await road.until(main, 'the refusal', `return (window.KovaApp?.marks ?? []).some((m) => m.what === 'update:apply')`);
      const refused = await road.eval(main, `try { await window.__kovaHost.invoke('update_apply'); return 'applied'; } catch (e) { return String(e); }`);
      assert.equal(refused, 'dirty');
      assert.equal(fs.existsSync(marker), false, 'the installer ran while a document was unsaved');

      // Saved with Ctrl+S: the page reports the window clean, and the restart starts the installer with
      // its arguments and the program ends by itself.
      const since = (await marks(road, main)).length;
      await road.keys(main, [{ key: 's', ctrl: true }]);
      const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel']);
      assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
      await waitFor('the clean title', async () => (await windowTitle(road, main)) === 'notes.md', { timeout: 120000 });
      assert.ok(await road.eval(main, clickRestart).catch(() => true));
      const ended = await road.ended(20000);
      assert.equal(ended.code, 0);
      const args = await waitFor('the installer', () => fs.existsSync(marker) && fs.readFileSync(marker, 'utf8'), { timeout: 10000 });
      assert.equal(args, '/P /UPDATE');
    }, {
      env,
      setup: (home) => {
        const doc = path.join(home.docs, 'notes.md');
        fs.writeFileSync(doc, '# Notes\n');
        return { doc };
      },
    });
  } finally {
    rig?.stop();
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
