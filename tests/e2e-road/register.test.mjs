// --register and --unregister of the shipped program on a private home: the first writes the file
// types, the application entry and the launchers; the second removes exactly what the first wrote and
// leaves another program's entries alone. On the desktop itself (xdg-mime, gtk-launch, the MIME database):
// the types become known, "make default" in the program's default-apps sheet makes it the default, its
// launcher starts it with a file, and after --unregister the desktop answers as before.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { SHIPPED, makeHome, runToEnd, waitFor, withProgram } from './lib/road.mjs';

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
    fs.writeFileSync(launcher, '[Desktop Entry]\nType=Application\nName=Other\nExec=true %f\nMimeType=text/markdown;\n');
    const menu = path.join(home.root, 'appdata', 'Microsoft', 'Windows', 'Start Menu', 'Programs');
    fs.mkdirSync(menu, { recursive: true });
    fs.writeFileSync(path.join(menu, 'Other.desktop'), '[Desktop Entry]\nType=Application\nName=Other\nExec=other\n');
    const env = { APPDATA: path.join(home.root, 'appdata') };
    const before = snapshot(home.root);

    const reg = await runToEnd(SHIPPED, ['--register'], home, { env, timeout: 90000 });
    assert.equal(reg.code, 0, reg.stderr);
    const registered = snapshot(home.root);
    const text = fs.readFileSync(store, 'utf8');
    for (const needle of ['KOVA.Suite.md', 'KOVA.Suite.docx', 'Other.md']) assert.ok(text.includes(needle), `the store lacks ${needle}`);
    for (const product of ['Writer', 'Spread', 'Present', 'PDF']) assert.ok(fs.existsSync(path.join(menu, `KOVA ${product}.desktop`)), `no launcher for KOVA ${product}`);

    const again = await runToEnd(SHIPPED, ['--register'], home, { env, timeout: 90000 });  // a second registration changes nothing
    assert.equal(again.code, 0, again.stderr);
    assert.deepEqual(snapshot(home.root), registered);

    const unreg = await runToEnd(SHIPPED, ['--unregister'], home, { env, timeout: 90000 });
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

// A desktop that asks the MIME database for types (as GNOME does), without a session bus.
const DESKTOP = { XDG_CURRENT_DESKTOP: 'GNOME', GIO_USE_VFS: 'local', GTK_A11Y: 'none', NO_AT_BRIDGE: '1' };
const HWPX = 'application/hwp+zip';
const WRITER = 'com.veltrima.suite.writer.desktop';

// An HWPX package as its format lays it out: the stored "mimetype" entry first.
const MAKE_HWPX = `
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr(zipfile.ZipInfo('mimetype'), 'application/hwp+zip', compress_type=zipfile.ZIP_STORED)
    z.writestr('Contents/section0.xml', '<hs:sec xmlns:hs="http://www.hancom.co.kr/hwpml/2011/section"/>', compress_type=zipfile.ZIP_DEFLATED)
`;

// The user's own desktop files: launchers, MIME database, icons and the defaults list.
function desktopFiles(home) {
  const out = {};
  for (const dir of ['applications', 'mime', 'icons']) {
    const root = path.join(home.env.XDG_DATA_HOME, dir);
    if (fs.existsSync(root)) for (const [k, v] of Object.entries(snapshot(root))) out[`${dir}/${k}`] = v;
  }
  const list = path.join(home.env.XDG_CONFIG_HOME, 'mimeapps.list');
  if (fs.existsSync(list)) out['mimeapps.list'] = fs.readFileSync(list).toString('base64');
  return out;
}

