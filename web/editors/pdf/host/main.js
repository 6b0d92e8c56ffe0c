// The pdf product's code: runs inside the instance scope, where window and document are the
// instance's own and __kovaScope is the scope.
import { createPdfHost } from './host.js';

export default createPdfHost({ win: window, doc: document, scope: __kovaScope });
