// The default-apps sheet and the first-run card: each format's current program on the desktop, a button
// that makes KOVA Suite the default for all of them, and the desktop's own settings for choosing one by one.
import { icon, make, mark } from './dom.js';
import { ICONS } from './icons.js';
import { EXTS, SETTINGS_URL, itemsByExt, paintRows, worthAsking } from './defaults-table.js';

const POLL_MS = 2000;
const ASKED = 'kova-default-apps-asked';

export function makeDefaults(ctx) {
  const { win, doc, host, app } = ctx;
  let sheet = null;
  let list = null;
  let items = new Map();
  let timer = 0;

  const load = () => host.invoke('default_apps', { exts: EXTS });
  let loading = null;

  function build() {
    if (sheet) return;
    list = make(ctx, 'ul', { id: 'ah-d-list', class: 'ah-d-list' });
    sheet = make(ctx, 'dialog', { id: 'ah-defaults', class: 'ah-sheet ah-defaults', tabindex: '-1', 'aria-labelledby': 'ah-defaults-h', 'data-i18n-ignore': true }, [
      make(ctx, 'div', { class: 'ah-sheet-head' }, [
        make(ctx, 'h2', { id: 'ah-defaults-h', t: '기본 앱' }),
        make(ctx, 'button', { type: 'button', class: 'ah-icon-btn', 'data-ah': 'close', label: '닫기' }, [icon(ctx, ICONS.close)]),
      ]),
      make(ctx, 'p', { class: 'ah-lead', t: '[기본 앱으로 설정]을 누르면 아래 형식이 모두 KOVA Suite로 열립니다. 형식마다 고르려면 데스크톱 설정을 여세요. 바꾸면 여기에 바로 표시됩니다.' }),
      list,
      make(ctx, 'div', { class: 'ah-sheet-foot' }, [
        make(ctx, 'button', { type: 'button', class: 'ah-chip', 'data-ah': 'd-settings', t: '데스크톱 설정 열기' }),
        make(ctx, 'button', { type: 'button', class: 'ah-chip ah-primary', 'data-ah': 'd-make', t: '기본 앱으로 설정' }),
      ]),
    ]);
    doc.body.append(sheet);
    sheet.addEventListener('click', (event) => {
      if (event.target === sheet) return close();
      const what = event.target.closest('[data-ah]')?.getAttribute('data-ah');
      if (what === 'close') close();
      else if (what === 'd-settings') app.openExternal(SETTINGS_URL);
      else if (what === 'd-make') makeDefault();
    });
    sheet.addEventListener('close', stop);
  }

  function paint() {
    if (!list) return;
    list.replaceChildren(
      ...paintRows(items).map((row) =>
        make(ctx, 'li', { class: row.done ? 'ah-d-row ah-done' : 'ah-d-row' }, [
          mark(ctx, row.mark, 32),
          make(ctx, 'div', { class: 'ah-d-text' }, [
            make(ctx, 'b', { t: row.name }),
            make(
              ctx,
              'small',
              {},
              row.done
                ? [icon(ctx, ICONS.check), make(ctx, 'span', { class: 'ah-ours', text: 'KOVA Suite' })]
                : row.exts.map((e) =>
                    make(ctx, 'span', { class: e.ours ? 'ah-ext ah-ours' : 'ah-ext' }, [
                      `.${e.ext}`,
                      e.ours ? null : make(ctx, 'span', e.app ? { class: 'ah-app', text: ` ${e.app}` } : { class: 'ah-app', t: '지정 안 됨' }),
                    ]),
                  ),
            ),
          ]),
        ]),
      ),
    );
  }

  // One question at a time: the desktop may take longer to answer than the poll interval.
  async function refresh() {
    if (loading) return loading;
    loading = (async () => {
      try {
        items = itemsByExt(await load());
      } catch (err) {
        win.console.warn('[kova-app] default_apps failed', err);
      }
      paint();
    })();
    try {
      await loading;
    } finally {
      loading = null;
    }
  }

  async function makeDefault() {
    try {
      items = itemsByExt(await host.invoke('make_default_apps', { exts: EXTS }));
    } catch (err) {
      app.toast(ctx.t('기본 앱으로 정하지 못했습니다: ') + (err?.message ?? String(err)), true);
    }
    paint();
  }

  function stop() {
    win.clearInterval(timer);
    timer = 0;
  }
  function close() {
    stop();
    if (sheet?.open) sheet.close();
  }

  async function open() {
    build();
    paint();
    if (!sheet.open) sheet.showModal();
    sheet.focus();
    stop();
    timer = win.setInterval(() => {
      if (sheet.open) refresh();
    }, POLL_MS);
    await refresh();
  }

  // Coming back from Windows Settings.
  win.addEventListener('focus', () => {
    if (sheet?.open) refresh();
  });

  /** The first-run card, offered once. `blocked` says whether the update banner shows. */
  async function offer(blocked) {
    let asked;
    try {
      asked = win.localStorage.getItem(ASKED);
    } catch {
      return false;
    }
    if (asked !== null) return false;
    let answer;
    try {
      answer = await load();
    } catch {
      return false;
    }
    if (!worthAsking(answer) || blocked() || doc.getElementById('ah-ask')) return false;
    try {
      win.localStorage.setItem(ASKED, '1');
    } catch {
      return false;
    }
    const later = make(ctx, 'button', { type: 'button', t: '나중에' });
    const pick = make(ctx, 'button', { type: 'button', class: 'ah-primary', t: '고르기' });
    const card = make(ctx, 'div', { id: 'ah-ask', class: 'ah-ask', role: 'status', 'data-i18n-ignore': true }, [
      make(ctx, 'b', { t: '문서를 KOVA Suite로 바로 열까요?' }),
      make(ctx, 'p', { t: '한글·워드·엑셀·파워포인트·PDF 파일을 두 번 누르면 KOVA Suite로 열리게 고를 수 있습니다.' }),
      make(ctx, 'div', { class: 'ah-ask-acts' }, [later, pick]),
    ]);
    later.addEventListener('click', () => card.remove());
    pick.addEventListener('click', () => {
      card.remove();
      open();
    });
    doc.body.append(card);
    return true;
  }

  return { open, close, offer, paint, get sheet() {
    return sheet;
  } };
}
