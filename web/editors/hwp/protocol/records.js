// Strict checks of the records exchanged with the HWP studio. A record must have exactly its
// keys; any deviation is a contract error naming the field, so that neither side acts on a
// half-understood answer or command.

export const INVALID_COMMAND = 'INVALID_COMMAND';
export const INVALID_RESPONSE = 'INVALID_RESPONSE';
export const MAX_TEXT = 4000;

const HEX = /^[0-9a-f]{64}$/;
// U+0000–U+001F and U+007F.
const CONTROL = /[\u0000-\u001f\u007f]/;

export function contractError(code, message) {
  return Object.assign(new Error(message), { code });
}

export const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
export const isHex = (v) => typeof v === 'string' && HEX.test(v);

function object(v, label, code) {
  if (!isObject(v)) throw contractError(code, `${label} must be an object`);
}

function exactKeys(v, keys, label, code) {
  const own = Object.keys(v);
  if (own.length !== keys.length || !keys.every((k) => Object.hasOwn(v, k))) {
    throw contractError(code, `${label} has invalid fields`);
  }
}

function safeInt(v, min, label, code) {
  if (!Number.isSafeInteger(v) || v < min) throw contractError(code, `${label} must be a safe integer >= ${min}`);
}

function hex(v, label, code) {
  if (!isHex(v)) throw contractError(code, `${label} must be a lowercase SHA-256 hex digest`);
}

function bool(v, label, code) {
  if (typeof v !== 'boolean') throw contractError(code, `${label} must be boolean`);
}

function schema(v, label, code) {
  if (v !== 1) throw contractError(code, `${label}.schemaVersion must be 1`);
}

function commandId(v, label, code) {
  if (typeof v !== 'string' || v.length < 1 || v.length > 128) {
    throw contractError(code, `${label}.commandId must be a string in 1..=128 characters`);
  }
}

/** Body-paragraph target {kind, section, paragraph, charOffset 0, length 0..4000}. */
export function checkTarget(t, code = INVALID_COMMAND, label = 'target') {
  object(t, label, code);
  exactKeys(t, ['kind', 'section', 'paragraph', 'charOffset', 'length'], label, code);
  if (t.kind !== 'body_paragraph') throw contractError(code, `${label}.kind must be body_paragraph`);
  safeInt(t.section, 0, `${label}.section`, code);
  safeInt(t.paragraph, 0, `${label}.paragraph`, code);
  if (t.charOffset !== 0) throw contractError(code, `${label}.charOffset must be 0`);
  safeInt(t.length, 0, `${label}.length`, code);
  if (t.length > MAX_TEXT) throw contractError(code, `${label}.length must be <= ${MAX_TEXT}`);
  return t;
}

const STATUS_KEYS = ['schemaVersion', 'format', 'documentEpoch', 'changeSeq', 'dirty', 'pageCount'];

function statusFields(s, label, code) {
  schema(s.schemaVersion, label, code);
  safeInt(s.documentEpoch, 1, `${label}.documentEpoch`, code);
  safeInt(s.changeSeq, 0, `${label}.changeSeq`, code);
  bool(s.dirty, `${label}.dirty`, code);
  safeInt(s.pageCount, 1, `${label}.pageCount`, code);
}

export function checkDocumentStatus(s, code = INVALID_RESPONSE, label = 'document status') {
  object(s, label, code);
  exactKeys(s, STATUS_KEYS, label, code);
  if (!['hwp', 'hwpx', 'hml'].includes(s.format)) throw contractError(code, 'document status format must be hwp, hwpx or hml');
  statusFields(s, label, code);
  return s;
}

export function checkDocumentState(s, code = INVALID_RESPONSE, label = 'document state') {
  object(s, label, code);
  exactKeys(s, [...STATUS_KEYS, 'documentSha256'], label, code);
  if (!['hwp', 'hwpx'].includes(s.format)) throw contractError(code, 'document state format must be hwp or hwpx');
  statusFields(s, label, code);
  hex(s.documentSha256, `${label}.documentSha256`, code);
  return s;
}

