// --register and --unregister of the shipped program on a private home: the first writes the file
// types, the application entry and the launchers; the second removes exactly what the first wrote and
// leaves another program's entries alone.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { SHIPPED, makeHome, runToEnd } from './lib/road.mjs';

// Every file under the home with its bytes, so "as before" is checked byte for byte; the store's empty
// advisory lock file is left out (it stays once any process has opened the store).
function snapshot(root) {
  const out = {};
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (!entry.name.endsWith('.lock')) out[path.relative(root, full)] = fs.readFileSync(full).toString('base64');
    }
  };
  walk(root);
  return out;
}

// A store as another program left it: its own class, open-with entry, application and capabilities.
const OTHERS = {
  keys: {
    Software: {
      keys: {
        Classes: {
          keys: {
            'Other.md': { values: { '': 'Other Markdown' } },
            '.md': { keys: { OpenWithProgids: { values: { 'Other.md': '' } } } },
            Applications: { keys: { 'other.exe': { values: { '': 'Other' } } } },
          },
        },
        RegisteredApplications: { values: { Other: 'Software\\Other\\Capabilities' } },
      },
    },
  },
};

test('--register then --unregister leave the store as before', async () => {
  const home = makeHome('register');
  try {
    // Another program's registration and launcher, there before ours.
    const store = path.join(home.env.XDG_DATA_HOME, 'com.veltrima.suite', 'registry', 'current-user.json');
    fs.mkdirSync(path.dirname(store), { recursive: true });
    fs.writeFileSync(store, JSON.stringify(OTHERS, null, '\t'));
    const launcher = path.join(home.env.XDG_DATA_HOME, 'applications', 'other-editor.desktop');
    fs.mkdirSync(path.dirname(launcher), { recursive: true });
    fs.writeFileSync(launcher, '[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\nMimeType=text/markdown;\n');
    const menu = path.join(home.root, 'appdata', 'Microsoft', 'Windows', 'Start Menu', 'Programs');
    fs.mkdirSync(menu, { recursive: true });
    fs.writeFileSync(path.join(menu, 'Other.desktop'), '[Desktop Entry]\nType=Application\nName=Other\nExec=other\n');
    const env = { APPDATA: path.join(home.root, 'appdata') };
    const before = snapshot(home.root);

    const reg = await runToEnd(SHIPPED, ['--register'], home, { env });
    assert.equal(reg.code, 0, reg.stderr);
    const registered = snapshot(home.root);
    const text = fs.readFileSync(store, 'utf8');
    for (const needle of ['KOVA.Suite.md', 'KOVA.Suite.docx', 'Other.md']) assert.ok(text.includes(needle), `the store lacks ${needle}`);
    for (const product of ['Writer', 'Spread', 'Present', 'PDF']) assert.ok(fs.existsSync(path.join(menu, `KOVA ${product}.desktop`)), `no launcher for KOVA ${product}`);

    const again = await runToEnd(SHIPPED, ['--register'], home, { env });  // a second registration changes nothing
    assert.equal(again.code, 0, again.stderr);
    assert.deepEqual(snapshot(home.root), registered);

    const unreg = await runToEnd(SHIPPED, ['--unregister'], home, { env });
    assert.equal(unreg.code, 0, unreg.stderr);
    const after = snapshot(home.root);
    assert.deepEqual(Object.keys(after).sort(), Object.keys(before).sort(), 'files left or lost');
    for (const f of Object.keys(before)) {
      if (f.endsWith('current-user.json')) {
        const parse = (b) => JSON.parse(Buffer.from(b, 'base64').toString('utf8'));
        assert.deepEqual(parse(after[f]), parse(before[f]), 'the registry store differs');
      } else {
        assert.equal(after[f], before[f], `${f} changed`);
      }
    }
  } finally {
    home.remove();
  }
});
