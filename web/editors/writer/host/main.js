// The Writer product's code: runs inside the instance scope, where window and document are the
// instance's own and __kovaScope is the scope.
import { createWriterHost } from './host.js';

export default createWriterHost({ win: window, doc: document, scope: __kovaScope });
