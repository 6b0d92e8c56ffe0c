// Files of one format family opened from the command line together (a window each), each edited as a
// person edits it and saved with Ctrl+S: saved in place as the same kind of file, or, for a converted
// copy, through the save dialog under the name the program proposes, the file itself untouched.
// A case is {name, copy?, main?}: `copy` is the name the save proposes (none: saved in place), `main`
// the package's main part where it is not the family's.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { listFolder } from './md.mjs';
import { answerSaves, askedDialogs, dialogsAnswering, python, retype, saveWithKeys } from './office-fixtures.mjs';

// The package's main part type (an OOXML package's part `main`), or an OpenDocument package's own type.
const MAIN_TYPE = `
import sys, zipfile, re
z = zipfile.ZipFile(sys.argv[1])
if 'mimetype' in z.namelist():
    print(z.read('mimetype').decode('ascii'))
else:
    t = z.read('[Content_Types].xml').decode('utf-8')
    print(re.search(r'PartName="/%s" ContentType="([^"]*)"' % re.escape(sys.argv[2]), t).group(1))
`;
export const mainType = (file, main) => python(MAIN_TYPE, [file, main]).trim();

/** The documents `make(home, case, doc)` writes into the documents folder, with what the checks need. */
export function prepare(home, cases, main, make) {
  const docs = cases.map((c) => {
    const doc = path.join(home.docs, c.name);
    make(home, c, doc);
    return doc;
  });
  return {
    docs,
    originals: docs.map((d) => fs.readFileSync(d)),
    types: cases.map((c, i) => (c.copy ? null : mainType(docs[i], c.main ?? main))),
    dialogs: dialogsAnswering(home, path.join(home.docs, 'unused')),
  };
}

/**
 * The document LibreOffice writes as `kind` from the flat OpenDocument `source` (`flat`: its extension,
 * fodt or fodp), copied to `doc`; LibreOffice makes each kind once (see officeFor).
 */
export function fromOffice(office, home, { source, flat }, kind, doc) {
  fs.copyFileSync(office.made(home, source, () => {
    const file = path.join(home.root, `source.${flat}`);
    fs.writeFileSync(file, source);
    return file;
  }, kind), doc);
  return doc;
}

/** As prepare, each case written by LibreOffice from `flat` as `c.made` or its own kind, retyped as `c.retype` asks. */
export const prepareFromOffice = (home, cases, main, office, flat) =>
  prepare(home, cases, main, (h, c, doc) => {
    fromOffice(office, h, flat, c.made ?? path.extname(c.name).slice(1), doc);
    if (c.retype) retype(doc, ...c.retype);
  });

/** Each of `texts` (a tool's reading of each case's saved file) holds `typed` and every one of `words`. */
export function holdsEvery(cases, texts, typed, words) {
  for (const [i, c] of cases.entries()) {
    assert.ok(texts[i].includes(typed), `${c.name}: the typed word in ${texts[i]}`);
    for (const word of words) assert.ok(texts[i].includes(word), `${c.name}: ${word} in ${texts[i]}`);
  }
}

/**
 * Drops each file on the suite window in turn and, once its tab is in front, runs `each(win, i)`: one
 * editor starts at a time, as when a person opens files one after another. The program is started
 * without a file, so its window is the suite's, which opens a dropped file in a new tab. Answers the window.
 */
export async function dropEach(road, files, each) {
  const main = await road.window('main', 180000);
  await road.until(main, 'the suite shell', 'return !!window.KovaSuiteTabs', 180000);
  for (const [i, file] of files.entries()) {
    assert.equal(await road.drop(main, [file]), true, `the window took ${path.basename(file)}`);
    await road.until(main, `the tab of ${path.basename(file)} in front`, `const s = window.KovaSuiteTabs.snapshot();
      return s.tabs.length === ${i + 1} && s.activeKey === s.tabs[${i}].key`, 180000);
    await each(main, i);
  }
  return main;
}

/**
 * Waits for a window per case, runs `edit(win, case)` and Ctrl+S in each; checks how each save ended,
 * the dialogs asked, and that nothing else was written. Answers the saved files.
 */
export async function editAndSaveEach(road, home, p, cases, edit) {
  const wins = [];
  for (const label of ['main', ...cases.slice(1).map((_, i) => `doc-${i + 1}`)]) wins.push(await road.window(label, 180000));
  const ended = [];
  for (const [i, c] of cases.entries()) {
    if (c.copy) answerSaves(p.dialogs, path.join(home.docs, c.copy));
    await edit(wins[i], c);
    ended.push([c.name, (await saveWithKeys(road, wins[i])).what]);
  }
  assert.deepEqual(ended, cases.map((c) => [c.name, c.copy ? 'save:as' : 'save:in-place']));
  assert.deepEqual(askedDialogs(p.dialogs), cases.filter((c) => c.copy).map((c) => ['save', c.copy, home.docs]));
  assert.deepEqual(listFolder(home.docs), [...cases.map((c) => c.name), ...cases.filter((c) => c.copy).map((c) => c.copy)].sort());
  return cases.map((c, i) => (c.copy ? path.join(home.docs, c.copy) : p.docs[i]));
}

/** As editAndSaveEach, with the files dropped one after another on the suite window, a tab each. */
export async function editAndSaveInTabs(road, home, p, cases, edit) {
  const ended = [];
  await dropEach(road, p.docs, async (win, i) => {
    const c = cases[i];
    if (c.copy) answerSaves(p.dialogs, path.join(home.docs, c.copy));
    await edit(win, c);
    ended.push([c.name, (await saveWithKeys(road, win)).what]);
  });
  assert.deepEqual(ended, cases.map((c) => [c.name, c.copy ? 'save:as' : 'save:in-place']));
  assert.deepEqual(askedDialogs(p.dialogs), cases.filter((c) => c.copy).map((c) => ['save', c.copy, home.docs]));
  assert.deepEqual(listFolder(home.docs), [...cases.map((c) => c.name), ...cases.filter((c) => c.copy).map((c) => c.copy)].sort());
  return cases.map((c, i) => (c.copy ? path.join(home.docs, c.copy) : p.docs[i]));
}

/** Each saved file is the same kind as its source; a converted file's source is untouched. */
export function checkKinds(cases, p, saved, main) {
  for (const [i, c] of cases.entries()) {
    if (c.copy) assert.deepEqual(fs.readFileSync(p.docs[i]), p.originals[i], `${c.name} itself is untouched`);
    else assert.equal(mainType(saved[i], c.main ?? main), p.types[i], `${c.name} stays the same kind of file`);
  }
}
