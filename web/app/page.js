// The legal pages: brand marks and the site header.
import { initHead } from './site-head.js';
import { hydrate } from './ui.js';

try {
  hydrate();
} catch (err) {
  console.warn('[page]', err);
}
try {
  initHead();
} catch (err) {
  console.warn('[head]', err);
}
