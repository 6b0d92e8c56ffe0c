// The slides product's code: runs inside the instance scope, where window and document are the
// instance's own and __kovaScope is the scope.
import '../../../kit/kova-ribbon-fit.js';
import '../../../kit/kova-title-center.js';
import ribbonCss from '../../../kit/kova-ribbon-open.css' with { type: 'text' };
import { createSlidesEditor } from './editor.js';
import { instanceI18n } from '../../../kit/i18n/runtime.js';

instanceI18n(window, document);

export default createSlidesEditor({ win: window, doc: document, scope: __kovaScope, ribbonCss });
