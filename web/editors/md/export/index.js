// The exporters, loaded on first use as one chunk of their own.
export { exportDocx } from './docx.js';
export { exportPptx } from './pptx.js';
export { exportHtml } from './html.js';
export { metaOf } from './parse.js';
