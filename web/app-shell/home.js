// The app home in place of the site's marketing home: tiles, the open button, the notes strip,
// the recent list and the settings button.
import { icon, make, mark } from './dom.js';
import { ICONS } from './icons.js';
import { makeRecentList } from './recent-list.js';

export const TILES = [
  { app: 'writer', name: '문서', line: '한글 · 워드', action: ['data-new', 'writer'], pill: '+ 새로' },
  { app: 'spread', name: '표 계산', line: '엑셀', action: ['data-new', 'spread'], pill: '+ 새로' },
  { app: 'present', name: '발표', line: '파워포인트', action: ['data-new', 'present'], pill: '+ 새로' },
  { app: 'pdf', name: 'PDF', line: '서명 · 양식 · 쪽 정리', action: ['data-pick', 'pdf'], pill: '열기' },
];

function logo(ctx) {
  const brand = ctx.win.KovaBrand;
  const h = make(ctx, 'h1', { class: 'ah-logo', 'aria-label': 'KOVA Suite' });
  if (brand && typeof brand.logo === 'function') {
    try {
      h.innerHTML = brand.logo({ height: 26 });
      return h;
    } catch {
      // the text below
    }
  }
  h.textContent = 'KOVA Suite';
  return h;
}

function tile(ctx, row) {
  return make(ctx, 'button', { type: 'button', class: 'ah-tile', 'data-app': row.app, [row.action[0]]: row.action[1] }, [
    mark(ctx, row.app, 48, 'tile'),
    make(ctx, 'span', { class: 'ah-pill', t: row.pill }),
    make(ctx, 'b', { class: 'ah-tile-name', t: row.name }),
    make(ctx, 'span', { class: 'ah-tile-line', t: row.line }),
  ]);
}

/** Builds the home once; answers { section, recent } or null when the page has no home. */
export function buildHome(ctx, { openSettings }) {
  const { doc, app } = ctx;
  const view = doc.getElementById('view-home');
  if (!view || doc.getElementById('app-home')) return null;

  const list = make(ctx, 'ul', { id: 'ah-list', class: 'ah-list', 'aria-labelledby': 'ah-recent-h' });
  const empty = make(ctx, 'p', { id: 'ah-empty', class: 'ah-empty', t: '아직 연 문서가 없습니다. 탐색기에서 문서를 두 번 누르거나, 위의 [열기]를 누르세요.' });
  const section = make(ctx, 'section', { id: 'app-home', class: 'ah', label: 'KOVA Suite 홈', 'data-i18n-ignore': true }, [
    make(ctx, 'div', { class: 'ah-top' }, [
      logo(ctx),
      make(ctx, 'span', { class: 'ah-grow' }),
      make(ctx, 'button', { type: 'button', class: 'ah-open', 'data-action': 'pick' }, [icon(ctx, ICONS.folder), make(ctx, 'span', { t: '열기' })]),
      make(ctx, 'button', { type: 'button', class: 'ah-icon-btn', 'data-ah': 'settings', label: '설정' }, [icon(ctx, ICONS.settings)]),
    ]),
    make(ctx, 'div', { class: 'ah-tiles' }, TILES.map((row) => tile(ctx, row))),
    make(ctx, 'div', { class: 'ah-notes' }, [
      icon(ctx, ICONS.pen, 'ah-notes-ico'),
      make(ctx, 'div', { class: 'ah-notes-text' }, [make(ctx, 'b', { t: '손으로 쓰는 노트' }), make(ctx, 'small', { t: '빈 종이에 쓰거나 PDF 위에 펜으로 필기하세요' })]),
      make(ctx, 'button', { type: 'button', class: 'ah-chip ah-primary', 'data-ah': 'note-new', t: '노트하기' }),
      make(ctx, 'button', { type: 'button', class: 'ah-chip', 'data-ah': 'note-list', t: '노트' }),
    ]),
    make(ctx, 'div', { class: 'ah-recent' }, [make(ctx, 'h2', { id: 'ah-recent-h', t: '최근' }), list, empty]),
    make(ctx, 'p', { class: 'ah-foot' }, [icon(ctx, ICONS.lock), make(ctx, 'span', { t: '문서는 이 기기 안에서만 열고 고칩니다' })]),
  ]);
  view.prepend(section);
  const recent = makeRecentList(ctx, { list, empty });

  section.addEventListener('click', (event) => {
    const button = event.target.closest('[data-ah]');
    if (!button || !section.contains(button)) return;
    const what = button.getAttribute('data-ah');
    const li = button.closest('li[data-index]');
    const entry = li ? recent.entryAt(li.getAttribute('data-index')) : null;
    const note = ctx.win.KovaSuiteNote;
    if (what === 'note-new') note?.create?.();
    else if (what === 'note-list') note?.open?.();
    else if (what === 'settings') openSettings();
    else if (what === 'more') li?.classList.toggle('ah-asking');
    else if (what === 'reveal' && entry) app.reveal(entry.uri);
    else if (what === 'remove' && entry) {
      app.recent.remove(entry.uri).then(
        () => app.toast(ctx.t('목록에서 뺐습니다. 파일은 그대로 있습니다.')),
        (err) => ctx.win.console.warn('[kova-app] recent_remove failed', err),
      );
    } else if (what === 'open' && entry) app.openRecent(entry);
  });

  return { section, recent };
}

/** Hides the site's own home content: everything in view-home but the app's home and sheet. */
export function hideSiteHome(doc) {
  const view = doc.getElementById('view-home');
  if (!view) return;
  for (const child of view.children) {
    if (child.id !== 'app-home' && child.id !== 'ah-settings') child.hidden = true;
  }
}