export function checkSelectionContext(s, code = INVALID_RESPONSE, label = 'selection context') {
  object(s, label, code);
  exactKeys(
    s,
    ['schemaVersion', 'documentEpoch', 'changeSeq', 'page', 'editable', 'collapsed', 'target', 'selectedTextSha256'],
    label,
    code,
  );
  schema(s.schemaVersion, label, code);
  safeInt(s.documentEpoch, 1, `${label}.documentEpoch`, code);
  safeInt(s.changeSeq, 0, `${label}.changeSeq`, code);
  safeInt(s.page, 1, `${label}.page`, code);
  bool(s.editable, `${label}.editable`, code);
  bool(s.collapsed, `${label}.collapsed`, code);
  if (s.target !== null) checkTarget(s.target, code);
  if (s.selectedTextSha256 !== null) hex(s.selectedTextSha256, `${label}.selectedTextSha256`, code);
  return s;
}

/** Replacement text: at most 4000 code points, no control characters (tabs and line ends included). */
export function checkReplacement(v, code = INVALID_COMMAND, label = 'command') {
  let count = 0;
  if (typeof v === 'string') for (const _ of v) if (++count > MAX_TEXT) break;
  if (typeof v !== 'string' || count > MAX_TEXT) {
    throw contractError(code, `${label}.replacement must be a string with at most ${MAX_TEXT} characters`);
  }
  if (CONTROL.test(v)) throw contractError(code, `${label}.replacement must not contain control characters`);
  return v;
}

export function checkApplyTextCommand(c, code = INVALID_COMMAND, label = 'command') {
  object(c, label, code);
  exactKeys(
    c,
    [
      'schemaVersion', 'commandId', 'expectedDocumentEpoch', 'expectedChangeSeq', 'expectedDocumentSha256', 'target',
      'expectedBeforeSha256', 'expectedFormatSha256', 'expectedAdjacentContextSha256', 'replacement',
    ],
    label,
    code,
  );
  schema(c.schemaVersion, label, code);
  commandId(c.commandId, label, code);
  safeInt(c.expectedDocumentEpoch, 1, `${label}.expectedDocumentEpoch`, code);
  safeInt(c.expectedChangeSeq, 0, `${label}.expectedChangeSeq`, code);
  hex(c.expectedDocumentSha256, `${label}.expectedDocumentSha256`, code);
  checkTarget(c.target, code);
  hex(c.expectedBeforeSha256, `${label}.expectedBeforeSha256`, code);
  hex(c.expectedFormatSha256, `${label}.expectedFormatSha256`, code);
  hex(c.expectedAdjacentContextSha256, `${label}.expectedAdjacentContextSha256`, code);
  checkReplacement(c.replacement, code, label);
  return c;
}

export function checkRevertTextCommand(c, code = INVALID_COMMAND, label = 'command') {
  object(c, label, code);
  exactKeys(
    c,
    ['schemaVersion', 'commandId', 'expectedDocumentEpoch', 'expectedChangeSeq', 'expectedAfterDocumentSha256', 'expectedAfterSha256'],
    label,
    code,
  );
  schema(c.schemaVersion, label, code);
  commandId(c.commandId, label, code);
  safeInt(c.expectedDocumentEpoch, 1, `${label}.expectedDocumentEpoch`, code);
  safeInt(c.expectedChangeSeq, 0, `${label}.expectedChangeSeq`, code);
  hex(c.expectedAfterDocumentSha256, `${label}.expectedAfterDocumentSha256`, code);
  hex(c.expectedAfterSha256, `${label}.expectedAfterSha256`, code);
  return c;
}

