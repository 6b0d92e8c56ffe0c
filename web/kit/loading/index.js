// The frozen interface of the document-loading kit.
import { MARKS, markFor, markHTML, pieces } from './marks.js';
import { engineLimits, platformLimits, policies, recommendedCeiling } from './policies.js';
import { LoadSession, aborted } from './session.js';
import { UI_CSS } from './style.js';
import { zipWorker } from './zip-worker.js';

export function makeDocumentLoading() {
  return Object.freeze({
    policies,
    platformLimits,
    engineLimits,
    recommendedCeiling,
    LoadSession,
    aborted,
    zipWorker,
    ui: Object.freeze({ css: UI_CSS, markHTML, markFor: (kind) => markFor(kind), marks: MARKS, pieces }),
  });
}
