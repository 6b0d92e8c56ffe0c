// The notebooks a program run left under its home, as the notes folder holds them.
import fs from 'node:fs';
import path from 'node:path';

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
