// The Writer product's code: runs inside the instance scope, where window and document are the
// instance's own and __kovaScope is the scope.
import ribbonCss from '../../../kit/kova-ribbon-open.css' with { type: 'text' };
import { createWriterHost } from './host.js';
import { instanceI18n } from '../../../kit/i18n/runtime.js';

instanceI18n(window, document);

export default createWriterHost({ win: window, doc: document, scope: __kovaScope, ribbonCss });
