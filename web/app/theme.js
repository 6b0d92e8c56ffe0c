// The site's hold on the theme kit. The global is taken away so that an editor mounted later
// sets up its own copy of the kit instead of finding the page's and starting in the light theme.
// The app shell, a bundle of its own, reaches the site's copy under another name.

export const SHELL_THEME = 'KovaSuiteTheme';

function take() {
  const theme = window.KovaTheme ?? null;
  if (!theme) return null;
  try {
    if (!delete window.KovaTheme) window.KovaTheme = undefined;
  } catch {
    window.KovaTheme = undefined;
  }
  if (!(SHELL_THEME in window)) {
    Object.defineProperty(window, SHELL_THEME, { value: theme, writable: false, configurable: false, enumerable: false });
  }
  return theme;
}

export const Theme = take();
