// kit/document-loading.js: KovaDocumentLoading (size policies, consent, the ZIP pre-check and
// the loading dialog) and KovaOfficeOpening (the cross-product opening router).
import { makeDocumentLoading } from './loading/index.js';
import { makeOpening, watchInputs } from './opening/router.js';

if (!window.KovaDocumentLoading) window.KovaDocumentLoading = makeDocumentLoading();
if (!window.KovaOfficeOpening) {
  window.KovaOfficeOpening = makeOpening();
  watchInputs(document);
}
