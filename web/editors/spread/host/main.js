// The spread product's code: runs inside the instance scope, where window, document and
// localStorage are the instance's own and __kovaScope is the scope.
import { createSpreadHost } from './host.js';

export default createSpreadHost({ win: window, doc: document, scope: __kovaScope, storage: localStorage });
