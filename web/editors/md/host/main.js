// The md product's code: runs inside the instance scope, where window and document are the
// instance's own and __kovaScope is the scope.
import { createMdHost } from './host.js';

export default createMdHost({ win: window, doc: document, scope: __kovaScope });
