// kit/kova-icons.js: KovaIcons. A second copy of the same version leaves the first in place.
import { VERSION, makeIcons } from './icons/icons.js';

if (window.KovaIcons?.version !== VERSION) window.KovaIcons = makeIcons();
