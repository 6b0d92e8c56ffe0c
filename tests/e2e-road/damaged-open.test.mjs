// Damaged documents dropped on the suite window, the program in English (the system's language) and in
// Japanese (chosen in the settings): each says which file could not be opened and what is wrong with it, in that language, with
// advice about the file (not the advice for a failed editor load) and no script error's own words. A hostile
// OpenDocument text or spreadsheet is refused for its unsafe ZIP path.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { START_MS } from './lib/editors.mjs';

const PYTHON = '/usr/bin/python3';
// A ZIP package (made by Python's zipfile) holding none of the parts its format needs.
const EMPTY_PACKAGE = "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z:\n    z.writestr('readme.txt', 'not a document')";
const emptyPackage = (f) => execFileSync(PYTHON, ['-c', EMPTY_PACKAGE, f]);
// An OpenDocument package of media type `kind` (zipfile) with a part whose name climbs out of it: refused
// for that reason, not for what the reader would have found in it.
const CLIMBING = `import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('mimetype', 'application/vnd.oasis.opendocument.' + sys.argv[2])
    z.writestr('content.xml', '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"/>')
    z.writestr('../outside.xml', '<x/>')`;
const climbing = (kind) => (f) => execFileSync(PYTHON, ['-c', CLIMBING, f, kind]);

const FILES = [
  ['broken.docx', emptyPackage],
  ['broken.xlsx', (f) => fs.writeFileSync(f, Buffer.from('PK\x03\x04 cut short', 'latin1'))],
  ['broken.pptx', emptyPackage],
  ['broken.pdf', (f) => fs.writeFileSync(f, '%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 9 0 R >>\n%%EOF\n')],
  ['broken.hwp', (f) => fs.writeFileSync(f, Buffer.alloc(2048, 7))],
  // An OLE compound file header and nothing a Word document holds.
  ['broken.doc', (f) => fs.writeFileSync(f, Buffer.concat([Buffer.from('D0CF11E0A1B11AE1', 'hex'), Buffer.alloc(1024, 1)]))],
  ['hostile.odt', climbing('text'), 'unsafe'],
  ['hostile.ods', climbing('spreadsheet'), 'unsafe'],
];

// Every failure panel and error notice, kept as it appears (a notice goes away after a while).
const WATCH = `
  window.__failures = [];
  const seen = new WeakSet();
  const take = () => {
    for (const el of document.querySelectorAll('.is-failed, .toast.is-error')) {
      if (seen.has(el) || !el.textContent.trim()) continue;
      seen.add(el);
      // The heading names the file; the reason is the small line under it.
      window.__failures.push({ text: el.textContent, reason: el.querySelector('.ld-error, .toast-msg small')?.textContent ?? '' });
    }
  };
  new MutationObserver(take).observe(document.body, { subtree: true, childList: true, characterData: true });
  return true`;

// The language, the words its message for a file that could not be opened holds, and its reasons by kind.
const LANGUAGES = [
  ['en', /Could not open/, /site may have been updated/i, { unsafe: /ZIP.*unsafe|unsafe.*ZIP/i }],
  ['ja', /開けませんでした/, /新しいバージョンに更新/, { unsafe: /ZIP.*安全でない|安全でない.*ZIP/ }],
];

for (const [lang, couldNot, loadAdvice, reasons] of LANGUAGES) {
  test(`${lang}: damaged documents each name the file and what is wrong`, async (t) => {
    await withProgram(t, `damaged-open-${lang}`, [], async (road, home, p) => {
      const main = await road.window('main');
      await road.until(main, 'the suite shell', 'return !!window.KovaSuiteTabs');
      // The settings' language list sets the language this way; editors opened later follow it.
      if (lang !== 'en') await road.eval(main, `window.KovaI18n.setLocale(${JSON.stringify(lang)}); return true`);
      await road.until(main, 'the interface language', `return document.documentElement.lang === ${JSON.stringify(lang)}`);
      await road.eval(main, WATCH);
      for (const f of p.files) assert.equal(await road.drop(main, [f]), true, `the host did not take ${f}`);
      const names = FILES.map(([name]) => name);
      const said = await road.until(main, 'a message for every damaged file', `
        const names = ${JSON.stringify(names)};
        const couldNot = new RegExp(${JSON.stringify(couldNot.source)});
        const all = window.__failures;
        const each = names.map((n) => all.find((m) => m.text.includes(n) && couldNot.test(m.text)) ?? null);
        return each.every(Boolean) ? each : null;`, START_MS);
      for (const [i, { text: message, reason }] of said.entries()) {
        const name = names[i];
        assert.doesNotMatch(message, /[\uAC00-\uD7A3]/, `${name}: Korean in "${message}"`);
        assert.doesNotMatch(message, loadAdvice, `${name}: advice for a failed editor load`);
        assert.doesNotMatch(message, /evaluating|is not an object|is not a function|memory access|undefined|null|Error:/i, `${name}: a script error in "${message}"`);
        assert.ok(reason.trim().length > (lang === 'ja' ? 6 : 15), `${name}: no reason in "${message}"`);
        const kind = FILES[i][2];
        if (kind) assert.match(reason, reasons[kind], `${name}: ${message}`);
        t.diagnostic(`${name}: ${reason}`);
      }
    }, {
      setup: (home) => ({
        files: FILES.map(([name, make]) => {
          const f = path.join(home.docs, name);
          make(f);
          return f;
        }),
      }),
    });
  });
}