export function checkReceipt(r, code = INVALID_RESPONSE, label = 'receipt') {
  object(r, label, code);
  exactKeys(
    r,
    [
      'schemaVersion', 'commandId', 'operation', 'documentEpoch', 'beforeChangeSeq', 'afterChangeSeq', 'beforeDocumentSha256',
      'afterDocumentSha256', 'beforeTextSha256', 'afterTextSha256', 'formatSha256', 'adjacentContextSha256', 'pageCountBefore',
      'pageCountAfter', 'target',
    ],
    label,
    code,
  );
  schema(r.schemaVersion, label, code);
  commandId(r.commandId, label, code);
  if (r.operation !== 'apply' && r.operation !== 'revert') throw contractError(code, `${label}.operation must be apply or revert`);
  safeInt(r.documentEpoch, 1, `${label}.documentEpoch`, code);
  safeInt(r.beforeChangeSeq, 0, `${label}.beforeChangeSeq`, code);
  if (!Number.isSafeInteger(r.afterChangeSeq) || r.afterChangeSeq !== r.beforeChangeSeq + 1) {
    throw contractError(code, 'receipt change sequence is invalid');
  }
  for (const k of ['beforeDocumentSha256', 'afterDocumentSha256', 'beforeTextSha256', 'afterTextSha256', 'formatSha256', 'adjacentContextSha256']) {
    hex(r[k], `${label}.${k}`, code);
  }
  safeInt(r.pageCountBefore, 1, `${label}.pageCountBefore`, code);
  safeInt(r.pageCountAfter, 1, `${label}.pageCountAfter`, code);
  checkTarget(r.target, code);
  return r;
}

export function checkFocusResult(r, code = INVALID_RESPONSE, label = 'focus result') {
  object(r, label, code);
  exactKeys(r, ['focused', 'page'], label, code);
  bool(r.focused, `${label}.focused`, code);
  safeInt(r.page, 1, `${label}.page`, code);
  return r;
}

export function checkDocumentChanged(p, code = INVALID_RESPONSE, label = 'event') {
  object(p, label, code);
  exactKeys(p, ['schemaVersion', 'reason', 'documentEpoch', 'changeSeq', 'commandId'], label, code);
  schema(p.schemaVersion, label, code);
  if (p.reason !== 'agent_apply' && p.reason !== 'agent_revert') {
    throw contractError(code, `${label}.reason must be agent_apply or agent_revert`);
  }
  safeInt(p.documentEpoch, 1, `${label}.documentEpoch`, code);
  safeInt(p.changeSeq, 1, `${label}.changeSeq`, code);
  commandId(p.commandId, label, code);
  return p;
}

const PROOF = { version: 1, phase: 'preflight', nativeTool: 'hwp.composeBody', nativeExecutionStarted: false, sideEffects: false };
const IMAGE_NUMBERS = ['sourceWidthPx', 'sourceHeightPx', 'providedWidthMm', 'providedHeightMm', 'suggestedHeightMm', 'aspectRatioDifference'];
const WIDTH_NUMBERS = ['availableWidthMm', 'suppliedTotalWidthMm'];
const DATA_KEYS = new Set(['nativeMutationProof', 'field', ...IMAGE_NUMBERS, ...WIDTH_NUMBERS]);
const FIELD = /^args\.blocks\[(?:[0-9]|[1-5][0-9]|6[0-3])\]\.columnWidthsMm$/;

/** Whether `data` is the one error payload a refusal before any change may carry. */
export function isPreflightData(data) {
  if (!isObject(data)) return false;
  for (const k of Object.keys(data)) if (!DATA_KEYS.has(k)) return false;
  for (const k of [...IMAGE_NUMBERS, ...WIDTH_NUMBERS]) {
    if (Object.hasOwn(data, k) && !(typeof data[k] === 'number' && Number.isFinite(data[k]) && data[k] >= 0)) return false;
  }
  const widthCase = ['field', ...WIDTH_NUMBERS].filter((k) => Object.hasOwn(data, k));
  if (widthCase.length > 0) {
    if (widthCase.length !== 3) return false;
    if (typeof data.field !== 'string' || !FIELD.test(data.field)) return false;
    if (!(data.availableWidthMm > 0) || !(data.suppliedTotalWidthMm > data.availableWidthMm)) return false;
    if (IMAGE_NUMBERS.some((k) => Object.hasOwn(data, k))) return false;
  }
  if (Object.hasOwn(data, 'nativeMutationProof')) {
    const p = data.nativeMutationProof;
    if (!isObject(p) || Object.keys(p).length !== 5) return false;
    for (const [k, v] of Object.entries(PROOF)) if (p[k] !== v) return false;
  }
  return true;
}

/** A detached copy of valid pre-flight data, else undefined. */
export function preflightData(data) {
  if (!isPreflightData(data)) return undefined;
  const copy = { ...data };
  if (copy.nativeMutationProof) copy.nativeMutationProof = { ...copy.nativeMutationProof };
  return copy;
}
