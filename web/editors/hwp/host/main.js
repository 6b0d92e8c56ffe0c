// The hwp product's code: runs inside the instance scope, where window and document are the
// instance's own and __kovaScope is the scope.
import { createHwpHost } from './adapter.js';

export default createHwpHost({ win: window, doc: document, scope: __kovaScope });
