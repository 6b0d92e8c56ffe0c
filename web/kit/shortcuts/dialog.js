// The "단축키 방식" dialog. Editors restyle dialogs, so its layout is pinned with important
// inline styles.
import { keyLabel } from './keys.js';
import { names, titles as defaultTitles } from './profiles.js';

function pin(el, css) {
  for (const decl of css.split(';')) {
    const i = decl.indexOf(':');
    if (i > 0) el.style.setProperty(decl.slice(0, i).trim(), decl.slice(i + 1).trim(), 'important');
  }
  return el;
}

function maker(doc, tr) {
  return (tag, css, text) => {
    const el = doc.createElement(tag);
    if (css) pin(el, css);
    if (text !== undefined) el.textContent = tr.t(text);
    return el;
  };
}

/**
 * ctx: { document, state(), defaultProfile(), bindings(), titles, setMode(value), onError, tr }.
 * Returns the open dialog element.
 */
export function openShortcutDialog(ctx) {
  const doc = ctx.document;
  const tr = ctx.tr;
  const make = maker(doc, tr);
  const dialog = make('dialog',
    'display:flex;flex-direction:column;box-sizing:border-box;width:min(560px,calc(100vw - 32px));max-width:560px;' +
      'height:min(75vh,720px);max-height:min(75vh,720px);padding:0;margin:auto;border:1px solid #c8ccd2;border-radius:8px;' +
      'background:#fff;color:#1f2329;font:13px/1.5 system-ui,"Segoe UI","Malgun Gothic",sans-serif;overflow:hidden',
  );
  dialog.className = 'kova-shortcut-dialog';
  dialog.setAttribute('data-i18n-ignore', '');
  dialog.setAttribute('aria-label', tr.t('단축키 방식'));

  const header = make('div', 'display:flex;align-items:center;justify-content:space-between;flex:none;padding:12px 16px;border-bottom:1px solid #e3e6ea');
  header.append(make('strong', 'font-size:15px', '단축키 방식'));
  const close = make('button', 'border:0;background:none;font-size:16px;cursor:pointer;padding:2px 6px', '✕');
  close.type = 'button';
  close.title = tr.t('닫기');
  close.className = 'kova-shortcut-close';
  header.append(close);

  const intro = make('div', 'flex:none;padding:12px 16px 8px');
  intro.append(make('p', 'margin:0 0 8px', '자동은 파일 형식에 맞춥니다. 직접 선택한 방식은 이 파일 계열에만 기억합니다.'));
  const select = make('select', 'width:100%;padding:4px');
  select.className = 'kova-shortcut-mode';
  const state = ctx.state();
  const options = [['auto', tr.format('자동 (파일 형식 · {{0}})', [tr.t(names[ctx.defaultProfile()])])], ...Object.entries(names).map(([k, v]) => [k, tr.t(v)])];
  for (const [value, label] of options) {
    const o = doc.createElement('option');
    o.value = value;
    o.textContent = label;
    select.append(o);
  }
  select.value = state.mode;
  intro.append(select);

  const list = make('div', 'flex:1 1 auto;min-height:0;overflow:auto;padding:0 16px');
  list.className = 'kova-shortcut-list';
  const fill = () => {
    list.replaceChildren();
    const byId = new Map();
    for (const b of ctx.bindings()) {
      if (!byId.has(b.id)) byId.set(b.id, []);
      byId.get(b.id).push(keyLabel(b.key));
    }
    for (const [id, keys] of byId) {
      const row = make('div', 'display:flex;justify-content:space-between;gap:12px;padding:4px 0;border-bottom:1px solid #f0f1f3');
      row.setAttribute('data-command', id);
      const title = make('span', '');
      title.textContent = ctx.titles?.[id] ?? tr.t(defaultTitles[id] ?? id);
      const kbd = make('kbd', 'font:inherit;color:#4a5565');
      kbd.textContent = keys.join(', ');
      row.append(title, kbd);
      list.append(row);
    }
  };
  fill();

  const footer = make('div', 'display:flex;align-items:center;justify-content:space-between;gap:12px;flex:none;padding:10px 16px;border-top:1px solid #e3e6ea');
  footer.append(make('small', 'color:#5f6b7a', '지원되는 명령을 표시합니다. 브라우저가 먼저 사용하는 키는 메뉴나 명령 찾기로 실행할 수 있습니다.'));
  const done = make('button', 'flex:none;padding:4px 12px;cursor:pointer', '닫기');
  done.type = 'button';
  footer.append(done);

  dialog.append(header, intro, list, footer);
  const finish = () => {
    dialog.close();
    dialog.remove();
  };
  close.addEventListener('click', finish);
  done.addEventListener('click', finish);
  dialog.addEventListener('close', () => dialog.remove());
  dialog.addEventListener('click', (e) => {
    const r = dialog.getBoundingClientRect();
    const inside = e.clientX >= r.left && e.clientX <= r.right && e.clientY >= r.top && e.clientY <= r.bottom;
    if (e.target === dialog && !inside) finish();
  });
  select.addEventListener('change', () => {
    try {
      ctx.setMode(select.value);
    } catch (err) {
      ctx.onError?.(err);
    }
    fill();
  });
  doc.body.append(dialog);
  dialog.showModal();
  return dialog;
}
