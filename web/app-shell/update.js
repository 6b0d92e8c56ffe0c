// window.__kovaUpdate, the update banner and the restart. Every status from the host becomes the
// last status, repaints the banner and is passed on as kova-app-update.
import { make } from './dom.js';
import { bannerWanted } from './update-text.js';

export function makeUpdate(ctx) {
  const { win, doc, host, t } = ctx;
  let last = null;
  const dismissed = new Set();
  let box = null;

  async function restart() {
    ctx.mark('update:apply', { version: last?.version ?? null });
    try {
      await host.invoke('update_apply');
    } catch (err) {
      const text = typeof err === 'string' ? err : String(err?.message ?? err);
      if (text === 'dirty') ctx.app.toast(t('저장하지 않은 문서가 있습니다. 저장한 뒤 다시 시작하세요.'), true);
      else ctx.app.toast(t('업데이트하지 못했습니다: ') + text, true);
    }
  }

  function removeBox() {
    box?.remove();
    box = null;
  }

  function paintBanner() {
    if (!bannerWanted(last, dismissed)) {
      removeBox();
      return;
    }
    if (box?.dataset.version === last.version) return;
    removeBox();
    const version = last.version;
    const dark = doc.documentElement.getAttribute('data-theme') === 'dark';
    const later = make(ctx, 'button', { type: 'button', t: '나중에' });
    const now = make(ctx, 'button', { type: 'button', class: 'ah-primary', t: '다시 시작' });
    box = make(ctx, 'div', { id: 'kova-app-update', role: 'status', 'data-i18n-ignore': true, class: dark ? 'ah-dark' : null, 'data-version': version }, [
      make(ctx, 'div', { class: 'ah-upd-title' }, [make(ctx, 'span', { t: '새 판이 준비되었습니다' }), ` · ${version}`]),
      make(ctx, 'p', { t: '다시 시작하면 설치됩니다. 지금 하지 않으면 앱을 닫을 때 설치합니다.' }),
      make(ctx, 'div', { class: 'ah-upd-acts' }, [later, now]),
    ]);
    later.addEventListener('click', () => {
      dismissed.add(version);
      removeBox();
    });
    now.addEventListener('click', () => restart());
    doc.body.appendChild(box);
  }

  function receive(status) {
    if (!status || typeof status !== 'object') return;
    last = status;
    paintBanner();
    doc.dispatchEvent(new win.CustomEvent('kova-app-update', { detail: status }));
  }

  const api = Object.freeze({
    status: () => host.invoke('update_status'),
    check: () => host.invoke('update_check'),
    settings: (auto, channel) => host.invoke('update_settings', { auto, channel }),
    apply: restart,
    get last() {
      return last;
    },
  });
  win.__kovaUpdate = api;

  host.listen('kova://update', (e) => receive(e?.payload)).catch((err) => win.console.warn('[kova-app] listen failed', err));
  api.status().then(receive, (err) => win.console.warn('[kova-app] update_status failed', err));

  return { api, receive, restart, bannerShowing: () => !!box?.isConnected };
}
