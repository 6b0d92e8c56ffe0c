// The notebooks a program run left under its home, as the notes folder holds them.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { tinyPdf } from '../../../web/test/unit/pdf-fixtures.mjs';

/** Every notebook's meta.json under `dir`: the last file a notebook's save writes, so its pages are written too. */
export function storedBooks(dir) {
  const out = [];
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p);
      else if (/[\\/]books[\\/][^\\/]+[\\/]meta\.json$/.test(p)) {
        try {
          out.push(JSON.parse(fs.readFileSync(p, 'utf8')));
        } catch {
          // being written
        }
      }
    }
  };
  walk(dir);
  return out;
}

/** A lecture PDF of one page per entry of `pages` in the home's documents, written out again by qpdf (a writer that is not ours). */
export function lecturePdf(home, pages, size) {
  const source = path.join(home.root, 'lecture-source.pdf');
  fs.writeFileSync(source, tinyPdf(pages, size));
  const doc = path.join(home.docs, 'lecture.pdf');
  execFileSync('qpdf', [source, doc]);
  return doc;
}
