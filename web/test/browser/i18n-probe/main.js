// A product that only starts the translation runtime in its instance, as every editor does.
import { createI18n } from '../../../kit/i18n/runtime.js';

window.KovaI18n = createI18n(window, document);
export default { ready: Promise.resolve() };
