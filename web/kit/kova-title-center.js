// kit/kova-title-center.js: KovaTitleCenter. A second copy of the same version leaves the first in place.
import { VERSION, attach } from './ribbon/title.js';

if (window.KovaTitleCenter?.version !== VERSION) window.KovaTitleCenter = Object.freeze({ version: VERSION, attach });
