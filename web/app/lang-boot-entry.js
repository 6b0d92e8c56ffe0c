// app/lang-boot.js as served: a plain script in the page head.
import { boot } from './lang-boot.js';

boot();
