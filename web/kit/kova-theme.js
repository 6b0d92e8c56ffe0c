// kit/kova-theme.js: KovaTheme, first script in the page head so that the first paint already
// has the right colours.
import { createTheme } from './theme/theme.js';

if (!window.KovaTheme) {
  window.KovaTheme = createTheme(window, document);
  window.KovaTheme.apply();
}
