// The window-button row in the top-right corner: file location, minimise, maximise, close.
import { WINDOW_ICONS } from '../icons.js';

const NARROW = '138px';
const WIDE = '184px';

/** Whether the page shows an editor (rather than the home). */
export function showsEditor(win, doc) {
  const editors = doc.getElementById('view-editors');
  if (editors) {
    const snap = win.KovaSuiteTabs?.snapshot?.();
    return !editors.classList.contains('is-off') && !!snap?.activeKey;
  }
  const home = doc.getElementById('view-home');
  const homeShown = !!home && !home.hidden && home.getClientRects().length > 0;
  return !!doc.querySelector('.editor-host:not([inert])') && !homeShown;
}

export function buildButtons(ctx, current) {
  const { win, doc, app, t } = ctx;
  const root = doc.documentElement;
  const row = doc.createElement('div');
  row.id = 'kova-wc';
  row.setAttribute('data-i18n-ignore', '');
  const buttons = {};
  for (const [name, phrase] of [
    ['where', '파일 위치 열기'],
    ['min', '최소화'],
    ['max', '최대화'],
    ['close', '닫기'],
  ]) {
    const b = doc.createElement('button');
    b.type = 'button';
    b.dataset.wc = name;
    b.dataset.phrase = phrase;
    b.innerHTML = WINDOW_ICONS[name];
    row.append(b);
    buttons[name] = b;
  }
  buttons.where.hidden = true;
  buttons.close.classList.add('kova-wc-close');

  const name = (b, phrase, tip = t(phrase)) => {
    b.dataset.phrase = phrase;
    b.setAttribute('aria-label', t(phrase));
    b.title = tip;
  };
  const ignore = () => {};
  row.addEventListener('click', (e) => {
    const b = e.target.closest('button[data-wc]');
    if (!b) return;
    const what = b.dataset.wc;
    if (what === 'where') app.reveal();
    else if (what === 'min') Promise.resolve().then(() => current.minimize()).catch(ignore);
    else if (what === 'max') Promise.resolve().then(() => current.toggleMaximize()).then(refreshMax, ignore);
    else if (what === 'close') Promise.resolve().then(() => current.close()).catch(ignore);
  });

  let maximized = false;
  function paintMax() {
    buttons.max.innerHTML = maximized ? WINDOW_ICONS.restore : WINDOW_ICONS.max;
    name(buttons.max, maximized ? '이전 크기로' : '최대화');
  }
  function refreshMax() {
    Promise.resolve()
      .then(() => current.isMaximized())
      .then((m) => {
        maximized = m === true;
        paintMax();
      }, ignore);
  }

  function paint() {
    const editor = showsEditor(win, doc);
    const uri = app.current?.uri;
    const where = editor && app.localPath(uri);
    buttons.where.hidden = !where;
    name(buttons.where, '파일 위치 열기', where ? `${t('파일 위치 열기')}\n${uri}` : t('파일 위치 열기'));
    name(buttons.min, '최소화');
    name(buttons.close, '닫기');
    paintMax();
    const width = where ? WIDE : NARROW;
    if (root.style.getPropertyValue('--kova-wc-w') !== width) {
      root.style.setProperty('--kova-wc-w', width);
      ctx.onRowWidth?.(width);
    }
    // White over a product-coloured title bar; the page's text colour elsewhere.
    const light = editor && (app.solo || !doc.getElementById('view-editors'));
    row.classList.toggle('kova-wc-light', light);
  }

  doc.body.append(row);
  paint();
  refreshMax();
  doc.addEventListener('kova-app-current', paint);
  win.addEventListener('resize', refreshMax);
  new win.MutationObserver(paint).observe(root, { attributes: true, attributeFilter: ['data-theme', 'class'] });
  const editors = doc.getElementById('view-editors');
  if (editors) new win.MutationObserver(paint).observe(editors, { attributes: true, attributeFilter: ['class'] });
  return { row, paint, width: () => root.style.getPropertyValue('--kova-wc-w') || NARROW };
}
