// kit/kova-ribbon-fit.js: KovaRibbonFit. A second copy of the same version leaves the first in place.
import { VERSION, attach } from './ribbon/fit.js';

if (window.KovaRibbonFit?.version !== VERSION) {
  window.KovaRibbonFit = Object.freeze({ version: VERSION, attach: (ribbon, opts) => attach(ribbon, opts, window) });
}
