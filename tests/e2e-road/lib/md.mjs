// The Markdown editor as the tests see it: its studio frame inside the window's page, its text, typing
// into it with real key events, and the bridge's record of what happened.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';

export const STUDIO = `const frame = document.querySelector('.editor-host:not([inert]) iframe[data-kova-md-studio]') || document.querySelector('iframe[data-kova-md-studio]');
  const d = frame && frame.contentDocument;`;

// Text in a legacy encoding, as a file of an older Korean desktop holds it.
export const encode = (text, encoding) => execFileSync('iconv', ['-f', 'UTF-8', '-t', encoding], { input: text });
export const decode = (bytes, encoding) => execFileSync('iconv', ['-f', encoding, '-t', 'UTF-8'], { input: bytes }).toString('utf8');

export const editorText = (road, win) => road.eval(win, `${STUDIO} return d?.querySelector('.cm-content')?.innerText ?? null`);

// The editor's first start on a busy machine (its page and bundle loaded, the file decoded) is given
// minutes, as the other editors' are.
export const showsText = (road, win, text, timeout = 180000) =>
  road.until(win, `the editor showing ${JSON.stringify(text)}`, `${STUDIO} return !!d?.querySelector('.cm-content')?.textContent.includes(${JSON.stringify(text)})`, timeout);

// Types at the end of the document through the window's key events.
export async function typeAtEnd(road, win, text) {
  await road.eval(win, `${STUDIO} d.querySelector('.cm-content').focus(); return true`);
  await road.keys(win, [{ key: 'End', ctrl: true }], text);
}

export const marks = (road, win) => road.eval(win, 'return (window.KovaApp?.marks ?? []).map((m) => ({ ...m }))');

// Waits for the first of `whats` recorded after `since` marks; answers that mark.
export const nextMark = (road, win, since, whats, timeout = 30000) =>
  road.until(win, `one of ${whats.join(', ')}`, `return (window.KovaApp?.marks ?? []).slice(${since}).find((m) => ${JSON.stringify(whats)}.includes(m.what)) ?? null`, timeout);

// The GTK window title of `win`, as the window manager shows it.
export const windowTitle = async (road, win) => (await road.request({ op: 'windows' })).find((w) => w.id === win.id)?.title ?? null;

export const listFolder = (dir) => fs.readdirSync(dir).sort();
