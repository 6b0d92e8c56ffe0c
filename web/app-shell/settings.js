// The settings sheet: theme, language, the default-apps row, legal pages in the overlay, the
// version and the update rows.
import { icon, make } from './dom.js';
import { ICONS } from './icons.js';
import { ownsEntry, pushEntry } from './history.js';
import { updateLine } from './update-text.js';
import { recoveryOn, setRecovery } from '../kit/recovery-setting.js';

const SHEET = 'ahSheet';
export const PAGES = [
  ['오픈 소스 라이선스', '/licenses.html'],
  ['개인정보 처리방침', '/privacy.html'],
  ['이용 약관', '/terms.html'],
];
// i18n-skip-begin: language names are shown in their own language
const LANGUAGES = [
  ['ko', '한국어'],
  ['en', 'English'],
  ['ja', '日本語'],
];
// i18n-skip-end

const row = (ctx, attrs, children) => make(ctx, 'div', { class: 'ah-set-row', ...attrs }, children);
const titled = (ctx, title, small) =>
  make(ctx, 'div', { class: 'ah-set-text' }, [make(ctx, 'span', { t: title }), small ? make(ctx, 'small', small) : null]);

export function buildSettings(ctx, { parent, openDefaults, theme }) {
  const { win, doc, app, host } = ctx;
  const close = make(ctx, 'button', { type: 'button', class: 'ah-icon-btn', 'data-ah': 'close', label: '닫기' }, [icon(ctx, ICONS.close)]);
  const chip = make(ctx, 'button', { type: 'button', class: 'ah-chip', 'data-theme-toggle': true }, [
    icon(ctx, ICONS.sun, 'ah-ico ah-theme-ico'),
    make(ctx, 'span', { class: 'ah-theme-label', t: '밝게' }),
  ]);
  const lang = make(ctx, 'select', { id: 'ah-lang' }, LANGUAGES.map(([value, name]) => make(ctx, 'option', { value, text: name })));
  const version = make(ctx, 'small', { id: 'ah-ver', text: host?.version ?? '' });
  const updText = make(ctx, 'small', { id: 'ah-upd-text' });
  const updButton = make(ctx, 'button', { type: 'button', class: 'ah-chip', 'data-ah': 'upd', t: '확인' });
  const auto = make(ctx, 'input', { type: 'checkbox', id: 'ah-upd-auto' });
  const preview = make(ctx, 'input', { type: 'checkbox', id: 'ah-upd-preview' });
  const recovery = make(ctx, 'input', { type: 'checkbox', id: 'ah-recovery' });

  const sheet = make(ctx, 'dialog', { id: 'ah-settings', class: 'ah-sheet', 'aria-labelledby': 'ah-settings-h', 'data-i18n-ignore': true }, [
    make(ctx, 'div', { class: 'ah-sheet-head' }, [make(ctx, 'h2', { id: 'ah-settings-h', t: '설정' }), close]),
    row(ctx, {}, [titled(ctx, '화면 밝기'), chip]),
    row(ctx, {}, [make(ctx, 'label', { for: 'ah-lang', t: '화면 언어' }), lang]),
    row(ctx, {}, [titled(ctx, '문서 보관', { t: '문서는 이 기기 안에서만 열고 고치며 서버로 보내지 않습니다. 최근 목록은 이 앱에만 남습니다.' })]),
    make(ctx, 'label', { class: 'ah-set-row' }, [
      titled(ctx, '복구본 보관', { t: '저장하지 않은 편집을 이 기기에 보관해, 프로그램이 갑자기 닫혀도 다음에 열 때 되살립니다.' }),
      recovery,
    ]),
    make(ctx, 'button', { type: 'button', class: 'ah-set-row ah-link', 'data-ah': 'default-apps' }, [
      titled(ctx, '기본 앱으로 설정', { t: '두 번 눌렀을 때 KOVA Suite로 열 문서를 고릅니다' }),
    ]),
    ...PAGES.map(([name, href]) => make(ctx, 'a', { class: 'ah-set-row ah-link', href, 'data-ah-page': href }, [titled(ctx, name)])),
    row(ctx, {}, [make(ctx, 'div', { class: 'ah-set-text' }, [make(ctx, 'span', { text: 'KOVA Suite' }), version])]),
    row(ctx, {}, [titled(ctx, '제공', { t: '(주)벨트리마' })]),
    row(ctx, {}, [make(ctx, 'div', { class: 'ah-set-text' }, [make(ctx, 'span', { t: '업데이트' }), updText]), updButton]),
    make(ctx, 'label', { class: 'ah-set-row' }, [make(ctx, 'span', { t: '자동 업데이트' }), auto]),
    make(ctx, 'label', { class: 'ah-set-row' }, [make(ctx, 'span', { t: '미리 보기 판 받기' }), preview]),
  ]);
  parent.append(sheet);

  // Back closes the sheet: it owns a history entry while open.
  function closeSheet() {
    if (!sheet.open) return;
    if (ownsEntry(win, SHEET)) win.history.back();
    else sheet.close();
  }
  function openSheet() {
    recovery.checked = recoveryOn(win);
    lang.value = win.KovaI18n?.locale ?? 'ko';
    if (!['ko', 'en', 'ja'].includes(lang.value)) lang.value = 'ko';
    doc.dispatchEvent(new win.Event('kova-theme-change'));
    if (sheet.open) return;
    pushEntry(win, SHEET);
    sheet.showModal();
  }
  // Only a step back past the sheet's own entry closes it: an overlay opened over the sheet
  // takes the first Back for itself.
  win.addEventListener('popstate', () => {
    if (sheet.open && !ownsEntry(win, SHEET)) sheet.close();
  });
  sheet.addEventListener('cancel', (event) => {
    event.preventDefault();
    closeSheet();
  });
  sheet.addEventListener('click', (event) => {
    if (event.target === sheet) {
      closeSheet();
      return;
    }
    const page = event.target.closest('[data-ah-page]');
    if (page) {
      event.preventDefault();
      // The page takes the sheet's entry, so one Back closes the page and leaves the home.
      const replace = ownsEntry(win, SHEET);
      sheet.close();
      app.openPage(page.getAttribute('data-ah-page'), { replace });
      return;
    }
    const what = event.target.closest('[data-ah]')?.getAttribute('data-ah');
    if (what === 'close') closeSheet();
    else if (what === 'default-apps') {
      closeSheet();
      openDefaults();
    } else if (what === 'upd') {
      if (ctx.update.api.last?.phase === 'ready') ctx.update.restart();
      else ctx.update.api.check().then(paintUpdate, () => {});
    }
  });
  chip.addEventListener('click', () => theme.cycle());
  // Editors opened from now on follow the choice; open ones keep theirs until reopened.
  recovery.addEventListener('change', () => setRecovery(recovery.checked, win));
  lang.addEventListener('change', () => {
    try {
      win.KovaI18n?.setLocale?.(lang.value);
    } catch (err) {
      win.console.warn('[kova-app] setLocale failed', err);
    }
  });

  function paintUpdate(status) {
    if (!status || typeof status !== 'object') return;
    const line = updateLine(status, ctx.t);
    updText.textContent = line.text;
    updText.title = line.tip;
    updButton.setAttribute('data-ah-t', line.ready ? '다시 시작' : '확인');
    updButton.textContent = ctx.t(updButton.getAttribute('data-ah-t'));
    updButton.disabled = line.busy;
    auto.checked = status.auto !== false;
    preview.checked = status.channel === 'preview';
  }
  const sendSettings = () => {
    ctx.update.api.settings(auto.checked, preview.checked ? 'preview' : 'stable').then(paintUpdate, () => {});
  };
  auto.addEventListener('change', sendSettings);
  preview.addEventListener('change', sendSettings);
  doc.addEventListener('kova-app-update', (e) => paintUpdate(e.detail));
  ctx.update.api.status().then(paintUpdate, () => {});

  return { sheet, open: openSheet, close: closeSheet, chip };
}
