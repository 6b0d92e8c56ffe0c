// kit/kova-brand.js: KovaBrand. A second copy of the same version leaves the first in place.
import { VERSION, makeBrand } from './brand/brand.js';

if (window.KovaBrand?.version !== VERSION) window.KovaBrand = makeBrand();
