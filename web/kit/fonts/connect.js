// The two font-list actions every editor offers as the last rows of its own font list:
// showing this PC's fonts and adding font files. Editors keep their own keys and pointer rules.
import { permissionGranted, supportsSystem } from './catalog.js';

const CSS = [
  '.kova-font-actions{position:sticky;bottom:0;display:flex;flex-direction:column;background:inherit;border-top:1px solid rgba(127,127,127,.25)}',
  '.kova-font-action{display:flex;align-items:center;gap:8px;padding:4px 8px;cursor:pointer}',
  '.kova-font-action svg{flex:none;width:16px;height:16px;fill:none;stroke:currentColor;stroke-width:1.5}',
  '.kova-font-action-hint{margin-left:auto;opacity:.65;font-size:.9em}',
  '.kova-font-empty{padding:6px 8px;opacity:.8}',
].join('\n');

export const ACTIONS = Object.freeze({
  system: {
    label: '이 PC의 글꼴 표시',
    hint: '권한 필요',
    title: '이 PC에 설치된 글꼴을 글꼴 목록에 추가합니다. 브라우저가 글꼴 사용 허용을 물을 수 있습니다.',
    icon: 'M2 3h12v8H2zM6 14h4M8 11v3',
  },
  file: {
    label: '글꼴 파일 추가…',
    hint: 'TTF·OTF',
    title: 'TTF·OTF 글꼴 파일을 추가합니다. DOCX·PPTX는 파일에 글꼴 포함 옵션을 켜면 문서에도 포함할 수 있습니다.',
    icon: 'M4 2h5l3 3v9H4zM9 2v3h3M8 7v5M5.5 9.5h5',
  },
});

const refused = (err) => err?.name === 'NotAllowedError' || err?.name === 'SecurityError';

export function connectFontList(session, options = {}) {
  const doc = options.document ?? globalThis.document;
  const win = doc.defaultView ?? globalThis;
  const notice = (text, error = false) => options.notice?.(text, error);
  const listSystem = options.loadSystem ?? (() => session.loadSystem());

  if (!doc.getElementById('kova-local-fonts-css')) {
    const style = doc.createElement('style');
    style.id = 'kova-local-fonts-css';
    style.textContent = CSS;
    (doc.head || doc.documentElement).appendChild(style);
  }
  const input = doc.createElement('input');
  input.type = 'file';
  input.accept = '.ttf,.otf';
  input.multiple = true;
  input.hidden = true;
  input.setAttribute('data-local-font-input', '');
  doc.body.appendChild(input);

  let listing = null;
  let shown = false;
  let shownNames = [];
  let importing = 0;

  function showSystem(auto) {
    if (shown && !auto) {
      options.onSystem?.(shownNames, { auto: false });
      return Promise.resolve(shownNames);
    }
    listing ??= (async () => {
      try {
        const names = await listSystem();
        shown = true;
        shownNames = names;
        options.onSystem?.(names, { auto });
        if (!auto) notice(`이 PC의 글꼴 ${names.length}개를 글꼴 목록에 추가했습니다.`);
        return names;
      } catch (err) {
        if (!auto) {
          if (refused(err)) notice('글꼴 사용이 허용되지 않았습니다. 다시 허용하거나 글꼴 파일을 추가하세요.', true);
          else notice(err?.message || '글꼴을 읽지 못했습니다. 글꼴 파일을 추가하세요.', true);
        }
        return [];
      } finally {
        listing = null;
      }
    })();
    // A press during a silent listing waits for it and then reports like a press of its own.
    return auto ? listing : listing.then((names) => (shown ? names : []));
  }

  input.addEventListener('change', async () => {
    const files = [...(input.files ?? [])];
    input.value = '';
    for (const file of files) {
      importing++;
      try {
        const info = await session.importFile(file);
        options.onImport?.(info);
        notice(`‘${info.family}’ 글꼴을 추가했습니다. 글꼴 목록의 ‘추가한 글꼴’에서 고를 수 있습니다.`);
      } catch (err) {
        notice(err?.message || '글꼴을 읽지 못했습니다. 글꼴 파일을 추가하세요.', true);
      } finally {
        importing--;
      }
    }
  });

  function actions() {
    const list = [];
    if (supportsSystem(session.store(), win) && !shown) list.push('system');
    list.push('file');
    return list;
  }

  function run(action) {
    if (action === 'system') return showSystem(false);
    if (action === 'file') input.click();
    return Promise.resolve();
  }

  function render(row, action) {
    const a = ACTIONS[action];
    row.classList.add('kova-font-action');
    row.setAttribute('data-font-action', action);
    row.title = a.title;
    const svg = doc.createElementNS('http://www.w3.org/2000/svg', 'svg');
    svg.setAttribute('viewBox', '0 0 16 16');
    svg.setAttribute('aria-hidden', 'true');
    const path = doc.createElementNS('http://www.w3.org/2000/svg', 'path');
    path.setAttribute('d', a.icon);
    svg.append(path);
    const label = doc.createElement('span');
    label.className = 'kova-font-action-label';
    label.textContent = a.label;
    const hint = doc.createElement('span');
    hint.className = 'kova-font-action-hint';
    hint.textContent = a.hint;
    row.replaceChildren(svg, label, hint);
    return row;
  }

  function group() {
    const el = doc.createElement('div');
    el.className = 'kova-font-actions';
    el.setAttribute('role', 'group');
    el.setAttribute('aria-label', '글꼴 추가');
    return el;
  }

  function empty(query) {
    const el = doc.createElement('div');
    el.className = 'kova-font-empty';
    const line = doc.createElement('div');
    line.append(`‘${query}’`, ' 글꼴이 목록에 없습니다.');
    const how = doc.createElement('div');
    how.textContent = 'Enter 키를 누르면 이 이름 그대로 적용합니다.';
    el.append(line, how);
    return el;
  }

  const ready = (async () => {
    const records = session.imported();
    for (const face of records) {
      try {
        await session.register(face);
      } catch {
        // a face that no longer loads is simply not restored
      }
    }
    options.onRestore?.(records);
    if (supportsSystem(session.store(), win) && (typeof session.store().provider?.list === 'function' || (await permissionGranted(win)))) {
      await showSystem(true);
    }
  })();

  return {
    actions,
    run,
    render,
    group,
    empty,
    ready,
    input,
    busy: () => listing !== null || importing > 0,
    dispose: () => input.remove(),
  };
}
