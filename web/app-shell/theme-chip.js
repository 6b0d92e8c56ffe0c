// The settings sheet's brightness chip: each click moves the suite's theme to the next mode
// (light, dark, system) through the site's theme kit; the label follows the stored mode.

// i18n-skip-begin: the theme kit's own labels, translated by the site catalogs
const LABELS = { light: '밝게', dark: '어둡게', system: '시스템 설정' };
// i18n-skip-end
const ORDER = ['light', 'dark', 'system'];

export const nextMode = (mode) => ORDER[(ORDER.indexOf(mode) + 1) % ORDER.length];

export function makeThemeChip(ctx) {
  const { win, doc } = ctx;
  // The suite page hands its kit over under KovaSuiteTheme and takes KovaTheme away (see
  // app/theme.js); a page without the suite's scripts keeps the kit's own global.
  const theme = () => {
    const kit = win.KovaSuiteTheme ?? win.KovaTheme;
    return kit && typeof kit.get === 'function' && typeof kit.set === 'function' ? kit : null;
  };
  const label = (phrase) => {
    const site = win.KovaI18n?.t?.(phrase);
    return site && site !== phrase ? site : ctx.t(phrase);
  };

  function paint() {
    const mode = theme()?.get().mode ?? 'light';
    for (const el of doc.querySelectorAll('.ah-theme-label')) {
      el.setAttribute('data-ah-t', LABELS[mode] ?? LABELS.light);
      el.textContent = label(el.getAttribute('data-ah-t'));
    }
  }

  doc.addEventListener('kova-theme-change', paint);
  return {
    paint,
    cycle() {
      const kit = theme();
      if (!kit) return;
      kit.set({ mode: nextMode(kit.get().mode) });
      paint();
    },
  };
}
