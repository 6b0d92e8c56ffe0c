// The site's hold on the theme kit. The global is taken away so that an editor mounted later
// sets up its own copy of the kit instead of finding the page's and starting in the light theme.

function take() {
  const theme = window.KovaTheme ?? null;
  if (!theme) return null;
  try {
    if (!delete window.KovaTheme) window.KovaTheme = undefined;
  } catch {
    window.KovaTheme = undefined;
  }
  return theme;
}

export const Theme = take();
