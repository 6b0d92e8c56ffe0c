// The home's recent list, read from the host at every paint and never kept beyond it.
import { icon, make, mark } from './dom.js';
import { ICONS } from './icons.js';
import { timeLabel } from './time-label.js';

export function makeRecentList(ctx, { list, empty }) {
  const { app, t } = ctx;
  let entries = [];
  let painting = 0;

  function item(entry, index) {
    const when = timeLabel(Number(entry.openedAt), { now: ctx.now(), locale: app.locale, t });
    const open = make(ctx, 'button', { type: 'button', class: 'ah-item', 'data-ah': 'open' }, [
      mark(ctx, entry.kind || 'writer', 38),
      make(ctx, 'span', { class: 'ah-item-text' }, [
        make(ctx, 'b', { class: 'ah-name', text: entry.name ?? '' }),
        make(ctx, 'small', { class: 'ah-sub', text: `${t(String(entry.source ?? ''))} · ${when}` }),
      ]),
    ]);
    const more = make(ctx, 'button', { type: 'button', class: 'ah-icon-btn', 'data-ah': 'more', label: '더 보기' }, [icon(ctx, ICONS.more)]);
    const extra = make(ctx, 'div', { class: 'ah-item-extra' });
    if (app.localPath(entry.uri)) {
      const where = make(ctx, 'button', { type: 'button', class: 'ah-chip', 'data-ah': 'reveal', t: '파일 위치 열기' });
      where.title = String(entry.uri);
      extra.append(where);
    }
    extra.append(make(ctx, 'button', { type: 'button', class: 'ah-chip ah-remove', 'data-ah': 'remove', t: '목록에서 빼기' }));
    return make(ctx, 'li', { 'data-index': index }, [make(ctx, 'div', { class: 'ah-row' }, [open, more]), extra]);
  }

  /** Rebuilds the list from the host; an older paint that ends late is dropped. */
  async function paint() {
    const mine = ++painting;
    const got = await app.recent.list();
    if (mine !== painting) return;
    entries = Array.isArray(got) ? got : [];
    list.replaceChildren(...entries.map(item));
    empty.hidden = entries.length > 0;
  }

  return { paint, entryAt: (index) => entries[Number(index)] ?? null };
}