test('on the desktop: the type is known, "make default" sets it, the launcher opens the file; --unregister puts all back', async (t) => {
  const desk = (home) => ({ ...process.env, ...home.env, ...DESKTOP });
  const xdg = (home, ...args) => execFileSync('xdg-mime', args, { env: desk(home), encoding: 'utf8' }).trim();
  await withProgram(t, 'desktop', [], async (road, home, p) => {
    const filetype = () => xdg(home, 'query', 'filetype', p.doc);
    const defaultFor = () => xdg(home, 'query', 'default', HWPX);
    const before = { files: desktopFiles(home), type: filetype(), app: defaultFor() };
    assert.equal(before.app, 'other-editor.desktop');
    assert.notEqual(before.type, HWPX);

    const reg = await runToEnd(SHIPPED, ['--register'], home, { env: DESKTOP, timeout: 90000 });
    assert.equal(reg.code, 0, reg.stderr);
    assert.equal(filetype(), HWPX, 'the desktop does not know the HWPX type');
    const entry = fs.readFileSync(path.join(home.env.XDG_DATA_HOME, 'applications', WRITER), 'utf8');
    assert.match(entry, new RegExp(`^Exec=${SHIPPED} --app writer %F$`, 'm'));
    assert.match(entry, /^MimeType=.*application\/hwp\+zip;/m);
    assert.match(entry, /^GenericName\[ko\]=워드프로세서$/m);
    for (const size of [16, 48, 256]) {
      assert.ok(fs.existsSync(path.join(home.env.XDG_DATA_HOME, 'icons', 'hicolor', `${size}x${size}`, 'apps', 'com.veltrima.suite.writer.png')), `no ${size} px icon`);
    }
    assert.equal(defaultFor(), 'other-editor.desktop', 'registering alone took over the user\'s default');

    // "Make default" in the program's own default-apps sheet.
    const main = await road.window('main', 90000);
    await road.until(main, 'the app home', 'return typeof window.KovaApp?.openDefaults === "function"', 90000);
    await road.eval(main, 'window.KovaApp.openDefaults(); return true');
    await road.until(main, 'the sheet', 'return !!document.querySelector("#ah-defaults[open] [data-ah=d-make]")');
    await road.eval(main, 'document.querySelector("#ah-defaults [data-ah=d-make]").click(); return true');
    await road.until(main, 'the Hangul row done', 'return !!document.querySelector("#ah-d-list li:first-child.ah-done")', 60000);
    assert.equal(defaultFor(), WRITER);

    // The desktop starts the program from the launcher with the file; it reaches the running program.
    execFileSync('gtk-launch', [WRITER, p.doc], { env: desk(home), stdio: 'ignore' });
    await waitFor('a window that imported doc.hwpx', async () => {
      for (const w of await road.windows()) {
        const names = await road.eval(w, 'return (window.KovaApp?.marks ?? []).filter((m) => m.what === "open:imported").map((m) => m.name)').catch(() => []);
        if (names.includes('doc.hwpx')) return w;
      }
      return null;
    }, { timeout: 120000 });

    const unreg = await runToEnd(SHIPPED, ['--unregister'], home, { env: DESKTOP, timeout: 90000 });
    assert.equal(unreg.code, 0, unreg.stderr);
    assert.equal(filetype(), before.type);
    assert.equal(defaultFor(), before.app);
    const after = desktopFiles(home);
    assert.deepEqual(Object.keys(after).sort(), Object.keys(before.files).sort(), 'files left or lost');
    for (const f of Object.keys(before.files)) assert.equal(after[f], before.files[f], `${f} changed`);
  }, {
    env: DESKTOP,
    setup: (home) => {
      const doc = path.join(home.docs, 'doc.hwpx');
      execFileSync('python3', ['-c', MAKE_HWPX, doc]);
      // Another program, the user's default for HWPX, with its own icon; the user's defaults list.
      const apps = path.join(home.env.XDG_DATA_HOME, 'applications');
      fs.mkdirSync(apps, { recursive: true });
      fs.writeFileSync(path.join(apps, 'other-editor.desktop'), `[Desktop Entry]\nType=Application\nName=Other\nExec=true %f\nMimeType=${HWPX};\n`);
      const icons = path.join(home.env.XDG_DATA_HOME, 'icons', 'hicolor', '48x48', 'apps');
      fs.mkdirSync(icons, { recursive: true });
      fs.writeFileSync(path.join(icons, 'other.png'), 'not really a picture');
      fs.writeFileSync(path.join(home.env.XDG_CONFIG_HOME, 'mimeapps.list'),
        `[Added Associations]\ntext/plain=other-editor.desktop;\n\n[Default Applications]\n${HWPX}=other-editor.desktop;\n`);
      return { doc };
    },
  });
});
