// kova-remote.json at the served root: the large optional files of the editors that the desktop
// program leaves out of its asset table and downloads on first use from the web site, each pinned by
// length and SHA-256. The program serves a key "v/<build>/<path>" from it only when <path> is listed.
import { createHash } from 'node:crypto';

export const REMOTE_MANIFEST = 'kova-remote.json';

/** The web site that serves this tree; the program downloads the listed files from it. */
export const SITE = 'https://suite.veltrima.com';

/**
 * The remote files, relative to the editors' build folder: a path names one built file, a path ending
 * in "/" every built file below that folder. Meant for the OCR engine and its language data, the large
 * fonts and the welcome sample; every line must match at least one built file.
 */
export const REMOTE_FILES = [];

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

/**
 * The manifest for the served tree `files` (served path → bytes) whose editors layer is `build`:
 * members sorted, `site` an https origin without a trailing "/".
 */
export function remoteManifest({ files, build, site = SITE, remote = REMOTE_FILES }) {
  if (!/^https:\/\/[^/?#\s]+$/.test(site)) throw new Error(`${REMOTE_MANIFEST}: site must be an https origin, got ${site}`);
  if (!/^[0-9a-f]{10}$/.test(build)) throw new Error(`${REMOTE_MANIFEST}: not a build name: ${build}`);
  const prefix = `v/${build}/`;
  const listed = new Map();
  for (const line of remote) {
    const folder = line.endsWith('/');
    let matched = 0;
    for (const [served, bytes] of files) {
      if (!served.startsWith(prefix)) continue;
      const rel = served.slice(prefix.length);
      if (folder ? !rel.startsWith(line) : rel !== line) continue;
      listed.set(rel, { size: bytes.length, sha256: sha256(bytes) });
      matched++;
    }
    if (matched === 0) throw new Error(`${REMOTE_MANIFEST}: no built file under ${prefix} matches ${line}`);
  }
  const entries = [...listed].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  const manifest = { site, build, files: Object.fromEntries(entries) };
  return Buffer.from(`${JSON.stringify(manifest, null, 2)}\n`, 'utf8');
}
