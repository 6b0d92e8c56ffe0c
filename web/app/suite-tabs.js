// The page-level entry points over the tab model, and the frozen interface the desktop bridge
// drives the tabs through.
import * as tabs from './editors.js';
import { esc, fileName, fmt, toast } from './ui.js';
import { showRoute } from './views.js';

const hooks = { closePalette: () => {}, repaint: () => {} };
let popOut = null;

export function setSuiteHooks(next) {
  Object.assign(hooks, next);
}

/** The pop-out handler the tab bar offers on every tab ("새 창으로 열기"), or null. */
export const popOutHandler = () => popOut;

/** Opens the first of the files; the key or false. */
export async function openFiles(list, options = {}) {
  const files = [...(list ?? [])];
  hooks.closePalette();
  if (files.length === 0) return false;
  let key;
  try {
    key = await tabs.openFile(files[0], { uri: options.uri });
  } catch (err) {
    toast(fmt('파일을 열지 못했습니다.<small>{{0}}</small>', esc(err?.message ?? err)), { error: true });
    return false;
  }
  if (key) hooks.repaint();
  if (files.length > 1) {
    toast(
      fmt('한 번에 한 파일씩 엽니다.<small>{{0}}을(를) 열었습니다. 나머지 {{1}}개는 하나씩 끌어 놓아 주세요.</small>', fileName(files[0].name), esc(files.length - 1)),
    );
  }
  return key;
}

export async function createDocument(target) {
  hooks.closePalette();
  try {
    return await tabs.newDocument(target);
  } catch (err) {
    toast(fmt('새 문서를 만들지 못했습니다.<small>{{0}}</small>', esc(err?.message ?? err)), { error: true });
    return false;
  }
}

export function makeSuiteTabs() {
  return Object.freeze({
    version: 1,
    snapshot: () => tabs.snapshot(),
    onChange: (fn) => tabs.onChange(fn),
    activate: (key) => {
      tabs.activate(typeof key === 'string' && key ? key : null);
    },
    close: (key, options = {}) => tabs.closeTab(key, { force: options?.force === true }),
    save: (key) => tabs.saveTab(key),
    open: (file, options = {}) => openFiles(file ? [file] : [], { uri: typeof options?.uri === 'string' ? options.uri : undefined }),
    newDocument: (target) => tabs.newDocument(target),
    home: () => showRoute('home'),
    setGate: (fn) => tabs.setGate(fn),
    setPopOut: (fn) => {
      popOut = typeof fn === 'function' ? fn : null;
      hooks.repaint();
    },
  });
}

/** Defines window.KovaSuiteTabs once. */
export function publishSuiteTabs() {
  if (window.KovaSuiteTabs) return window.KovaSuiteTabs;
  const api = makeSuiteTabs();
  Object.defineProperty(window, 'KovaSuiteTabs', { value: api, writable: false, configurable: false, enumerable: true });
  return api;
}
