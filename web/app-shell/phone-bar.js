// The phone bar gets a share button before its "more" button, and its Save button a name.
import { icon, make } from './dom.js';
import { ICONS } from './icons.js';

/** Adds the share button when the bar is ready; answers whether the bar now has it. */
export function addShare(ctx) {
  const { doc, app, t } = ctx;
  const bar = doc.getElementById('m-bar');
  const more = bar?.querySelector('[data-m=more]');
  if (!bar || !more) return false;
  const save = bar.querySelector('[data-m=save]');
  if (save) {
    save.setAttribute('data-ah-label', '저장');
    save.setAttribute('aria-label', t('저장'));
    save.title = t('저장');
  }
  if (bar.querySelector('[data-ah=share]')) return true;
  const share = make(ctx, 'button', { type: 'button', class: 'ah-icon-btn', 'data-ah': 'share', label: '공유' }, [icon(ctx, ICONS.share)]);
  share.addEventListener('click', () => app.shareCurrent());
  more.before(share);
  return true;
}

export function followPhoneBar(ctx) {
  const { win, doc } = ctx;
  let tries = 0;
  const timer = win.setInterval(() => {
    if (addShare(ctx) || ++tries >= 41) win.clearInterval(timer);
  }, 250);
  doc.addEventListener('kova-mobile-change', () => addShare(ctx));
}
